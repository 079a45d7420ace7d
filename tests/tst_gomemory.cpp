// SPDX-License-Identifier: MIT
// The window's count of the input pane's paragraphs without a layout
// object, and what the Go's estimate makes of it: a layout object for each
// such paragraph, and none for those the pane has laid out since they came
// in.
#include "gomemory.h"

#include <QtTest>

#include <QPlainTextEdit>

namespace {

enum class PaneChange { SetText, Append, Wider, Taller, Clear };

} // namespace

Q_DECLARE_METATYPE(PaneChange)
Q_DECLARE_METATYPE(QVector<PaneChange>)

class TestGoMemory : public QObject
{
    Q_OBJECT

private slots:
    void paragraphsWithoutLayout_data();
    void paragraphsWithoutLayout();
    void paneWithoutWatch();
    void estimateCountsTheParagraphsWithoutLayout_data();
    void estimateCountsTheParagraphsWithoutLayout();
};

void TestGoMemory::paragraphsWithoutLayout_data()
{
    QTest::addColumn<QVector<PaneChange>>("steps");
    QTest::addColumn<int>("expected");

    // Five paragraphs set: none laid out until the width changes.
    QTest::newRow("set") << QVector<PaneChange>{PaneChange::SetText} << 5;
    QTest::newRow("set, wider") << QVector<PaneChange>{PaneChange::SetText, PaneChange::Wider} << 0;
    // A change of height alone lays nothing out again.
    QTest::newRow("set, taller") << QVector<PaneChange>{PaneChange::SetText, PaneChange::Taller}
                                 << 5;
    // Two paragraphs appended after the last: the two new blocks and the
    // one they were appended to, which the change reached.
    QTest::newRow("set, wider, append")
            << QVector<PaneChange>{PaneChange::SetText, PaneChange::Wider, PaneChange::Append} << 3;
    QTest::newRow("set, append") << QVector<PaneChange>{PaneChange::SetText, PaneChange::Append}
                                 << 7;
    // Set again over paragraphs without layout: never more than there are.
    QTest::newRow("set twice") << QVector<PaneChange>{PaneChange::SetText, PaneChange::SetText}
                               << 5;
    QTest::newRow("set, wider, clear")
            << QVector<PaneChange>{PaneChange::SetText, PaneChange::Wider, PaneChange::Clear} << 1;
}

void TestGoMemory::paragraphsWithoutLayout()
{
    QFETCH(QVector<PaneChange>, steps);
    QFETCH(int, expected);

    QPlainTextEdit pane;
    pane.resize(300, 200);
    new GoMemory::PaneLayouts(&pane);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    for (const PaneChange step : steps) {
        switch (step) {
        case PaneChange::SetText:
            pane.setPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
            break;
        case PaneChange::Append:
            pane.appendPlainText(QStringLiteral("six\nseven"));
            break;
        case PaneChange::Wider:
            pane.resize(pane.width() + 50, pane.height());
            break;
        case PaneChange::Taller:
            pane.resize(pane.width(), pane.height() + 50);
            break;
        case PaneChange::Clear:
            pane.clear();
            break;
        }
        QCoreApplication::processEvents();
    }
    QCOMPARE(GoMemory::PaneLayouts::paragraphsWithoutLayout(&pane), expected);
}

void TestGoMemory::paneWithoutWatch()
{
    // Nothing watched the pane: every paragraph may lack its layout, even
    // after its width changed.
    QPlainTextEdit pane;
    pane.setPlainText(QStringLiteral("a\nb\nc"));
    pane.resize(300, 200);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.resize(350, 200);
    QCoreApplication::processEvents();
    QCOMPARE(GoMemory::PaneLayouts::paragraphsWithoutLayout(&pane), 3);
}

void TestGoMemory::estimateCountsTheParagraphsWithoutLayout_data()
{
    QTest::addColumn<int>("withoutLayout");
    QTest::addColumn<qint64>("extraBytes");

    // A layout object a paragraph without one, as measured: 272 bytes on
    // Qt 5, 336 on Qt 6, beyond the 2,500 paragraphs of the base; a count
    // past the pane's 10,000 paragraphs counts those alone.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    constexpr qint64 Layout = 336;
#else
    constexpr qint64 Layout = 272;
#endif
    QTest::newRow("the base") << 2500 << qint64(0);
    QTest::newRow("one more") << 2501 << Layout;
    QTest::newRow("half") << 5000 << 2500 * Layout;
    QTest::newRow("all") << GoMemory::AllParagraphs << 7500 * Layout;
    QTest::newRow("past the paragraphs") << 20000 << 7500 * Layout;
}

void TestGoMemory::estimateCountsTheParagraphsWithoutLayout()
{
    QFETCH(int, withoutLayout);
    QFETCH(qint64, extraBytes);

    // 10,000 paragraphs of one unit, at N 1, with no runs counted: from
    // 2,500 paragraphs without layout (680,000 bytes or more) the input
    // pane's layouts are the peak, beyond the copy of the text (40,000
    // bytes).
    constexpr qint64 TextLength = 20000;
    constexpr int Paragraphs = 10000;
    const MemoryFigures base =
            GoMemory::peak(MemoryNeed::RunCounts(), TextLength, Paragraphs, 1, 1000, 2500);
    const MemoryFigures estimate =
            GoMemory::peak(MemoryNeed::RunCounts(), TextLength, Paragraphs, 1, 1000, withoutLayout);
    QCOMPARE(estimate.resident - base.resident, extraBytes);
    QCOMPARE(estimate.addressSpace - base.addressSpace, extraBytes);
}

QTEST_MAIN(TestGoMemory)
#include "tst_gomemory.moc"

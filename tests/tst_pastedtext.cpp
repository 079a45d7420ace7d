// SPDX-License-Identifier: MIT
#include "randomtexts.h"
#include "threads/parallel.h"
#include "walk/pastedtext.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// A plain text edit that a test can paste into.
class PasteEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::insertFromMimeData;
};

// What the pane holds after the text arrived one of the two ways a user
// gives it text: set as a whole, or pasted into the empty pane.
QString throughPane(PasteEdit &edit, bool paste, const QString &text)
{
    if (paste) {
        edit.clear();
        QMimeData data;
        data.setText(text);
        edit.insertFromMimeData(&data);
    } else {
        edit.setPlainText(text);
    }
    return edit.toPlainText();
}

QString codeUnits(const QString &text)
{
    QStringList units;
    for (const QChar unit : text)
        units << QString::number(unit.unicode(), 16);
    return units.join(QLatin1Char(' '));
}

// Whether pastedText gives what the pane holds; a difference is reported
// at the caller's line with the three texts' code units.
bool sameAsPane(PasteEdit &edit, bool paste, const QString &text, int line)
{
    const QString expected = throughPane(edit, paste, text);
    const QString actual = pastedText(text);
    if (actual == expected)
        return true;
    QTest::qFail(qPrintable(QStringLiteral("%1 gives %2, the pane %3")
                                    .arg(codeUnits(text), codeUnits(actual), codeUnits(expected))),
                 __FILE__, line);
    return false;
}

} // namespace

class TestPastedText : public QObject
{
    Q_OBJECT

private slots:
    void ways_data();
    void everyCodeUnit_data() { ways_data(); }
    void everyCodeUnit();
    void breaksAndNeighbours_data() { ways_data(); }
    void breaksAndNeighbours();
    void longMixedText_data() { ways_data(); }
    void longMixedText();
    void onWorkersAsOnOne_data();
    void onWorkersAsOnOne();
};

void TestPastedText::ways_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("setPlainText") << false;
    QTest::newRow("paste") << true;
}

void TestPastedText::everyCodeUnit()
{
    QFETCH(bool, paste);
    PasteEdit edit;
    // Each unit alone, first, last and inside a text.
    for (int unit = 0; unit <= 0xffff; ++unit) {
        const QChar c = QChar(ushort(unit));
        for (const QString &text : {QString(c), c + QStringLiteral("b"), QStringLiteral("a") + c,
                                    QStringLiteral("a") + c + QStringLiteral("b")}) {
            if (!sameAsPane(edit, paste, text, __LINE__))
                return;
        }
    }
}

void TestPastedText::breaksAndNeighbours()
{
    QFETCH(bool, paste);
    PasteEdit edit;
    // Every text of up to four units from those the pane converts, a
    // letter, and the halves of a surrogate pair.
    const QVector<ushort> units{0x000d, 0x000a, 'x',    0x2028, 0x2029,
                                0xfdd0, 0xfdd1, 0x00a0, 0xd83d, 0xde00};
    QVector<QString> texts{QString()};
    for (int length = 1; length <= 4; ++length) {
        QVector<QString> longer;
        for (const QString &text : texts) {
            if (text.size() == length - 1) {
                for (const ushort unit : units)
                    longer << text + QChar(unit);
            }
        }
        texts += longer;
    }
    QCOMPARE(texts.size(), 1 + 10 + 100 + 1000 + 10000);
    for (const QString &text : texts) {
        if (!sameAsPane(edit, paste, text, __LINE__))
            return;
    }
}

void TestPastedText::longMixedText()
{
    QFETCH(bool, paste);
    // A long text where breaks of every kind meet any unit at all.
    QString text;
    RandomText random(12345);
    const QVector<ushort> breaks{0x000d, 0x000a, 0x2028, 0x2029, 0xfdd0, 0xfdd1, 0x00a0};
    for (int i = 0; i < 300000; ++i) {
        text += random.below(2) == 0 ? QChar(breaks.at(random.below(int(breaks.size()))))
                                     : random.unit();
    }
    PasteEdit edit;
    QCOMPARE(pastedText(text), throughPane(edit, paste, text));
}

namespace {

// The pane's conversions as plain replacements, in the order that gives
// CR LF as one break: a reference apart from pastedText's own loop.
QString replaced(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const ushort unit : {0x000d, 0x2028, 0x2029, 0xfdd0, 0xfdd1})
        text.replace(QChar(unit), QLatin1Char('\n'));
    text.replace(QChar(0x00a0), QLatin1Char(' '));
    return text;
}

// length units: lead units of 'x', then pattern repeated.
QString repeated(int lead, const QString &pattern, int length)
{
    QString text(lead, QLatin1Char('x'));
    while (text.size() < length)
        text += pattern;
    text.truncate(length);
    return text;
}

// The lead that puts the first stretch's end before pattern's unit at.
int leadCutting(int threads, int length, int patternLength, int at)
{
    const auto begin = int(Parallel::stretchBegin(1, threads, length));
    return ((begin - at) % patternLength + patternLength) % patternLength;
}

} // namespace

void TestPastedText::onWorkersAsOnOne_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cutsCrLf"); // a stretch begins at an LF after a CR

    // Long enough to be rewritten on the workers, the first stretch
    // ending between the units of CR LF and between CR CR and LF; the
    // others cut the patterns wherever they fall: between a surrogate
    // pair's halves, after a lone CR.
    const int length = 400001;
    for (const int threads : {2, 3, 7, 15}) {
        QTest::addRow("%d threads, CR LF", threads)
                << threads
                << repeated(leadCutting(threads, length, 2, 1), QStringLiteral("\r\n"), length)
                << true;
        QTest::addRow("%d threads, CR CR LF", threads)
                << threads
                << repeated(leadCutting(threads, length, 3, 2), QStringLiteral("\r\r\n"), length)
                << true;
        for (const int lead : {0, 1, 2}) {
            QTest::addRow("%d threads, lead %d, CR x", threads, lead)
                    << threads << repeated(lead, QStringLiteral("\rx"), length) << false;
            QTest::addRow("%d threads, lead %d, pairs, NBSP, LS", threads, lead)
                    << threads
                    << repeated(lead, QString::fromUtf8("\xf0\x9f\x98\x80\xc2\xa0\xe2\x80\xa8"),
                                length)
                    << false;
        }
        // Breaks of every kind dense among any units, cut anywhere.
        QString text;
        RandomText random(quint32(77 + threads));
        const QVector<ushort> breaks{0x000d, 0x000a, 0x2028, 0x2029, 0xfdd0, 0xfdd1, 0x00a0};
        for (int i = 0; i < length; ++i) {
            text += random.below(2) == 0 ? QChar(breaks.at(random.below(int(breaks.size()))))
                                         : random.unit();
        }
        QTest::addRow("%d threads, random breaks", threads) << threads << text << false;
    }
}

// The text rewritten in stretches on the workers is the one the reference
// gives, wherever the stretches begin.
void TestPastedText::onWorkersAsOnOne()
{
    QFETCH(int, threads);
    QFETCH(QString, text);
    QFETCH(bool, cutsCrLf);
    if (cutsCrLf) {
        // The fixture puts a stretch's start on the tricky place.
        bool cut = false;
        for (int part = 1; part < threads; ++part) {
            const auto begin = int(Parallel::stretchBegin(part, threads, text.size()));
            cut = cut
                    || (text.at(begin - 1) == QLatin1Char('\r')
                        && text.at(begin) == QLatin1Char('\n'));
        }
        QVERIFY(cut);
    }
    const QString expected = replaced(text);
    const Parallel::ThreadCount count(threads);
    QCOMPARE(pastedText(text), expected);
}

QTEST_MAIN(TestPastedText)
#include "tst_pastedtext.moc"

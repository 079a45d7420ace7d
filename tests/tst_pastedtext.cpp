// SPDX-License-Identifier: MIT
#include "randomtexts.h"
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

QTEST_MAIN(TestPastedText)
#include "tst_pastedtext.moc"

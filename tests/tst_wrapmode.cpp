// SPDX-License-Identifier: MIT
#include "randomtexts.h"
#include "testtexts.h"
#include "unbreakableweight.h"
#include "wrapmodewatcher.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// The seed is fixed and the generator is built anew on each call, so no generator is carried over
// from an earlier call.
QString randomLetters(const char *alphabet, int length)
{
    return RandomText(20240607).letters(length, QString::fromLatin1(alphabet));
}

// Four letters and no spaces, so the result is meant as one stretch with no place to break.
QString dna(int length)
{
    return randomLetters("ACGT", length);
}

// Ends in spaces, so copies laid end to end still break where they meet.
const char prose[] = "She knocked but nobody answered.  So she lifted the latch and walked in.  "
                     "\"What a lovely smell!\" she said, and sat down at the table.  ";

// Stretches of the given length joined by single spaces.
QString stretches(int count, int length)
{
    // Joining adds a space after each stretch but the last, so with a space counted to the stretch
    // before it, stretches(100, 300) gives 99 of 301 and one of 300.
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QString(length, QLatin1Char('x'));
    return words.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots in order and calls a slot ending in _data first to supply the
// rows for the slot of the same name. Each test makes its own editors, so nothing carries over
// between them.
class TestWrapMode : public QObject
{
    Q_OBJECT

private slots:
    void weight_data();
    void weight();
    void paragraph_data();
    void paragraph();
    void document_data();
    void document();
    void insertedAndRemoved();
    void splitParagraphKeepsBothMarks();
    void emptyingLeavesModeToNextText();
    void prepareForSetsModeAhead();
};

// The weight of a paragraph is the sum of the squares of its long stretches. A stretch of 255 adds
// nothing, while one of 300 adds 300 * 300 = 90000.
void TestWrapMode::weight_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<qlonglong>("weight");

    QTest::newRow("empty") << QString() << 0LL;
    QTest::newRow("words") << QString::fromLatin1(prose) << 0LL;
    QTest::newRow("just too short to count") << QString(255, QLatin1Char('a')) << 0LL;
    QTest::newRow("one stretch") << QString(300, QLatin1Char('a')) << 90000LL;
    // A break opportunity comes after a space, which ends the stretch before it.
    QTest::newRow("two stretches")
            << QString(300, QLatin1Char('a')) + QLatin1Char(' ') + QString(300, QLatin1Char('b'))
            << 301LL * 301 + 300LL * 300;
    // The short stretches around the long one add nothing. The 1000 letters and the space after
    // them count as 1001, giving 1002001.
    QTest::newRow("short and long")
            << QStringLiteral("ab cd ") + QString(1000, QLatin1Char('z')) + QStringLiteral(" ef")
            << 1001LL * 1001;
}

void TestWrapMode::weight()
{
    QFETCH(QString, paragraph);
    QFETCH(qlonglong, weight);
    // QCOMPARE wants the same type on both sides, hence the cast.
    QCOMPARE(qlonglong(unbreakableWeight(paragraph)), weight);
}

void TestWrapMode::paragraph_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<bool>("anywhere");

    // Length alone must not tip the answer: this text is far longer than the DNA row but has
    // spaces to break at.
    QTest::newRow("English prose, 500,000 characters")
            << repeated(QString::fromLatin1(prose), 500000) << false;
    QTest::newRow("Chinese prose, broken between ideographs")
            << repeated(QStringLiteral("我们今天一起去公园散步，天气很好，大家都很高兴。"), 20000)
            << false;
    QTest::newRow("Japanese prose") << repeated(
            QStringLiteral("きょうはとてもいい天気なので、みんなで公園へ行きました。"), 20000)
                                    << false;
    QTest::newRow("a long web address") << QStringLiteral("see https://example.org/")
                    + randomLetters("abcdefgh/", 2000) + QStringLiteral(" for more")
                                        << false;
    // A single stretch of about 500,000 squares to 250,000,000,000, more than 32 bits can hold.
    QTest::newRow("abracadabra output") << repeated(QStringLiteral("abracad"), 500000) << true;
    QTest::newRow("DNA") << dna(20000) << true;
    QTest::newRow("hex") << randomLetters("0123456789abcdef", 10000) << true;
    // Qt may break base64 after each slash, so it wraps as well as words do.
    QTest::newRow("base64") << randomLetters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789+/",
                                             8000)
                            << false;
    // As long as the row above; the missing plus and slash are what turn the answer.
    QTest::newRow("base64 without slashes")
            << randomLetters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 8000)
            << true;
    // The limit itself still passes as normal: 4096 * 4096 = 16777216 is not past it, 4097 * 4097
    // = 16785409 is.
    QTest::newRow("one stretch at the limit") << QString(4096, QLatin1Char('x')) << false;
    QTest::newRow("one stretch past the limit") << QString(4097, QLatin1Char('x')) << true;
    // 100 * 301 * 301 stays below 4096 * 4096; 200 * 301 * 301 does not.
    QTest::newRow("a hundred stretches of 300") << stretches(100, 300) << false;
    QTest::newRow("two hundred stretches of 300") << stretches(200, 300) << true;
    // With the space after it each stretch is 255 long.
    QTest::newRow("many stretches just too short to count") << stretches(2000, 254) << false;
}

void TestWrapMode::paragraph()
{
    QFETCH(QString, paragraph);
    QFETCH(bool, anywhere);
    QCOMPARE(wrapsBetterAnywhere(paragraph), anywhere);
}

void TestWrapMode::document_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");

    // Modes travel as int, a built-in meta type, so the test column needs no registration of the
    // enum.
    const int normal = QTextOption::WrapAtWordBoundaryOrAnywhere;
    const int anywhere = QTextOption::WrapAnywhere;
    const QString paragraph = QString::fromLatin1(prose);
    QStringList manyParagraphs;
    for (int i = 0; i < 3000; ++i)
        manyParagraphs << paragraph;

    QTest::newRow("prose in many paragraphs") << manyParagraphs.join(QLatin1Char('\n')) << normal;
    QTest::newRow("DNA") << dna(20000) << anywhere;
    // One heavy paragraph decides for the whole document: 6000 * 6000 = 36000000 is past 16777216,
    // whatever the prose around it weighs.
    QTest::newRow("one unbreakable paragraph among prose") << paragraph + QLatin1Char('\n')
                    + paragraph + QLatin1Char('\n') + dna(6000) + QLatin1Char('\n')
                    + paragraph << anywhere;
    QTest::newRow("DNA in lines of 60") << repeated(dna(60) + QLatin1Char('\n'), 100000) << normal;
    // Paragraphs are judged singly, not added up. One of 4000 weighs 16000000, just under the
    // limit, while the ten or so here would come to about 160000000 together.
    QTest::newRow("several short unbreakable paragraphs")
            << repeated(dna(4000) + QLatin1Char('\n'), 40000) << normal;
}

void TestWrapMode::document()
{
    QFETCH(QString, text);
    QFETCH(int, mode);

    // The watcher is in place before the text arrives here, so the mode has to follow from the
    // change to the document.
    QPlainTextEdit edit;
    new WrapModeWatcher(&edit);
    QCOMPARE(int(edit.wordWrapMode()), int(QTextOption::WrapAtWordBoundaryOrAnywhere));
    edit.insertPlainText(text);
    QCOMPARE(int(edit.wordWrapMode()), mode);

    // A watcher made on a filled pane judges what is there.
    QPlainTextEdit filled;
    filled.insertPlainText(text);
    new WrapModeWatcher(&filled);
    QCOMPARE(int(filled.wordWrapMode()), mode);
}

void TestWrapMode::insertedAndRemoved()
{
    const QString start =
            repeated(QString::fromLatin1(prose), 3000) + QStringLiteral("\n\nThe end.");
    QPlainTextEdit edit;
    edit.setPlainText(start);
    new WrapModeWatcher(&edit);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // Pasted into the middle of a paragraph.
    QTextCursor cursor(edit.document());
    // Position 1500 lies inside the first paragraph, which is about 3000 characters of prose, so
    // the paste makes that paragraph heavy without adding a new one.
    cursor.setPosition(1500);
    edit.setTextCursor(cursor);
    edit.insertPlainText(dna(50000));
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);
    // setPlainText cleared the undo history, so the paste is the one step there is to undo.
    edit.undo();
    QCOMPARE(edit.toPlainText(), start);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit.redo();
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);

    // Removed by hand, with the paragraph break after the first line.
    cursor.setPosition(1500);
    // The anchor stays at 1500 while the position moves on, which selects just the 50000 pasted
    // letters.
    cursor.setPosition(1500 + 50000, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCOMPARE(edit.toPlainText(), start);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // A paragraph of its own, then merged away with the one before it.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QLatin1Char('\n') + dna(10000));
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    // Takes the selection back over the paragraph separator. Without this step an empty last
    // paragraph would remain and the text would not equal start.
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QCOMPARE(edit.toPlainText(), start);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestWrapMode::splitParagraphKeepsBothMarks()
{
    // Each half weighs 5000 * 5000 = 25000000, past the limit by itself, so the mode must hold
    // after the split and after either half is removed.
    const QString first = dna(5000);
    const QString second = QString(5000, QLatin1Char('G'));
    QPlainTextEdit edit;
    new WrapModeWatcher(&edit);
    edit.insertPlainText(first + second);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);

    QTextCursor cursor(edit.document());
    cursor.setPosition(5000);
    cursor.insertText(QStringLiteral("\n"));
    QCOMPARE(edit.document()->blockCount(), 2);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);

    // Either half alone still needs it; with both gone the pane is normal.
    cursor.select(QTextCursor::BlockUnderCursor);
    // For a block that is not the first, BlockUnderCursor includes the separator before it: 5000
    // letters and one separator. Removing that leaves a single paragraph.
    QCOMPARE(cursor.selectedText().size(), 5001);
    cursor.removeSelectedText();
    QCOMPARE(edit.toPlainText(), first);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);
    // Typed spaces: stretches of 4501 and 500, then 2001, 2500 and 500.
    cursor.setPosition(4500);
    // 4501 * 4501 + 500 * 500 = 20509001, still past 16777216.
    cursor.insertText(QStringLiteral(" "));
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);
    cursor.setPosition(2000);
    // Counting the spaces, the stretches are now 2001, 2501 and 500, which weigh 10509002 together
    // and fall below the limit.
    cursor.insertText(QStringLiteral(" "));
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestWrapMode::emptyingLeavesModeToNextText()
{
    QPlainTextEdit edit;
    new WrapModeWatcher(&edit);
    edit.insertPlainText(dna(10000));
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);
    edit.selectAll();
    // textCursor returns a copy, but it carries the selection and edits the same document.
    edit.textCursor().removeSelectedText();
    QVERIFY(edit.document()->isEmpty());
    // An empty document gives nothing to judge, so the mode stays as it was until text comes in.
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);
    edit.insertPlainText(QStringLiteral("a"));
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestWrapMode::prepareForSetsModeAhead()
{
    QPlainTextEdit edit;
    new WrapModeWatcher(&edit);
    edit.setPlainText(QString::fromLatin1(prose));

    const QString unbreakable = QString::fromLatin1(prose) + QLatin1Char('\n') + dna(8000);
    WrapModeWatcher::prepareFor(&edit, unbreakable);
    // Checked before the text is set, so the change can come from prepareFor alone, which must
    // leave the present text as it is.
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(edit.toPlainText(), QString::fromLatin1(prose));
    edit.setPlainText(unbreakable);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);

    // Normal text changes nothing ahead; the watcher returns to the
    // default mode once the text is in.
    const QString normal = repeated(QString::fromLatin1(prose), 100000);
    WrapModeWatcher::prepareFor(&edit, normal);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAnywhere);
    edit.setPlainText(normal);
    QCOMPARE(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// With Qt Widgets in use this main creates a QApplication, which the editors need. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestWrapMode)
#include "tst_wrapmode.moc"

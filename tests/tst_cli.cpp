// SPDX-License-Identifier: MIT
// Runs the real natterly-cli as a process. What it should write comes from
// the plain reference model fed by the C library's rand() after
// srand(seed), or from literals; never from the program's own code.
#include "build/wordunits.h"
#include "qtcompat.h"
#include "referencemodel.h"
#include "table/modellimits.h"
#include "table/sequencetable.h"
#include "tempfiles.h"
#include "testtexts.h"
#include "walk/itemkinds.h"
#include "walk/itemwalk.h"
#include "walk/pastedtext.h"

#include <QtTest>
#include <QtWidgets>

#include <cstdlib>
#include <unordered_set>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The defaults describe a run that failed. A process that never started or ran out of time leaves
// them as they are, and since a normal exit on Unix gives 0 to 255, a status of -1 matches no
// status that a test expects.
struct Finished
{
    int status = -1;
    bool crashed = true;
    QByteArray out;
    QByteArray err;
};

// Starts the program, hands it the whole input and collects both output streams once it has ended.
// A caller that passes no input still gives the program an empty standard input, not the
// terminal's. A failed start or a timeout returns the failure defaults of Finished, so callers
// need no separate check for them.
Finished runCli(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral(NATTERLY_CLI), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // The channel closes once the bytes queued by write() are out. Without this, a program that
    // reads standard input to its end would wait for more until the timeout below.
    process.closeWriteChannel();
    Finished result;
    // Five minutes is the limit. The wait also moves the data: it feeds the queued input and
    // buffers what the program writes, so a long output does not fill the pipe and block both
    // sides. On a timeout the QProcess destructor kills the program as the function returns.
    if (!process.waitForFinished(300000))
        return result;
    result.status = process.exitCode();
    // Kept apart from status because exitCode() means something only after a normal exit.
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Runs script in bash with a gigabyte of address space, the program as
// $0 and path as $1; whether it finished.
bool finishedWithin1GB(QProcess &process, const char *script, const QString &path)
{
    // The path travels as an argument of bash and not as part of the script, so spaces or quotes
    // in it need no escaping as long as the script writes "$1". ulimit -v counts in units of 1,024
    // bytes, so 1000000 is about 1.02 billion bytes. The && keeps the script from running without
    // the limit should ulimit fail.
    process.start(QStringLiteral("bash"),
                  {"-c", QStringLiteral("ulimit -v 1000000 && ") + QLatin1String(script),
                   QStringLiteral(NATTERLY_CLI), path});
    // True also when the process crashed or gave an error status. The caller owns the QProcess and
    // looks at its exit and its output afterwards.
    return process.waitForFinished(300000);
}

// UTF-8 as the program writes it: a surrogate without its partner becomes
// U+FFFD.
QByteArray utf8(QString text)
{
    // Walks by code unit and steps over a high surrogate and its low one together. A half met
    // alone is replaced in place, which keeps the length and the index valid. In high, high, low
    // the first unit becomes U+FFFD and the other two stay a pair.
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar(0xfffd);
    }
    return text.toUtf8();
}

// The first count code units of the window's walk on text after
// srand(seed), one more where the cut would split a surrogate pair.
QByteArray expectedWalk(const QString &text, int n, int count, unsigned int seed)
{
    SequenceTable table;
    Reference::buildTable(table, text, n);
    // Seeded after the table is built and right before the walk, so that the first number the walk
    // draws is the seed's first, whatever ran before in this process.
    std::srand(seed);
    // One unit more than asked for, so that walk.at(take) below exists when the cut is at count.
    // With x y a high low and a count of 4, unit 3 is a high surrogate and unit 4 its low one, so
    // take becomes 5. This counts on generate() giving at least count + 1 units.
    const QString walk = Reference::generate(table, text, n, count + 1);
    int take = count;
    if (take > 0 && walk.at(take - 1).isHighSurrogate() && walk.at(take).isLowSurrogate())
        ++take;
    return utf8(walk.left(take));
}

// What the window's input pane holds after text was set into it.
QString paneText(const QString &text)
{
    // Goes through a real pane because the widget changes text on the way: line breaks of other
    // kinds come back as LF and no-break spaces as spaces. It needs the application object that
    // QTEST_MAIN creates.
    QPlainTextEdit pane;
    pane.setPlainText(text);
    return pane.toPlainText();
}

// A text whose sequences of one unit split its surrogate pairs, so that
// restarts can put either half alone into the walk.
QString pairsText()
{
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("b "), QString::fromUtf8("😀"),
                             QString::fromUtf8("🎉x"), QString::fromUtf8("é")};
    return RandomText(99).pieces(400, pieces);
}

// The walk of "xya😀a😀…" at N 2 draws nothing: x y, then a, high, low
// over and over.
QString pairCycle(int units)
{
    // Each pair of units in this text has one possible follower: xy gives a, ya the high half, a
    // with the high half gives the low half, the pair gives a, and the low half with a gives the
    // high half again. From unit 2 on, the units at 2 + 3k are a, those at 3 + 3k high halves and
    // those at 4 + 3k low halves.
    QString text = QStringLiteral("xy");
    while (text.size() < units)
        text += QStringLiteral("a") + QString::fromUtf8("😀");
    // The cut may split a pair: 4 units end on a high half, 5 on a whole character. Callers choose
    // the length with that in mind.
    return text.left(units);
}

// Lines of hands in the darkest skin tone, U+1F3FF, whose low half is
// U+DFFF, the last of the low halves; after the final line break a
// character that occurs nowhere else, the dead end where restarts begin.
QString skinToneText()
{
    QString text;
    // A fixed start for the small generator below, so each run of the tests sees the same text.
    quint32 state = 3;
    const QStringList pieces{QStringLiteral("hi "), QString::fromUtf8("👍🏿"),
                             QString::fromUtf8("👋🏿 "), QString::fromUtf8("🏿x"),
                             QStringLiteral("\n")};
    for (int i = 0; i < 600; ++i) {
        // The arithmetic is unsigned and wraps at 2^32, which is well defined. The piece is chosen
        // from the upper 16 bits, since the low bits of such a generator repeat in short cycles.
        // From 3 the first state is 3310558080; shifted by 16 that is 50515, and modulo 5 it picks
        // piece 0, "hi ".
        state = state * 1103515245u + 12345u;
        text += pieces.at(int((state >> 16) % quint32(pieces.size())));
    }
    return text + QStringLiteral("\n") + QString::fromUtf8("🦄");
}

// The distinct words of text made of letters alone, one a line: a list of
// names to make new ones from.
QString wordList(const QString &text, int most)
{
    QStringList words;
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{3,}$"));
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")))) {
        // Words keep the order in which they first appear. One with punctuation attached, such as
        // "bear,", does not match and is left out, not trimmed. The size is tested first, so that
        // once the list is full the rest of the text costs neither a match nor a search through
        // the list.
        if (words.size() < most && letters.match(word).hasMatch() && !words.contains(word))
            words << word;
    }
    // The final break makes the last name a line like the others. It also means that an empty text
    // gives a lone "\n" and not an empty string, which items() uses to notice that the names had
    // no source.
    return words.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase() first. A slot whose name
// ends in _data is not a test itself: it fills the table for the slot it is named after, which
// then runs once for each row. Tests share nothing but the directory for their files, and a test
// that writes a name used before replaces that file.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void walk_data();
    void walk();
    void errors_data();
    void errors();
    void standardInput();
    void filesJoined();
    void byteOrderMarksAndBreaks();
    void items_data();
    void items();
    void sentences_data();
    void sentences();
    void startOfOwnWalk_data();
    void startOfOwnWalk();
    void restartsAtWholeCharacters_data();
    void restartsAtWholeCharacters();
    void surrogatePairAtTheCut_data();
    void surrogatePairAtTheCut();
    void pipeClosedByReader();
    void freshSeedEachRunRepeats();
    void memoryTooShort();
    void wordWalkInBoundedChunks();
    void helpAndVersion();
    void limitsStatedAlike();
    void wordItems_data();
    void wordItems();
    void wordItemsOnBook();
    void wordRuns_data();
    void wordRuns();

private:
    // Removed with all it holds when the test object is destroyed. A test that needs two files at
    // once must give them different names.
    QTemporaryDir m_dir;
};

void TestCli::initTestCase()
{
#if !defined(__GLIBC__)
    // A skip in initTestCase() skips the whole class, including the tests that compare with
    // literals alone.
    QSKIP("the expected walks come from rand(), which is the program's generator on glibc only");
#endif
    // A failure here keeps the tests from running at all, so they need not check the directory
    // again.
    QVERIFY(m_dir.isValid());
}

void TestCli::walk_data()
{
    // The rows below must give their values in the order and with the types of these columns, and
    // walk() fetches them by the same names and types. That is why the seeds are written with a u:
    // they have to be uint.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("count");
    QTest::addColumn<uint>("seed");

    const QString sample = sampleText();
    const QString english = fortuneText(QStringLiteral("fortunes"), 300000);
    const QString chinese = fortuneText(QStringLiteral("chinese"), 200000);
    QTest::newRow("abracadabra, N 1") << "abracadabra" << 1 << 300 << 1u;
    QTest::newRow("abracadabra, N 3, seed 0") << "abracadabra" << 3 << 300 << 0u;
    QTest::newRow("sample, N 5") << sample << 5 << 1000 << 12345u;
    QTest::newRow("sample, N 20, restarts") << sample << 20 << 5000 << 7u;
    // 4294967295 is 2^32 - 1, the last value --seed takes. errors_data() has the next one, which
    // is refused.
    QTest::newRow("sample, N 1, highest seed") << sample << 1 << 2000 << 4294967295u;
    // The program walks 65,536 units at a time, so 200,000 units are three whole pieces and 3,392
    // units of a fourth. A walk that lost its place or a draw between pieces would differ from the
    // reference from there on.
    QTest::newRow("english, N 7, across chunks") << english << 7 << 200000 << 2024u;
    // The seed is 2^31, one more than a signed 32-bit integer holds, so it comes out wrong if the
    // option's value passes through an int on its way.
    QTest::newRow("english, N 20") << english << 20 << 50000 << 2147483648u;
    QTest::newRow("chinese, N 2") << chinese << 2 << 20000 << 31337u;
    QTest::newRow("split surrogate pairs, N 1") << pairsText() << 1 << 5000 << 5u;
    // Three units hold no sequence of five, so the table stays empty and the walk has to get to
    // its 20 units without one follower to draw.
    QTest::newRow("text shorter than N") << "xyz" << 5 << 20 << 3u;
    // The count of 7 ends the output inside the first sequence of 20 units, so the cut must apply
    // to the opening of the walk as well as to what is drawn after it.
    QTest::newRow("count below N") << sample << 20 << 7 << 3u;
    QTest::newRow("one unit") << sample << 5 << 1 << 3u;
}

void TestCli::walk()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, count);
    QFETCH(uint, seed);
    // fortuneText() gives an empty string when its file is not there. That counts as a failure and
    // not as a skip, so that a machine without the packages does not pass with half the rows
    // untested.
    if (text.isEmpty())
        QFAIL("no /usr/share/games/fortunes: install the packages fortunes and fortunes-zh");

    const QString path = writeFile(m_dir, QStringLiteral("walk.txt"), text.toUtf8());
    const Finished finished =
            runCli({QStringLiteral("-n"), QString::number(n), QStringLiteral("-c"),
                    QString::number(count), QStringLiteral("--seed"), QString::number(seed), path});
    QCOMPARE(finished.err, QByteArray());
    QVERIFY(!finished.crashed);
    QCOMPARE(finished.status, 0);
    // The file holds the text as it is, while the reference gets it as the pane would show it. The
    // comparison therefore covers the program's own treatment of line breaks and spaces too, not
    // just its table and its draws.
    QCOMPARE(finished.out, expectedWalk(paneText(text), n, count, seed));
}

void TestCli::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("named"); // what the first line of the message names

    // This text is 17 units in one line without a break. Rows below rely on that: it has no line
    // of 20 units, and each run of three units in it occurs once. Check those rows before changing
    // it.
    const QString text = writeFile(m_dir, QStringLiteral("text.txt"), "some text to read");
    const auto usage = [&](const char *tag, const QStringList &arguments,
                           const QStringList &named) {
        // The readable file goes after the arguments, so that the option under test is the one
        // thing wrong with the call. Status 2 stands for a wrong call, status 1 below for a right
        // one that could not be carried out.
        QTest::newRow(tag) << (arguments + QStringList{text}) << QByteArray() << 2 << named;
    };
    usage("N 0", {"-n", "0"}, {"-n", "1 to 20", "'0'"});
    usage("N 21", {"--sequence-length", "21"}, {"--sequence-length", "1 to 20", "'21'"});
    usage("N not a number", {"-n", "five"}, {"-n", "1 to 20", "'five'"});
    // Number parsers in libraries commonly take a leading plus sign. The option takes digits
    // alone.
    usage("N with a sign", {"-n", "+5"}, {"-n", "1 to 20"});
    usage("negative count", {"-c", "-1"}, {"-c", "whole number", "0 for no end", "'-1'"});
    usage("count in exponent form", {"--chars", "1e3"}, {"-c", "whole number", "'1e3'"});
    // The value is 2^64, one more than an unsigned 64-bit integer holds. It has to be refused, not
    // wrapped round to 0, which would ask for a walk without end.
    usage("count past 64 bits", {"-c", "18446744073709551616"}, {"-c", "whole number"});
    usage("seed past 32 bits", {"--seed", "4294967296"}, {"--seed", "0 to 4294967295"});
    usage("negative seed", {"--seed", "-1"}, {"--seed", "0 to 4294967295", "'-1'"});
    usage("unknown long option", {"--colour"}, {"'--colour'", "--seed", "--stats"});
    usage("unknown short option", {"-x"}, {"'-x'", "-n", "-c"});
    usage("value for a flag", {"--stats=yes"}, {"--stats", "no value"});
    usage("lines and sentences", {"--lines", "2", "--sentences", "2"}, {"--lines", "--sentences"});
    usage("a count with lines", {"--lines", "2", "-c", "50"}, {"-c", "--lines"});
    usage("new without items", {"--new"}, {"--new", "--lines or --sentences"});
    usage("tries without items", {"--tries", "5"}, {"--tries", "--lines or --sentences"});
    usage("no lines", {"--lines", "0"}, {"--lines", "1 to"});
    usage("overlap above 1", {"--lines", "2", "--max-overlap", "1.5"},
          {"--max-overlap", "0 to 1", "'1.5'"});
    usage("start shorter than N", {"-n", "4", "--start", "abc"}, {"--start", "4", "'abc'"});
    usage("line break in a start of lines", {"--lines", "2", "--start", "some\ntext"},
          {"--start", "line break", "--lines or --sentences"});
    usage("carriage return in a start of sentences", {"--sentences", "2", "--start", "some\rtext"},
          {"--start", "line break"});
    usage("sentence end inside a start", {"--sentences", "2", "--start", "Yes. And"},
          {"--start", "end of a sentence", "'Yes. And'"});
    usage("sentence end at a start's end", {"--sentences", "2", "--start", "It ends!\""},
          {"--start", "end of a sentence"});
    // Does not go through usage(), which would put the file's path after -n and so give the option
    // a value. Here -n has to be the last argument.
    QTest::newRow("missing value") << QStringList{text, "-n"} << QByteArray() << 2
                                   << QStringList{"-n", "needs a value", "1 to 20"};

    const auto trouble = [&](const char *tag, const QStringList &arguments, const QByteArray &input,
                             const QStringList &named) {
        // Nothing is added to the arguments: each row names its own inputs, or none to read
        // standard input.
        QTest::newRow(tag) << arguments << input << 1 << named;
    };
    // Never created, so that opening it fails. The name has spaces in it, and the message has to
    // show it whole.
    const QString missing = m_dir.filePath(QStringLiteral("no such book.txt"));
    trouble("no such file", {missing}, {}, {"no such book.txt", "No such file or directory"});
    trouble("a directory", {m_dir.path()}, {}, {m_dir.path(), "Is a directory"});
    trouble("second file missing", {text, missing}, {}, {"no such book.txt"});
    // The literal is in two parts because a hex escape takes all the hex digits that follow:
    // "\xffdef" would be read as one number. The offset counts from 0, so after a, b and c the bad
    // byte is at 3.
    trouble("invalid byte",
            {writeFile(m_dir, "ff.txt",
                       "abc\xff"
                       "def")},
            {}, {"ff.txt", "UTF-8", "offset 3"});
    // The bytes e2 82 begin a character of three bytes whose last one is missing. The offset named
    // is that of the character's first byte, 4, not the end of the file at 6.
    trouble("truncated at the end", {writeFile(m_dir, "cut.txt", "abcd\xe2\x82")}, {},
            {"cut.txt", "UTF-8", "offset 4"});
    // The bytes c0 af would decode to 0x2f, a slash, which UTF-8 allows in one byte only. The next
    // two rows spell the same character in three and in four bytes, each after a different number
    // of good bytes, so that the offset is tested as well.
    trouble("overlong slash", {writeFile(m_dir, "overlong.txt", "\xc0\xaf")}, {},
            {"overlong.txt", "offset 0"});
    trouble("overlong slash of three bytes", {writeFile(m_dir, "overlong3.txt", "x\xe0\x80\xafy")},
            {}, {"overlong3.txt", "offset 1"});
    trouble("overlong slash of four bytes",
            {writeFile(m_dir, "overlong4.txt", "xy\xf0\x80\x80\xaf")}, {},
            {"overlong4.txt", "offset 2"});
    // ed a0 80 would be U+D800, the first high surrogate. Surrogates have no place in UTF-8, even
    // though the program's own text is made of UTF-16 units.
    trouble("encoded surrogate", {writeFile(m_dir, "surrogate.txt", "ab\xed\xa0\x80")}, {},
            {"surrogate.txt", "offset 2"});
    // f4 90 80 80 would be U+110000, one past the last code point.
    trouble("past U+10FFFF", {writeFile(m_dir, "big.txt", "a\xf4\x90\x80\x80")}, {},
            {"big.txt", "offset 1"});
    // The offset counts the file's bytes, its byte-order mark included.
    trouble("after a byte-order mark", {writeFile(m_dir, "bom.txt", "\xef\xbb\xbfxy\x80")}, {},
            {"bom.txt", "offset 5"});
    trouble("invalid on standard input", {}, "ok\n\xfe", {"standard input", "offset 3"});
    trouble("empty standard input", {}, {}, {"empty"});
    trouble("start never in the text", {"-n", "3", "--start", "a word", text}, {},
            {"the last 3 characters of 'a word' never occur in the input"});
    // A long value shows by its last 60 units.
    trouble("long start never in the text",
            {"-n", "3", "--start", QString(100000, QLatin1Char('q')) + QStringLiteral("xyz"), text},
            {},
            {QStringLiteral("the last 3 characters of '\u2026%1xyz' never occur in the input")
                     .arg(QString(57, QLatin1Char('q')))});
    // The only line has 17 units, fewer than the 20 of N, so no item could even begin. That is
    // told at once and not after the tries are used up.
    trouble("no line as long as N", {"-n", "20", "--lines", "2", text}, {},
            {"no line of 20 characters"});
    // Refused before a model of nothing is built, and its statistics line.
    trouble("no words for sentences", {"--sentences", "2", "--stats"}, "* * *\n  \n%\n",
            {"no sentence of 5 characters"});
    // As no run of three units occurs twice in this text, the only line to be made is the text
    // itself: 17 units against a limit of 4. The one try allowed is dropped, and the message has
    // to say "1 try" in the singular.
    trouble("one try", {"-n", "3", "--lines", "1", "--max-length", "4", "--tries", "1", text}, {},
            {"found 0 of the 1 lines asked for in 1 try"});
    // Both the file and standard input lose their mark, which leaves nothing. The check for an
    // empty input has to come after the marks are taken off.
    trouble("nothing but byte-order marks", {writeFile(m_dir, "marks.txt", "\xef\xbb\xbf"), "-"},
            "\xef\xbb\xbf", {"empty"});
}

void TestCli::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QStringList, named);

    const Finished finished = runCli(arguments, input);
    QVERIFY(!finished.crashed);
    QCOMPARE(finished.status, status);
    // Whatever went wrong, standard output stays empty, so that a reader of a pipe never takes an
    // error for text.
    QCOMPARE(finished.out, QByteArray());
    const QList<QByteArray> lines = finished.err.split('\n');
    // split() gives one empty part after the final break. The two lines of a wrong call therefore
    // make 3 parts and the single line of other trouble makes 2, which also shows that the message
    // ends with a break and that nothing else was printed.
    QCOMPARE(lines.size(), status == 2 ? 3 : 2); // each line ends with a break
    QVERIFY2(lines.at(0).startsWith("natterly-cli: "), lines.at(0).constData());
    // Looks for each part anywhere in the first line, whatever the order, so a message can be
    // reworded as long as it still names the option, the range or the file.
    for (const QString &name : named)
        QVERIFY2(lines.at(0).contains(name.toUtf8()), lines.at(0).constData());
    if (status == 2)
        QCOMPARE(lines.at(1), QByteArray("Try 'natterly-cli --help' for more information."));
}

void TestCli::standardInput()
{
    const QString text = sampleText();
    // The sample has already been through a pane, so it goes to the reference without paneText().
    const QByteArray expected = expectedWalk(text, 4, 3000, 77);
    // Run once with no input named and once with "-", which must come to the same.
    for (const QStringList &inputs : {QStringList(), QStringList{QStringLiteral("-")}}) {
        const Finished finished = runCli(
                QStringList{"-n", "4", "-c", "3000", "--seed", "77"} + inputs, text.toUtf8());
        QCOMPARE(finished.err, QByteArray());
        QCOMPARE(finished.status, 0);
        QCOMPARE(finished.out, expected);
    }
}

void TestCli::filesJoined()
{
    const QString first = sampleText();
    const QString middle = QStringLiteral("And then, from standard input, a line of its own.\n");
    const QString last = fortuneText(QStringLiteral("fortunes"), 50000);
    QVERIFY2(!last.isEmpty(), "no /usr/share/games/fortunes: install the package fortunes");
    const QString firstPath = writeFile(m_dir, QStringLiteral("first.txt"), first.toUtf8());
    const QString lastPath = writeFile(m_dir, QStringLiteral("last.txt"), last.toUtf8());
    // Two files and standard input between them, joined in the order given.
    const Finished finished = runCli(
            {"-n", "6", "-c", "20000", "--seed", "8", firstPath, "-", lastPath}, middle.toUtf8());
    QCOMPARE(finished.err, QByteArray());
    QCOMPARE(finished.status, 0);
    // The inputs are joined with nothing between them. A break added after a file that ends
    // without one would give other sequences at the seam and a different walk.
    QCOMPARE(finished.out, expectedWalk(first + middle + last, 6, 20000, 8));
}

void TestCli::byteOrderMarksAndBreaks()
{
    // Each file's leading mark goes; CR LF, a lone CR, and a CR at the end
    // of one file with an LF after the next one's mark all become one LF,
    // as in the window's pane, and so does a paragraph separator; a
    // no-break space becomes a space. A mark inside a file stays.
    const QString path1 = writeFile(m_dir, QStringLiteral("dos.txt"),
                                    "\xef\xbb\xbfone line\r\nanother\rand \xef\xbb\xbfmore\r");
    // The bytes c2 a0 are the no-break space and e2 80 a9 the paragraph separator U+2029. The
    // literal is split before "end" because e is a hex digit and would be taken into the escape.
    const QString path2 = writeFile(m_dir, QStringLiteral("next.txt"),
                                    "\xef\xbb\xbf\nlast\xc2\xa0one\xe2\x80\xa9"
                                    "end");
    // Written out by hand and not taken from a pane. The CR that ends the first file and the LF
    // behind the second file's mark show as the single break between "more" and "last", so the
    // mark has to go before the breaks are joined.
    const QString seen = QStringLiteral("one line\nanother\nand ") + QChar(0xfeff)
            + QStringLiteral("more\nlast one\nend");
    const Finished finished =
            runCli({"-n", "2", "-c", "500", "--seed", "9", "--stats", path1, path2});
    QCOMPARE(finished.status, 0);
    QCOMPARE(finished.out, expectedWalk(seen, 2, 500, 9));
    SequenceTable table;
    Reference::buildTable(table, seen, 2);
    // With --stats, standard error has the table's line first and the seed's line second.
    // Comparing the whole of it also shows that the length is counted after the changes, in units
    // of seen and not in bytes of the files.
    QCOMPARE(finished.err,
             Reference::statisticsLine(table, int(seen.size()), 2).toUtf8() + "\nseed: 9\n");
}

void TestCli::items_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("sentences");
    // The columns from here to start hold what can be left out of a call. Their special values, 0,
    // false, below 0 or an empty string, make items() pass no option at all.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("maximumLength"); // 0 for the default
    QTest::addColumn<bool>("newOnly");
    QTest::addColumn<double>("overlap"); // below 0 for none
    QTest::addColumn<int>("tries");      // 0 for the default
    QTest::addColumn<QString>("start");
    QTest::addColumn<uint>("seed");

    const QString english = fortuneText(QStringLiteral("fortunes"), 300000);
    const QString names = wordList(english, 3000);
    const QString chinese = fortuneText(QStringLiteral("chinese"), 100000);
    const QString sample = sampleText();
    QTest::newRow("lines of names, N 3")
            << names << 3 << false << 40 << 0 << false << -1.0 << 0 << QString() << 1u;
    QTest::newRow("new names, N 3")
            << names << 3 << false << 40 << 0 << true << -1.0 << 0 << QString() << 2u;
    // Enough of them that a walk comes back to a name it made before.
    QTest::newRow("300 new names, N 3")
            << names << 3 << false << 300 << 0 << true << -1.0 << 0 << QString() << 16u;
    QTest::newRow("new names, overlap 0.7")
            << names << 2 << false << 20 << 0 << true << 0.7 << 0 << QString() << 3u;
    QTest::newRow("sentences, N 6")
            << english << 6 << true << 40 << 0 << false << -1.0 << 0 << QString() << 4u;
    QTest::newRow("new sentences within 140, N 8")
            << english << 8 << true << 10 << 140 << true << -1.0 << 0 << QString() << 5u;
    QTest::newRow("sentences of the sample, N 3, overlap 0.5")
            << sample << 3 << true << 10 << 0 << true << 0.5 << 0 << QString() << 6u;
    QTest::newRow("chinese sentences, N 2")
            << chinese << 2 << true << 30 << 60 << false << -1.0 << 0 << QString() << 7u;
    QTest::newRow("lines within 30")
            << english << 4 << false << 30 << 30 << false << -1.0 << 0 << QString() << 8u;
    // The last line has no break: the text's end, the dead end, ends it.
    QTest::newRow("a line to the text's end") << "one line\nanother one\nthe last" << 3 << false
                                              << 5 << 0 << false << -1.0 << 0 << QString() << 9u;
    // Each whole line is 20 units against a limit of 10, so all 50 tries are dropped as too long.
    // The run must end with status 1 and say how many tries it made.
    QTest::newRow("every line too long")
            << repeated(QStringLiteral("a long line of words\n"), 400) << 3 << false << 5 << 10
            << false << -1.0 << 50 << QString() << 10u;
    QTest::newRow("every line repeats") << repeated(QStringLiteral("same\n"), 100) << 2 << false
                                        << 3 << 0 << true << -1.0 << 40 << QString() << 11u;
    QTest::newRow("lines from a start") << english << 4 << false << 20 << 0 << false << -1.0 << 0
                                        << QStringLiteral("The man") << 12u;
    QTest::newRow("sentences from a start") << english << 5 << true << 20 << 0 << false << -1.0 << 0
                                            << QStringLiteral("You will") << 13u;
    // More than 64 Ki units of output: the items go out in several writes.
    QTest::newRow("items across chunks")
            << names << 3 << false << 12000 << 0 << false << -1.0 << 0 << QString() << 14u;
    QTest::newRow("lines with pairs, N 2")
            << emojiText() << 2 << false << 50 << 0 << true << -1.0 << 0 << QString() << 15u;
}

void TestCli::items()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(bool, sentences);
    QFETCH(int, count);
    QFETCH(int, maximumLength);
    QFETCH(bool, newOnly);
    QFETCH(double, overlap);
    QFETCH(int, tries);
    QFETCH(QString, start);
    QFETCH(uint, seed);
    // wordList() turns an absent fortune file into a lone line break, and this is where that
    // shows. The limit on the size keeps a long text that happens to begin with a break from being
    // taken for it.
    if (text.size() < 1000 && text.startsWith(QLatin1Char('\n')))
        QFAIL("no /usr/share/games/fortunes: install the packages fortunes and fortunes-zh");

    // Each setting is told twice, to the reference through this struct and to the program through
    // its arguments. One that a row leaves out stays at the struct's default here and is not
    // passed there, so a default that differs between the two shows up as a mismatch.
    ItemSettings settings;
    settings.kind = sentences ? ItemSettings::Kind::Sentences : ItemSettings::Kind::Lines;
    settings.count = count;
    QStringList arguments{sentences ? "--sentences" : "--lines",
                          QString::number(count),
                          "-n",
                          QString::number(n),
                          "--seed",
                          QString::number(seed),
                          "--stats"};
    if (maximumLength > 0) {
        settings.maximumLength = maximumLength;
        arguments << "--max-length" << QString::number(maximumLength);
    }
    if (newOnly) {
        settings.newOnly = true;
        arguments << "--new";
    }
    if (overlap >= 0) {
        settings.maximumOverlap = overlap;
        arguments << "--max-overlap" << QString::number(overlap);
    }
    if (tries > 0) {
        settings.tries = tries;
        arguments << "--tries" << QString::number(tries);
    }
    if (!start.isEmpty())
        arguments << "--start" << start;
    const QString path = writeFile(m_dir, QStringLiteral("items.txt"), text.toUtf8());
    const Finished finished = runCli(arguments << path);
    QVERIFY(!finished.crashed);

    // The reference draws from rand() in this process, so it is seeded right before its run, as in
    // expectedWalk(). It must draw in the same order as the program, dropped items included, or
    // all later items differ.
    std::srand(seed);
    const Reference::Items expected = Reference::generateItems(paneText(text), n, settings, start);
    QByteArray written;
    for (const QString &item : expected.items)
        written += utf8(item) + '\n';
    QCOMPARE(finished.out, written);
    if (newOnly) {
        // Sorting brings equal items side by side, where adjacent_find() sees them. The empty part
        // after the last break is there once and so forms no pair. This check does not lean on the
        // reference, which could repeat an item just as the program does.
        QList<QByteArray> items = finished.out.split('\n');
        std::sort(items.begin(), items.end());
        QVERIFY2(std::adjacent_find(items.begin(), items.end()) == items.end(), "an item twice");
    }
    const ItemCounts &counts = expected.counts;
    // Part 0 is the table's statistics, part 1 the seed and part 2 the counts. The empty part
    // after the last break makes four, and a run that fell short has its message in part 3
    // instead.
    const QList<QByteArray> lines = finished.err.split('\n');
    QVERIFY2(lines.size() >= 4, finished.err.constData());
    QString countsLine = QStringLiteral("items: %1 written, %2 dropped as copies, %3 dropped as "
                                        "too long")
                                 .arg(counts.written)
                                 .arg(counts.copies)
                                 .arg(counts.tooLong);
    if (sentences)
        countsLine += QStringLiteral(", %1 dropped as no whole sentence").arg(counts.notSentences);
    QCOMPARE(lines.at(2), countsLine.toUtf8());
    // Fewer items than asked for is status 1, yet the items found are still written, as the
    // comparison of the output above has shown.
    if (counts.written == count) {
        QCOMPARE(finished.status, 0);
        QCOMPARE(lines.size(), 4);
    } else {
        QCOMPARE(finished.status, 1);
        // Each arg() fills the lowest marker left, and the call with two values fills %3 and %4
        // together. Without --new, %3 is empty and leaves no space behind, since the space belongs
        // to "new " itself.
        QCOMPARE(lines.at(3),
                 QStringLiteral("natterly-cli: found %1 of the %2 %3%4 asked for in "
                                "%5 %6")
                         .arg(counts.written)
                         .arg(count)
                         .arg(newOnly ? "new " : "", sentences ? "sentences" : "lines")
                         .arg(counts.tries)
                         .arg(counts.tries == 1 ? "try" : "tries")
                         .toUtf8());
    }
}

void TestCli::sentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("sentences"); // every item there is, in the text's order
    QTest::addColumn<bool>("dropped");          // whether some walks give no sentence

    // Each text's runs of N + 1 are all different, so that an item walks
    // on as the text goes from its start: the items are the text's own
    // sentences, as its paragraphs joined give them.
    const QStringList fox{"The quick brown fox jumps over the lazy dog.",
                          "Then it ran away into the deep woods!",
                          "A new paragraph starts here and ends here."};
    QTest::newRow("English, wrapped") << "The quick brown fox jumps over\nthe lazy dog. Then it "
                                         "ran away\n  into the deep woods!\n\nA new paragraph "
                                         "starts \nhere and ends here.\n"
                                      << 8 << fox << false;
    // The same sentences as the row before, laid out without wraps or indents. Both rows expect
    // the same items, so the layout must leave no trace.
    QTest::newRow("English, a paragraph a line") << fox.mid(0, 2).join(' ') + "\n\n" + fox.at(2)
                    + "\n" << 8 << fox << false;
    // A dash goes on with the sentence before it: the attribution ends the
    // last one, which has no end then.
    QTest::newRow("a heading and an attribution")
            << "Chapter One\n\nIt was a dark night. The end came soon.\n\t\t-- An Author\n"
            << 6 << QStringList{"It was a dark night."} << true;
    QTest::newRow("fortunes between their separators")
            << "First saying here.\n%\nSecond fortune\nwrapped up.\n%\n"
            << 6 << QStringList{"First saying here.", "Second fortune wrapped up."} << false;
    // The text's end ends the last sentence, which is no item here.
    QTest::newRow("a last sentence without an end")
            << "Hello there. 123" << 3 << QStringList{"Hello there."} << true;
    // "L. " is three units, "L." two.
    QTest::newRow("shorter than N without its space")
            << "L. Then go home." << 3 << QStringList{"Then go home."} << false;
    // The first sentence opens a bracket that it never closes, and the second closes one it never
    // opened. Neither can stand alone, so just the third is an item and the other two count as
    // dropped.
    QTest::newRow("brackets open across sentences")
            << "He said (this is it. And more) here. Fine words end well." << 6
            << QStringList{"Fine words end well."} << true;
    QTest::newRow("German, wrapped, quoted")
            << QString::fromUtf8("Der Professor sagt: „Ich hatte das Rad\nheute mit im Haus.“ "
                                 "Dann geht er\nnach Hause.")
            << 8
            << QStringList{QString::fromUtf8("Der Professor sagt: „Ich hatte das Rad heute mit "
                                             "im Haus.“"),
                           "Dann geht er nach Hause."}
            << false;
    // A wrap between Chinese characters closes up with nothing in its place, while the wraps of
    // the German row above become spaces. The heading ends without a full stop and so is no
    // sentence.
    QTest::newRow("Chinese, wrapped, a heading")
            << QString::fromUtf8("要有礼貌\n\n在这种规模的项目中，很难避免遇到与你意见不和，"
                                 "或者难以合作\n的人。请接受这一事实，并保持礼貌。\n")
            << 3
            << QStringList{QString::fromUtf8("在这种规模的项目中，很难避免遇到与你意见不和，"
                                             "或者难以合作的人。"),
                           QString::fromUtf8("请接受这一事实，并保持礼貌。")}
            << true;
    QTest::newRow("Chinese, a section number")
            << QString::fromUtf8("版本 2.73 第 9.4.7. 节在这里说明。\n") << 3
            << QStringList{QString::fromUtf8("节在这里说明。")} << true;
    QTest::newRow("Chinese, a table")
            << QString::fromUtf8("│名称 │说明。│\n├────┼────┤\n│其他 │内容。│\n\n这是一句话。\n")
            << 2 << QStringList{QString::fromUtf8("这是一句话。")} << true;
    QTest::newRow("Japanese, wrapped")
            << QString::fromUtf8("これは日本語の\n文章です。次の文も\nあります。") << 3
            << QStringList{QString::fromUtf8("これは日本語の文章です。"),
                           QString::fromUtf8("次の文もあります。")}
            << false;
}

void TestCli::sentences()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QStringList, sentences);
    QFETCH(bool, dropped);

    const Finished finished =
            runCli({"--sentences", "100", "-n", QString::number(n), "--seed", "1", "--stats"},
                   text.toUtf8());
    QCOMPARE(finished.status, 0);
    QStringList items = QString::fromUtf8(finished.out).split(QLatin1Char('\n'));
    QCOMPARE(items.takeLast(), QString());
    // No --new here, so the sentences repeat until there are a hundred. The number is checked
    // before the duplicates go, since afterwards just the different ones are left.
    QCOMPARE(items.size(), 100);
    // A hundred draws among at most four starts find each.
    items.removeDuplicates();
    std::sort(items.begin(), items.end());
    // The items come in the order of the draws, not of the text, so both lists are sorted before
    // they are compared.
    std::sort(sentences.begin(), sentences.end());
    QCOMPARE(items, sentences);
    const QList<QByteArray> lines = finished.err.split('\n');
    QVERIFY2(lines.size() == 4
                     && lines.at(2).startsWith("items: 100 written, 0 dropped as copies, "),
             finished.err.constData());
    // The space before the 0 matters: without it, "10 dropped as no whole sentence" would pass for
    // none dropped.
    QCOMPARE(!lines.at(2).endsWith(" 0 dropped as no whole sentence"), dropped);
}

void TestCli::startOfOwnWalk_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("count");

    QTest::newRow("a key in the middle") << QStringLiteral("Goldilocks") << 4 << 2000;
    QTest::newRow("text of its own, then a key")
            << QStringLiteral("Not in the story: the bear") << 6 << 2000;
    // The start counts towards -c. Of its 16 units the first 7 are written, "Once up", and the
    // walk itself adds nothing.
    QTest::newRow("cut inside the start") << QStringLiteral("Once upon a time") << 3 << 7;
    // The tail is no key: the walk restarts at once.
    QTest::newRow("the tail") << sampleText().right(5) << 5 << 500;
}

void TestCli::startOfOwnWalk()
{
    QFETCH(QString, start);
    QFETCH(int, n);
    QFETCH(int, count);

    const QString text = sampleText();
    const Finished finished = runCli({"-n", QString::number(n), "-c", QString::number(count),
                                      "--seed", "21", "--start", start},
                                     text.toUtf8());
    QCOMPARE(finished.err, QByteArray());
    QCOMPARE(finished.status, 0);
    SequenceTable table;
    Reference::buildTable(table, text, n);
    std::srand(21);
    // expectedWalk() takes no start, so its steps are repeated here with one. They leave out its
    // extra unit for a split pair, so a start or a text with such pairs at the cut would need it
    // added.
    QCOMPARE(finished.out, utf8(Reference::generate(table, text, n, count, start).left(count)));
}

void TestCli::restartsAtWholeCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    for (int n = 1; n <= 4; ++n) {
        QTest::addRow("emoji, N %d", n) << emojiText() << n;
        // Keys that begin with U+DFFF, at the top of the low halves' range.
        QTest::addRow("skin tones, N %d", n) << skinToneText() << n;
    }
}

void TestCli::restartsAtWholeCharacters()
{
    // Every restart appends a key that begins a character: no half of a
    // pair is left alone, and the text keeps the reference's draws.
    QFETCH(QString, text);
    QFETCH(int, n);
    for (uint seed = 1; seed <= 8; ++seed) {
        const Finished finished =
                runCli({"-n", QString::number(n), "-c", "20000", "--seed", QString::number(seed)},
                       text.toUtf8());
        QCOMPARE(finished.status, 0);
        // These are the three bytes of U+FFFD, which neither text contains, so any in the output
        // comes from a half without its partner. The comparison below could not tell by itself:
        // utf8() would write the reference's lone halves in the same way.
        QVERIFY2(!finished.out.contains("\xef\xbf\xbd"), qPrintable(QString::number(seed)));
        QCOMPARE(finished.out, expectedWalk(text, n, 20000, seed));
    }
}

void TestCli::surrogatePairAtTheCut_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("output");

    // x y a H L a H L …: unit 3 is a high surrogate.
    QTest::newRow("cut after a whole pair") << 5 << pairCycle(5);
    // Unit 3 is the high half, so the program has to write a fifth unit to complete the character.
    // The expected text is the same as for a count of 5.
    QTest::newRow("cut after the high half") << 4 << pairCycle(5);
    QTest::newRow("cut before the pair") << 3 << pairCycle(3);
    // The program walks 65,536 units at a time: the pair straddles two.
    QTest::newRow("cut at the end of a piece") << 65536 << pairCycle(65537);
    // The first 65,536 units end on a high half at 65535, and its partner is the first unit of the
    // next piece. The two must come out as one character of four bytes, not as two replacement
    // characters.
    QTest::newRow("no cut at a piece's end") << 65537 << pairCycle(65537);
}

void TestCli::surrogatePairAtTheCut()
{
    QFETCH(int, count);
    QFETCH(QString, output);

    const Finished finished =
            runCli({"-n", "2", "-c", QString::number(count)}, pairCycle(30).toUtf8());
    QCOMPARE(finished.status, 0);
    QCOMPARE(finished.out, output.toUtf8());
}

void TestCli::pipeClosedByReader()
{
    const QString text = sampleText();
    const QString input = writeFile(m_dir, QStringLiteral("sample.txt"), text.toUtf8());
    const QString errors = m_dir.filePath(QStringLiteral("errors.txt"));
    int pipeEnds[2];
    // Made by hand, with posix_spawn() below, because the test must hold the reading end itself
    // and close it while the program is still writing. QProcess would go on reading.
    QCOMPARE(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added: first the pipe becomes standard output,
    // then both of its original descriptors are closed. If the child kept the reading end open,
    // the pipe would still have a reader after the test closes its own, and the program would
    // block on a full pipe for good.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    const QByteArray errorsPath = QFile::encodeName(errors);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray program(NATTERLY_CLI);
    const QByteArray inputPath = QFile::encodeName(input);
    // The array ends with a null pointer, as an argument list must. The pointers lead into program
    // and inputPath, which therefore have to live until the spawn. The count of 0 asks for a walk
    // without end, so the closed pipe is the only thing that can finish the program.
    QVector<char *> arguments{const_cast<char *>(program.constData()),
                              const_cast<char *>("-n"),
                              const_cast<char *>("3"),
                              const_cast<char *>("-c"),
                              const_cast<char *>("0"),
                              const_cast<char *>("--seed"),
                              const_cast<char *>("11"),
                              const_cast<char *>(inputPath.constData()),
                              nullptr};
    pid_t child = 0;
    // Returns an error number and does not set errno. It is checked after the clean-up below, so
    // that a failed spawn releases the actions and the writing end too.
    const int spawned =
            posix_spawn(&child, program.constData(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The test's own copy of the writing end has to go. While it is open, read() below would wait
    // for ever instead of reporting the end if the program stopped early.
    close(pipeEnds[1]);
    QCOMPARE(spawned, 0);

    // The reader takes 1,000 bytes and closes its end.
    QByteArray read(1000, '\0');
    qint64 got = 0;
    while (got < read.size()) {
        // A pipe can give fewer bytes than asked for, so the loop goes on behind what it has. 0
        // means that the program has closed its end and a negative value an error; both leave got
        // below 1,000, which is checked further down.
        const ssize_t bytes = ::read(pipeEnds[0], read.data() + got, size_t(read.size() - got));
        if (bytes <= 0)
            break;
        got += bytes;
    }
    close(pipeEnds[0]);
    int status = 0;
    // Collects the child before any check can leave the function. The wait has no limit of its
    // own, so a program that ignored the closed pipe would hang the test here.
    const pid_t ended = waitpid(child, &status, 0);
    QCOMPARE(ended, child);
    QCOMPARE(got, qint64(1000));
    // Compares 1,000 bytes with 1,000 code units, which is the same thing as long as the sample
    // story's walk is plain ASCII.
    QCOMPARE(read, expectedWalk(text, 3, 1000, 11));
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. The
    // program must notice the closed pipe and leave with status 0 and no message instead.
    QVERIFY2(WIFEXITED(status), "ended by a signal");
    QCOMPARE(WEXITSTATUS(status), 0);
    QFile errorFile(errors);
    QVERIFY(errorFile.open(QIODevice::ReadOnly));
    QCOMPARE(errorFile.readAll(), QByteArray());
}

void TestCli::freshSeedEachRunRepeats()
{
    // Three runs without --seed: each seed comes from the system's entropy.
    // Two of three 32-bit seeds agree with a chance of 3 in 2^32; different
    // seeds give different texts here, since 5,000 units at N 2 make
    // thousands of weighted choices. Each text is the walk of the seed that
    // --stats names.
    const QString text = sampleText();
    QList<qint64> seeds;
    QList<QByteArray> outputs;
    for (int run = 0; run < 3; ++run) {
        const Finished finished = runCli({"-n", "2", "-c", "5000", "--stats"}, text.toUtf8());
        QCOMPARE(finished.status, 0);
        const QList<QByteArray> lines = finished.err.split('\n');
        // The statistics, the seed and the empty part after the last break.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(1).startsWith("seed: "), lines.at(1).constData());
        bool ok = false;
        // Skips the 6 characters of "seed: ". The number is read into 64 bits so that a value
        // below 0 or past 2^32 - 1 is seen as such and not wrapped into the range.
        const qint64 seed = lines.at(1).mid(6).toLongLong(&ok);
        QVERIFY2(ok && seed >= 0 && seed <= 4294967295LL, lines.at(1).constData());
        QVERIFY2(!seeds.contains(seed), lines.at(1).constData());
        QVERIFY(!outputs.contains(finished.out));
        QCOMPARE(finished.out, expectedWalk(text, 2, 5000, uint(seed)));
        seeds << seed;
        outputs << finished.out;
    }

    // The seed that --stats printed, given back with --seed, has to bring the first text again,
    // this time without the statistics.
    const Finished again = runCli(
            {"-n", "2", "-c", "5000", "--seed", QString::number(seeds.first())}, text.toUtf8());
    QCOMPARE(again.status, 0);
    QCOMPARE(again.out, outputs.first());
}

void TestCli::memoryTooShort()
{
#if defined(NATTERLY_SANITIZED)
    QSKIP("AddressSanitizer reserves more address space than the limit allows");
#endif
    // 20 million random letters at N 20 need far more than a gigabyte of
    // address space.
    const QByteArray letters =
            RandomText(1).letters(20000000, QStringLiteral("ACGTacgtwxyz")).toLatin1();
    const QString path = writeFile(m_dir, QStringLiteral("letters.txt"), letters);
    QProcess process;
    // exec puts the program in the place of the shell, so the exit status checked below is the
    // program's own. Otherwise a crash could reach the test as a normal exit of bash with a status
    // above 128.
    QVERIFY(finishedWithin1GB(process, R"(exec "$0" -n 20 -c 100 "$1")", path));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QByteArray message = process.readAllStandardError();
    // Compares the beginning alone, up to the colon. A failed allocation has to end in this
    // message and status 1, with nothing on standard output, and not in a crash.
    QVERIFY2(message.startsWith("natterly-cli: Not enough memory for a table of 20 on this text: "),
             message.constData());
}

void TestCli::wordWalkInBoundedChunks()
{
#if defined(NATTERLY_SANITIZED)
    QSKIP("AddressSanitizer reserves more address space than the limit allows");
#endif
    // One unit of a million characters, walked 200 times: 400 MB of UTF-16
    // and more as UTF-8 if the words went out in large batches, a few MB in
    // chunks of characters.
    const QByteArray text = "a " + QByteArray(1000000, '.');
    const QString path = writeFile(m_dir, QStringLiteral("dots.txt"), text);
    QProcess process;
    // No exec here, because the shell has to run a pipeline. Its status would be that of wc, so
    // the test does not look at it: the empty standard error and the number of bytes show that the
    // program came through. The limit holds for wc as well.
    QVERIFY(finishedWithin1GB(process, R"("$0" --words -n 1 -c 200 "$1" | wc -c)", path));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // 200 units and a space before each of the 199 restarts.
    QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("200000599"));
}

void TestCli::helpAndVersion()
{
    const Finished help = runCli({"--help"});
    QCOMPARE(help.status, 0);
    QCOMPARE(help.err, QByteArray());
    QVERIFY(help.out.startsWith("Usage: "));
    for (const char *option : {"--sequence-length", "--chars", "--seed", "--words", "--stats",
                               "--start", "--lines", "--sentences", "--max-length", "--new",
                               "--max-overlap", "--tries", "--help", "--version"})
        QVERIFY2(help.out.contains(option), option);
    // There is no address to report bugs to.
    QVERIFY(!help.out.contains("Report bugs"));
    QVERIFY(!help.out.contains("@"));
    // Every line fits a terminal of 80 columns; the usage line names the
    // program as it was called, here by its path in the build.
    QByteArray lines = help.out;
    // Done before the lines are measured, since the length of the build's path would otherwise
    // decide whether the usage line fits.
    lines.replace(NATTERLY_CLI, "natterly-cli");
    for (const QByteArray &line : lines.split('\n'))
        QVERIFY2(line.size() <= 80, line.constData());

    const Finished version = runCli({"--version"});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QByteArray("natterly-cli (Natterly) " NATTERLY_VERSION "\n"));
}

void TestCli::limitsStatedAlike()
{
    // The manual pages, the completion and --help say what the window's
    // spin boxes and the option parser take.
    using namespace ModelLimits;
    const auto read = [](const char *name) {
        QFile file(QStringLiteral(NATTERLY_SOURCE_DIR "/dist/") + QLatin1String(name));
        // A file that cannot be opened gives an empty string, and the searches below then fail
        // with the phrase they looked for.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The window's page writes its large numbers with commas, as this locale does. The command's
    // page and --help write the default count without them, the way it has to be typed, so count
    // below uses plain arg().
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString sequenceLength = QStringLiteral("from %1 to %2 (default %3)")
                                           .arg(MinimumSequenceLength)
                                           .arg(MaximumSequenceLength)
                                           .arg(DefaultSequenceLength);
    const QString outputLength = QStringLiteral("from %1 to %2 (default %3)")
                                         .arg(english.toString(MinimumOutputLength),
                                              english.toString(MaximumOutputLength),
                                              english.toString(DefaultOutputLength));
    const QString count = QStringLiteral("(default %1)").arg(DefaultOutputLength);

    const QString cliPage = read("natterly-cli.1");
    const QString windowPage = read("natterly.1");
    const QString help = QString::fromLocal8Bit(runCli({"--help"}).out);
    QVERIFY2(cliPage.contains(sequenceLength), qPrintable(sequenceLength));
    QVERIFY2(cliPage.contains(QStringLiteral("characters ") + count), qPrintable(count));
    QVERIFY2(windowPage.contains(sequenceLength), qPrintable(sequenceLength));
    QVERIFY2(windowPage.contains(outputLength), qPrintable(outputLength));
    QVERIFY2(help.contains(sequenceLength), qPrintable(sequenceLength));
    QVERIFY2(help.contains(QStringLiteral("characters ") + count), qPrintable(help));

    // The completion offers every sequence length, in numeric order.
    static const QRegularExpression lengths(
            QStringLiteral(R"(--sequence-length\)\s*\n[^\n]*compgen -W '([0-9 ]+)')"));
    // The expression finds the case for --sequence-length and captures the list of numbers given
    // to compgen on the line after it. Moving that list to another line of the script breaks the
    // match.
    const QRegularExpressionMatch offered = lengths.match(read("natterly-cli.bash-completion"));
    QVERIFY(offered.hasMatch());
    QStringList expected;
    for (int n = MinimumSequenceLength; n <= MaximumSequenceLength; ++n)
        expected << QString::number(n);
    // Compared as lists, so a length left out, given twice or out of order fails.
    QCOMPARE(offered.captured(1).split(QLatin1Char(' ')), expected);

    // Every long option --help lists has its entry in the manual page and
    // in the completion.
    static const QRegularExpression longOption(QStringLiteral("^  (?:-\\w, )?--([a-z-]+)"),
                                               QRegularExpression::MultilineOption);
    const QString completion = read("natterly-cli.bash-completion");
    int options = 0;
    // Each match is a line of --help with two spaces, perhaps a short option, and the long name.
    // The loop counts the matches as it goes.
    for (auto match = longOption.globalMatch(help); match.hasNext(); ++options) {
        const QString name = match.next().captured(1);
        QString escaped = QStringLiteral("\\-\\-") + name;
        // The manual page writes its hyphens as \-, also those inside a name: max-length is looked
        // for as \-\-max\-length. These two replacements cover the endings in use; a new option
        // with another hyphen inside needs one more.
        escaped.replace(QStringLiteral("-length"), QStringLiteral("\\-length"))
                .replace(QStringLiteral("-overlap"), QStringLiteral("\\-overlap"));
        QVERIFY2(cliPage.contains(QStringLiteral(".B") + QChar(' ') + escaped)
                         || cliPage.contains(QStringLiteral(".BI ") + escaped)
                         || cliPage.contains(QStringLiteral(".BR ") + escaped)
                         || cliPage.contains(QStringLiteral("\\fP") + escaped),
                 qPrintable(name));
        // The space in front makes sure that the name begins a word of the completion's list.
        QVERIFY2(completion.contains(QStringLiteral(" --") + name), qPrintable(name));
    }
    // Guards the loop itself: if the layout of --help changed and the expression matched nothing,
    // no check above would run and the test would pass. The number has to grow with each new
    // option.
    QCOMPARE(options, 14);
}

namespace {

// Fortune-like lines, unwrapped, with quotes, numbers and German.
const char wordText[] =
        "The cat sat on the mat. The dog sat on the log. The cat saw the dog.\n"
        "\"Who is there?\" asked the dog. The cat sat still. The dog ran to the mat.\n"
        "It was 3 miles to the log. The cat ran to the log, and the dog sat on the mat.\n"
        "Die Katze sa\u00df auf der Matte. Der Hund sa\u00df auf der Matte. Die Katze lief weg.\n";

// Whether the units' every run of count occurs among the text's.
bool windowsOccur(const QStringList &item, const QStringList &text, int count)
{
    // Slides a window over the item and looks for each one from the start of the text. An item of
    // a, b, c with a count of 2 needs a b and b c in the text, though not side by side. An item
    // shorter than count has no window and passes.
    for (int first = 0; first + count <= item.size(); ++first) {
        bool found = false;
        for (int at = 0; !found && at + count <= text.size(); ++at)
            found = text.mid(at, count) == item.mid(first, count);
        if (!found)
            return false;
    }
    return true;
}

} // namespace

void TestCli::wordItems_data()
{
    // wordItems() reads these by place: the first must be --lines or --sentences and the second
    // the number of items. A row that has -n must give it as 1, since the test takes its presence
    // for N 1 and its absence for the default of 2.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("newOnly");
    QTest::newRow("sentences N 1") << QStringList{"--sentences", "20", "-n", "1"} << false;
    QTest::newRow("sentences N 2") << QStringList{"--sentences", "20"} << false;
    QTest::newRow("sentences new") << QStringList{"--sentences", "5", "--new"} << true;
    QTest::newRow("lines N 2") << QStringList{"--lines", "20"} << false;
    QTest::newRow("lines new") << QStringList{"--lines", "3", "--new", "-n", "1"} << true;
}

void TestCli::wordItems()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, newOnly);
    const QString text = QString::fromUtf8(wordText);
    const int n = arguments.contains(QStringLiteral("-n")) ? 1 : 2;
    const QStringList units = wordUnits(text);
    for (const char *seed : {"1", "2", "3"}) {
        const Finished run =
                runCli(QStringList{"--words", "--seed", seed} << arguments, text.toUtf8());
        QCOMPARE(run.status, 0);
        const QStringList items = splitSkippingEmpty(QString::fromUtf8(run.out), u'\n');
        QCOMPARE(items.size(), arguments.at(1).toInt());
        for (const QString &item : items) {
            QStringList itemUnits = wordUnits(item);
            // The last unit lost what followed it in the text.
            itemUnits.removeLast();
            // A walk picks a follower for its last n units, so each run of n + 1 units in an item
            // must stand somewhere in the text. The units in between may come together in new
            // ways, which is what makes an item new.
            QVERIFY2(windowsOccur(itemUnits, units, n + 1), qPrintable(item));
            // New: a sentence nowhere in the text, a line no whole line of it.
            const bool copy = arguments.first() == QLatin1String("--lines")
                    ? text.split('\n').contains(item)
                    : text.contains(item);
            QVERIFY2(!newOnly || !copy, qPrintable(item));
            // Two spaces in a row would show that a space was added where a unit had already
            // brought its own.
            QVERIFY2(!item.contains(QLatin1String("  ")), qPrintable(item));
        }
        if (newOnly)
            QCOMPARE(distinctCount(items), items.size());
        // The same seed, the same items.
        QCOMPARE(runCli(QStringList{"--words", "--seed", seed} << arguments, text.toUtf8()).out,
                 run.out);
    }
}

void TestCli::wordItemsOnBook()
{
    // A large book from the benchmark's data, where it is given.
    const QByteArray data = qgetenv("NATTERLY_BENCH_DATA");
    // The data is optional, so its absence skips the test, unlike the fortune files, whose absence
    // fails.
    if (data.isEmpty())
        QSKIP("NATTERLY_BENCH_DATA names no benchmark data");
    const QString path = QString::fromLocal8Bit(data) + QStringLiteral("/english-5m.txt");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("no english-5m.txt in NATTERLY_BENCH_DATA");
    // Wrapped lines are joined first, because the items are made of whole sentences. Taken from
    // the raw text, the units would carry line breaks that no item has.
    const QString text = joinedParagraphs(pastedText(QString::fromUtf8(file.readAll())));
    const int n = 2;
    const QStringList units = wordUnits(text);
    // Every run of n + 1 units of the text, joined with a separator the
    // text does not hold.
    std::unordered_set<QString> windows;
    // A set, since searching a whole book for each window as windowsOccur() does would take far
    // too long. The separator keeps the borders between units: without it, "ab" and "c" would
    // count as the same run as "a" and "bc".
    for (int at = 0; at + n + 1 <= units.size(); ++at)
        windows.insert(units.mid(at, n + 1).join(QChar(0)));
    const QStringList arguments{"--words", "--sentences", "200", "--seed", "5", path};
    for (const bool newOnly : {false, true}) {
        const QStringList given = newOnly ? arguments + QStringList{"--new"} : arguments;
        const Finished run = runCli(given, {});
        QCOMPARE(run.status, 0);
        const QStringList items = splitSkippingEmpty(QString::fromUtf8(run.out), u'\n');
        QCOMPARE(items.size(), 200);
        for (const QString &item : items) {
            QStringList itemUnits = wordUnits(item);
            // The last unit lost what followed it in the text.
            itemUnits.removeLast();
            for (int first = 0; first + n + 1 <= itemUnits.size(); ++first)
                QVERIFY2(windows.count(itemUnits.mid(first, n + 1).join(QChar(0))) == 1,
                         qPrintable(item));
            QVERIFY2(!newOnly || !text.contains(item), qPrintable(item));
        }
        // Run a second time with the same arguments, as --seed must fix the output on a large text
        // as well.
        QCOMPARE(runCli(given, {}).out, run.out);
    }
}

void TestCli::wordRuns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    const QByteArray cats = "the cat sat. the cat ran.";
    // Units: "the ", "cat ", "sat. ", "the ", "cat ", "ran."; at N 2 the
    // keys (the, cat), (cat, sat.) and (sat., the), four runs in all.
    QTest::newRow("stats") << QStringList{"--words", "--stats", "--seed", "7", "-c", "2"} << cats
                           << 0 << QByteArray("the cat ")
                           << QByteArray("6 words with 3 unique sequences of 2 words, averaging "
                                         "1.33 options per sequence\nseed: 7\n");
    // Of the five steps from one word to the next, "the cat" comes twice and counts as one option.
    // That leaves four options for the three keys, 1.33 on average. It also has "1 word" in the
    // singular where the row above has "2 words".
    QTest::newRow("stats N 1") << QStringList{"--words", "--stats", "--seed", "7",
                                              "-c",      "1",       "-n",     "1"}
                               << cats << 0 << QByteArray("the ")
                               << QByteArray("6 words with 3 unique sequences of 1 word, "
                                             "averaging 1.33 options per sequence\nseed: 7\n");
    // A text of n units has only its tail to restart from; a space keeps
    // the restart's key off a last word without white space.
    QTest::newRow("restart after a word without space")
            << QStringList{"--words", "-c", "6"} << QByteArray("Just two") << 0
            << QByteArray("Just two Just two Just two") << QByteArray();
    // Here the last unit ends with white space of its own, so the restart adds none.
    QTest::newRow("restart after a line break")
            << QStringList{"--words", "-c", "6"} << QByteArray("Just two\n") << 0
            << QByteArray("Just two\nJust two\nJust two\n") << QByteArray();
    // Two words at N 2 leave no word to follow them, so the table is empty. The average has to
    // come out as 0.00 and not as the result of a division by zero.
    QTest::newRow("stats without sequences")
            << QStringList{"--words", "--stats", "--seed", "3", "-c", "2"} << QByteArray("one two")
            << 0 << QByteArray("one two")
            << QByteArray("2 words with 0 unique sequences of 2 words, averaging 0.00 options per "
                          "sequence\nseed: 3\n");
    QTest::newRow("stats of one word")
            << QStringList{"--words", "--stats", "--seed", "3", "-c", "1", "-n", "1"}
            << QByteArray("one") << 0 << QByteArray("one")
            << QByteArray("1 word with 0 unique sequences of 1 word, averaging 0.00 options per "
                          "sequence\nseed: 3\n");
    QTest::newRow("stats of one sequence")
            << QStringList{"--words", "--stats", "--seed", "3", "-c", "2", "-n", "1"}
            << QByteArray("one two") << 0 << QByteArray("one two")
            << QByteArray("2 words with 1 unique sequence of 1 word, averaging 1.00 options per "
                          "sequence\nseed: 3\n");
    // "log.\n" is the unit; the start ends without the line break.
    QTest::newRow("start ends a line")
            << QStringList{"--words", "-n", "1", "--start", "log.", "-c", "2", "--seed", "1"}
            << QByteArray("the log.\nthe end.") << 0 << QByteArray("log.\nthe ") << QByteArray();
    // As in the row before, the last word of the start is matched without regard to the white
    // space behind it. The output takes the empty line from the text's own unit and does not go on
    // with a bare "a log.".
    QTest::newRow("start ends a paragraph")
            << QStringList{"--words", "-n", "2", "--start", "a log.", "-c", "3", "--seed", "1"}
            << QByteArray("a log.\n\nthe end.") << 0 << QByteArray("a log.\n\nthe ")
            << QByteArray();
    QTest::newRow("start never occurs, N 1")
            << QStringList{"--words", "-n", "1", "--start", "dog"} << cats << 1 << QByteArray()
            << QByteArray("natterly-cli: the last word of 'dog' never occurs in the input\n");
    // One follower each: the walk is the text.
    QTest::newRow("one way") << QStringList{"--words", "-c", "3"} << QByteArray("One, two: three!")
                             << 0 << QByteArray("One, two: three!") << QByteArray();
    // "Look," is nowhere in the text. Only the last N words of a start have to be known, here "the
    // cat", and the first three words of the output are the start's own, so a count of 4 adds one.
    QTest::newRow("start") << QStringList{"--words", "--start", "Look, the cat", "-c", "4",
                                          "-n",      "2",       "--seed",        "1"}
                           << QByteArray("the cat sat.") << 0 << QByteArray("Look, the cat sat.")
                           << QByteArray();
    QTest::newRow("start never occurs")
            << QStringList{"--words", "--start", "the dog"} << cats << 1 << QByteArray()
            << QByteArray("natterly-cli: the last 2 words of 'the dog' never occur in the "
                          "input\n");
    // One word against an N of 2 is a wrong call, with status 2 and the hint about --help. The row
    // before has enough words that the text does not hold, which is status 1 without the hint.
    QTest::newRow("start too short")
            << QStringList{"--words", "--start", "cat"} << cats << 2 << QByteArray()
            << QByteArray("natterly-cli: --start needs at least N (2) words, not 'cat'\n"
                          "Try 'natterly-cli --help' for more information.\n");
    QTest::newRow("N 21") << QStringList{"--words", "-n", "21"} << cats << 2 << QByteArray()
                          << QByteArray("natterly-cli: -n (--sequence-length) must be a whole "
                                        "number from 1 to 20, not '21'\nTry 'natterly-cli "
                                        "--help' for more information.\n");
    // Two words cannot fill a sequence of three. The limit counts words here, where the same
    // message without --words counts characters.
    QTest::newRow("no sentence of N words")
            << QStringList{"--words", "--sentences", "1", "-n", "3"} << QByteArray("Hi there.") << 1
            << QByteArray()
            << QByteArray("natterly-cli: the input has no sentence of 3 words or more\n");
}

void TestCli::wordRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const Finished run = runCli(arguments, input);
    // The first comparison that fails ends the test, so standard error goes first: if the program
    // refused the call, the report then shows its message and not just a wrong status.
    QCOMPARE(run.err, err);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, out);
}

// Creates the application object before any test runs; the widgets in sampleText() and paneText()
// cannot be made without it. The include after it is needed because a class with Q_OBJECT is
// declared in a .cpp file.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"

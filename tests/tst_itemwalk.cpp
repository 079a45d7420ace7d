// SPDX-License-Identifier: MIT
// The walk of items in the process: the draw of item starts, to the draw,
// and the rules of sentences, case by case from literals.
#include "drawsourceguard.h"
#include "scripteddraws.h"
#include "table/randomsource.h"
#include "walk/itemkinds.h"
#include "walk/itemwalk.h"
#include "walk/sequenceruns.h"

#include <QtTest>

#include <cmath>

namespace {

// Lines of three letters each, all different: line i spells i in base 40.
// At N 3 every line is a key of its own, followed only by its break, so a
// walk of a line takes no draw and the start's draws are all there are.
const QString Alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");

QString lineOf(int index)
{
    const int base = int(Alphabet.size());
    return QString(Alphabet.at(index / (base * base))) + Alphabet.at(index / base % base)
            + Alphabet.at(index % base);
}

// Inverse of lineOf, by Horner's scheme: "mtN" gives (12 * 40 + 19) * 40 + 39 = 19,999. The line
// needs at least three characters, all from Alphabet: a foreign one is looked up as -1 and spoils
// the sum.
int indexOf(const QString &line)
{
    const int base = int(Alphabet.size());
    return (int(Alphabet.indexOf(line.at(0))) * base + int(Alphabet.indexOf(line.at(1)))) * base
            + int(Alphabet.indexOf(line.at(2)));
}

// The last line gets its break too, so that its key has a follower as every other line's has.
QString distinctLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += lineOf(i) + QLatin1Char('\n');
    return text;
}

ItemSettings lines(qint64 count)
{
    ItemSettings settings;
    settings.kind = ItemSettings::Kind::Lines;
    settings.count = count;
    return settings;
}

} // namespace

// Qt Test runs each test slot once for each row its _data slot adds. The walk tests build their
// text, runs and walk anew for each row, so no row depends on the one before.
class TestItemWalk : public QObject
{
    Q_OBJECT

private slots:
    void uniformIndex_data();
    void uniformIndex();
    void everyStartInTurn_data();
    void everyStartInTurn();
    void startsEquallyLikely_data();
    void startsEquallyLikely();
    void joinedParagraphs_data();
    void joinedParagraphs();
    void sentenceEnds_data();
    void sentenceEnds();
    void readsWhole_data();
    void readsWhole();
};

// The draws of a row are listed in the order they are taken. Where a number needs several, the
// first weighs most: {a, b} makes a * 32,768 + b.
void TestItemWalk::uniformIndex_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<int>>("draws");
    QTest::addColumn<int>("index");

    // One draw up to 32,768: bands of 32,768 / count draws (rounded down),
    // and the draws above the last whole band drawn again.
    QTest::newRow("1") << 1 << QVector<int>{32767} << 0;
    // The bands are 10,922 draws wide: 0 to 10,921 give index 0, 10,922 to 21,843 give 1, and
    // 21,844 to 32,765 give 2. Only 32,766 and 32,767 lie above them.
    QTest::newRow("3, first band") << 3 << QVector<int>{10921} << 0;
    QTest::newRow("3, second band") << 3 << QVector<int>{10922} << 1;
    QTest::newRow("3, last band") << 3 << QVector<int>{32765} << 2;
    QTest::newRow("3, above the bands") << 3 << QVector<int>{32767, 32766, 0} << 0;
    // From 16,385 to 32,768 a band is one draw wide, so the draw itself is the index and every
    // draw from the count up is drawn again.
    QTest::newRow("20000, last") << 20000 << QVector<int>{19999} << 19999;
    QTest::newRow("20000, above") << 20000 << QVector<int>{20000, 5} << 5;
    QTest::newRow("20000, highest draw") << 20000 << QVector<int>{32767, 0} << 0;
    QTest::newRow("32767, last") << 32767 << QVector<int>{32766} << 32766;
    QTest::newRow("32767, above") << 32767 << QVector<int>{32767, 12} << 12;
    // 32,768 divides the range exactly, so no draw lies above the bands and even the highest is
    // taken at once.
    QTest::newRow("32768, every draw") << 32768 << QVector<int>{32767} << 32767;
    // Two draws make 2^30 numbers: for 32,769 bands of 32,767, the last
    // number (2^30 - 1) above them.
    QTest::newRow("32769, first band") << 32769 << QVector<int>{0, 32766} << 0;
    QTest::newRow("32769, second band") << 32769 << QVector<int>{0, 32767} << 1;
    QTest::newRow("32769, last band") << 32769 << QVector<int>{32767, 32766} << 32768;
    // A number above the bands is dropped whole: both its draws are spent, and the next try starts
    // with two fresh ones.
    QTest::newRow("32769, above") << 32769 << QVector<int>{32767, 32767, 0, 0} << 0;
    // 100,000 bands of 10,737, to 1,073,700,000: 32,766 * 32,768 is
    // 1,073,676,288, in band 99,997; 16,384 * 32,768 in band 50,001.
    QTest::newRow("100000, high") << 100000 << QVector<int>{32766, 0} << 99997;
    QTest::newRow("100000, above") << 100000 << QVector<int>{32767, 32767, 16384, 0} << 50001;
    // Three draws for the most there can be: bands of 16,384 to
    // 2^45 - 16,384.
    QTest::newRow("2^31 - 1, above")
            << 2147483647 << QVector<int>{32767, 32767, 32767, 0, 0, 16384} << 1;
    // The draws make 32,767 * 2^30 + 32,766 * 2^15 + 32,767 = 2^45 - 32,769, which divided by
    // 16,384 and rounded down is 2,147,483,645. The arithmetic needs more than 32 bits.
    QTest::newRow("2^31 - 1, last band")
            << 2147483647 << QVector<int>{32767, 32766, 32767} << 2147483645;
}

void TestItemWalk::uniformIndex()
{
    QFETCH(int, count);
    QFETCH(QVector<int>, draws);
    QFETCH(int, index);

    ScriptedDraws scripted(draws);
    // The leading :: is needed: inside the class the plain name finds the test slot, which takes
    // no arguments.
    QCOMPARE(::uniformIndex(count), index);
    // The right index is not enough: the number of draws must match as well, as one draw more or
    // less would shift everything a walk draws afterwards.
    QCOMPARE(scripted.taken(), draws.size());
}

// Both counts have bands one draw wide, so draw d stands for start d. 20,000 starts leave 12,768
// draws above them, 32,767 starts just one.
void TestItemWalk::everyStartInTurn_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("20,000 starts") << 20000;
    QTest::newRow("32,767 starts") << 32767;
}

// Every draw from 0 to 32,767 in turn: each start in its turn, each once,
// then the draws above the last start drawn again.
void TestItemWalk::everyStartInTurn()
{
    QFETCH(int, count);

    const QString text = distinctLines(count);
    SequenceRuns runs(text, 3, SequenceRuns::StepOrder::Text);
    // One item more than there are starts: the last is for the draw after the whole range has gone
    // by.
    ItemWalk walk(runs, text, 3, lines(count + 1), itemStarts(text, 3, ItemSettings::Kind::Lines));
    QVector<int> draws;
    for (int draw = 0; draw <= RandomSource::MaximumDraw; ++draw)
        draws << draw;
    // The draw that ends the search once those above the last start have been passed over.
    draws << 7;
    ScriptedDraws scripted(draws);
    QString item;
    for (int start = 0; start < count; ++start) {
        QVERIFY(walk.next(item));
        QCOMPARE(item, lineOf(start));
    }
    // One draw an item so far: neither a redraw nor a step within a line took any.
    QCOMPARE(scripted.taken(), count);
    // This single call goes through all the draws left. With 20,000 starts it passes over 20,000
    // to 32,767 and settles on 7, the line "aah".
    QVERIFY(walk.next(item));
    QCOMPARE(item, lineOf(7));
    // The 32,768 draws of the range and the 7 after them: 32,769 in all.
    QCOMPARE(scripted.taken(), RandomSource::MaximumDraw + 2);
    QVERIFY(!scripted.overrun());
}

void TestItemWalk::startsEquallyLikely_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<uint>("seed");
    QTest::newRow("20,000 starts") << 20000 << 11u;
    QTest::newRow("32,767 starts") << 32767 << 12u;
    QTest::newRow("50,000 starts, two draws") << 50000 << 13u;
}

// Thirty items a start from the seeded generator: every start comes up,
// and Pearson's statistic lies within five standard deviations of its
// mean, the degrees of freedom, where it lies by chance but once in
// millions of seeds. A start with a band of draws more, or none, moves it
// by thousands of them.
void TestItemWalk::startsEquallyLikely()
{
    QFETCH(int, count);
    QFETCH(uint, seed);

    const QString text = distinctLines(count);
    SequenceRuns runs(text, 3, SequenceRuns::StepOrder::Text);
    const qint64 items = 30 * qint64(count);
    ItemWalk walk(runs, text, 3, lines(items), itemStarts(text, 3, ItemSettings::Kind::Lines));
    const DrawSourceGuard guard;
    // A fixed seed repeats the same draws on each run, so a row does not pass one time and fail
    // another.
    RandomSource::useSeededGenerator(seed);
    std::vector<int> drawn(size_t(count), 0);
    QString item;
    for (qint64 i = 0; i < items; ++i) {
        QVERIFY(walk.next(item));
        // The item is turned back into its start's number, which works only because each item is
        // one whole line of the text.
        ++drawn[size_t(indexOf(item))];
    }
    const double expected = double(items) / count;
    double statistic = 0;
    for (int times : drawn) {
        QVERIFY2(times > 0, "a start never drawn");
        // With 30 expected, a start drawn 36 times adds 36 / 30 = 1.2, and one drawn 30 times adds
        // nothing.
        statistic += (times - expected) * (times - expected) / expected;
    }
    // One less than the starts: the total is fixed, so the last count follows from the others.
    const double freedom = count - 1;
    // Bounded on both sides, as draws too even are wrong too: starts taken strictly in turn would
    // give 0. For 20,000 starts the deviation is about 200, so the statistic must lie within some
    // 1,000 of 19,999.
    QVERIFY2(std::abs(statistic - freedom) < 5 * std::sqrt(2 * freedom),
             qPrintable(QStringLiteral("chi-square %1 for %2 degrees of freedom")
                                .arg(statistic)
                                .arg(freedom)));
}

// A single break joins its lines with a space, or with nothing between ideographs or kana. A blank
// line or a line of signs alone parts paragraphs, which come out one a line, with no break after
// the last.
void TestItemWalk::joinedParagraphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("joined");

    QTest::newRow("wrapped") << "one line\nand the next"
                             << "one line and the next";
    QTest::newRow("white space around the break") << "  indented line \t\n\tnext line\t"
                                                  << "indented line next line";
    QTest::newRow("space inside a line stays") << "Two  spaces here.\nThen more."
                                               << "Two  spaces here. Then more.";
    QTest::newRow("blank line") << "para one\n\npara two"
                                << "para one\npara two";
    QTest::newRow("white space only") << "para one\n \t \npara two"
                                      << "para one\npara two";
    QTest::newRow("blank lines around") << "\n\nstart\n\n\n"
                                        << "start";
    QTest::newRow("fortune separators") << "Fortune one.\n%\nFortune\ntwo.\n%\n"
                                        << "Fortune one.\nFortune two.";
    QTest::newRow("scene break") << "A scene.\n  * * *\nNext scene."
                                 << "A scene.\nNext scene.";
    // Digits are enough to make a line text: unlike the rows of signs above, it is joined to its
    // neighbours.
    QTest::newRow("a line of digits stays") << "Line 1\n42\nline 3"
                                            << "Line 1 42 line 3";
    QTest::newRow("Chinese, wrapped between ideographs")
            << QString::fromUtf8("很难避免遇到与你意见不和，或者难以合作\n的人。")
            << QString::fromUtf8("很难避免遇到与你意见不和，或者难以合作的人。");
    QTest::newRow("Chinese, after a full stop")
            << QString::fromUtf8("结束。\n下一句") << QString::fromUtf8("结束。下一句");
    // One ideograph beside the break is not enough to drop the space: the character on the other
    // side counts too.
    QTest::newRow("Chinese, then Latin")
            << QString::fromUtf8("使用\nDebian 系统") << QString::fromUtf8("使用 Debian 系统");
    QTest::newRow("Japanese") << QString::fromUtf8("これは\nペンです。")
                              << QString::fromUtf8("これはペンです。");
    // U+20000, beyond U+FFFF, on either side of the break.
    QTest::newRow("ideographs beyond U+FFFF")
            << QString::fromUtf8("甲𠀀\n𠀀乙") << QString::fromUtf8("甲𠀀𠀀乙");
    QTest::newRow("Korean keeps its spaces")
            << QString::fromUtf8("한국어\n문장") << QString::fromUtf8("한국어 문장");
    QTest::newRow("empty") << QString() << QString();
    // No paragraph is left, so not even a break comes out. QCOMPARE takes a null and an empty
    // QString as equal.
    QTest::newRow("nothing but white space") << " \n\n " << QString();
}

void TestItemWalk::joinedParagraphs()
{
    QFETCH(QString, text);
    QFETCH(QString, joined);
    QCOMPARE(::joinedParagraphs(text), joined);
}

// The terminal need not come last: spaces, closing quotes and brackets may follow it.
void TestItemWalk::sentenceEnds_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("ended");

    QTest::newRow("full stop") << "It ends." << true;
    QTest::newRow("none") << "It ends" << false;
    QTest::newRow("colon") << "It ends:" << false;
    QTest::newRow("question") << "Really?" << true;
    QTest::newRow("exclamation, then spaces") << "Wow!  " << true;
    QTest::newRow("ellipsis dots") << "Wait..." << true;
    QTest::newRow("ellipsis") << QString::fromUtf8("Hmm…") << true;
    QTest::newRow("straight quote after") << "He said \"stop.\"" << true;
    QTest::newRow("bracket after") << "(As noted.)" << true;
    // The sign that closes here opens a quotation in English, and the « of the next row opens one
    // in French: both must pass as closing signs after a terminal.
    QTest::newRow("German quotes") << QString::fromUtf8("„Ja.“") << true;
    QTest::newRow("guillemets") << QString::fromUtf8("»Nein!«") << true;
    QTest::newRow("ideographic full stop") << QString::fromUtf8("结束。") << true;
    QTest::newRow("full-width exclamation") << QString::fromUtf8("结束！") << true;
    QTest::newRow("Chinese quote after") << QString::fromUtf8("“好。”") << true;
    // Only the kind of stop differs from the ideographic one above: a Latin full stop right after
    // an ideograph ends nothing.
    QTest::newRow("Latin stop after an ideograph") << QString::fromUtf8("第二句.") << false;
    QTest::newRow("after a section number")
            << QString::fromUtf8("参考手册（版本 2.73） 9.4.7.") << false;
    QTest::newRow("Latin stop after a Latin word in Chinese")
            << QString::fromUtf8("参见 mke2fs.conf(5).") << true;
    QTest::newRow("empty") << QString() << false;
}

void TestItemWalk::sentenceEnds()
{
    QFETCH(QString, sentence);
    QFETCH(bool, ended);
    QCOMPARE(endsAfterTerminal(sentence.constData(), int(sentence.size())), ended);
}

// Whole means at least one letter, brackets and quotes that pair up, and no excess of other signs.
void TestItemWalk::readsWhole_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("whole");

    QTest::newRow("plain") << "Plain words." << true;
    QTest::newRow("no letter") << "123." << false;
    QTest::newRow("digits count with letters") << "In 1969, 3.5% of 2,000 people." << true;
    QTest::newRow("brackets") << "(Balanced) words." << true;
    QTest::newRow("bracket left open") << "(Open words." << false;
    QTest::newRow("bracket never opened") << "Close) words." << false;
    QTest::newRow("nested") << "([Nested]) fine." << true;
    // Each bracket has its partner, so counting them would pass this row; the order in which they
    // close has to be checked.
    QTest::newRow("crossed") << "([Crossed)] no." << false;
    // A straight quote looks the same opening and closing, so only its number can tell: two pair
    // up, one is left alone.
    QTest::newRow("straight quotes") << "He said \"hi\" there." << true;
    QTest::newRow("straight quote alone") << "He said \"hi there." << false;
    QTest::newRow("German quotes") << QString::fromUtf8("„Ja“, sagte er.") << true;
    QTest::newRow("German quote alone") << QString::fromUtf8("„Ja, sagte er.") << false;
    QTest::newRow("guillemets") << QString::fromUtf8("« Oui », dit-il.") << true;
    // Neither apostrophe has a partner, and the sentence still passes: they must not be paired as
    // single quotes.
    QTest::newRow("apostrophes") << "Don't stop 'em." << true;
    QTest::newRow("corner brackets") << QString::fromUtf8("「你好」他说。") << true;
    QTest::newRow("corner bracket alone") << QString::fromUtf8("「你好他说。") << false;
    // The letters outnumber the signs here, so it is the vertical rule itself that turns the
    // sentence down.
    QTest::newRow("a table's cell") << QString::fromUtf8("│名称 │说明。") << false;
    QTest::newRow("more signs than letters") << "=+=+ a =+=+." << false;
    // Three letters beyond U+FFFF against two signs: counted as
    // characters, not as the halves of their pairs.
    QTest::newRow("letters beyond U+FFFF") << QString::fromUtf8("𝐀𝐁𝐂 +.") << true;
}

void TestItemWalk::readsWhole()
{
    QFETCH(QString, sentence);
    QFETCH(bool, whole);
    QCOMPARE(::readsWhole(sentence.constData(), int(sentence.size())), whole);
}

// Nothing here needs widgets, so the tests run under a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestItemWalk)
#include "tst_itemwalk.moc"

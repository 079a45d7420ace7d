// SPDX-License-Identifier: MIT
// Sorting the runs and laying out the steps on worker threads against the
// serial code: every run, step and record the same, bit for bit.
#include "build/runcounting.h"
#include "build/runsort.h"
#include "build/steplayout.h"
#include "randomtexts.h"
#include "testtexts.h"
#include "threads/parallel.h"

#include <QtTest>

namespace {

// Runs of 21 units that agree on their first 20, beyond two packings of
// eight: only the last unit, and the one after, tell them apart.
QString sharedPrefixes()
{
    // Two more units follow each prefix, an upper-case and a lower-case letter: i = 27 gives 'B'
    // and 'b'. There are 26 * 26 = 676 such pairs, so the last 24 of the 700 rounds repeat the
    // first ones and some runs count more than once.
    const QString prefix = QStringLiteral("abcdefghijklmnopqrst");
    QString text;
    for (int i = 0; i < 700; ++i)
        text += prefix + QChar(u'A' + i % 26) + QChar(u'a' + i / 26 % 26);
    return text;
}

// Letters of a small alphabet in a scripted order: many distinct runs.
QString letters(int count, int alphabet)
{
    // With an alphabet of 4, runs of 2 units come in at most 16 kinds and repeat often, while 10
    // units allow 4^10 = 1,048,576, so that most of 30,000 positions differ.
    return RandomText(11).units(count, u'a', alphabet);
}

// Units that sort high among low ones: above U+8000, a packed word's sign
// bit, and surrogates.
QString highUnits()
{
    // Read as a signed 16-bit value, 0x9000 would be -28,672 and sort before 'a' instead of after
    // it.
    return emojiText() + repeated(QString::fromUtf8("\uFFFFa\u9000\u00e9b"), 700);
}

// The texts of both tables, each with the N it is counted at.
void texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    const struct
    {
        const char *name;
        QString text;
    } texts[] = {
            {"prose", wordSalad(6000)},
            {"one repeated letter", repeated(QStringLiteral("a"), 3000)},
            {"shared prefixes", sharedPrefixes()},
            {"surrogates and high units", highUnits()},
            {"few runs", QStringLiteral("abab")},
            {"many runs", letters(30000, 4)},
    };
    for (const auto &text : texts) {
        for (int n : {1, 2, 5, 9, 20}) {
            // "abab" has 4 units, so it gets rows for N 1 and 2 only.
            if (n < text.text.size())
                QTest::addRow("%s, N %d", text.name, n) << text.text << n;
        }
    }
}

CountedRuns countedSerially(const QString &text, int n, bool withRecords)
{
    // Lasts until the return, so the input of the sort and the layout comes from one thread
    // whatever the caller sets.
    const Parallel::ThreadCount serial(1);
    return withRecords ? countRunsWithRecords(text, n, RollingHash::finish)
                       : countRuns(text, n, RollingHash::finish);
}

bool sameRuns(const std::vector<CountedRun> &a, const std::vector<CountedRun> &b)
{
    // With both ends given, lists of different lengths compare unequal. A field added to
    // CountedRun needs a comparison here, or differences in it pass unseen.
    return std::equal(
            a.begin(), a.end(), b.begin(), b.end(), [](const CountedRun &x, const CountedRun &y) {
                return x.high == y.high && x.low == y.low && x.run == y.run && x.count == y.count
                        && x.firstPosition == y.firstPosition && x.nextRun == y.nextRun;
            });
}

bool sameSteps(const LaidOutSteps &a, const LaidOutSteps &b)
{
    return a.firstStep == b.firstStep && a.tailIsKey == b.tailIsKey
            && a.singleFollowerRecords == b.singleFollowerRecords
            && std::equal(a.steps.begin(), a.steps.end(), b.steps.begin(), b.steps.end(),
                          [](const Step &x, const Step &y) {
                              return x.runningSum == y.runningSum && x.next == y.next
                                      && x.follower == y.follower
                                      && x.recordRunsLessOne == y.recordRunsLessOne;
                          });
}

bool sameRecords(const KeyOrderedRecords &a, const KeyOrderedRecords &b)
{
    return a.keyPositions == b.keyPositions && a.firstSteps == b.firstSteps
            && a.tailPlace == b.tailPlace && a.stepsInKeyOrder == b.stepsInKeyOrder;
}

// Seven is more than the two different runs of "abab", so some workers can have nothing to do.
const int threadCounts[] = {2, 3, 7};

} // namespace

class TestParallelLayout : public QObject
{
    Q_OBJECT

private slots:
    void sortsAsSortRuns_data() { texts_data(); }
    void sortsAsSortRuns();
    void laysOutAsSerially_data() { texts_data(); }
    void laysOutAsSerially();
};

void TestParallelLayout::sortsAsSortRuns()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    const QChar *units = text.constData();
    const CountedRuns counted = countedSerially(text, n, false);
    std::vector<CountedRun> serial = counted.runs;
    // N + 1 units are compared: the key and the unit that follows it.
    sortRuns(serial.begin(), serial.end(), 0, units, n + 1);
    // The serial order on its own terms: each run's units after the last's.
    for (size_t i = 1; i < serial.size(); ++i) {
        // The comparison is strict, so it also fails if the same run is listed twice.
        QVERIFY(QStringView(units + serial[i - 1].firstPosition, n + 1)
                < QStringView(units + serial[i].firstPosition, n + 1));
    }
    // A bound of 0 is there so that the shortest rows are not left to the serial sort.
    const ParallelSort::SmallInput threaded(0);
    for (int threads : threadCounts) {
        const Parallel::ThreadCount workers(threads);
        // Each round sorts a new copy of the unsorted runs: input already in order could hide a
        // fault in the merging.
        std::vector<CountedRun> sorted = counted.runs;
        ParallelSort::sortRuns(sorted.begin(), sorted.end(), units, n + 1);
        QVERIFY2(sameRuns(sorted, serial), qPrintable(QString::number(threads)));
    }
}

void TestParallelLayout::laysOutAsSerially()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    const CountedRuns counted = countedSerially(text, n, false);
    const CountedRuns withRecords = countedSerially(text, n, true);
    KeyOrderedRecords serialKeys;
    TextOrderedRecords serialText;
    LaidOutSteps serialKeySteps;
    LaidOutSteps serialTextSteps;
    KeyOrderedRecords serialOrdered;
    {
        const Parallel::ThreadCount serial(1);
        // Each layout gets its own copy, so that nothing one call does to the runs reaches the
        // next.
        CountedRuns runs = counted;
        serialKeySteps = layOutInKeyOrder(text, n, runs, serialKeys);
        CountedRuns recordRuns = withRecords;
        serialTextSteps = layOutInTextOrder(text, n, recordRuns, serialText);
        // Works from the records that the layout in text order has just filled, so it must come
        // after it.
        serialOrdered = orderKeys(text, n, serialText);
    }
    // One run begins at each position that has a unit after its N: "abab" at N 2 has 4 - 2 = 2.
    const int positions = int(text.size()) - n;
    QVERIFY(serialKeySteps.invariantsHold(serialKeys.size(), positions));
    QVERIFY(serialTextSteps.invariantsHold(int(serialText.keyPositions.size()), positions));

    const ParallelSort::SmallInput threaded(0);
    for (int threads : threadCounts) {
        const Parallel::ThreadCount workers(threads);
        // Names the thread count in the failure message, as the rows differ only in text and N.
        const QByteArray where = QByteArray::number(threads) + " threads";
        CountedRuns runs = counted;
        KeyOrderedRecords keys;
        QVERIFY2(sameSteps(layOutInKeyOrder(text, n, runs, keys), serialKeySteps), where);
        // keys is filled by the layout in the line before, so the two checks can't change places.
        QVERIFY2(sameRecords(keys, serialKeys), where);
        CountedRuns recordRuns = withRecords;
        TextOrderedRecords textOrder;
        QVERIFY2(sameSteps(layOutInTextOrder(text, n, recordRuns, textOrder), serialTextSteps),
                 where);
        QVERIFY2(textOrder.keyPositions == serialText.keyPositions
                         && textOrder.firstSteps == serialText.firstSteps,
                 where);
        // Takes this round's own textOrder, so the threaded ordering is tested on what the
        // threaded layout made.
        QVERIFY2(sameRecords(orderKeys(text, n, textOrder), serialOrdered), where);
    }
}

QTEST_GUILESS_MAIN(TestParallelLayout)
#include "tst_parallellayout.moc"

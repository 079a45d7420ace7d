// SPDX-License-Identifier: MIT
#include "addresssanitizer.h"
#include "build/runcounting.h"
#include "build/wordpieces.h"
#include "build/wordunits.h"
#include "estimates/memoryneed.h"
#include "mappedbytes.h"
#include "memory/memorybudget.h"
#include "randomtexts.h"
#include "scriptedroom.h"
#include "table/sequencetable.h"
#include "testtexts.h"
#include "threads/parallel.h"
#include "walk/sequenceruns.h"

#include <QtTest>

#if defined(Q_OS_LINUX)
#include <malloc.h>
#include <set>
#include <sys/resource.h>
#endif

namespace {

// Stands for a figure that nothing bounds; the fits rows show that any need passes against it.
constexpr qint64 Unlimited = MemoryFigures::Unlimited;
// The units are qint64 so that products such as 3072 * GB are computed in 64 bits, and so that
// expressions built from them match the qint64 data columns.
constexpr qint64 KB = 1024;
constexpr qint64 MB = 1024 * KB;
constexpr qint64 GB = 1024 * MB;

} // namespace

class TestMemoryBudget : public QObject
{
    Q_OBJECT

private slots:
    void formatBytes_data();
    void formatBytes();
    void refusalFiguresReadApart_data();
    void refusalFiguresReadApart();
    void fits_data();
    void fits();
    void lines();
    void refusals_data();
    void refusals();
    void roomComesFromTheSeam();
    void roomUnderAddressSpaceLimit();
    void commandLineCountsTheText_data();
    void commandLineCountsTheText();
    void tableNeedMatchesAllocations_data();
    void tableNeedMatchesAllocations();
    void forecastFollowsTheRuns_data();
    void forecastFollowsTheRuns();
    void wordCountsFollowTheText_data();
    void wordCountsFollowTheText();
    void wordSampleFollowsTheSplit_data();
    void wordSampleFollowsTheSplit();
    void wordLeastNeedIsHeld_data();
    void wordLeastNeedIsHeld();
};

// The rows fix three rounding rules: kilobytes round up and start at 1, megabytes round to the
// nearest, and gigabytes keep one decimal and are the largest unit. Plain numbers are wrapped in
// qint64 because the streamed type must match the column type.
void TestMemoryBudget::formatBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "1 KB";
    QTest::newRow("one byte") << qint64(1) << "1 KB";
    QTest::newRow("a kilobyte and a byte") << KB + 1 << "2 KB";
    // The unit is chosen from the bytes before rounding: one byte below a megabyte is still in
    // kilobytes and rounds up to 1024 of them.
    QTest::newRow("just under a megabyte") << MB - 1 << "1024 KB";
    QTest::newRow("a megabyte") << MB << "1 MB";
    // Half a megabyte is the turning point: one byte less than 2.5 MB gives 2, and exactly 2.5 MB
    // in the next row gives 3.
    QTest::newRow("rounded down") << 2 * MB + MB / 2 - 1 << "2 MB";
    QTest::newRow("rounded up") << 2 * MB + MB / 2 << "3 MB";
    QTest::newRow("no group separator") << 1000 * MB << "1000 MB";
    QTest::newRow("a gigabyte") << GB << "1.0 GB";
    // Multiplies before dividing to stay in integers; 27 / 10 on its own would be 2.
    QTest::newRow("gigabytes") << 27 * GB / 10 << "2.7 GB";
    QTest::newRow("terabytes") << 3072 * GB << "3072.0 GB";
}

void TestMemoryBudget::formatBytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(MemoryBudget::formatBytes(bytes), text);
}

void TestMemoryBudget::refusalFiguresReadApart_data()
{
    // A refusal's need and room, resident short, and the line's figures.
    QTest::addColumn<qint64>("need");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<QString>("needText");
    QTest::addColumn<QString>("roomText");
    QTest::newRow("apart as they are") << 29 * MB << 9 * MB << "29 MB"
                                       << "9 MB";
    QTest::newRow("one MB apart") << 19 * MB + MB / 2 << 18 * MB + MB / 2 << "20 MB"
                                  << "19 MB";
    QTest::newRow("alike in MB, a tenth apart")
            << 19 * MB + 4 * MB / 10 << 19 * MB + MB / 10 << "19.4 MB"
            << "19.1 MB";
    QTest::newRow("alike in tenths of MB") << 19 * MB + 40 * KB << 19 * MB + 20 * KB << "19496 KB"
                                           << "19476 KB";
    QTest::newRow("alike in KB") << 19 * MB + 900 << 19 * MB + 100 << "19923844 bytes"
                                 << "19923044 bytes";
    QTest::newRow("alike in GB, a hundredth apart")
            << GB + 37 * GB / 100 << GB + 36 * GB / 100 << "1.37 GB"
            << "1.36 GB";
    QTest::newRow("across the units") << GB + MB << 1000 * MB << "1.0 GB"
                                      << "1000 MB";
    QTest::newRow("under a MB, alike in KB") << 500 * KB + 900 << 500 * KB + 100 << "512900 bytes"
                                             << "512100 bytes";
}

void TestMemoryBudget::refusalFiguresReadApart()
{
    QFETCH(qint64, need);
    QFETCH(qint64, room);
    QFETCH(QString, needText);
    QFETCH(QString, roomText);
    QCOMPARE(MemoryBudget::shortOfMemoryLine(2, {need, need}, {room, Unlimited}),
             QStringLiteral("Not enough memory for a table of 2 on this text: it needs about %1, "
                            "and %2 is available")
                     .arg(needText, roomText));
}

// Both figures must fit, and a need equal to the room still fits. The two rows that are one byte
// short each fail on a different figure, so neither comparison can be dropped unnoticed.
void TestMemoryBudget::fits_data()
{
    QTest::addColumn<qint64>("needResident");
    QTest::addColumn<qint64>("needAddress");
    QTest::addColumn<qint64>("roomResident");
    QTest::addColumn<qint64>("roomAddress");
    QTest::addColumn<bool>("fits");
    QTest::newRow("nothing bounds") << 5 * GB << 9 * GB << Unlimited << Unlimited << true;
    QTest::newRow("exactly") << MB << 2 * MB << MB << 2 * MB << true;
    QTest::newRow("a byte short of resident") << MB << 2 * MB << MB - 1 << 2 * MB << false;
    QTest::newRow("a byte short of address space") << MB << 2 * MB << MB << 2 * MB - 1 << false;
    // Resident memory and address space are judged separately: a gigabyte of address space passes
    // although the resident room is a kilobyte.
    QTest::newRow("reserved, not touched") << KB << GB << KB << GB << true;
    QTest::newRow("no room at all") << qint64(0) << qint64(1) << qint64(0) << qint64(0) << false;
}

void TestMemoryBudget::fits()
{
    QFETCH(qint64, needResident);
    QFETCH(qint64, needAddress);
    QFETCH(qint64, roomResident);
    QFETCH(qint64, roomAddress);
    QFETCH(bool, fits);
    // The braces fill the figures by position, resident first and address space second.
    QCOMPARE(MemoryBudget::fits({needResident, needAddress}, {roomResident, roomAddress}), fits);
}

void TestMemoryBudget::lines()
{
    // The figures are those of the sense that runs short.
    QCOMPARE(MemoryBudget::shortOfMemoryLine(20, {27 * GB / 10, 3 * GB}, {14 * GB / 10, Unlimited}),
             QStringLiteral("Not enough memory for a table of 20 on this text: it needs about "
                            "2.7 GB, and 1.4 GB is available"));
    // Resident is unbounded here, so the line quotes address space, 412 MB against 300 MB, and
    // leaves out the 8 KB.
    QCOMPARE(MemoryBudget::shortOfMemoryLine(5, {8 * KB, 412 * MB}, {Unlimited, 300 * MB}),
             QStringLiteral("Not enough memory for a table of 5 on this text: it needs about "
                            "412 MB, and 300 MB is available"));
    // With resident unbounded, the figure quoted as available is the bounded one, the 700 MB of
    // address space.
    QCOMPARE(MemoryBudget::ranOutOfMemoryLine(3, {Unlimited, 700 * MB}),
             QStringLiteral("Not enough memory for a table of 3 on this text: memory ran out "
                            "while it was built, with 700 MB available"));
    // With neither figure bounded there is no amount to name, so the closing clause is dropped.
    QCOMPARE(MemoryBudget::ranOutOfMemoryLine(1, {Unlimited, Unlimited}),
             QStringLiteral("Not enough memory for a table of 1 on this text: memory ran out "
                            "while it was built"));
}

void TestMemoryBudget::refusals_data()
{
    // Whether the line comes: when the need does not fit, and before any
    // work when it passes the room by more than a quarter.
    QTest::addColumn<qint64>("need");
    QTest::addColumn<qint64>("resident");
    QTest::addColumn<qint64>("addressSpace");
    QTest::addColumn<bool>("shortNow");
    QTest::addColumn<bool>("farShort");
    QTest::newRow("fits") << 100 * MB << 100 * MB << Unlimited << false << false;
    QTest::newRow("a byte over") << 100 * MB + 1 << 100 * MB << Unlimited << true << false;
    // Exactly a quarter over: 100 MB + 25 MB = 125 MB. This is short but not yet far short; the
    // next row adds one byte and crosses the line.
    QTest::newRow("a quarter over") << 125 * MB << 100 * MB << Unlimited << true << false;
    QTest::newRow("past a quarter") << 125 * MB + 1 << 100 * MB << Unlimited << true << true;
    // The quarter rule holds for address space as well: 2 GB and a quarter is 2.5 GB, and 3 GB is
    // past it.
    QTest::newRow("past in address space") << 3 * GB << Unlimited << 2 * GB << true << true;
    QTest::newRow("unbounded") << 3000 * GB << Unlimited << Unlimited << false << false;
}

void TestMemoryBudget::refusals()
{
    QFETCH(qint64, need);
    QFETCH(qint64, resident);
    QFETCH(qint64, addressSpace);
    QFETCH(bool, shortNow);
    QFETCH(bool, farShort);
    // The single scripted answer serves both shortage and farShortage below, as each reads the
    // room for itself.
    const ScriptedRoom room({{resident, addressSpace}});
    // The same need is passed for both figures, so whichever side the row bounds decides the
    // outcome.
    QCOMPARE(!MemoryBudget::shortage(20, {need, need}).isEmpty(), shortNow);
    const QString line = MemoryBudget::farShortage(20, {need, need});
    QCOMPARE(!line.isEmpty(), farShort);
    if (farShort)
        QVERIFY2(line.startsWith(QLatin1String("Not enough memory for a table of 20")),
                 qPrintable(line));
}

void TestMemoryBudget::roomComesFromTheSeam()
{
    {
        // Answers are given in order and the last one repeats: the first call sees 3 MB resident,
        // the second 6 MB of address space, and the third the second entry again with 5 MB
        // resident. Each call to room() uses up one reading, hence calls() is 3.
        ScriptedRoom room({{3 * MB, 4 * MB}, {5 * MB, 6 * MB}});
        QCOMPARE(MemoryBudget::room().resident, 3 * MB);
        QCOMPARE(MemoryBudget::room().addressSpace, 6 * MB);
        QCOMPARE(MemoryBudget::room().resident, 5 * MB);
        QCOMPARE(room.calls(), 3);
    }
    {
        // The inner blocks limit the life of each script, so the next block and the final check do
        // not see this one.
        const ScriptedRoom room({{MB, MB}});
        QCOMPARE(MemoryBudget::shortage(5, {MB, MB}), QString());
        QCOMPARE(MemoryBudget::shortage(5, {MB, 2 * MB}),
                 QStringLiteral("Not enough memory for a table of 5 on this text: it needs "
                                "about 2 MB, and 1 MB is available"));
        // This overload takes no figures and reads the room itself, giving the 1 MB from the
        // script.
        QCOMPARE(MemoryBudget::ranOutOfMemoryLine(5),
                 QStringLiteral("Not enough memory for a table of 5 on this text: memory ran "
                                "out while it was built, with 1 MB available"));
    }
    {
        // Reading the room runs out too: the line goes without a figure.
        const ScriptedRoom room({ScriptedRoom::unlimited()}, 1);
        QCOMPARE(MemoryBudget::ranOutOfMemoryLine(2),
                 QStringLiteral("Not enough memory for a table of 2 on this text: memory ran "
                                "out while it was built"));
    }
    // Without the seam the system answers; on a machine with memory to
    // spare, that is more than a megabyte.
    QVERIFY(MemoryBudget::room().resident > MB);
}

void TestMemoryBudget::roomUnderAddressSpaceLimit()
{
#if !defined(Q_OS_LINUX)
    QSKIP("address-space room is read on Linux only");
#else
    // Kept so that the original limit can be put back before anything is checked.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    // With a limit already in place, the starting point would not be an unbounded one, which the
    // comparison after the restore relies on.
    if (saved.rlim_cur != RLIM_INFINITY)
        QSKIP("this process already runs under an address-space limit");
    // The limit applies to the total mapped, not to what is still to come, so the current size has
    // to be the base for it.
    const qint64 vmSize = mappedBytes();
    QVERIFY(vmSize > 0);

    // A soft limit 300 MB above what is mapped now; the process may raise
    // it back, since the hard limit stays.
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(vmSize + 300 * MB);
    QCOMPARE(setrlimit(RLIMIT_AS, &lowered), 0);
    const MemoryFigures room = MemoryBudget::room();
    // Restored before the result is judged: a failing QVERIFY returns at once and would leave the
    // rest of the run under the lowered limit.
    QCOMPARE(setrlimit(RLIMIT_AS, &saved), 0);

    // The allocator's free bytes count too: a megabyte or two here.
    QVERIFY2(room.addressSpace > 250 * MB && room.addressSpace <= 310 * MB,
             qPrintable(MemoryBudget::formatBytes(room.addressSpace)));
    // The reading must grow once the limit is lifted, which shows that it is taken anew on each
    // call and not remembered.
    QVERIFY(MemoryBudget::room().addressSpace > room.addressSpace);
#endif
}

void TestMemoryBudget::commandLineCountsTheText_data()
{
    // natterly-cli's text, at lengths of a book or two, beside the same
    // counts: English at N 5 on 5 MB, more than the text shares.
    QTest::addColumn<int>("units");
    QTest::addColumn<qint64>("runs");
    QTest::addColumn<qint64>("records");
    for (const int units : {1000000, 5000000, 13000000})
        QTest::addRow("%d units", units) << units << qint64(1200000) << qint64(500000);
}

void TestMemoryBudget::commandLineCountsTheText()
{
#if defined(NATTERLY_ASAN)
    QSKIP("AddressSanitizer's allocator keeps no glibc statistics");
#elif !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 33)
    QSKIP("needs glibc's mallinfo2");
#else
    QFETCH(int, units);
    QFETCH(qint64, runs);
    QFETCH(qint64, records);
    // Counted serially, the counting's part follows the counts alone: what
    // a text adds to the need is its own string.
    const ThreadedCounting::Threshold serial(std::numeric_limits<qint64>::max());
    const MemoryNeed::RunCounts counts{runs, records, records / 2};
    const MemoryFigures without = MemoryNeed::commandLine(counts, 0, 5);
    const MemoryFigures with = MemoryNeed::commandLine(counts, units, 5);
    // What the allocator maps for a string of that many units.
    const qint64 before = qint64(mallinfo2().hblkhd) + qint64(mallinfo2().uordblks);
    QString text(units, QLatin1Char('a'));
    const qint64 string = qint64(mallinfo2().hblkhd) + qint64(mallinfo2().uordblks) - before;
    QCOMPARE(text.size(), units);
    for (const qint64 counted :
         {with.resident - without.resident, with.addressSpace - without.addressSpace}) {
        QVERIFY2(qAbs(counted - string) <= 8 * KB,
                 qPrintable(QStringLiteral("counted %1 bytes for a string of %2")
                                    .arg(counted)
                                    .arg(string)));
    }
#endif
}

void TestMemoryBudget::tableNeedMatchesAllocations_data()
{
    QTest::addColumn<int>("n");
    for (int n : {1, 5, 20})
        QTest::addRow("N %d", n) << n;
}

void TestMemoryBudget::tableNeedMatchesAllocations()
{
#if defined(NATTERLY_ASAN)
    QSKIP("AddressSanitizer's allocator keeps no glibc statistics");
#elif !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 33)
    QSKIP("needs glibc's mallinfo2");
#else
    QFETCH(int, n);
    // Built on this thread alone: a worker thread ends a little after the
    // build and hands its cached chunks back to the heap, which would show
    // as the fill's own.
    const Parallel::ThreadCount serial(1);
    const QString text = wordSalad(300000);
    SequenceRuns runs(text, n);
    const qint64 estimate = MemoryNeed::table(runs, n);

    // What the allocator hands out, headers included, is what the estimate
    // counts; the map of shared single-follower counts comes on top.
    SequenceTable table;
    const qint64 before = qint64(mallinfo2().uordblks);
    runs.fillTable(table);
    const qint64 allocated = qint64(mallinfo2().uordblks) - before;
    QVERIFY2(qAbs(allocated - estimate) <= allocated / 20 + 64 * KB,
             qPrintable(QStringLiteral("allocated %1 bytes, estimated %2")
                                .arg(allocated)
                                .arg(estimate)));
#endif
}

void TestMemoryBudget::forecastFollowsTheRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<qint64>("runs");
    QTest::addColumn<qint64>("records");
    QTest::addColumn<qint64>("single");
    // Nothing is counted a position: a long text of few runs needs little.
    QTest::newRow("ten million of one letter")
            << QString(10000000, QLatin1Char('a')) << 1 << qint64(1) << qint64(1) << qint64(1);
    // ab, br, ra, ac, ca, ad, da; a, b, r, c, d: of the keys, b, r, c and d
    // have a single follower, which a sample of every key tells exactly.
    QTest::newRow("abracadabra") << QStringLiteral("abracadabra") << 1 << qint64(7) << qint64(5)
                                 << qint64(4);
    QTest::newRow("no run") << QStringLiteral("abc") << 3 << qint64(0) << qint64(0) << qint64(0);
}

void TestMemoryBudget::forecastFollowsTheRuns()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(qint64, runs);
    QFETCH(qint64, records);
    QFETCH(qint64, single);
    const MemoryNeed::RunCounts counts = MemoryNeed::forecast(text, n);
    QCOMPARE(counts.runs, runs);
    QCOMPARE(counts.records, records);
    // This is a lower bound, not a count. In abracadabra four records, b, r, c and d, have one
    // follower, while a has three. The forecast says 3, because the two runs beyond one per record
    // could at most give two records a second follower: 5 - 2 = 3.
    QCOMPARE(counts.singleFollowerRecords, single);
}

void TestMemoryBudget::wordCountsFollowTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<qint64>("records");
    QTest::addColumn<qint64>("runs");
    QTest::addColumn<double>("within"); // a share of the counts

    // One ideograph a unit; at 2, keys 天地 and 地天, runs 天地天 and
    // 地天地.
    QTest::newRow("two ideographs") << QString::fromUtf8("天地天地天地天地") << 2 << qint64(8)
                                    << qint64(2) << qint64(2) << 0.0;
    // 2,998 positions of three keys and three runs: not one at each.
    QTest::newRow("three ideographs over and over")
            << QString::fromUtf8("天地人").repeated(1000) << 2 << qint64(3000) << qint64(3)
            << qint64(3) << 0.0;
    // At 1 the keys followed are "the ", "cat " and "saw "; "the " has two
    // followers.
    QTest::newRow("words") << QStringLiteral("the cat saw the dog.") << 1 << qint64(5) << qint64(3)
                           << qint64(4) << 0.0;
    // Every key new: 4,999 records and runs, more than the sample holds.
    QString numbered;
    for (int i = 0; i < 5000; ++i)
        numbered += QStringLiteral("w%1 ").arg(i);
    QTest::newRow("every key new")
            << numbered << 1 << qint64(5000) << qint64(4999) << qint64(4999) << 0.1;
}

void TestMemoryBudget::wordCountsFollowTheText()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(qint64, units);
    QFETCH(qint64, records);
    QFETCH(qint64, runs);
    QFETCH(double, within);

    const MemoryNeed::WordCounts counts = MemoryNeed::wordCountsOf(splitWords(text), n);
    QCOMPARE(counts.units, units);
    QVERIFY2(std::abs(counts.records - records) <= qint64(within * double(records)),
             qPrintable(QString::number(counts.records)));
    QVERIFY2(std::abs(counts.runs - runs) <= qint64(within * double(runs)),
             qPrintable(QString::number(counts.runs)));
    QVERIFY(counts.records <= units - n && counts.runs <= units - n);
}

void TestMemoryBudget::wordSampleFollowsTheSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("threads");
    QString numbered;
    for (int i = 0; i < 5000; ++i)
        numbered += QStringLiteral("w%1 ").arg(i);
    // Every unit distinct, more than a sample holds.
    QTest::newRow("every word new") << numbered << 1 << 1;
    // Long enough to be split in pieces on four threads: words from a
    // small vocabulary, and ideographs a word each.
    const QStringList vocabulary{"the",  "bear", "porridge", "chair", "and",  "she",
                                 "was",  "too",  "hot",      "cold",  "just", "right",
                                 "said", "big",  "bed",      "has",   "been", "little"};
    QTest::newRow("prose in pieces")
            << RandomText(5).words(600000, vocabulary, QStringLiteral(".\n"), 32) << 2 << 4;
    QString ideographs = RandomText(7).units(400000, u'\x4e00', 3000);
    for (int at = 2000; at < ideographs.size(); at += 2000)
        ideographs[at] = QLatin1Char('\n');
    QTest::newRow("ideographs in pieces") << ideographs << 1 << 4;
}

// The counts a sample of the units finds before the split, and those of
// the split's pieces, against what the split gives: the same units as the
// forecast, the rest within a tenth.
void TestMemoryBudget::wordSampleFollowsTheSplit()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, threads);
    const Parallel::ThreadCount threadCount(threads);
    const WordText words = splitWords(text);
    const std::vector<Piece> pieces = splitPieces(text);
    qint64 pieceSpellings = 0;
    for (const Piece &piece : pieces)
        pieceSpellings += qint64(piece.firstUnits.size());
    // The distinct keys and runs, counted whole.
    std::set<std::vector<quint32>> keys;
    std::set<std::vector<quint32>> runs;
    for (size_t i = 0; i + size_t(n) < words.ids.size(); ++i) {
        keys.insert(
                std::vector<quint32>(words.ids.begin() + long(i), words.ids.begin() + long(i) + n));
        runs.insert(std::vector<quint32>(words.ids.begin() + long(i),
                                         words.ids.begin() + long(i) + n + 1));
    }
    const auto near = [](qint64 estimate, qint64 counted) {
        return std::abs(estimate - counted) <= counted / 10;
    };
    const MemoryNeed::WordCounts split = MemoryNeed::wordCountsOf(words, n, text.size());
    QCOMPARE(split.pieces > 1, pieces.size() > 1);
    QVERIFY2(near(split.pieceSpellings, pieceSpellings),
             qPrintable(QString::number(split.pieceSpellings)));
    const MemoryNeed::WordCounts sample = MemoryNeed::wordSample(text, n);
    QCOMPARE(sample.units, MemoryNeed::wordForecast(text, n).units);
    QVERIFY(sample.units >= words.unitCount());
    QVERIFY2(near(sample.spellings, words.spellingCount()),
             qPrintable(QString::number(sample.spellings)));
    QVERIFY2(near(sample.pieceSpellings, pieceSpellings),
             qPrintable(QString::number(sample.pieceSpellings)));
    QVERIFY2(near(sample.records, qint64(keys.size())),
             qPrintable(QString::number(sample.records)));
    QVERIFY2(near(sample.runs, qint64(runs.size())), qPrintable(QString::number(sample.runs)));
}

void TestMemoryBudget::wordLeastNeedIsHeld_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    // Two bytes a code unit of the text written again, and a start and an
    // id of four bytes each for every unit: 20 units and 5 words, then 4
    // ideographs of a word each.
    QTest::newRow("words") << QStringLiteral("the cat saw the dog.") << qint64(2 * 20 + 8 * 5);
    QTest::newRow("ideographs") << QString::fromUtf8("天地天地") << qint64(2 * 4 + 8 * 4);
}

// What a refusal before the split weighs: no more than the split holds
// whatever the words, so that a run with room for it is not refused.
void TestMemoryBudget::wordLeastNeedIsHeld()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    const MemoryFigures least = MemoryNeed::wordLeastNeed(MemoryNeed::wordForecast(text, 1));
    QCOMPARE(least.resident, bytes);
    QCOMPARE(least.addressSpace, bytes);
    const WordText words = splitWords(text);
    const qint64 held = 2 * qint64(words.written.size())
            + qint64(sizeof(int)) * qint64(words.starts.size() + words.ids.size());
    QVERIFY2(least.resident <= held, qPrintable(QString::number(held)));
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestMemoryBudget)
#include "tst_memorybudget.moc"

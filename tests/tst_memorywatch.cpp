// SPDX-License-Identifier: MIT
// The checks of a build's large blocks against the room, and the forecast
// of distinct runs that the early check rests on.
#include "build/runcounting.h"
#include "estimates/memoryplan.h"
#include "estimates/runforecast.h"
#include "memory/memorywatch.h"
#include "randomtexts.h"
#include "scriptedroom.h"
#include "testtexts.h"
#include "threads/parallel.h"
#include "walk/sequenceruns.h"

#include <QtTest>

Q_DECLARE_METATYPE(MemoryFigures)

namespace {

constexpr qint64 Unlimited = MemoryFigures::Unlimited;
constexpr qint64 MB = qint64(1) << 20;
constexpr qint64 GB = qint64(1) << 30;

// The distinct runs of length units, one by one.
qint64 countedRuns(const QString &text, int length)
{
    QSet<QString> runs;
    for (int position = 0; position + length <= text.size(); ++position)
        runs.insert(text.mid(position, length));
    return runs.size();
}

// The share of the distinct keys of length n that one unit alone follows,
// counted from every key and its followers.
double countedSingleFollowerShare(const QString &text, int n)
{
    QHash<QString, QSet<QChar>> followers;
    for (int position = 0; position + n < text.size(); ++position)
        followers[text.mid(position, n)].insert(text.at(position + n));
    int single = 0;
    for (const QSet<QChar> &of : followers)
        single += of.size() == 1 ? 1 : 0;
    return followers.isEmpty() ? 0.0 : double(single) / double(followers.size());
}

bool refuses(qint64 block)
{
    try {
        MemoryWatch::allow(block);
    } catch (const MemoryShortage &) {
        return true;
    }
    return false;
}

// count letters, each one of the first alphabet letters from a.
// The two figures of a memory line, need and room, in bytes as written.
QPair<double, double> lineFigures(const QString &line)
{
    const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("needs about ([0-9.]+) (bytes|KB|MB|GB), and "
                                              "([0-9.]+) (bytes|KB|MB|GB) is available"))
                    .match(line);
    if (!match.hasMatch())
        return {-1, -1};
    const auto bytes = [&](int number) {
        const QString unit = match.captured(number + 1);
        const double scale = unit == QLatin1String("GB") ? double(GB)
                : unit == QLatin1String("MB")            ? double(MB)
                : unit == QLatin1String("KB")            ? 1024.0
                                                         : 1.0;
        return match.captured(number).toDouble() * scale;
    };
    return {bytes(1), bytes(3)};
}

QString randomLetters(int count, int alphabet)
{
    return RandomText(7).units(count, u'a', alphabet);
}

} // namespace

class TestMemoryWatch : public QObject
{
    Q_OBJECT

private slots:
    void nothingCheckedOutsideAScope();
    void blocks_data();
    void blocks();
    void shortageSaysWhatItNeeds();
    void shortageNamesItsOwnNeed_data();
    void shortageNamesItsOwnNeed();
    void growthChecksOnceADoubling();
    void aReadingServesWhereRoomIsAmple();
    void planCountsWhereItTakesLess_data();
    void planCountsWhereItTakesLess();
    void planCountsSeriallyNearAGroupsLimit_data();
    void planCountsSeriallyNearAGroupsLimit();
    void planRefusesASmallBuildPastTheRoom_data();
    void planRefusesASmallBuildPastTheRoom();
    void serialCountTakesPagesAsItWrites_data();
    void serialCountTakesPagesAsItWrites();
    void countingStopsBeforeABlock_data();
    void countingStopsBeforeABlock();
    void forecast_data();
    void forecast();
    void singleFollowerForecast_data();
    void singleFollowerForecast();
};

void TestMemoryWatch::nothingCheckedOutsideAScope()
{
    const ScriptedRoom room({{0, 0}});
    MemoryWatch::allow(100 * MB);
    QCOMPARE(room.calls(), 0);
}

void TestMemoryWatch::blocks_data()
{
    QTest::addColumn<qint64>("resident");
    QTest::addColumn<qint64>("addressSpace");
    QTest::addColumn<qint64>("block");
    QTest::addColumn<qint64>("expected"); // the scope's need
    QTest::addColumn<bool>("allowed");
    // The slack of 8 MB stays free beside each block of a build expected
    // to take 64 MB or more, or nothing said.
    QTest::newRow("small blocks go unchecked") << qint64(0) << qint64(0) << MB - 1 << GB << true;
    QTest::newRow("fits with the slack") << 108 * MB << Unlimited << 100 * MB << GB << true;
    QTest::newRow("fits, not the slack") << 107 * MB << Unlimited << 100 * MB << GB << false;
    QTest::newRow("fits, not the slack, nothing expected")
            << 107 * MB << Unlimited << 100 * MB << qint64(0) << false;
    QTest::newRow("address space short") << Unlimited << 50 * MB << 60 * MB << GB << false;
    QTest::newRow("nothing bounds") << Unlimited << Unlimited << 1000000 * MB << GB << true;
    // A smaller build keeps an eighth of what it is expected to take, and
    // a megabyte at least.
    QTest::newRow("16 MB expected, 2 MB kept")
            << 12 * MB << Unlimited << 10 * MB << 16 * MB << true;
    QTest::newRow("16 MB expected, 2 MB not kept")
            << 12 * MB - 1 << Unlimited << 10 * MB << 16 * MB << false;
    QTest::newRow("4 MB expected, 1 MB kept") << Unlimited << 11 * MB << 10 * MB << 4 * MB << true;
    QTest::newRow("4 MB expected, 1 MB not kept")
            << Unlimited << 11 * MB - 1 << 10 * MB << 4 * MB << false;
}

void TestMemoryWatch::blocks()
{
    QFETCH(qint64, resident);
    QFETCH(qint64, addressSpace);
    QFETCH(qint64, block);
    QFETCH(qint64, expected);
    QFETCH(bool, allowed);
    const ScriptedRoom room({{resident, addressSpace}});
    const MemoryWatch::Scope scope({expected, expected});
    bool threw = false;
    try {
        MemoryWatch::allow(block);
    } catch (const MemoryShortage &) {
        threw = true;
    }
    QCOMPARE(threw, !allowed);
}

void TestMemoryWatch::shortageSaysWhatItNeeds()
{
    // 500 MB at the start, 50 MB once the build took 450: a block of 60 MB
    // shows that it needs at least 450 + 60 + the slack.
    const ScriptedRoom room({{500 * MB, Unlimited}, {50 * MB, Unlimited}});
    const MemoryWatch::Scope scope({100 * MB, 100 * MB});
    try {
        MemoryWatch::allow(60 * MB);
        QFAIL("no shortage");
    } catch (const MemoryShortage &shortage) {
        QCOMPARE(shortage.need.resident, 518 * MB);
        QCOMPARE(shortage.room.resident, 500 * MB);
        QCOMPARE(MemoryBudget::shortOfMemoryLine(20, shortage.need, shortage.room),
                 QStringLiteral("Not enough memory for a table of 20 on this text: it needs "
                                "about 518 MB, and 500 MB is available"));
    }
    // Expected more than that: the expectation stands.
    const MemoryWatch::Scope inner({900 * MB, 900 * MB});
    try {
        MemoryWatch::allow(60 * MB);
        QFAIL("no shortage");
    } catch (const MemoryShortage &shortage) {
        QCOMPARE(shortage.need.resident, 900 * MB);
    }
}

void TestMemoryWatch::shortageNamesItsOwnNeed_data()
{
    // The room as the build began and at a block of 60 MB, what the
    // process held then, and what the line says: others that share the
    // room may have taken what it lost.
    QTest::addColumn<QVector<MemoryFigures>>("rooms");
    QTest::addColumn<QVector<MemoryFigures>>("uses");
    QTest::addColumn<qint64>("need");
    QTest::addColumn<qint64>("had");
    const QVector<MemoryFigures> rooms{{500 * MB, Unlimited}, {50 * MB, Unlimited}};
    QTest::newRow("alone: it took what the room lost")
            << rooms << QVector<MemoryFigures>{{0, 0}, {450 * MB, 450 * MB}} << 518 * MB
            << 500 * MB;
    QTest::newRow("others took 400 MB of it")
            << rooms << QVector<MemoryFigures>{{0, 0}, {50 * MB, 50 * MB}} << 118 * MB << 100 * MB;
    QTest::newRow("others took all of it")
            << QVector<MemoryFigures>{{500 * MB, Unlimited}, {0, Unlimited}}
            << QVector<MemoryFigures>{{0, 0}, {10 * MB, 10 * MB}} << 100 * MB << 10 * MB;
}

void TestMemoryWatch::shortageNamesItsOwnNeed()
{
    QFETCH(QVector<MemoryFigures>, rooms);
    QFETCH(QVector<MemoryFigures>, uses);
    QFETCH(qint64, need);
    QFETCH(qint64, had);
    const ScriptedRoom room(rooms, 0, uses);
    const MemoryWatch::Scope scope({100 * MB, 100 * MB});
    try {
        MemoryWatch::allow(60 * MB);
        QFAIL("no shortage");
    } catch (const MemoryShortage &shortage) {
        QCOMPARE(shortage.need.resident, need);
        QCOMPARE(shortage.room.resident, had);
    }
}

void TestMemoryWatch::growthChecksOnceADoubling()
{
    const ScriptedRoom room({ScriptedRoom::unlimited()});
    std::vector<int> array;
    {
        const MemoryWatch::Scope scope({MB, MB});
        QCOMPARE(room.calls(), 1);
        for (int i = 0; i <= (1 << 20); ++i) {
            MemoryWatch::roomForOne(array);
            array.push_back(i);
        }
    }
    // Capacities 1024, 2048, ..., 2^21 ints: those of 1, 2, 4 and 8 MB are
    // checked.
    QCOMPARE(array.capacity(), size_t(1) << 21);
    QCOMPARE(room.calls(), 1 + 4);
}

void TestMemoryWatch::aReadingServesWhereRoomIsAmple()
{
    {
        // 100 MB at the first block, none after: the second block of 40 MB
        // passes on the first one's reading, the third is checked against
        // the room now.
        const ScriptedRoom room({ScriptedRoom::unlimited(), {100 * MB, Unlimited}, {0, 0}});
        const MemoryWatch::Scope scope({MB, MB}, true);
        MemoryWatch::allow(40 * MB);
        MemoryWatch::allow(40 * MB);
        QCOMPARE(room.calls(), 2);
        QVERIFY(refuses(40 * MB));
        QCOMPARE(room.calls(), 3);
    }
    {
        // An old reading is read again.
        const ScriptedRoom room({ScriptedRoom::unlimited(), ScriptedRoom::unlimited(), {0, 0}});
        const MemoryWatch::Scope scope({MB, MB}, true);
        MemoryWatch::allow(2 * MB);
        QCOMPARE(room.calls(), 2);
        QTest::qSleep(int(MemoryWatch::ReadingLifeMs) + 1);
        QVERIFY(refuses(2 * MB));
    }
    {
        // Short of room, each block is checked as it comes.
        const ScriptedRoom room({{100 * MB, Unlimited}, {100 * MB, Unlimited}, {0, 0}});
        const MemoryWatch::Scope scope({MB, MB}, false);
        MemoryWatch::allow(2 * MB);
        QVERIFY(refuses(2 * MB));
    }
}

void TestMemoryWatch::planCountsWhereItTakesLess_data()
{
    QTest::addColumn<int>("threads");
    QTest::addRow("on the workers") << 4;
    QTest::addRow("one thread") << 1;
}

// Short of room, the serial count of a run at almost every position
// doubles one large table whole and keeps the keys' beside it: the
// workers take less, and a room that holds their forecast is no shortage.
void TestMemoryWatch::planCountsWhereItTakesLess()
{
    QFETCH(int, threads);
    const QString text = randomLetters(300000, 26);
    constexpr int n = 20;
    const ThreadedCounting::Threshold threshold(1000);
    const MemoryPlan::PeakOf peakOf = [&](const MemoryNeed::RunCounts &counts) {
        return MemoryNeed::commandLine(counts, text.size(), n);
    };
    const MemoryNeed::RunCounts counts = MemoryNeed::forecast(text, n);
    const MemoryFigures onWorkers = [&] {
        const Parallel::ThreadCount four(4);
        return peakOf(counts);
    }();
    const MemoryFigures serial = [&] {
        const ThreadedCounting::Threshold serialCount(std::numeric_limits<qint64>::max());
        return peakOf(counts);
    }();
    QVERIFY2(serial.resident > onWorkers.resident * 6 / 5,
             qPrintable(
                     QStringLiteral("%1 against %2").arg(serial.resident).arg(onWorkers.resident)));
    const Parallel::ThreadCount threadCount(threads);
    const ScriptedRoom room({{onWorkers.resident + onWorkers.resident / 20, Unlimited}});
    const MemoryPlan::Plan plan = MemoryPlan::plan(text, n, peakOf);
    QVERIFY(!plan.worstCaseFits);
    QCOMPARE(plan.countsOnWorkers, threads > 1);
    QCOMPARE(plan.expected.resident, threads > 1 ? onWorkers.resident : serial.resident);
    if (threads > 1)
        QVERIFY2(plan.shortage.isEmpty(), qPrintable(plan.shortage));
}

void TestMemoryWatch::planCountsSeriallyNearAGroupsLimit_data()
{
    // The room in the serial count's forecasts, and whether the address
    // space is bounded too: the workers check each block once for every
    // worker, the serial count its pages as it writes them, which only a
    // group's limit, on the pages alone, lets it do.
    QTest::addColumn<double>("room");
    QTest::addColumn<bool>("addressBounded");
    QTest::addColumn<bool>("onWorkers");
    QTest::newRow("a group, near its limit") << 1.12 << false << false;
    QTest::newRow("a group, room to spare") << 1.6 << false << true;
    QTest::newRow("the address space near its limit too") << 1.12 << true << true;
}

void TestMemoryWatch::planCountsSeriallyNearAGroupsLimit()
{
    QFETCH(double, room);
    QFETCH(bool, addressBounded);
    QFETCH(bool, onWorkers);
    // The workers' forecast a tenth below the serial count's.
    const QString text = randomLetters(600000, 4);
    constexpr int n = 8;
    const ThreadedCounting::Threshold threshold(1000);
    const Parallel::ThreadCount four(4);
    const MemoryPlan::PeakOf peakOf = [&](const MemoryNeed::RunCounts &counts) {
        return MemoryNeed::commandLine(counts, text.size(), n);
    };
    const MemoryFigures serial = [&] {
        const ThreadedCounting::Threshold serialCount(std::numeric_limits<qint64>::max());
        return peakOf(MemoryNeed::forecast(text, n));
    }();
    const auto bytes = qint64(double(serial.resident) * room);
    const ScriptedRoom scripted({{bytes, addressBounded ? bytes : Unlimited}});
    const MemoryPlan::Plan plan = MemoryPlan::plan(text, n, peakOf);
    QVERIFY(!plan.worstCaseFits);
    QCOMPARE(plan.countsOnWorkers, onWorkers);
}

void TestMemoryWatch::planRefusesASmallBuildPastTheRoom_data()
{
    // A build of a few megabytes has few blocks large enough to be checked:
    // where only the pages are short, it is refused unless its forecast
    // and the slack of a megabyte fit, not a quarter past the room. A large
    // build, or a room bounded in address space too, keeps the quarter.
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("room"); // times the forecast
    QTest::addColumn<qint64>("besides");
    QTest::addColumn<bool>("addressBounded");
    QTest::addColumn<bool>("refused");
    QTest::newRow("small, a group, a tenth over") << 20000 << 1.1 << qint64(0) << false << true;
    QTest::newRow("small, a group, the slack short by a byte")
            << 20000 << 1.0 << MB - 1 << false << true;
    QTest::newRow("small, a group, with the slack") << 20000 << 1.0 << MB << false << false;
    QTest::newRow("small, address space bounded too, a tenth over")
            << 20000 << 1.1 << qint64(0) << true << false;
    QTest::newRow("small, address space bounded too, far over")
            << 20000 << 0.7 << qint64(0) << true << true;
    QTest::newRow("large, a group, a tenth over") << 600000 << 1.1 << qint64(0) << false << false;
}

void TestMemoryWatch::planRefusesASmallBuildPastTheRoom()
{
    QFETCH(int, length);
    QFETCH(double, room);
    QFETCH(qint64, besides);
    QFETCH(bool, addressBounded);
    QFETCH(bool, refused);
    const QString text = randomLetters(length, 26);
    constexpr int n = 8;
    const ThreadedCounting::Threshold serialCount(std::numeric_limits<qint64>::max());
    const MemoryPlan::PeakOf peakOf = [&](const MemoryNeed::RunCounts &counts) {
        return MemoryNeed::commandLine(counts, text.size(), n);
    };
    const MemoryFigures forecast = peakOf(MemoryNeed::forecast(text, n));
    // 20,000 letters make a build of under eight megabytes, 600,000 of
    // more than eight beyond their text.
    QVERIFY2(length > 20000 ? forecast.resident - 2 * qint64(length) > 8 * MB
                            : forecast.resident < 8 * MB,
             qPrintable(QString::number(forecast.resident)));
    const auto bytes = qint64(double(forecast.resident) * room) + besides;
    const ScriptedRoom scripted({{bytes, addressBounded ? bytes : Unlimited}});
    const MemoryPlan::Plan plan = MemoryPlan::plan(text, n, peakOf);
    QVERIFY(!plan.worstCaseFits);
    QCOMPARE(!plan.shortage.isEmpty(), refused);
    // A refusal names a need past the room it saw, that room's pages.
    if (refused) {
        const QPair<double, double> figures = lineFigures(plan.shortage);
        QVERIFY2(figures.first > figures.second, qPrintable(plan.shortage));
        QVERIFY2(figures.second <= double(bytes) * 1.01, qPrintable(plan.shortage));
    }
}

void TestMemoryWatch::serialCountTakesPagesAsItWrites_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<qint64>("addressSpace");
    QTest::addColumn<bool>("stops");
    // 300,000 runs of 32 bytes: doubled to 2^19 of them, 16.8 MB, which
    // does not fit in 23 MB with the slack; 9.6 MB written does, as do the
    // hash tables of 8 MB.
    for (const auto order : {SequenceRuns::StepOrder::Key, SequenceRuns::StepOrder::Text}) {
        const char *name = order == SequenceRuns::StepOrder::Key ? "key order" : "text order";
        QTest::addRow("%s, address space unbounded", name) << int(order) << Unlimited << false;
        QTest::addRow("%s, address space short too", name) << int(order) << 23 * MB << true;
    }
}

// Where only the pages run short, the serial count reserves its arrays
// whole and checks their pages as it writes them; where the address space
// runs short too, they double, each doubling checked whole.
void TestMemoryWatch::serialCountTakesPagesAsItWrites()
{
    QFETCH(int, order);
    QFETCH(qint64, addressSpace);
    QFETCH(bool, stops);
    const QString text = randomLetters(300000, 26);
    const Parallel::ThreadCount serial(1);
    const ScriptedRoom room({{23 * MB, addressSpace}});
    // Expected to take enough to keep the whole slack.
    const MemoryWatch::Scope scope({GB, GB});
    bool stopped = false;
    try {
        const SequenceRuns runs(text, 20, SequenceRuns::StepOrder(order));
        QCOMPARE(runs.recordCount(), 300000 - 20);
    } catch (const MemoryShortage &) {
        stopped = true;
    }
    QCOMPARE(stopped, stops);
}

void TestMemoryWatch::countingStopsBeforeABlock_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("stops"); // with no room after the start
    QTest::newRow("key order, every run new") << int(SequenceRuns::StepOrder::Key) << 20 << true;
    QTest::newRow("text order, every run new") << int(SequenceRuns::StepOrder::Text) << 20 << true;
    // 26 runs: not a block of a megabyte, however long the text.
    QTest::newRow("key order, few runs") << int(SequenceRuns::StepOrder::Key) << 1 << false;
    QTest::newRow("text order, few runs") << int(SequenceRuns::StepOrder::Text) << 1 << false;
}

void TestMemoryWatch::countingStopsBeforeABlock()
{
    QFETCH(int, order);
    QFETCH(int, n);
    QFETCH(bool, stops);
    const QString text = randomLetters(300000, 26);
    const ScriptedRoom room({{100 * MB, 100 * MB}, {0, 0}});
    const MemoryWatch::Scope scope({MB, MB});
    bool stopped = false;
    try {
        const SequenceRuns runs(text, n, SequenceRuns::StepOrder(order));
        QCOMPARE(runs.recordCount(), n == 1 ? 26 : 300000 - 20);
    } catch (const MemoryShortage &) {
        stopped = true;
    }
    QCOMPARE(stopped, stops);
    // Stopped at the first block of a megabyte: one read of the room for
    // the scope, one for the block.
    QCOMPARE(room.calls(), stops ? 2 : 1);
}

void TestMemoryWatch::forecast_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("exact"); // -1: count them here
    QTest::newRow("empty") << QString() << 1 << qint64(0);
    QTest::newRow("shorter than a run") << QStringLiteral("abc") << 4 << qint64(0);
    QTest::newRow("abracadabra, 1") << QStringLiteral("abracadabra") << 1 << qint64(5);
    QTest::newRow("abracadabra, 2") << QStringLiteral("abracadabra") << 2 << qint64(7);
    QTest::newRow("one letter") << QString(100000, QLatin1Char('x')) << 21 << qint64(1);
    QTest::newRow("word salad, 6") << wordSalad(300000) << 6 << qint64(-1);
    QTest::newRow("word salad, 21") << wordSalad(300000) << 21 << qint64(-1);
    QTest::newRow("DNA, 10") << randomLetters(300000, 4) << 10 << qint64(-1);
    QTest::newRow("random letters, 21") << randomLetters(300000, 26) << 21 << qint64(-1);
}

void TestMemoryWatch::forecast()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(qint64, exact);
    const qint64 estimate = RunForecast::distinctRuns(text, length);
    if (exact >= 0) {
        QCOMPARE(estimate, exact);
        return;
    }
    // Four standard errors of a sketch of 1024 hashes: 12.5 %.
    const qint64 counted = countedRuns(text, length);
    QVERIFY2(qAbs(estimate - counted) <= counted / 8,
             qPrintable(QStringLiteral("estimated %1, counted %2").arg(estimate).arg(counted)));
}

void TestMemoryWatch::singleFollowerForecast_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<qint64>("keys");  // -1: counted here
    QTest::addColumn<double>("share"); // -1: counted here
    QTest::newRow("empty") << QString() << 1 << qint64(0) << 0.0;
    QTest::newRow("no key followed") << QStringLiteral("abc") << 3 << qint64(0) << 0.0;
    // a: b, c, d; b: a; c: a; the last d is followed by nothing.
    QTest::newRow("abacad") << QStringLiteral("abacad") << 1 << qint64(3) << 2.0 / 3.0;
    // a: b, c, d, b; b: r, r; r: a, a; c: a; d: a.
    QTest::newRow("abracadabra, 1") << QStringLiteral("abracadabra") << 1 << qint64(5) << 0.8;
    QTest::newRow("one letter") << QString(100000, QLatin1Char('x')) << 5 << qint64(1) << 1.0;
    // Keys past the sketch, with shares far from the fewest the runs allow.
    QTest::newRow("word salad, 5") << wordSalad(300000) << 5 << qint64(-1) << -1.0;
    QTest::newRow("DNA, 9") << randomLetters(300000, 4) << 9 << qint64(-1) << -1.0;
    QTest::newRow("random letters, 4") << randomLetters(300000, 26) << 4 << qint64(-1) << -1.0;
}

void TestMemoryWatch::singleFollowerForecast()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(qint64, keys);
    QFETCH(double, share);
    const RunForecast::Keys forecast = RunForecast::keys(text, n);
    if (keys >= 0) {
        QCOMPARE(forecast.distinct, keys);
        QCOMPARE(forecast.singleFollowerShare, share);
        return;
    }
    // Four standard errors of a share sampled from 1024 keys: 6 points.
    const double counted = countedSingleFollowerShare(text, n);
    QVERIFY2(qAbs(forecast.singleFollowerShare - counted) <= 0.0625,
             qPrintable(QStringLiteral("estimated %1, counted %2")
                                .arg(forecast.singleFollowerShare)
                                .arg(counted)));
    // The distinct keys as distinctRuns() tells those before the last unit.
    const qint64 countedKeys = countedRuns(text.chopped(1), n);
    QVERIFY2(
            qAbs(forecast.distinct - countedKeys) <= countedKeys / 8,
            qPrintable(
                    QStringLiteral("%1 keys, counted %2").arg(forecast.distinct).arg(countedKeys)));
}

QTEST_GUILESS_MAIN(TestMemoryWatch)
#include "tst_memorywatch.moc"

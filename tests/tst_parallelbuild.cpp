// SPDX-License-Identifier: MIT
// The build on worker threads against the serial one: Parallel::forEach
// itself, the counted runs field by field, whole builds, and running out
// of room on a worker.
#include "build/runcounting.h"
#include "countedrunsdifference.h"
#include "memory/memorywatch.h"
#include "randomtexts.h"
#include "scripteddraws.h"
#include "scriptedroom.h"
#include "table/randomsource.h"
#include "table/sequencetable.h"
#include "tabledescription.h"
#include "testtexts.h"
#include "threads/parallel.h"
#include "walk/sequenceruns.h"

#include <QtTest>

#if defined(Q_OS_LINUX)
#include <sched.h>
#endif

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

// Runs the parallel helpers, the run counting and the whole table build at several thread counts
// and holds the outcome against that of one thread. Parallel::ThreadCount sets the count for a
// scope, and a ThreadedCounting::Threshold of 1 sends even tiny texts down the threaded path. The
// counting and build tests make their serial reference first, then repeat the work from the same
// text. What a task throws is expected back on the calling thread, and after forEach or a shortage
// MemoryWatch's worker count must be 1 again. The macro lets a hash function travel in a test's
// data column.
Q_DECLARE_METATYPE(RollingHash::Finish)

namespace {

// Hashes that make different runs collide: every run alike, or only a few
// low bits kept.
quint32 constantFinish(quint64)
{
    // With one hash for all runs, only a comparison of the units themselves can tell two runs
    // apart.
    return 7;
}
quint32 lowBitsFinish(quint64 rollingHash)
{
    // Six bits stay, so there are 64 hashes, 0 to 63: a text with more than 64 different runs must
    // have collisions.
    return quint32(rollingHash & 0x3f);
}

// Units over the whole 16-bit range, surrogates and zeros included.
QString binaryish(int length)
{
    return RandomText(5).units(length);
}

// Musical symbols and emoji beside plain letters: pairs of surrogates.
QString surrogatePairs(int length)
{
    const QStringList pieces{QStringLiteral("\U0001D11E"), QStringLiteral("a"),
                             QStringLiteral("\U0001F600"), QStringLiteral("b "),
                             QStringLiteral("\U0001F601")};
    // A piece is one or two units long, so the cut at length can fall inside a pair and leave a
    // lone high surrogate at the end.
    return RandomText(3).pieces(length, pieces).left(length);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds. QFETCH
// finds a column by its name and type, so the two slots of a pair must change together.
class TestParallelBuild : public QObject
{
    Q_OBJECT

private slots:
    void forEachRunsEveryPartOnce_data();
    void forEachRunsEveryPartOnce();
    void forEachRethrows_data();
    void forEachRethrows();
    void besideRunsOnItsOwnThread_data();
    void besideRunsOnItsOwnThread();
    void threadsKeepToTheProcessorsAllowed();
    void countingMatchesSerial_data();
    void countingMatchesSerial();
    void buildMatchesSerial_data();
    void buildMatchesSerial();
    void shortageOnAWorker();
};

void TestParallelBuild::forEachRunsEveryPartOnce_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("parts");
    QTest::newRow("serial") << 1 << 5;
    QTest::newRow("fewer parts than threads") << 7 << 3;
    QTest::newRow("many parts") << 3 << 100;
    QTest::newRow("no part") << 4 << 0;
}

void TestParallelBuild::forEachRunsEveryPartOnce()
{
    QFETCH(int, threads);
    QFETCH(int, parts);
    const Parallel::ThreadCount count(threads);
    // Atomics can't be copied or moved, so the vector gets its full size here, each counter
    // starting at 0.
    std::vector<std::atomic<int>> runs(size_t(qMax(parts, 1)));
    std::atomic<int> mostAtOnce{0};
    Parallel::forEach(parts, [&](int part) {
        ++runs[size_t(part)];
        mostAtOnce = qMax(mostAtOnce.load(), MemoryWatch::concurrentWorkers());
    });
    for (int part = 0; part < parts; ++part)
        QCOMPARE(runs[size_t(part)].load(), 1);
    // No more workers than parts are expected: 7 threads with 3 parts give 3, and 3 threads with
    // 100 parts also give 3.
    if (parts > 0)
        QCOMPARE(mostAtOnce.load(), qMin(threads, parts));
    QCOMPARE(MemoryWatch::concurrentWorkers(), 1);
}

void TestParallelBuild::forEachRethrows_data()
{
    QTest::addColumn<bool>("outOfMemory");
    QTest::newRow("an exception") << false;
    QTest::newRow("std::bad_alloc") << true;
}

// The exception is thrown inside one part and must come out of forEach on the calling thread with
// its type kept.
void TestParallelBuild::forEachRethrows()
{
    QFETCH(bool, outOfMemory);
    const Parallel::ThreadCount count(3);
    // Far more parts than three workers can begin before part 2 fails: the check below wants fewer
    // than 500 begun.
    constexpr int Parts = 1000;
    std::atomic<int> begun{0};
    bool caught = false;
    try {
        Parallel::forEach(Parts, [&](int part) {
            ++begun;
            if (part == 2) {
                if (outOfMemory)
                    throw std::bad_alloc();
                throw std::runtime_error("part 2");
            }
            // The others take a while, so that the failure stops them early.
            QThread::usleep(200);
        });
    } catch (const std::bad_alloc &) {
        // Set from the row, not to true: a bad_alloc in the row that threw a runtime_error leaves
        // caught false.
        caught = outOfMemory;
    } catch (const std::runtime_error &error) {
        caught = !outOfMemory && QByteArray(error.what()) == "part 2";
    }
    QVERIFY(caught);
    // Parts not begun by the failure are skipped: a few run meanwhile.
    QVERIFY2(begun.load() < Parts / 2, qPrintable(QString::number(begun.load())));
    // The worker count must come back to 1 on the way out through an exception as well.
    QCOMPARE(MemoryWatch::concurrentWorkers(), 1);
}

void TestParallelBuild::besideRunsOnItsOwnThread_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("fails");
    QTest::newRow("serial") << 1 << false;
    QTest::newRow("serial, failing") << 1 << true;
    QTest::newRow("threads") << 4 << false;
    QTest::newRow("threads, failing") << 4 << true;
}

void TestParallelBuild::besideRunsOnItsOwnThread()
{
    QFETCH(int, threads);
    QFETCH(bool, fails);
    const Parallel::ThreadCount count(threads);
    // A plain pointer, written by the task and read here only after join(), which has to order the
    // two.
    QThread *ranOn = nullptr;
    bool caught = false;
    {
        Parallel::Beside beside([&] {
            ranOn = QThread::currentThread();
            if (fails)
                throw std::bad_alloc();
        });
        try {
            // What the task threw is rethrown here, on the joining thread.
            beside.join();
        } catch (const std::bad_alloc &) {
            caught = true;
        }
    }
    QCOMPARE(caught, fails);
    // One thread: the task waits for join() and runs there.
    QVERIFY(ranOn);
    // Both sides are true with one thread and both false with four.
    QCOMPARE(ranOn == QThread::currentThread(), threads == 1);

    // Not joined, it is waited for and what it threw is dropped.
    std::atomic<bool> done{false};
    {
        const Parallel::Beside beside([&] {
            // The sleep keeps the task busy while beside goes out of scope: a destructor that
            // didn't wait would leave done false.
            QThread::msleep(20);
            done = true;
            throw std::runtime_error("dropped");
        });
    }
    // With one thread the task runs only in join(), which is never called here, so done stays
    // false.
    QCOMPARE(done.load(), threads > 1);
}

void TestParallelBuild::threadsKeepToTheProcessorsAllowed()
{
#if defined(Q_OS_LINUX)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    QCOMPARE(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    // The smaller figure counts: 8 processors of which 2 are allowed give 2 threads.
    QCOMPARE(Parallel::threads(), qMin(QThread::idealThreadCount(), CPU_COUNT(&allowed)));
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(sched_setaffinity(0, sizeof(one), &one), 0);
    // The result is kept and the old mask put back before anything is compared, since a failing
    // QCOMPARE returns at once and would leave the later tests on one processor. The count has to
    // be read afresh, not remembered from the call above.
    const int threadsOnOne = Parallel::threads();
    QCOMPARE(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
    QCOMPARE(threadsOnOne, 1);
#else
    QSKIP("The processors allowed are read on Linux only");
#endif
}

void TestParallelBuild::countingMatchesSerial_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<RollingHash::Finish>("finish");

    const struct
    {
        const char *name;
        QString text;
    } texts[] = {
            {"word salad", wordSalad(6000)},
            {"one letter", QString(3000, QLatin1Char('e'))},
            {"surrogate pairs", surrogatePairs(4000)},
            {"binary-ish", binaryish(5000)},
            {"tiny", QStringLiteral("abracadabra")},
    };
    const struct
    {
        const char *name;
        RollingHash::Finish finish;
    } finishes[] = {
            {"", RollingHash::finish},
            {", constant hash", constantFinish},
            {", low bits", lowBitsFinish},
    };
    for (const auto &text : texts) {
        for (const int n : {1, 2, 5, 8, 9, 20}) {
            // A run is N units and the one after, so the text must be longer than N:
            // "abracadabra", 11 units, has no row for N 20.
            if (n >= text.text.size())
                continue;
            for (const auto &finish : finishes) {
                // Every run colliding is quadratic: a shorter text does.
                const QString cut =
                        finish.finish == constantFinish ? text.text.left(600) : text.text;
                QTest::addRow("%s, N %d%s", text.name, n, finish.name) << cut << n << finish.finish;
            }
        }
    }
    // Long enough that a shard's table fills with much of its list of a
    // block still to go, so that it grows ahead rather than doubling.
    QTest::newRow("long word salad, N 20")
            << wordSalad(150000) << 20 << RollingHash::Finish(RollingHash::finish);
    QTest::newRow("long binary-ish, N 3")
            << binaryish(150000) << 3 << RollingHash::Finish(RollingHash::finish);
    // Two units at N 1 leave 2 - 1 = 1 position, fewer than the threads that share it.
    QTest::newRow("one run") << QStringLiteral("ab") << 1
                             << RollingHash::Finish(RollingHash::finish);
    // The last two units, "ab", also open the text, so the tail has a follower of its own.
    QTest::newRow("tail is a key")
            << QStringLiteral("abab") << 2 << RollingHash::Finish(RollingHash::finish);
}

void TestParallelBuild::countingMatchesSerial()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(RollingHash::Finish, finish);
    CountedRuns serialRuns;
    CountedRuns serialRecords;
    {
        // The inner block ends the serial count before the loop sets others.
        const Parallel::ThreadCount serial(1);
        serialRuns = countRuns(text, n, finish);
        serialRecords = countRunsWithRecords(text, n, finish);
    }
    // Only the serial result is checked against the text: the threaded ones are then held to it
    // field by field.
    QVERIFY(serialRecords.invariantsHold(text, n));
    const ThreadedCounting::Threshold always(1);
    for (const int threads : {2, 3, 7}) {
        const Parallel::ThreadCount count(threads);
        // Without this check a count that fell back to serial code would be compared with itself
        // and pass.
        QVERIFY(ThreadedCounting::applies(text.size() - n));
        // An empty string means no difference; otherwise it tells where the two part, for the
        // failure message.
        const QString runs = difference(countRuns(text, n, finish), serialRuns);
        QVERIFY2(runs.isEmpty(),
                 qPrintable(QStringLiteral("%1 threads: %2").arg(threads).arg(runs)));
        const QString records = difference(countRunsWithRecords(text, n, finish), serialRecords);
        QVERIFY2(records.isEmpty(),
                 qPrintable(
                         QStringLiteral("%1 threads, with records: %2").arg(threads).arg(records)));
    }
}

void TestParallelBuild::buildMatchesSerial_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("order");
    // The order travels as an int and is cast back to StepOrder in the build.
    const int key = int(SequenceRuns::StepOrder::Key);
    const int textOrder = int(SequenceRuns::StepOrder::Text);
    QTest::newRow("word salad, N 5, key order") << wordSalad(20000) << 5 << key;
    QTest::newRow("word salad, N 5, text order") << wordSalad(20000) << 5 << textOrder;
    QTest::newRow("surrogate pairs, N 9, key order") << surrogatePairs(8000) << 9 << key;
    QTest::newRow("binary-ish, N 2, text order") << binaryish(8000) << 2 << textOrder;
    // Every run is 21 times 'z': one key with one follower, whatever the number of threads.
    QTest::newRow("one letter, N 20, key order") << QString(500, QLatin1Char('z')) << 20 << key;
}

void TestParallelBuild::buildMatchesSerial()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, order);
    // Draws over their whole range: one past 32767 takes the highest
    // follower every time.
    QVector<int> draws;
    RandomText random(17);
    // below() stops short of its bound, so the added 1 lets MaximumDraw itself come up.
    for (int i = 0; i < 3000; ++i)
        draws << random.below(RandomSource::MaximumDraw + 1);
    // Goes the whole way from text to generated output at the given thread count. The table, the
    // statistics line and the output are all compared, so a difference at any stage shows.
    const auto build = [&](int threads, QString &line, QString &output) {
        const Parallel::ThreadCount count(threads);
        const ThreadedCounting::Threshold always(1);
        SequenceRuns runs(text, n, SequenceRuns::StepOrder(order));
        SequenceTable table;
        runs.fillTable(table);
        line = statisticsLine(table, int(text.size()), n);
        // Set anew for each build, so that every walk is given the same draws.
        const ScriptedDraws scripted(draws);
        output = runs.generateText(table, 2000);
        return table;
    };
    QString serialLine;
    QString serialOutput;
    const SequenceTable serial = build(1, serialLine, serialOutput);
    for (const int threads : {2, 7}) {
        QString line;
        QString output;
        const SequenceTable threaded = build(threads, line, output);
        QCOMPARE(describeTable(threaded), describeTable(serial));
        QCOMPARE(line, serialLine);
        QCOMPARE(output, serialOutput);
    }
}

void TestParallelBuild::shortageOnAWorker()
{
    // Room for the scope and the hashes, then none: the first block the
    // workers check together (their runs' growth) cannot fit.
    const Parallel::ThreadCount count(4);
    const ThreadedCounting::Threshold always(1);
    const QString text = binaryish(400000);
    const MemoryFigures unlimited = ScriptedRoom::unlimited();
    const ScriptedRoom room({unlimited, unlimited, {0, 0}});
    const MemoryWatch::Scope scope({qint64(1) << 40, qint64(1) << 40});
    QVERIFY(ThreadedCounting::applies(text.size() - 20));
    bool refused = false;
    try {
        // The counting happens in the constructor, so the shortage a worker meets must come out of
        // this line.
        const SequenceRuns runs(text, 20, SequenceRuns::StepOrder::Text);
    } catch (const MemoryShortage &shortage) {
        refused = shortage.room.resident == MemoryFigures::Unlimited;
    }
    QVERIFY(refused);
    // Three readings mean that the third entry, the one without room, was reached.
    QVERIFY(room.calls() >= 3);
    QCOMPARE(MemoryWatch::concurrentWorkers(), 1);
}

QTEST_GUILESS_MAIN(TestParallelBuild)
#include "tst_parallelbuild.moc"

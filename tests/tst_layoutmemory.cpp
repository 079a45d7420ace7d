// SPDX-License-Identifier: MIT
// Laying the steps out, in key order and in text order, serially and on
// the workers: each large block is checked against the room before it is
// made, so that a room that shrinks while the layout runs (another
// process took it) stops the layout at the next block rather than after
// it.
#include "build/runcounting.h"
#include "build/runsort.h"
#include "build/steplayout.h"
#include "memory/memorywatch.h"
#include "randomtexts.h"
#include "scriptedroom.h"
#include "threads/parallel.h"

#include <QtTest>

#include <limits>

namespace {

constexpr qint64 MB = qint64(1) << 20;

// 2 M letters of 26 at N 4: all 456,976 keys, so that each array of an
// int a record passes the megabyte below which blocks are left to the
// slack, and some 1.8 M runs.
constexpr int N = 4;

const QString &fixture()
{
    static const QString text = RandomText(7).units(2000000, u'a', 26);
    return text;
}

// Lays out a copy of counted in the order given.
void layOut(bool keyOrder, const CountedRuns &counted)
{
    CountedRuns copy = counted;
    if (keyOrder) {
        KeyOrderedRecords records;
        layOutInKeyOrder(fixture(), N, copy, records);
    } else {
        TextOrderedRecords records;
        layOutInTextOrder(fixture(), N, copy, records);
    }
}

} // namespace

class TestLayoutMemory : public QObject
{
    Q_OBJECT

private slots:
    void everyBlockChecked_data();
    void everyBlockChecked();
};

void TestLayoutMemory::everyBlockChecked_data()
{
    QTest::addColumn<bool>("keyOrder");
    QTest::addColumn<bool>("onWorkers");
    // The large blocks each layout makes, worked out from the code's own
    // account of them. Key order, serially: each run's record and the
    // steps, then the records' two arrays, which grow as found, each
    // doubling to 1 MB and to 2 MB checked (456,976 ints); on the workers
    // the same two, then the records' two arrays made at once. Text order,
    // serially: a check of the whole, then the sizes, the likeliest, their
    // counts, the first steps, their copy and the steps; on the workers
    // the whole, the sizes, the best packed counts, the likeliest, the
    // first steps, the steps and the copy.
    QTest::addColumn<int>("blocks");
    QTest::newRow("key order, serially") << true << false << 6;
    QTest::newRow("key order, on the workers") << true << true << 4;
    QTest::newRow("text order, serially") << false << false << 7;
    QTest::newRow("text order, on the workers") << false << true << 7;
}

void TestLayoutMemory::everyBlockChecked()
{
    QFETCH(bool, keyOrder);
    QFETCH(bool, onWorkers);
    QFETCH(int, blocks);
    if (onWorkers && Parallel::threads() < 2)
        QSKIP("one thread: the layout never goes to the workers");
    const ParallelSort::SmallInput bound(onWorkers ? 1 : std::numeric_limits<int>::max());
    // Counted outside any scope, so nothing of it is checked.
    const CountedRuns counted = keyOrder ? countRuns(fixture(), N, RollingHash::finish)
                                         : countRunsWithRecords(fixture(), N, RollingHash::finish);
    const Parallel::Team workers;
    const MemoryFigures ample{100000 * MB, 100000 * MB};
    const MemoryFigures need{200 * MB, 200 * MB};
    // With ample room throughout, one reading as the scope begins and one
    // for each check.
    int checks = 0;
    {
        const ScriptedRoom room({ample});
        const MemoryWatch::Scope scope(need);
        layOut(keyOrder, counted);
        checks = room.calls() - 1;
    }
    QCOMPARE(checks, blocks);
    // The room gone from each check on: that check, whichever block it is
    // for, stops the layout.
    for (int shrinksAt = 1; shrinksAt <= checks; ++shrinksAt) {
        QVector<MemoryFigures> rooms(shrinksAt, ample);
        rooms.append(MemoryFigures{0, 0});
        const ScriptedRoom room(rooms);
        const MemoryWatch::Scope scope(need);
        bool stopped = false;
        try {
            layOut(keyOrder, counted);
        } catch (const MemoryShortage &) {
            stopped = true;
        }
        QVERIFY2(stopped,
                 qPrintable(QStringLiteral("check %1 let the layout through").arg(shrinksAt)));
    }
}

QTEST_GUILESS_MAIN(TestLayoutMemory)
#include "tst_layoutmemory.moc"

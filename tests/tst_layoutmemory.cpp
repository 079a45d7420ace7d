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

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// What happened while a layout ran, in order: each MemoryWatch::allow()
// and each allocation of SmallBlockBytes or more, on any thread. Kept in
// a fixed array, since the allocator itself records into it.
struct BlockEvent
{
    bool isCheck;
    qint64 bytes;
};
constexpr int MaxEvents = 4096;
BlockEvent events[MaxEvents];
std::atomic<int> eventCount{0};
std::atomic<bool> recording{false};

void record(bool isCheck, qint64 bytes)
{
    const int at = eventCount.fetch_add(1);
    if (at < MaxEvents)
        events[at] = {isCheck, bytes};
}

void recordCheck(qint64 bytes)
{
    if (recording.load())
        record(true, bytes);
}

void recordAllocation(std::size_t bytes)
{
    if (qint64(bytes) >= MemoryWatch::SmallBlockBytes && recording.load())
        record(false, qint64(bytes));
}

void *allocate(std::size_t bytes)
{
    recordAllocation(bytes);
    return std::malloc(bytes ? bytes : 1);
}

void *allocateAligned(std::size_t bytes, std::align_val_t alignment)
{
    recordAllocation(bytes);
    const std::size_t align = std::max(sizeof(void *), std::size_t(alignment));
    void *block = nullptr;
    return posix_memalign(&block, align, bytes ? bytes : 1) == 0 ? block : nullptr;
}

} // namespace

// The test's own allocator, which records the large blocks.
void *operator new(std::size_t bytes)
{
    if (void *block = allocate(bytes))
        return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t bytes)
{
    return operator new(bytes);
}
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept
{
    return allocate(bytes);
}
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept
{
    return allocate(bytes);
}
void *operator new(std::size_t bytes, std::align_val_t alignment)
{
    if (void *block = allocateAligned(bytes, alignment))
        return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t bytes, std::align_val_t alignment)
{
    return operator new(bytes, alignment);
}
void operator delete(void *block) noexcept
{
    std::free(block);
}
void operator delete[](void *block) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}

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

// The fixture's runs as the layout of the order given takes them, counted
// outside any scope, so nothing of it is checked.
CountedRuns countedFixture(bool keyOrder)
{
    return keyOrder ? countRuns(fixture(), N, RollingHash::finish)
                    : countRunsWithRecords(fixture(), N, RollingHash::finish);
}

// Lays out a copy of counted in the order given; with record, records
// what the layout checks and allocates, the copy left out. Returns how
// many records it found.
size_t layOut(bool keyOrder, const CountedRuns &counted, bool record = false)
{
    CountedRuns copy = counted;
    eventCount.store(0);
    recording.store(record);
    struct Stop
    {
        ~Stop() { recording.store(false); }
    } stop;
    if (keyOrder) {
        KeyOrderedRecords records;
        layOutInKeyOrder(fixture(), N, copy, records);
        return records.keyPositions.size();
    }
    TextOrderedRecords records;
    layOutInTextOrder(fixture(), N, copy, records);
    return records.keyPositions.size();
}

// Takes, for the block allocated at event at, the smallest check before
// it that no other block took and that stands for it alone: at least its
// size and at most an eighth more. MemoryWatch's own reserves check just
// what they reserve, and a block checked with a little beside it (a bit
// a record) stays within the eighth; a check of several blocks at once,
// made ahead, is no one block's. Whether there was one.
bool takeCheckFor(int at)
{
    const qint64 bytes = events[at].bytes;
    int best = -1;
    for (int i = 0; i < at; ++i) {
        const BlockEvent &check = events[i];
        if (check.isCheck && check.bytes >= bytes && check.bytes <= bytes + bytes / 8
            && (best < 0 || check.bytes < events[best].bytes))
            best = i;
    }
    if (best < 0)
        return false;
    events[best].bytes = -1;
    return true;
}

} // namespace

class TestLayoutMemory : public QObject
{
    Q_OBJECT

private slots:
    void everyBlockChecked_data();
    void everyBlockChecked();
    void eachBlockAfterItsCheck_data();
    void eachBlockAfterItsCheck();
};

void TestLayoutMemory::everyBlockChecked_data()
{
    QTest::addColumn<bool>("keyOrder");
    QTest::addColumn<bool>("onWorkers");
    // The large blocks each layout makes, worked out from the code's own
    // account of them. Key order, serially: each run's record and the
    // steps, then the records' two arrays, which grow as found, each
    // doubling to 1 MB and to 2 MB checked (456,976 ints), and each shrunk
    // to fit by a copy of 1.8 MB; on the workers
    // the same two, then the records' two arrays made at once. Text order,
    // serially: a check of the whole, then the sizes, the likeliest, their
    // counts, the first steps, their copy and the steps; on the workers
    // the whole, the sizes, the best packed counts, the likeliest, the
    // first steps, the steps and the copy.
    QTest::addColumn<int>("blocks");
    QTest::newRow("key order, serially") << true << false << 8;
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
    const CountedRuns counted = countedFixture(keyOrder);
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

void TestLayoutMemory::eachBlockAfterItsCheck_data()
{
    QTest::addColumn<bool>("keyOrder");
    QTest::addColumn<bool>("onWorkers");
    QTest::newRow("key order, serially") << true << false;
    QTest::newRow("key order, on the workers") << true << true;
    QTest::newRow("text order, serially") << false << false;
    QTest::newRow("text order, on the workers") << false << true;
}

void TestLayoutMemory::eachBlockAfterItsCheck()
{
    QFETCH(bool, keyOrder);
    QFETCH(bool, onWorkers);
    if (onWorkers && Parallel::threads() < 2)
        QSKIP("one thread: the layout never goes to the workers");
    const ParallelSort::SmallInput bound(onWorkers ? 1 : std::numeric_limits<int>::max());
    const CountedRuns counted = countedFixture(keyOrder);
    const Parallel::Team workers;
    const ScriptedRoom room({MemoryFigures{100000 * MB, 100000 * MB}});
    const MemoryWatch::Scope scope(MemoryFigures{200 * MB, 200 * MB});
    {
        MemoryWatch::setAllowHook(recordCheck);
        struct Unhook
        {
            ~Unhook() { MemoryWatch::setAllowHook(nullptr); }
        } unhook;
        layOut(keyOrder, counted, true);
    }
    const int count = eventCount.load();
    QVERIFY(count <= MaxEvents);
    QStringList unchecked;
    int blocks = 0;
    for (int i = 0; i < count; ++i) {
        if (events[i].isCheck)
            continue;
        ++blocks;
        if (!takeCheckFor(i))
            unchecked << QString::number(events[i].bytes);
    }
    // Some of the blocks are large, or the test shows nothing.
    QVERIFY(blocks >= 4);
    QVERIFY2(unchecked.isEmpty(),
             qPrintable(QStringLiteral("blocks of %1 bytes made with no check of their own before")
                                .arg(unchecked.join(QStringLiteral(", ")))));
}

QTEST_GUILESS_MAIN(TestLayoutMemory)
#include "tst_layoutmemory.moc"

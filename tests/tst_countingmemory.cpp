// SPDX-License-Identifier: MIT
// What a count asks of the memory watch, through the one object it hands
// to its parts: how its arrays grow in each state of the room, and that
// each block is checked before it is allocated.
#include "build/countingmemory.h"
#include "memory/memorywatch.h"
#include "scriptedroom.h"
#include "threads/parallel.h"

#include <QtTest>

#include <memory>

namespace {

constexpr qint64 Unlimited = MemoryFigures::Unlimited;
constexpr qint64 MB = qint64(1) << 20;

} // namespace

class TestCountingMemory : public QObject
{
    Q_OBJECT

private slots:
    void howArraysGrow_data();
    void howArraysGrow();
    void pagesCheckedAsWritten();
    void doublingsChecked();
    void growingKeepsTheElements_data();
    void growingKeepsTheElements();
    void blockCheckedFirst();
    void resizeFaultsInOnWorkers_data();
    void resizeFaultsInOnWorkers();
    void resizeCheckedFirst();
    void faultingInKeepsTheBytes_data();
    void faultingInKeepsTheBytes();
};

void TestCountingMemory::howArraysGrow_data()
{
    QTest::addColumn<bool>("worstCaseFits");
    QTest::addColumn<qint64>("resident");
    QTest::addColumn<qint64>("addressSpace");
    QTest::addColumn<qint64>("positionBytes");
    QTest::addColumn<bool>("ample");
    QTest::addColumn<bool>("checksPages");

    QTest::addRow("the worst case fits")
            << true << Unlimited << Unlimited << 100 * MB << true << false;
    // A memory cgroup without an address-space limit.
    QTest::addRow("pages short, address space unbounded")
            << false << 100 * MB << Unlimited << 100 * MB << false << true;
    // 2 (100 + 1) MB and the slack of 8 fit in 300 MB, not in 200.
    QTest::addRow("address space twice the arrays")
            << false << 100 * MB << 300 * MB << 100 * MB << false << true;
    QTest::addRow("address space short of twice")
            << false << 100 * MB << 200 * MB << 100 * MB << false << false;
}

void TestCountingMemory::howArraysGrow()
{
    QFETCH(bool, worstCaseFits);
    QFETCH(qint64, resident);
    QFETCH(qint64, addressSpace);
    QFETCH(qint64, positionBytes);
    QFETCH(bool, ample);
    QFETCH(bool, checksPages);
    const ScriptedRoom room({{resident, addressSpace}});
    const MemoryWatch::Scope scope({MB, MB}, worstCaseFits);

    const CountingMemory serial(positionBytes);
    QCOMPARE(serial.roomIsAmple(), ample);
    QCOMPARE(serial.checksPages(), checksPages);
    std::vector<int> array;
    serial.reserveAhead(array, 1000);
    QCOMPARE(array.capacity() >= 1000, ample || checksPages);

    // On the workers the pages are never checked as written: the arrays
    // are reserved whole only where room is ample.
    const CountingMemory threaded;
    QCOMPARE(threaded.roomIsAmple(), ample);
    QVERIFY(!threaded.checksPages());
    std::vector<int> other;
    threaded.reserveAhead(other, 1000);
    QCOMPARE(other.capacity() >= 1000, ample);
}

// Reserved whole with only the pages short, an array's pages are checked
// a step of 2 MB at a time as it is written, the first step left to the
// slack: with no room left, the check at 2 MB of ints refuses.
void TestCountingMemory::pagesCheckedAsWritten()
{
    const ScriptedRoom room({{100 * MB, Unlimited}, {0, Unlimited}});
    const MemoryWatch::Scope scope({MB, MB});
    const CountingMemory memory(64 * MB);
    QVERIFY(memory.checksPages());
    std::vector<int> array;
    memory.reserveAhead(array, size_t(1) << 20);
    QCOMPARE(room.calls(), 1);
    try {
        for (int i = 0; i < (1 << 20); ++i) {
            memory.roomForNext(array);
            array.push_back(i);
        }
        QFAIL("the pages were not checked");
    } catch (const MemoryShortage &) {
        QCOMPARE(array.size(), size_t(524288));
    }
    QCOMPARE(room.calls(), 2);
}

// Short of room in both senses, an array doubles as it fills and each
// doubling of a megabyte or more is checked: 2^20 ints reach capacities
// of 1, 2 and 4 MB.
void TestCountingMemory::doublingsChecked()
{
    const ScriptedRoom room({{1000 * MB, 100 * MB}});
    const MemoryWatch::Scope scope({MB, MB});
    const CountingMemory memory(100 * MB);
    QVERIFY(!memory.roomIsAmple() && !memory.checksPages());
    std::vector<int> array;
    memory.reserveAhead(array, size_t(1) << 20);
    QCOMPARE(array.capacity(), size_t(0));
    for (int i = 0; i < (1 << 20); ++i) {
        memory.roomForNext(array);
        array.push_back(i);
    }
    QCOMPARE(array.capacity(), size_t(1) << 20);
    QCOMPARE(room.calls(), 1 + 3);
}

void TestCountingMemory::growingKeepsTheElements_data()
{
    QTest::addColumn<bool>("worstCaseFits");
    QTest::addRow("ample, on huge pages") << true;
    QTest::addRow("short") << false;
}

// A worker's array grows by doubling from 1,024, on huge pages where room
// is ample, with what it held moved into the new block.
void TestCountingMemory::growingKeepsTheElements()
{
    QFETCH(bool, worstCaseFits);
    const ScriptedRoom room({ScriptedRoom::unlimited()});
    const MemoryWatch::Scope scope({MB, MB}, worstCaseFits);
    const CountingMemory memory;
    QCOMPARE(memory.roomIsAmple(), worstCaseFits);
    std::vector<int> array;
    for (int i = 0; i < 5000; ++i) {
        memory.roomForOneWritten(array);
        array.push_back(3 * i);
    }
    QCOMPARE(array.capacity(), size_t(8192));
    for (int i = 0; i < 5000; ++i)
        QCOMPARE(array[size_t(i)], 3 * i);
}

// A block is checked against the room before it is allocated: 64 MB of
// ints do not fit in 10.
void TestCountingMemory::blockCheckedFirst()
{
    const ScriptedRoom room({{100 * MB, 100 * MB}, {10 * MB, 10 * MB}});
    const MemoryWatch::Scope scope({MB, MB});
    const CountingMemory memory;
    QVERIFY_EXCEPTION_THROWN(memory.block<int>(16 * MB), MemoryShortage);
    QCOMPARE(room.calls(), 2);
    // A small one is not checked, and is there to write.
    const std::unique_ptr<int[]> small = memory.block<int>(1000);
    small[999] = 1;
    QCOMPARE(room.calls(), 2);
}

void TestCountingMemory::resizeFaultsInOnWorkers_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("worstCaseFits");
    QTest::addRow("serial") << 1 << true;
    QTest::addRow("4 workers, ample") << 4 << true;
    QTest::addRow("4 workers, short") << 4 << false;
    QTest::addRow("15 workers, ample") << 15 << true;
}

// A count's array resized by blocks as they are numbered, past the size
// where the workers fault its pages in: 1,000 ints, then 3 M (a new block
// of 12 MB, the old ones moved in), then 5 M within the 6 M reserved, then
// 20 M (a block of 80 MB). What it held stays, and the new elements are
// zero (resizeCheckedFirst() shows the check).
void TestCountingMemory::resizeFaultsInOnWorkers()
{
    QFETCH(int, threads);
    QFETCH(bool, worstCaseFits);
    const Parallel::ThreadCount count(threads);
    const ScriptedRoom room({ScriptedRoom::unlimited()});
    const MemoryWatch::Scope scope({MB, MB}, worstCaseFits);
    const CountingMemory memory;
    std::vector<int> array;
    int written = 0;
    const struct
    {
        size_t size;
        size_t capacity;
    } steps[] = {{1000, 1000}, {3000000, 3000000}, {5000000, 6000000}, {20000000, 20000000}};
    for (const auto &step : steps) {
        memory.resize(array, step.size);
        QCOMPARE(array.size(), step.size);
        QCOMPARE(array.capacity(), step.capacity);
        for (int i = 0; i < written; i += 997)
            QCOMPARE(array[size_t(i)], i + 1);
        for (auto i = size_t(written); i < step.size; i += 1009)
            QCOMPARE(array[i], 0);
        QCOMPARE(array.back(), 0);
        for (auto i = size_t(written); i < step.size; ++i)
            array[i] = int(i) + 1;
        written = int(step.size);
    }
}

// A growth short of room throws before anything moves: 16 M ints, 64 MB,
// do not fit in 10 MB, and the array keeps what it held.
void TestCountingMemory::resizeCheckedFirst()
{
    const Parallel::ThreadCount count(4);
    const ScriptedRoom room({{100 * MB, 100 * MB}, {10 * MB, 10 * MB}});
    const MemoryWatch::Scope scope({MB, MB});
    const CountingMemory memory;
    std::vector<int> array(1000, 7);
    QVERIFY_EXCEPTION_THROWN(memory.resize(array, size_t(16) << 20), MemoryShortage);
    QCOMPARE(array.size(), size_t(1000));
    QCOMPARE(array.capacity(), size_t(1000));
    QCOMPARE(array[999], 7);
}

void TestCountingMemory::faultingInKeepsTheBytes_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("bytes");
    QTest::addRow("below the workers' size") << 4 << qint64(12345) << 4 * MB;
    QTest::addRow("odd ends, 4 workers") << 4 << qint64(4097) << 21 * MB + 3;
    QTest::addRow("odd ends, 15 workers") << 15 << qint64(1) << 33 * MB - 1;
    QTest::addRow("fewer pages than parts") << 15 << 2 * MB - 1 << 8 * MB + 2;
}

// Faulting pages in on the workers leaves what was written there, inside
// the stretch and on either side of it, as it was.
void TestCountingMemory::faultingInKeepsTheBytes()
{
    QFETCH(int, threads);
    QFETCH(qint64, offset);
    QFETCH(qint64, bytes);
    const Parallel::ThreadCount count(threads);
    const auto total = size_t(offset + bytes) + 8192;
    const std::unique_ptr<unsigned char[]> block(new unsigned char[total]);
    for (size_t i = 0; i < total; i += 4093)
        block[i] = static_cast<unsigned char>(i % 251 + 1);
    Parallel::faultInOnWorkers(block.get() + offset, size_t(bytes));
    for (size_t i = 0; i < total; i += 4093)
        QCOMPARE(int(block[i]), int(i % 251 + 1));
}

QTEST_GUILESS_MAIN(TestCountingMemory)
#include "tst_countingmemory.moc"

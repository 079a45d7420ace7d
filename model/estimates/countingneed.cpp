// SPDX-License-Identifier: MIT
#include "estimates/countingneed.h"

#include "build/countedruns.h"
#include "build/runcounting.h"
#include "build/runhashtable.h"
#include "build/runnumbering.h"
#include "memory/memorywatch.h"
#include "threads/parallel.h"

namespace ThreadedCountingNeed {

namespace {

// What the numbering keeps beyond the serial count's structures: a hash,
// then a number, and a shard's ordinal at each position of the longest
// block; a first position, count and number for each string met, of
// which firstBlockStrings in the first block (-1: taken as all).
qint64 numberingBytes(qint64 positions, qint64 strings, qint64 firstBlockStrings = -1)
{
    constexpr auto word = qint64(sizeof(int));
    // Blocks grow to twice the strings met, and where those are half the
    // positions numbered, the rest is one block. The first block's end is
    // where that is likeliest: text meets fewer new strings as it goes.
    const qint64 shortest = ThreadedCounting::blockLength(positions);
    const qint64 metFirst = firstBlockStrings < 0 ? strings : firstBlockStrings;
    const qint64 longestBlock =
            2 * metFirst >= shortest ? positions : qMin(positions, qMax(shortest, 2 * strings));
    return longestBlock * 2 * word + (strings + 1) * 3 * word;
}

// resident(), or with mapped addressSpace(): the arrays that double at
// the capacity they reached, the last doubling's old block beside the
// new, and the workers' stacks whole.
qint64 peak(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns, bool withRecords,
            bool mapped)
{
    Q_ASSERT(ThreadedCounting::applies(positions));
    const auto capacity = [mapped](qint64 entries) {
        return mapped ? MemoryWatch::doubledCapacity(entries) : entries;
    };
    const qint64 runBytes = runs * CountedRunBytes;
    const auto tableBytes = [](qint64 strings) {
        return RunHashTable::slotsFor(strings) * RunHashTable::SlotBytes;
    };
    // Where the rest of the text is one block, each shard's table goes once
    // the shard is numbered, and the new strings come after: the workers
    // grow a few tables at a time, each beside its former self while it
    // doubles. The runs then grow once, to their number.
    const auto tablesAlive = [](qint64 bytes) {
        const int threads = Parallel::threads();
        return qMin(bytes, bytes * 2 * threads / ParallelNumbering::shardsFor(threads));
    };
    const auto endsInOneBlock = [](qint64 count, qint64 metFirst) {
        return 2 * metFirst >= ThreadedCounting::blockLength(count);
    };
    // A shard's strings double as they are met.
    const auto numbering = [&](qint64 count, qint64 strings, qint64 firstBlockStrings) {
        return numberingBytes(count, strings, firstBlockStrings)
                + (mapped ? (strings + 1) * 3 * qint64(sizeof(int)) : 0);
    };
    const qint64 metFirst = firstBlockRuns < 0 ? runs : firstBlockRuns;
    const qint64 numberingRuns = numbering(positions, runs, firstBlockRuns);
    const qint64 grownRuns = mapped ? capacity(runs) * CountedRunBytes * 3 / 2 : runBytes;
    const qint64 runsPhase = endsInOneBlock(positions, metFirst)
            ? numberingRuns
                    + qMax(metFirst * CountedRunBytes + tablesAlive(tableBytes(runs)), runBytes)
            : numberingRuns + grownRuns + tableBytes(runs);
    const qint64 stacks =
            Parallel::threads() * (mapped ? Parallel::StackBytes : Parallel::StackTouchedBytes);
    if (!withRecords)
        return runsPhase + stacks;
    // The keys, over the runs and the tail, with where each begins, beside
    // the runs and each run's record.
    const qint64 keyPositions = runs + 1;
    const qint64 keysTable = endsInOneBlock(keyPositions, records)
            ? tablesAlive(tableBytes(records))
            : tableBytes(records);
    const qint64 keysPhase = runBytes + runs * RecordOfRunBytes + keyPositions * qint64(sizeof(int))
            + capacity(records) * qint64(sizeof(int)) + numbering(keyPositions, records, -1)
            + keysTable;
    return qMax(runsPhase, keysPhase) + stacks;
}

} // namespace

qint64 resident(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                bool withRecords)
{
    return peak(positions, runs, records, firstBlockRuns, withRecords, false);
}

qint64 addressSpace(qint64 positions, qint64 runs, qint64 records, qint64 firstBlockRuns,
                    bool withRecords)
{
    return peak(positions, runs, records, firstBlockRuns, withRecords, true);
}

} // namespace ThreadedCountingNeed

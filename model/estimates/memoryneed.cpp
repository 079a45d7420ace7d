// SPDX-License-Identifier: MIT
#include "estimates/memoryneed.h"

#include "build/runcounting.h"
#include "build/runhashtable.h"
#include "build/steplayout.h"
#include "estimates/countingneed.h"
#include "estimates/runforecast.h"
#include "memory/memorywatch.h"
#include "table/tablememory.h"
#include "threads/parallel.h"

#include <QString>

#include <QVector>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace MemoryNeed {

qint64 keyOrdering(qint64 records)
{
    // Each key packed for sorting as a run is, then where it starts and its
    // first step.
    return records * (CountedRunBytes + RecordBytes);
}

// Counting keeps a record per distinct run and a hash table, which
// doubles as it fills; while it doubles, the old slots live on beside the
// new. The serial count's array of runs is reserved whole where the
// address space allows, its pages taken as it fills; where it doubles
// instead, the checks before each growth tell. On the workers the table
// is one per shard, and the shards double theirs one at a time. Counting
// with records keeps each run's record, where each key begins and the
// keys' own table. Per run then a walk step, and one int naming its
// record while the steps are linked; per record two ints, in arrays that
// grow by doubling before they are trimmed.
qint64 countingPeak(const RunCounts &counts, qint64 positions, bool withRecords)
{
    const qint64 runs = counts.runs;
    const qint64 records = counts.records;
    const qint64 tableBytes = RunHashTable::slotsFor(runs) * RunHashTable::SlotBytes;
    const qint64 runBytes = runs * CountedRunBytes;
    const qint64 hashing = ThreadedCounting::applies(positions)
            ? ThreadedCountingNeed::resident(positions, runs, records, counts.firstBlockRuns,
                                             withRecords)
            : (withRecords ? (runs + records) * RecordOfRunBytes
                               + RunHashTable::slotsFor(records) * RunHashTable::SlotBytes
                           : 0)
                    + runBytes + tableBytes * 3 / 2;
    const qint64 linking =
            runs * (CountedRunBytes + RecordOfRunBytes + StepBytes) + records * RecordBytes * 3 / 2;
    return qMax(hashing, linking);
}

qint64 countingAddressSpace(const RunCounts &counts, qint64 positions, bool withRecords)
{
    const qint64 runs = counts.runs;
    const qint64 records = counts.records;
    if (ThreadedCounting::applies(positions)) {
        return ThreadedCountingNeed::addressSpace(positions, runs, records, counts.firstBlockRuns,
                                                  withRecords);
    }
    const auto capacity = MemoryWatch::doubledCapacity;
    QVector<qint64> arrays{capacity(runs) * CountedRunBytes,
                           RunHashTable::slotsFor(runs) * RunHashTable::SlotBytes};
    if (withRecords) {
        arrays << capacity(runs) * RecordOfRunBytes << capacity(records) * RecordOfRunBytes
               << RunHashTable::slotsFor(records) * RunHashTable::SlotBytes;
    }
    return std::accumulate(arrays.cbegin(), arrays.cend(), qint64(0))
            + *std::max_element(arrays.cbegin(), arrays.cend()) / 2;
}

qint64 walkArrays(qint64 runs, qint64 records)
{
    return runs * StepBytes + records * RecordBytes;
}

RunCounts countsOf(const SequenceRuns &runs)
{
    return {runs.runCount(), runs.recordCount(), runs.singleFollowerRecordCount(),
            runs.firstBlockRunCount()};
}

RunCounts worstCase(qint64 textLength, int n)
{
    const qint64 positions = qMax<qint64>(0, textLength - n);
    return {positions, positions + 1, 0};
}

RunCounts forecast(const QString &text, int n)
{
    if (text.size() <= n)
        return {};
    // Runs of n + 1 end before the text does; keys of n, one more place.
    RunCounts counts;
    counts.runs = RunForecast::distinctRuns(text, n + 1);
    const RunForecast::Keys keys = RunForecast::keys(text, n);
    counts.records = qMin(counts.runs, keys.distinct);
    // No fewer than the runs allow: a record of more than one follower
    // takes two runs at least.
    counts.singleFollowerRecords =
            qBound(qMax<qint64>(0, 2 * counts.records - counts.runs),
                   qint64(std::llround(keys.singleFollowerShare * double(counts.records))),
                   counts.records);
    const qint64 positions = text.size() - n;
    const qint64 firstBlock = ThreadedCounting::blockLength(positions);
    counts.firstBlockRuns = firstBlock >= positions
            ? counts.runs
            : RunForecast::distinctRuns(QStringView(text).left(int(firstBlock) + n), n + 1);
    return counts;
}

MemoryFigures commandLine(const RunCounts &counts, qint64 textLength, int n)
{
    const qint64 text = 2 * textLength;
    const qint64 sorting = keyOrdering(counts.records);
    const qint64 positions = qMax<qint64>(0, textLength - n);
    const qint64 counting = countingPeak(counts, positions, true);
    // The keys are sorted, where a walk asks for them, once the counting's
    // arrays are gone, beside the walk's.
    const qint64 ordering = walkArrays(counts.runs, counts.records) + sorting;
    return {text + qMax(counting, ordering),
            text + qMax(countingAddressSpace(counts, positions, true), qMax(counting, ordering))};
}

qint64 table(const RunCounts &counts, int n)
{
    return TableMemory::bytes(counts.records, counts.singleFollowerRecords, counts.runs, n);
}

qint64 table(const SequenceRuns &runs, int n)
{
    return table(countsOf(runs), n);
}

} // namespace MemoryNeed

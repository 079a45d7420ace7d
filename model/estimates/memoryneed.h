// SPDX-License-Identifier: MIT
#ifndef MEMORYNEED_H
#define MEMORYNEED_H

#include "estimates/wordneed.h"
#include "memory/memorybudget.h"
#include "walk/sequenceruns.h"

// What building from a text takes, in bytes, from the sizes of the
// structures involved and the way glibc's malloc rounds them up. The
// benchmark prints these beside the peaks it measures.
namespace MemoryNeed {

// What the memory of a build follows from: its distinct runs, its records
// and those of them with a single follower.
struct RunCounts
{
    qint64 runs = 0;
    qint64 records = 0;
    qint64 singleFollowerRecords = 0;
    // Of the runs, those first met in the workers' first block; -1 where
    // not known, taken as all of them.
    qint64 firstBlockRuns = -1;
};

// Steps in text order, once counted: what sorting the keys into the order
// that restarts pick from takes, the first time one needs it.
qint64 keyOrdering(qint64 records);

// The resident peak of counting runs distinct runs at positions positions
// and sorting them into records, and what the walk's arrays keep once they
// are done. Counting on worker threads takes its extra arrays and stacks;
// counting with records (for text order) keeps them as it goes.
qint64 countingPeak(const RunCounts &counts, qint64 positions, bool withRecords);
qint64 walkArrays(qint64 runs, qint64 records);

// The address space counting maps at its peak: each array at the
// capacity its doubling reached, and the one doubling last beside its
// former self. Counting with records (for text order) keeps each run's
// record, the keys and their hash table too.
qint64 countingAddressSpace(const RunCounts &counts, qint64 positions, bool withRecords);

// The counts of runs counted, as they are.
RunCounts countsOf(const SequenceRuns &runs);

// The most a text of textLength units can hold at n: a new run and a new
// key at every position, none sharing a counts map. What no text passes.
RunCounts worstCase(qint64 textLength, int n);

// The counts before counting, as RunForecast estimates them: the records
// with a single follower from the share of a sample of the keys, and no
// fewer than the runs allow.
RunCounts forecast(const QString &text, int n);

// The resident peak of natterly-cli's build and walk on a text of
// textLength units: the text, the counting with records in text order and
// the order of the keys the walk sorts out.
MemoryFigures commandLine(const RunCounts &counts, qint64 textLength, int n);

// A SequenceTable filled from runs: a node and a key for each record, and
// a counts map of its own for each record with more than one follower.
qint64 table(const RunCounts &counts, int n);
qint64 table(const SequenceRuns &runs, int n);

} // namespace MemoryNeed

#endif // MEMORYNEED_H

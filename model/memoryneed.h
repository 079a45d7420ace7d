// SPDX-License-Identifier: MIT
#ifndef MEMORYNEED_H
#define MEMORYNEED_H

#include "memorybudget.h"
#include "sequenceruns.h"

// What building from a text takes, in bytes, from the sizes of the
// structures involved and the way glibc's malloc rounds them up. The
// benchmark prints these beside the peaks it measures.
namespace MemoryNeed {

// Before counting a text of length code units at n: the array of counted
// runs, reserved for one run at each position, and for steps in text order
// also each run's record; only the pages of the runs found are touched.
MemoryFigures counting(qint64 length, int n,
                       SequenceRuns::StepOrder order = SequenceRuns::StepOrder::Key);

// Steps in text order, once counted: what sorting the keys into the order
// that restarts pick from takes, the first time one needs it.
qint64 keyOrdering(qint64 records);

// The resident peak of counting runs distinct runs and sorting them into
// records, and what the walk's arrays keep once they are done.
qint64 countingPeak(qint64 runs, qint64 records);
qint64 walkArrays(qint64 runs, qint64 records);

// A SequenceTable filled from runs: a node and a key for each record, and
// a counts map of its own for each record with more than one follower.
qint64 table(const SequenceRuns &runs, int n);

} // namespace MemoryNeed

#endif // MEMORYNEED_H

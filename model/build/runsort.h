// SPDX-License-Identifier: MIT
#ifndef RUNSORT_H
#define RUNSORT_H

#include "build/countedruns.h"

#include <vector>

// Sorting counted runs (or keys packed as runs) into string order, on this
// thread or on the workers, which give the one order the serial sort gives.

// Sorts runs of runLength units, packed from their offset-th unit on,
// into string order, eight units at a time: only groups that tie are
// packed again, with the next eight.
void sortRuns(std::vector<CountedRun>::iterator begin, std::vector<CountedRun>::iterator end,
              int offset, const QChar *units, int runLength);

// Sorting the runs, and the loops of laying them out, on the worker
// threads (see threads/parallel.h), giving what the serial code gives.
namespace ParallelSort {

// Whether count runs go to the workers: more than one thread, and no
// small input, below Parallel::SerialBelow runs unless a SmallInput
// sets another bound.
bool goesToWorkers(qint64 count);

// Sets the small inputs' bound while it lives, so that tests run the
// threaded code on tiny texts.
class SmallInput
{
public:
    explicit SmallInput(int runs);
    ~SmallInput();
    SmallInput(const SmallInput &) = delete;
    SmallInput &operator=(const SmallInput &) = delete;

private:
    int m_outer;
};

// Sorts as sortRuns(begin, end, 0, units, runLength) does, leaving every
// run as it leaves them. Distinct runs never tie, so any sort into string
// order gives one order: the runs are cut, in place, into ranges of whole
// groups of equal first eight units, around splitters taken from a sample
// of the runs, and sortRuns sorts each range on a worker. Adds
// BuildProgress::advance() for each run sorted; takes no copy of the runs.
void sortRuns(std::vector<CountedRun>::iterator begin, std::vector<CountedRun>::iterator end,
              const QChar *units, int runLength);

} // namespace ParallelSort

#endif // RUNSORT_H

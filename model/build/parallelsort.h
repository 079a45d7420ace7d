// SPDX-License-Identifier: MIT
#ifndef PARALLELSORT_H
#define PARALLELSORT_H

#include "build/runcounting.h"

#include <vector>

// Sorting the runs, and the loops of laying them out, on the worker
// threads (see parallel.h), giving what the serial code gives.
namespace ParallelSort {

// Below this many runs the serial code runs: starting the workers would
// cost more than they save.
constexpr int SmallInputRuns = 1 << 16;

// Whether count runs go to the workers: more than one thread, and no
// small input.
bool onWorkers(qint64 count);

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

#endif // PARALLELSORT_H

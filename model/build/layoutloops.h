// SPDX-License-Identifier: MIT
#ifndef LAYOUTLOOPS_H
#define LAYOUTLOOPS_H

#include "build/steplayout.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"

#include <QtGlobal>

// What laying out in key order (keyorderlayout.cpp) and in text order
// (textorderlayout.cpp) share: their loops in stretches that report their
// progress, the same loops on the workers, and the sealing of a record.
namespace LayoutLoops {

// Adds share to the progress and lets the front end show it.
inline void report(qint64 share)
{
    BuildProgress::advance(share);
    BuildProgress::poll();
}

// Runs loop(begin, end) over [0, count) in stretches of
// BuildProgress::StepUnits, reporting share after each: the serial loops
// themselves call nothing more, so that they keep what they read in
// registers.
template<typename Loop>
void inStretches(int count, qint64 share, const Loop &loop)
{
    for (int begin = 0; begin < count; begin += BuildProgress::StepUnits) {
        loop(begin,
             count - begin > BuildProgress::StepUnits ? begin + BuildProgress::StepUnits : count);
        report(share);
    }
}

// The parts a loop over count units is cut into on the workers: blocks of
// about BuildProgress::StepUnits, at least four a worker, so that none
// waits long for the last.
inline int partsOnWorkers(qint64 count)
{
    return int(qMin<qint64>(
            count,
            qMax<qint64>(qint64(4) * Parallel::threads(), count / BuildProgress::StepUnits + 1)));
}

// Runs body(part, begin, end) on the workers over the parts stretches of
// [0, count). body returns the units it went through, of which 1/passes
// is added to the progress.
template<typename Body>
void onWorkers(qint64 count, int parts, int passes, const Body &body)
{
    Parallel::forEach(parts, [&](int part) {
        const qint64 done = body(part, Parallel::stretchBegin(part, parts, count),
                                 Parallel::stretchBegin(part + 1, parts, count));
        BuildProgress::advance(done / passes);
    });
}

// A record's steps hold their runs' counts in the running sums' place;
// turns them into running sums and gives each step the record's size.
// Returns whether the record has a single follower.
inline bool sealRecord(Step *first, Step *end)
{
    const int size = int(end - first);
    Q_ASSERT(size >= 1 && size <= 65536);
    int runningSum = 0;
    for (Step *step = first; step != end; ++step) {
        runningSum += step->runningSum;
        step->runningSum = runningSum;
        step->recordRunsLessOne = quint16(size - 1);
    }
    return size == 1;
}

} // namespace LayoutLoops

#endif // LAYOUTLOOPS_H

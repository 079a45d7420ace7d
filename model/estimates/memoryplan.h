// SPDX-License-Identifier: MIT
#ifndef MEMORYPLAN_H
#define MEMORYPLAN_H

#include "estimates/memoryneed.h"
#include "memory/memorybudget.h"

#include <QString>

#include <functional>

// What a build is expected to take before it begins, and whether it may:
// the figures a MemoryWatch::Scope then holds the build to.
namespace MemoryPlan {

// Whether even a build's worst case fits in the room now, twice over: then
// nothing is forecast, and the arrays that can grow to one element a position are
// reserved whole at once, which copies nothing as they grow. Otherwise
// what the build is expected to take at its peak, and the line that
// refuses it at once when that is far beyond the room, and whether the
// runs are counted on the workers.
// The text is in memory as the plan is made, and counted in expected:
// held, the room that is its.
struct Plan
{
    bool worstCaseFits = false;
    MemoryFigures expected; // zero where the worst case fits
    QString shortage;
    bool countsOnWorkers = false; // where the worst case fits, or by the forecasts
    MemoryFigures held;
};

// peakOf: what the front end takes at its peak for counts, the text at
// two bytes a unit among it, which the room read now no longer has. Where the
// worst case does not fit, the free heap is given back first (a cgroup
// counts its pages as used) and the runs are forecast from the text, for
// the serial count and for the workers': short of room, the serial count
// can take more, as its one hash table doubles whole.
using PeakOf = std::function<MemoryFigures(const MemoryNeed::RunCounts &)>;
Plan plan(const QString &text, int n, const PeakOf &peakOf);

// Plan's first question alone, for a text of textLength units: whether
// the worst case fits twice over in the room now.
bool worstCaseFits(qint64 textLength, int n, const PeakOf &peakOf);

} // namespace MemoryPlan

#endif // MEMORYPLAN_H

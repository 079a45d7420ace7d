// SPDX-License-Identifier: MIT
// The laid out steps' own checks; the layouts themselves are in
// keyorderlayout.cpp and textorderlayout.cpp.
#include "build/steplayout.h"

// Checks a finished step layout by hopping from record to record, each hop as long as the size
// stored in the record's first step; the same hops mark the first steps that links may lead to.
std::vector<bool> LaidOutSteps::firstStepFlags() const
{
    std::vector<bool> isFirstStep(steps.size(), false);
    for (size_t first = 0; first < steps.size(); first += size_t(steps[first].recordRuns()))
        isFirstStep[first] = true;
    return isFirstStep;
}

bool LaidOutSteps::invariantsHold(int records, int positions) const
{
    const int runs = int(steps.size());
    qint64 totals = 0;
    int counted = 0;
    for (int first = 0; first < runs; ++counted) {
        const int end = first + steps[size_t(first)].recordRuns();
        // A size reaching past the last step must fail here, before the loop below reads up to
        // end.
        if (end > runs || steps[size_t(first)].runningSum < 1)
            return false;
        for (int run = first + 1; run < end; ++run) {
            const Step &step = steps[size_t(run)];
            const Step &before = steps[size_t(run) - 1];
            if (step.recordRuns() != end - first || step.runningSum <= before.runningSum
                || step.follower <= before.follower)
                return false;
        }
        // The last running sum is the record's total: counts 2, 1, 4 stand as 2, 3, 7 and add 7.
        totals += steps[size_t(end) - 1].runningSum;
        first = end;
    }
    if (counted != records || totals != positions)
        return false;
    const std::vector<bool> isFirstStep = firstStepFlags();
    const auto isFirst = [&](int step) {
        return step >= 0 && step < runs && isFirstStep[size_t(step)];
    };
    for (const Step &step : steps) {
        if (step.next == TailStep ? tailIsKey : !isFirst(step.next))
            return false;
    }
    // TailStep fails here, and so does an empty layout, which has no first step.
    return isFirst(firstStep);
}

// SPDX-License-Identifier: MIT
#include "build/countedruns.h"

// Checks counted runs against their text, stopping at the first mismatch: one pass tests
// numbering, counts and successors, then, if records were kept, two more test their key positions
// and each run's key. Runs that sorting has moved fail.
bool CountedRuns::invariantsHold(const QString &text, int n) const
{
    const QChar *units = text.constData();
    const int positions = int(text.size()) - n;
    const auto size = int(runs.size());
    // Summed in 64 bits, so that wrong counts cannot overflow before they are compared.
    qint64 counts = 0;
    for (int i = 0; i < size; ++i) {
        const CountedRun &run = runs[size_t(i)];
        if (run.run != i || run.count < 1
            || (i > 0 ? run.firstPosition <= runs[size_t(i) - 1].firstPosition
                      : run.firstPosition != 0))
            return false;
        counts += run.count;
        const int after = run.firstPosition + 1;
        // For "abab" and n = 1, positions is 3: "ba" at 1 must name the run "ab" at 2, so NoRun
        // fails there.
        if (run.nextRun == NoRun ? after != positions
                                 : run.nextRun < 0 || run.nextRun >= size
                            || !sameUnits(units + runs[size_t(run.nextRun)].firstPosition,
                                          units + after, n + 1))
            return false;
    }
    if (counts != positions)
        return false;
    if (recordOfRun.empty())
        return keyPositions.empty() && tailRecord == NoRecord;
    const auto records = int(keyPositions.size());
    if (recordOfRun.size() != runs.size() || keyPositions.front() != 0 || tailRecord < NoRecord
        || tailRecord >= records)
        return false;
    for (int r = 1; r < records; ++r) {
        if (keyPositions[size_t(r)] <= keyPositions[size_t(r) - 1])
            return false;
    }
    for (int i = 0; i < size; ++i) {
        const int record = recordOfRun[size_t(i)];
        // The range is tested first, since record indexes keyPositions next.
        if (record < 0 || record >= records
            || !sameUnits(units + keyPositions[size_t(record)],
                          units + runs[size_t(i)].firstPosition, n))
            return false;
    }
    return true;
}

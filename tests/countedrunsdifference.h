// SPDX-License-Identifier: MIT
#ifndef COUNTEDRUNSDIFFERENCE_H
#define COUNTEDRUNSDIFFERENCE_H

#include "build/runcounting.h"

#include <QString>

// Where two countings differ, field by field; empty when they agree.
inline QString difference(const CountedRuns &threaded, const CountedRuns &serial)
{
    // Compared first, so that the loop can index both by the serial size. A message gives the
    // threaded figure before the serial one: "5 runs, not 4" means that the threads counted 5.
    if (threaded.runs.size() != serial.runs.size())
        return QStringLiteral("%1 runs, not %2").arg(threaded.runs.size()).arg(serial.runs.size());
    // Stops at the first run that differs and names its index, counted from 0.
    for (size_t i = 0; i < serial.runs.size(); ++i) {
        const CountedRun &a = threaded.runs[i];
        const CountedRun &b = serial.runs[i];
        if (a.high != b.high || a.low != b.low || a.run != b.run || a.count != b.count
            || a.firstPosition != b.firstPosition || a.nextRun != b.nextRun)
            return QStringLiteral("run %1 differs").arg(i);
    }
    if (threaded.recordOfRun != serial.recordOfRun)
        return QStringLiteral("recordOfRun differs");
    if (threaded.keyPositions != serial.keyPositions)
        return QStringLiteral("keyPositions differ");
    if (threaded.tailRecord != serial.tailRecord)
        return QStringLiteral("tail record %1, not %2")
                .arg(threaded.tailRecord)
                .arg(serial.tailRecord);
    // An empty string stands for agreement, so callers test the result with isEmpty().
    return {};
}

#endif // COUNTEDRUNSDIFFERENCE_H

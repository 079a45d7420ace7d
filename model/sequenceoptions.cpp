// SPDX-License-Identifier: MIT
#include "sequenceoptions.h"

#include "randomindex.h"
#include "randomsource.h"

// Counts followers and picks one weighted by its count, taking no draw for a lone follower.
void SequenceOptions::add(QChar follower)
{
    ++counts[follower];
    ++total;
}

QChar SequenceOptions::choose() const
{
    if (counts.size() == 1)
        return counts.firstKey();

    const int r = scaleDraw(RandomSource::draw(), total);
    int runningSum = 0;
    // With counts a:2 and b:1, r of 0 or 1 picks a, and 2 picks b.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        runningSum += it.value();
        if (r < runningSum)
            return it.key();
    }
    return QLatin1Char(' ');
}

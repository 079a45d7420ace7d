// SPDX-License-Identifier: MIT
#include "table/sequenceoptions.h"

#include "table/weightedchoice.h"

#include <QVarLengthArray>

#include <iterator>

void SequenceOptions::add(QChar follower)
{
    ++counts[follower];
    ++total;
}

QChar SequenceOptions::choose() const
{
    QVarLengthArray<int, 64> runningSums;
    int runningSum = 0;
    // Counts of 2, 1 and 3 give sums 2, 3 and 6, so a scaled draw of 2 picks place 1.
    for (const int count : counts) {
        runningSum += count;
        runningSums.append(runningSum);
    }
    const int choice =
            chooseByRunningSums(int(runningSums.size()), [&](int i) { return runningSums[i]; });
    // Sums were appended in key order, so a place among them is also the entry's place in the map.
    return choice == NoChoice ? QLatin1Char(' ') : std::next(counts.cbegin(), choice).key();
}

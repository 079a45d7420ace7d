// SPDX-License-Identifier: MIT
#ifndef WEIGHTEDCHOICE_H
#define WEIGHTEDCHOICE_H

#include "table/randomindex.h"
#include "table/randomsource.h"

// The one rule for picking a follower by weight. runningSumAt(i) gives, for
// each of count followers in code unit order, the sum of the counts up to
// and including follower i, so it rises strictly with i. One follower is
// taken without a draw; otherwise one draw is scaled to r in 0..total - 1
// and the result is the first place whose running sum exceeds r. NoChoice
// only when nothing exceeds r, which for count >= 1 cannot happen since r
// stays below total.
constexpr int NoChoice = -1;

template<typename RunningSumAt>
int chooseByRunningSums(int count, RunningSumAt runningSumAt)
{
    if (count == 1)
        return 0;
    const int total = count > 0 ? runningSumAt(count - 1) : 0;
    const int r = scaleDraw(RandomSource::draw(), total);
    // The first place above r is the number of places at or below it. Most
    // records are short: counting them through has no branch to
    // mispredict, unlike a binary search.
    constexpr int ShortRecord = 32;
    int atOrBelow = 0;
    if (count <= ShortRecord) {
        for (int i = 0; i < count; ++i)
            atOrBelow += runningSumAt(i) <= r ? 1 : 0;
    } else {
        int above = count;
        while (atOrBelow < above) {
            const int middle = atOrBelow + (above - atOrBelow) / 2;
            if (runningSumAt(middle) <= r)
                atOrBelow = middle + 1;
            else
                above = middle;
        }
    }
    return atOrBelow == count ? NoChoice : atOrBelow;
}

#endif // WEIGHTEDCHOICE_H

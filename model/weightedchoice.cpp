// SPDX-License-Identifier: MIT
#include "weightedchoice.h"

#include "randomindex.h"
#include "randomsource.h"

#include <algorithm>

namespace {

constexpr int ShortRecord = 32;

} // namespace

int chooseByRunningSums(const int *runningSums, int count)
{
    if (count == 1)
        return 0;
    const int total = count > 0 ? runningSums[count - 1] : 0;
    const int r = scaleDraw(RandomSource::draw(), total);
    // The sums rise strictly, so the first place above r is the number of
    // places at or below it. Most records are short: counting them through
    // has no branch to mispredict, unlike a binary search.
    if (count <= ShortRecord) {
        int atOrBelow = 0;
        for (int i = 0; i < count; ++i)
            atOrBelow += runningSums[i] <= r ? 1 : 0;
        return atOrBelow == count ? NoChoice : atOrBelow;
    }
    const int *const end = runningSums + count;
    const int *const chosen = std::upper_bound(runningSums, end, r);
    return chosen == end ? NoChoice : int(chosen - runningSums);
}

// SPDX-License-Identifier: MIT
#include "weightedchoice.h"

#include "randomindex.h"
#include "randomsource.h"

#include <algorithm>

int chooseByRunningSums(const int *runningSums, int count)
{
    if (count == 1)
        return 0;
    const int total = count > 0 ? runningSums[count - 1] : 0;
    const int r = scaleDraw(RandomSource::draw(), total);
    const int *const end = runningSums + count;
    const int *const chosen = std::upper_bound(runningSums, end, r);
    return chosen == end ? NoChoice : int(chosen - runningSums);
}

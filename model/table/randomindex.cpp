// SPDX-License-Identifier: MIT
#include "table/randomindex.h"

#include "table/randomsource.h"

#include <QtGlobal>

int scaleDraw(int draw, int n)
{
    // Every step is rounded to float on purpose: the bands of draws that
    // map to each index depend on it (589 with draw 30653 gives 550, where
    // exact arithmetic gives 551).
    const float product = static_cast<float>(draw) * static_cast<float>(n);
    const float quotient = product / static_cast<float>(RandomSource::MaximumDraw);
    // Draw 32767 gives n itself; above 8,404,991 the rounding can pass n by
    // more, so anything beyond the last index is brought down to it. The
    // test stays in float so that no out-of-range value is converted.
    return quotient < static_cast<float>(n) ? static_cast<int>(quotient) : n - 1;
}

int randomIndex(int n)
{
    return scaleDraw(RandomSource::draw(), n);
}

int randomIndexOfMany(int n)
{
    constexpr qint64 Bands = qint64(RandomSource::MaximumDraw) + 1;
    if (n <= Bands)
        return randomIndex(n);
    const qint64 high = RandomSource::draw();
    const qint64 wide = high * Bands + RandomSource::draw();
    return int(wide * n / (Bands * Bands));
}

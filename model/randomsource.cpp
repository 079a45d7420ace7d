// SPDX-License-Identifier: MIT
#include "randomsource.h"

#include <cstdlib>
#include <utility>

namespace {

RandomSource::DrawFunction &installedFunction()
{
    static RandomSource::DrawFunction function;
    return function;
}

int drawFromRand()
{
    // RAND_MAX + 1 is a power of two of at least 32768 (2^31 with glibc),
    // so keeping the low fifteen bits leaves every draw equally likely.
    return std::rand() % (RandomSource::MaximumDraw + 1);
}

} // namespace

namespace RandomSource {

int draw()
{
    const DrawFunction &function = installedFunction();
    return function ? function() : drawFromRand();
}

void setDrawFunction(DrawFunction function)
{
    installedFunction() = std::move(function);
}

} // namespace RandomSource

// SPDX-License-Identifier: MIT
#include "randomsource.h"

#include "additiverandom.h"

#include <cstdlib>
#include <utility>

namespace {

RandomSource::DrawFunction &installedFunction()
{
    static RandomSource::DrawFunction function;
    return function;
}

// RAND_MAX + 1 is a power of two of at least 32768 (2^31 with glibc, and
// for AdditiveRandom), so keeping the low fifteen bits leaves every draw
// equally likely.
int drawOf(int value)
{
    return value % (RandomSource::MaximumDraw + 1);
}

} // namespace

namespace RandomSource {

int draw()
{
    const DrawFunction &function = installedFunction();
    return function ? function() : drawOf(std::rand());
}

void setDrawFunction(DrawFunction function)
{
    installedFunction() = std::move(function);
}

void useSeededGenerator(unsigned int seed)
{
    setDrawFunction(
            [generator = AdditiveRandom(seed)]() mutable { return drawOf(generator.next()); });
}

unsigned int seedForTime(std::time_t seconds)
{
    return static_cast<unsigned int>(static_cast<unsigned long long>(seconds) & 0xffffffffULL);
}

} // namespace RandomSource

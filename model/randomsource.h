// SPDX-License-Identifier: MIT
#ifndef RANDOMSOURCE_H
#define RANDOMSOURCE_H

#include <ctime>
#include <functional>

// The one place every draw comes from. A draw is an int from 0 to 32767
// inclusive. By default draws come from the C library's rand(); tests
// install a scripted source to check exact sequences of draws, and the
// command line a seeded generator of its own.
namespace RandomSource {

constexpr int MaximumDraw = 32767;

using DrawFunction = std::function<int()>;

int draw();

// Replaces the source of draws; an empty function restores rand().
void setDrawFunction(DrawFunction function);

// Takes the draws from AdditiveRandom seeded with seed: the same draws on
// every platform, and on glibc the same as rand() after srand(seed).
void useSeededGenerator(unsigned int seed);

// The seed for a calendar time, as both front ends seed from the clock:
// its low 32 bits.
unsigned int seedForTime(std::time_t seconds);

} // namespace RandomSource

#endif // RANDOMSOURCE_H

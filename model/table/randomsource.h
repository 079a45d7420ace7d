// SPDX-License-Identifier: MIT
#ifndef RANDOMSOURCE_H
#define RANDOMSOURCE_H

#include <ctime>
#include <functional>
#include <optional>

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

// The seed for a calendar time, as the window seeds from the clock: its
// low 32 bits.
unsigned int seedForTime(std::time_t seconds);

// A seed from the system's entropy, different on every call as far as 32
// bits allow, for a command line run that is not given one; nothing when
// the system has no source of it.
std::optional<unsigned int> entropySeed();

} // namespace RandomSource

#endif // RANDOMSOURCE_H

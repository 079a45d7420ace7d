// SPDX-License-Identifier: MIT
#ifndef RANDOMSOURCE_H
#define RANDOMSOURCE_H

#include <functional>

// The one place every draw comes from. A draw is an int from 0 to 32767
// inclusive. By default draws come from the C library's rand(); tests
// install a scripted source to check exact sequences of draws.
namespace RandomSource {

constexpr int MaximumDraw = 32767;

using DrawFunction = std::function<int()>;

int draw();

// Replaces the source of draws; an empty function restores rand().
void setDrawFunction(DrawFunction function);

} // namespace RandomSource

#endif // RANDOMSOURCE_H

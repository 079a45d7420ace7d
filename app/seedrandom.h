// SPDX-License-Identifier: MIT
#ifndef SEEDRANDOM_H
#define SEEDRANDOM_H

#include <ctime>

// The seed for a calendar time: its low 32 bits.
unsigned int seedForTime(std::time_t seconds);

// Seeds the C library's generator from the current time. Called once per
// process, when the main window is built.
void seedRandom();

#endif // SEEDRANDOM_H

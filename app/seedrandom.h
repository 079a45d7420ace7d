// SPDX-License-Identifier: MIT
#ifndef SEEDRANDOM_H
#define SEEDRANDOM_H

#include "table/randomsource.h"

// The seed for a calendar time: its low 32 bits.
using RandomSource::seedForTime;

// Seeds the C library's generator from the current time. Called once per
// process, when the main window is built.
void seedRandom();

#endif // SEEDRANDOM_H

// SPDX-License-Identifier: MIT
#include "seedrandom.h"

#include <cstdlib>
#include <ctime>

// Seeds from a clock of whole seconds, so two starts within one second get the same seed.
void seedRandom()
{
    std::srand(seedForTime(std::time(nullptr)));
}

// SPDX-License-Identifier: MIT
#include "seedrandom.h"

#include <cstdlib>

unsigned int seedForTime(std::time_t seconds)
{
    return static_cast<unsigned int>(static_cast<unsigned long long>(seconds) & 0xffffffffULL);
}

void seedRandom()
{
    std::srand(seedForTime(std::time(nullptr)));
}

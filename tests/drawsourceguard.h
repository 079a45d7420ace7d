// SPDX-License-Identifier: MIT
#ifndef DRAWSOURCEGUARD_H
#define DRAWSOURCEGUARD_H

#include "table/randomsource.h"

#include <utility>

// Installs a source of draws for as long as it lives and puts rand() back
// however the test ends, a failed comparison included. Constructed empty it
// only puts rand() back, for a test that installs a source another way
// (RandomSource::useSeededGenerator).
class DrawSourceGuard
{
public:
    DrawSourceGuard() = default;
    explicit DrawSourceGuard(RandomSource::DrawFunction draw)
    {
        RandomSource::setDrawFunction(std::move(draw));
    }
    ~DrawSourceGuard() { RandomSource::setDrawFunction({}); }
    DrawSourceGuard(const DrawSourceGuard &) = delete;
    DrawSourceGuard &operator=(const DrawSourceGuard &) = delete;
};

#endif // DRAWSOURCEGUARD_H

// SPDX-License-Identifier: MIT
#include "table/randomsource.h"

#include "table/additiverandom.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <random>
#include <utility>

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#define NATTERLY_HAS_GETRANDOM 1
#endif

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

std::optional<unsigned int> entropySeed()
{
#if defined(NATTERLY_HAS_GETRANDOM)
    unsigned int seed = 0;
    for (;;) {
        const ssize_t got = getrandom(&seed, sizeof seed, 0);
        if (got == ssize_t(sizeof seed))
            return seed;
        // Interrupted while the kernel's pool was still filling: ask again.
        // Any other failure (a kernel without the call) falls through.
        if (got >= 0 || errno != EINTR)
            break;
    }
#endif
    try {
        std::random_device device;
        return static_cast<unsigned int>(device());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace RandomSource

// SPDX-License-Identifier: MIT
#ifndef PREFETCH_H
#define PREFETCH_H

#include <QtGlobal>

// Asks for the cache line at address, for a loop that reads it a few
// rounds later: the reads it spares wait on memory, not the arithmetic.
// Always inlined: GCC finds a call to it without effects, and where it
// leaves one out of line, it drops the call.
Q_ALWAYS_INLINE void prefetch(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

#endif // PREFETCH_H

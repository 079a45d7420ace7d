// SPDX-License-Identifier: MIT
#ifndef PREFETCH_H
#define PREFETCH_H

#include <QtGlobal>

// Asks for the cache line at address, for a loop that reads it a few
// rounds later: the reads it spares wait on memory, not the arithmetic.
inline void prefetch(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

#endif // PREFETCH_H

// SPDX-License-Identifier: MIT
#ifndef MEMORYCHECK_H
#define MEMORYCHECK_H

#include <QtGlobal>

struct MemoryVerdict
{
    bool fits = true;
    qint64 neededBytes = 0;
    qint64 availableBytes = 0;
};

// Whether counting the runs of a text of textLength code units at sequence
// length n fits in the memory the process can still get.
MemoryVerdict checkMemory(qint64 textLength, int n);

#endif // MEMORYCHECK_H

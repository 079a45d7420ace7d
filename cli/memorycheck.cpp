// SPDX-License-Identifier: MIT
#include "memorycheck.h"

MemoryVerdict checkMemory(qint64 textLength, int n)
{
    // The window's Go check of needed against available memory goes here,
    // shared from the model; until then everything fits.
    Q_UNUSED(textLength);
    Q_UNUSED(n);
    return {};
}

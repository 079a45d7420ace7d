// SPDX-License-Identifier: MIT
// Systems whose limits the model does not read: only std::bad_alloc tells.
#include "memory/processroom.h"

namespace ProcessRoom {

ResourceLimits currentLimits()
{
    return {};
}

MemoryFigures read(const QString &, const ResourceLimits &)
{
    return {MemoryFigures::Unlimited, MemoryFigures::Unlimited};
}

MemoryFigures current()
{
    return read(QString(), currentLimits());
}

void releaseFreedHeap() { }

qint64 freeHeapBytes()
{
    return 0;
}

} // namespace ProcessRoom

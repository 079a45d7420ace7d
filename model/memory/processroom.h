// SPDX-License-Identifier: MIT
#ifndef PROCESSROOM_H
#define PROCESSROOM_H

#include "memory/memoryfigures.h"

#include <QString>

// What the process can still get from the system, apart from what the
// model works out it needs. On Linux: the least of the room under the
// soft RLIMIT_AS and RLIMIT_DATA (each less VmSize or VmData), under the
// memory control group of the process and every group above it (v1
// memory.limit_in_bytes, v2 memory.max and memory.high, each less the
// usage beyond the inactive page cache that the kernel reclaims first),
// and MemAvailable. Elsewhere nothing is read: both figures are
// Unlimited, and only std::bad_alloc tells.
namespace ProcessRoom {

// The soft limits on the address space and on the data segment, in bytes.
struct ResourceLimits
{
    qint64 addressSpace = MemoryFigures::Unlimited;
    qint64 data = MemoryFigures::Unlimited;
};
ResourceLimits currentLimits();

// The room as read from the files under root: root + "/proc/meminfo",
// "/proc/self/status", "/proc/self/cgroup", "/proc/self/mountinfo" and
// the control groups at their mount points below root. An empty root is
// the system's own; tests lay out a tree of their own.
MemoryFigures read(const QString &root, const ResourceLimits &limits);

// read() of the system's files against currentLimits().
MemoryFigures current();

// Hands the pages of the allocator's free memory back to the system, so
// that they count as free there; the address space stays with the heap.
void releaseFreedHeap();

// The bytes the allocator holds free for reuse (0 where it cannot tell).
qint64 freeHeapBytes();

} // namespace ProcessRoom

#endif // PROCESSROOM_H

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

// Whether a control group's memory limit bounded the room current() last
// read.
bool limitedByGroup();

// What this process has: its resident pages and the address space it
// maps, in bytes (0 where it cannot tell).
MemoryFigures ownUse();

// Natterly's processes under one control group's memory limit tell each
// other what their checks let through, in a small file that they share
// (below /dev/shm, named after the topmost group with a limit): each
// claims the resident size it may reach, and the room each reads leaves
// out what the others claimed and have not touched yet. Invariants:
//  1. A claim names a process that was alive when it was read; a dead
//     one's is dropped as it is read.
//  2. Every change to the claims, and every check that is to hold
//     against them, happens under ClaimsLock.
// Other programs claim nothing: what they take shows only once touched.
// Without a group limit, or where the file cannot be had, nothing is
// claimed and nothing left out.
class ClaimsLock
{
public:
    ClaimsLock();
    ~ClaimsLock();
    ClaimsLock(const ClaimsLock &) = delete;
    ClaimsLock &operator=(const ClaimsLock &) = delete;
};

// What the other processes' claims have yet to touch, in bytes.
qint64 othersOutstanding();

// All that the processes which claimed before this one (all, while it
// claims nothing) claimed: the room there will be once they are done.
qint64 olderClaims();

// A number that changes with every claim made or withdrawn: a check that
// read one still holds while it reads the same.
quint64 claimsGeneration();

// Claims that this process may reach resident bytes in all.
void claim(qint64 resident);

// Withdraws this process's claim.
void withdrawClaim();

} // namespace ProcessRoom

#endif // PROCESSROOM_H

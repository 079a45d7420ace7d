// SPDX-License-Identifier: MIT
#ifndef MEMORYBUDGET_H
#define MEMORYBUDGET_H

#include <QString>
#include <QtGlobal>

#include <functional>
#include <limits>

// Bytes in the two senses in which a process runs short of memory: the
// pages it touches (resident; bounded by the physical memory free and by a
// control group's limit) and the address space it maps, untouched
// reservations included (bounded by the address-space and data limits).
struct MemoryFigures
{
    static constexpr qint64 Unlimited = std::numeric_limits<qint64>::max();

    qint64 resident = 0;
    qint64 addressSpace = 0;
};

// Whether what a build needs fits in what the process can still get, and
// the line that says so when it does not.
namespace MemoryBudget {

// Where the blocks of a build come from: the big arrays are mapped on
// their own, and only the system's room serves them; the table's nodes and
// strings come from the heap, which reuses its free memory first.
enum class Blocks { Mapped, Heap };

// What the process can still get now for such blocks: ProcessRoom's
// figures, plus for heap blocks what the allocator holds free. A figure
// that nothing bounds, or that the platform gives no way to read, is
// Unlimited: there only std::bad_alloc tells.
MemoryFigures room(Blocks blocks = Blocks::Mapped);

// Replaces where room() takes its figures from; an empty function restores
// the system's.
using RoomFunction = std::function<MemoryFigures()>;
void setRoomFunction(RoomFunction function);

bool fits(const MemoryFigures &need, const MemoryFigures &room);

// "Not enough memory for a table of N on this text: it needs about X, and
// Y is available", with the figures of the sense that runs short.
QString shortOfMemoryLine(int n, const MemoryFigures &need, const MemoryFigures &room);

// The same for a build that ran out of memory part way.
QString ranOutOfMemoryLine(int n, const MemoryFigures &room);

// What the front ends ask: the short-of-memory line when need does not fit
// in room(blocks) now, else an empty string.
QString shortage(int n, const MemoryFigures &need, Blocks blocks = Blocks::Mapped);

// The ran-out line with room() as it is once a build has let go of its
// memory; without a figure when even reading it runs out.
QString ranOutOfMemoryLine(int n);

// "9 KB" (rounded up), "12 MB", "1.4 GB".
QString formatBytes(qint64 bytes);

} // namespace MemoryBudget

#endif // MEMORYBUDGET_H

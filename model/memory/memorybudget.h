// SPDX-License-Identifier: MIT
#ifndef MEMORYBUDGET_H
#define MEMORYBUDGET_H

#include "memory/memoryfigures.h"

#include <QString>

#include <functional>
#include <utility>

// Whether what a build needs fits in what the process can still get, and
// the line that says so when it does not.
namespace MemoryBudget {

// What the process can still get now: ProcessRoom's figures, the address
// space with what the allocator holds free, which it hands out before it
// maps more (its pages count as resident only until a Go hands them
// back). A figure that nothing bounds, or that the platform gives no way
// to read, is Unlimited: there only std::bad_alloc tells.
MemoryFigures room();

// Replaces where room() takes its figures from; an empty function restores
// the system's.
using RoomFunction = std::function<MemoryFigures()>;
void setRoomFunction(RoomFunction function);

// What this process holds: ProcessRoom::ownUse(), or what
// setOwnUseFunction() installed (an empty function restores the system's).
MemoryFigures ownUse();
void setOwnUseFunction(RoomFunction function);

bool fits(const MemoryFigures &need, const MemoryFigures &room);

// "Not enough memory for a table of N on this text: it needs about X, and
// Y is available", with the figures of the sense that runs short.
QString shortOfMemoryLine(int n, const MemoryFigures &need, const MemoryFigures &room);

// The same for a build that ran out of memory part way.
QString ranOutOfMemoryLine(int n, const MemoryFigures &room);

// What the front ends ask: the short-of-memory line when need does not fit
// in room() now, once the heap's free pages are handed back and the older
// claimants waited for (waitForOthers()), else an empty string.
QString shortage(int n, const MemoryFigures &need);

// The short-of-memory line when need passes room() by more than a quarter
// in either sense, else an empty string: what a forecast refuses before
// any work. A forecast may be off by a quarter; short of that margin, the
// build's own checks tell.
QString farShortage(int n, const MemoryFigures &need);
QString farShortage(int n, const MemoryFigures &need, const MemoryFigures &room);

// The ran-out line with room() as it is once a build has let go of its
// memory; without a figure when even reading it runs out.
QString ranOutOfMemoryLine(int n);

// Claims, for the processes that share a control group's limit
// (ProcessRoom::claim()), that this one may reach resident bytes in all;
// the claim only grows until withdrawn. claimBeside() claims bytes more
// than the process holds now: call both under a ProcessRoom::ClaimsLock
// taken before the room was read for them.
void claimUpTo(qint64 resident);
void claimBeside(qint64 bytes);
void withdrawClaim();

// Where need does not fit in room for want of pages in a control group,
// and the heap holds free memory: hands the heap's free pages back
// (ProcessRoom::releaseFreedHeap()), which the group counts as used until
// then, and returns true, for the room to be read again.
bool handsBackFreedHeap(const MemoryFigures &need, const MemoryFigures &room);

// Where need does not fit in room only while other Natterly processes
// that claimed before this one (ProcessRoom::olderClaims()) hold theirs:
// waits WaitStepMs for them and returns true, MostWaitMs in all since
// resetWaits(); else false at once. The oldest claimant waits for no one.
bool waitForOthers(const MemoryFigures &need, const MemoryFigures &room);
void resetWaits();
constexpr int WaitStepMs = 20;
constexpr int MostWaitMs = 2000;

// "9 KB" (rounded up), "12 MB", "1.4 GB".
QString formatBytes(qint64 bytes);

// Two figures that a line sets side by side, as formatBytes() has them
// where they read apart; where they differ but read alike there, both
// with one more digit ("19.4 MB", "1.37 GB"), else both in KB, else in
// bytes.
std::pair<QString, QString> formatApart(qint64 first, qint64 second);

} // namespace MemoryBudget

#endif // MEMORYBUDGET_H

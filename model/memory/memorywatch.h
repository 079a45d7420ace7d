// SPDX-License-Identifier: MIT
#ifndef MEMORYWATCH_H
#define MEMORYWATCH_H

#include "memory/memorybudget.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <new>
#include <vector>

// Thrown where a build's next large block would not fit in the room left:
// before the block is allocated, so that no page of it is touched. It is a
// std::bad_alloc, so that code which handles running out handles it too.
class MemoryShortage : public std::bad_alloc
{
public:
    MemoryShortage(const MemoryFigures &need, const MemoryFigures &room)
        : need(need)
        , room(room)
    {
    }
    const char *what() const noexcept override { return "not enough memory for the build"; }

    // What the build needs at least, and what it had: what it took until
    // then and what was left.
    MemoryFigures need;
    MemoryFigures room;
};

// Checks the large blocks of a build against MemoryBudget::room() while a
// Scope lives; outside one, nothing is checked. One check a block: arrays
// grow by doubling, so a build reads the room a few dozen times, not once
// a position. Each block let through is claimed (ProcessRoom::claim()),
// with the slack, for the processes that share a control group's limit:
// their checks and this one's hold together.
namespace MemoryWatch {

// Blocks below this size are not checked: they are as small as the
// allocator's own reserve, and reading the room would cost more.
constexpr qint64 SmallBlockBytes = qint64(1) << 20;
// What the rest of the process may take between two checks: the small
// blocks and the stack. A build expected to take less than eight times
// that keeps an eighth of what it is expected to take, and SmallBlockBytes
// at least (slackFor()): its small blocks are fewer, and a group a tenth
// above its peak has no 8 MB to spare.
constexpr qint64 SlackBytes = qint64(8) << 20;
constexpr qint64 slackFor(qint64 expected)
{
    return expected <= 0 ? SlackBytes
                         : std::min(SlackBytes, std::max(SmallBlockBytes, expected / 8));
}

class Scope
{
public:
    // need: what the build is expected to take at its peak; the shortage
    // says at least that much. worstCaseFits, countsOnWorkers, held: as
    // MemoryPlan::Plan has them; held, what of need the process holds
    // already as the scope begins (its text).
    explicit Scope(const MemoryFigures &need, bool worstCaseFits = false,
                   bool countsOnWorkers = false, const MemoryFigures &held = {});
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    friend void allow(qint64 bytes);
    friend bool admits(Scope &scope, qint64 bytes, MemoryFigures &left);
    friend MemoryFigures heldBy(const Scope &scope, const MemoryFigures &use);
    friend MemoryFigures withSlack(const Scope &scope, qint64 bytes);
    friend bool reservesWhole();
    friend bool reservesAddressSpaceOnly(qint64 bytes);
    friend bool allowsExtra(qint64 bytes);
    MemoryFigures m_need;
    MemoryFigures m_held;
    bool m_worstCaseFits;
    bool m_countsOnWorkers;
    MemoryFigures m_startRoom;
    MemoryFigures m_startUse; // MemoryBudget::ownUse() as the scope began
    Scope *m_outer;
    // Where the worst case fits, allow()'s last reading of the room, how
    // long ago it was taken and what the checks let through since; under
    // allow()'s lock.
    MemoryFigures m_reading;
    QElapsedTimer m_readingAge;
    qint64 m_allowedSinceReading = 0;
    // The resident size at that reading, and the claims' generation after
    // it: another process's new claim ends the reading's life.
    qint64 m_readingResident = 0;
    quint64 m_readingGeneration = 0;
};

// How many workers run at once while a build's threads run parts
// (threads/parallel.h sets it), else 1: a worker checking a block against
// the room counts it this many times, since its neighbours grow theirs
// alike.
int concurrentWorkers();
void setConcurrentWorkers(int workers);

// Throws MemoryShortage when a new block of bytes would not fit in the
// room now, with the slack kept (slackFor() the scope's need in each
// sense); does nothing outside a Scope. On a
// worker, the block counts once for each of concurrentWorkers().
// Where the scope's worst case fits, a reading of the room younger than
// ReadingLifeMs serves, less the blocks let through since it was taken.
void allow(qint64 bytes);
constexpr qint64 ReadingLifeMs = 10;

// For tests: a function each allow() call reports its bytes to, as
// given, before anything else; null (the default), nothing is reported.
using AllowHook = void (*)(qint64 bytes);
void setAllowHook(AllowHook hook);

// Whether room is ample, outside a Scope or in one whose worst case fits:
// then arrays bounded by the positions are reserved whole, and blocks are
// laid out for speed rather than for the next build's room.
bool reservesWhole();

// Where the pages run short but the address space does not (a memory
// cgroup without an address-space limit): whether bytes, for arrays that
// can take an element a position, fitted twice over, beside what the
// build maps, in the address space left when the scope began. Then they
// are reserved whole all the same and their pages checked as they are
// first written, with touching(): doubling them would keep the old
// block's pages beside the copy's.
bool reservesAddressSpaceOnly(qint64 bytes);
// The step in which such an array's pages are checked. The first step of
// each is left to the slack, as small blocks are: three arrays at a time
// leave less than the slack written and unchecked.
constexpr qint64 TouchStepBytes = qint64(2) << 20;

// Whether a build may take bytes more than the serial count's plan to go
// faster: where room is ample, where the plan counts on the workers, or
// where they are a small part of what it is expected to take at its peak.
bool allowsExtra(qint64 bytes);
// That small part: an eighth of need in both senses, well within the
// quarter the estimates come within.
bool isSmallPartOf(qint64 bytes, const MemoryFigures &need);

// Checks and reserves count elements of array.
template<typename T>
void reserve(std::vector<T> &array, size_t count)
{
    if (count > array.capacity())
        allow(qint64(count) * qint64(sizeof(T)));
    array.reserve(count);
}

// Before the next element of an array reserved whole under
// reservesAddressSpaceOnly() is written: where it begins a step of
// TouchStepBytes past the first, checks that step's pages.
template<typename T>
void touching(const std::vector<T> &array)
{
    static_assert(TouchStepBytes % sizeof(T) == 0, "an element within one step");
    const size_t offset = array.size() * sizeof(T);
    if (offset % size_t(TouchStepBytes) == 0 && offset > 0)
        allow(TouchStepBytes);
}

// The first capacity roomForOne() reserves, and the capacity its doubling
// from there has reached once an array holds entries elements.
constexpr qint64 FirstCapacity = 1024;
constexpr qint64 doubledCapacity(qint64 entries)
{
    qint64 reached = FirstCapacity;
    while (reached < entries)
        reached *= 2;
    return reached;
}

// The capacity a full array grows to for one more element, the doubled
// one (at least minimum elements), checked; 0 while it has room.
template<typename T>
size_t checkedCapacityForOne(const std::vector<T> &array, size_t minimum = size_t(FirstCapacity))
{
    if (array.size() < array.capacity())
        return 0;
    const size_t capacity = std::max(minimum, 2 * array.capacity());
    allow(qint64(capacity) * qint64(sizeof(T)));
    return capacity;
}

// Makes room in array for one more element: on a full array, checks the
// doubled capacity and reserves it.
template<typename T>
void roomForOne(std::vector<T> &array, size_t minimum = size_t(FirstCapacity))
{
    if (const size_t capacity = checkedCapacityForOne(array, minimum))
        array.reserve(capacity);
}

// Checks and resizes array to count elements, the new ones
// value-initialised. Growing, it reserves at least twice its capacity, as
// the vector would itself, so that growing block by block copies little.
template<typename T>
void resize(std::vector<T> &array, size_t count)
{
    if (count > array.capacity())
        reserve(array, std::max(count, 2 * array.capacity()));
    array.resize(count);
}

} // namespace MemoryWatch

#endif // MEMORYWATCH_H

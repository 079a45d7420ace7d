// SPDX-License-Identifier: MIT
#ifndef MEMORYWATCH_H
#define MEMORYWATCH_H

#include "memorybudget.h"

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

    // What the build needs at least, and what the process had when it began.
    MemoryFigures need;
    MemoryFigures room;
};

// Checks the large blocks of a build against MemoryBudget::room() while a
// Scope lives; outside one, nothing is checked. One check a block: arrays
// grow by doubling, so a build reads the room a few dozen times, not once
// a position.
namespace MemoryWatch {

// Blocks below this size are not checked: they are as small as the
// allocator's own reserve, and reading the room would cost more.
constexpr qint64 SmallBlockBytes = qint64(1) << 20;
// What the rest of the process may take between two checks: the small
// blocks and the stack.
constexpr qint64 SlackBytes = qint64(8) << 20;

class Scope
{
public:
    // need: what the build is expected to take at its peak; the shortage
    // says at least that much.
    explicit Scope(const MemoryFigures &need);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    friend void allow(qint64 bytes);
    MemoryFigures m_need;
    MemoryFigures m_startRoom;
    Scope *m_outer;
};

// Throws MemoryShortage when a new block of bytes would not fit in the
// room now, with the slack kept; does nothing outside a Scope.
void allow(qint64 bytes);

// Makes room in array for one more element: on a full array, checks the
// doubled capacity (at least minimum elements) and reserves it.
template<typename T>
void roomForOne(std::vector<T> &array, size_t minimum = 1024)
{
    if (array.size() < array.capacity())
        return;
    const size_t capacity = std::max(minimum, 2 * array.capacity());
    allow(qint64(capacity) * qint64(sizeof(T)));
    array.reserve(capacity);
}

// Checks and allocates an array of count elements, value-initialised.
template<typename T>
void resize(std::vector<T> &array, size_t count)
{
    if (count > array.capacity())
        allow(qint64(count) * qint64(sizeof(T)));
    array.resize(count);
}

} // namespace MemoryWatch

#endif // MEMORYWATCH_H

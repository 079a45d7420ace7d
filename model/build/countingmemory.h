// SPDX-License-Identifier: MIT
#ifndef COUNTINGMEMORY_H
#define COUNTINGMEMORY_H

#include "memory/heapsettings.h"
#include "memory/memorywatch.h"
#include "memory/processroom.h"
#include "threads/parallel.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

// What a count (runcounting.h, runnumbering.h) asks of MemoryWatch, in one
// place: how its arrays grow, read once as the count begins from how the
// room stands, and the check before each large block, made before the
// block is allocated, at the points named here. A count hands one to the
// parts that grow its arrays; once made it is only read, so that workers
// share one.
//
// Where room is ample (MemoryWatch::reservesWhole()) the arrays that can
// take an element a position are reserved whole, on huge pages; where only
// the pages are short (a serial count, MemoryWatch::reservesAddressSpaceOnly())
// they are reserved whole all the same and their pages checked as they are
// first written; elsewhere they double, each doubling checked.
//
// Invariants:
// 1. At most one of roomIsAmple() and checksPages().
// 2. checksPages() only where made for a serial count.
class CountingMemory
{
public:
    // For a count on the workers: the arrays are reserved whole where room
    // is ample, and double otherwise.
    CountingMemory()
        : m_roomIsAmple(MemoryWatch::reservesWhole())
    {
    }
    // For the serial count, whose arrays that can take an element a
    // position take positionBytes when they take one at every position.
    explicit CountingMemory(qint64 positionBytes)
        : m_roomIsAmple(MemoryWatch::reservesWhole())
        , m_checksPages(!m_roomIsAmple && MemoryWatch::reservesAddressSpaceOnly(positionBytes))
    {
        Q_ASSERT(!(m_roomIsAmple && m_checksPages));
    }

    bool roomIsAmple() const { return m_roomIsAmple; }
    bool checksPages() const { return m_checksPages; }

    // As the count begins, for an array that takes at most an element a
    // position: count elements reserved whole where room is ample, checked
    // and on huge pages, which it touches page by page as it fills; where
    // only the pages are short, reserved unchecked, its pages checked as
    // written (see roomForNext()); elsewhere nothing, and it doubles.
    template<typename T>
    void reserveAhead(std::vector<T> &array, size_t count) const
    {
        if (m_checksPages) {
            array.reserve(count);
        } else if (m_roomIsAmple) {
            MemoryWatch::reserve(array, count);
            HeapSettings::adviseHugePages(array.data(), array.capacity() * sizeof(T));
        }
    }

    // Before an element is appended to an array given reserveAhead(): its
    // next step of pages, or its doubling, checked.
    template<typename T>
    void roomForNext(std::vector<T> &array) const
    {
        if (m_checksPages)
            MemoryWatch::touching(array);
        MemoryWatch::roomForOne(array);
    }

    // Before an element is appended to an array that doubles as it fills,
    // whatever the room: the doubling checked.
    template<typename T>
    void roomForOne(std::vector<T> &array) const
    {
        MemoryWatch::roomForOne(array);
    }

    // The same for an array that a worker writes at its end: where room is
    // ample, the new block goes on huge pages before the elements move in,
    // since a huge page is touched whole, which only ample room allows.
    template<typename T>
    void roomForOneWritten(std::vector<T> &array) const
    {
        if (!m_roomIsAmple) {
            MemoryWatch::roomForOne(array);
            return;
        }
        const size_t capacity = MemoryWatch::checkedCapacityForOne(array);
        if (capacity == 0)
            return;
        std::vector<T> grown;
        grown.reserve(capacity);
        HeapSettings::adviseHugePages(grown.data(), capacity * sizeof(T));
        grown.insert(grown.end(), array.cbegin(), array.cend());
        array.swap(grown);
    }

    // Checks and resizes array to count elements as MemoryWatch::resize()
    // does, the pages it writes faulted in on the workers first (the
    // pages of a block it grows into before the old elements move in).
    template<typename T>
    void resize(std::vector<T> &array, size_t count) const
    {
        if (count > array.capacity()) {
            const size_t capacity = std::max(count, 2 * array.capacity());
            MemoryWatch::allow(qint64(capacity) * qint64(sizeof(T)));
            std::vector<T> grown;
            grown.reserve(capacity);
            Parallel::faultInOnWorkers(grown.data(), count * sizeof(T));
            grown.insert(grown.end(), array.cbegin(), array.cend());
            array.swap(grown);
        } else if (count > array.size()) {
            Parallel::faultInOnWorkers(array.data() + array.size(),
                                       (count - array.size()) * sizeof(T));
        }
        array.resize(count);
    }

    // A block of count elements of T, checked and left uninitialised:
    // every element is written before it is read, soon, so it goes on huge
    // pages, a fault each 2 MB rather than each 4 KB.
    template<typename T>
    std::unique_ptr<T[]> block(qint64 count) const
    {
        MemoryWatch::allow(count * qint64(sizeof(T)));
        std::unique_ptr<T[]> elements(new T[size_t(qMax<qint64>(1, count))]);
        HeapSettings::adviseHugePages(elements.get(), size_t(count) * sizeof(T));
        return elements;
    }

    // Once a count on the workers is done: short of room, what their
    // arrays took goes back before the room is read again, since a cgroup
    // counts the free heap as used.
    void releaseWorkersArrays() const
    {
        if (!m_roomIsAmple)
            ProcessRoom::releaseFreedHeap();
    }

private:
    bool m_roomIsAmple;
    bool m_checksPages = false;
};

#endif // COUNTINGMEMORY_H

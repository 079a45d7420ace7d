// SPDX-License-Identifier: MIT
#ifndef HEAPSETTINGS_H
#define HEAPSETTINGS_H

#include <QtGlobal>

#include <cstddef>
#include <vector>

// How the allocator serves a build: glibc's malloc set once for the front
// ends, the heap a table fills, and huge pages for large arrays. Elsewhere
// than glibc on Linux, all of it does nothing.
namespace HeapSettings {

// At start-up, before any thread is made: freed small blocks merge at
// once rather than in fast bins that the next large request would have to
// merge by the million; blocks the memory checks watch are mapped on
// their own, so that freeing one hands it back whole; the heap keeps a
// freed table's pages, up to a bound, for the next one; and every thread
// shares the one heap (shareOneArena()).
void forFrontEnd();

// Before a thread that allocates is made: glibc gives each new thread an
// arena of its own, which reserves 64 MB of address space, so that under an
// address-space limit a dozen threads would take the room of a build. A
// build's threads allocate few and large blocks, Qt's paint threads fewer,
// and all share the one heap instead. Only a cap set before the ninth
// arena holds: glibc fixes its limit then.
void shareOneArena();

// Asks for transparent huge pages on the whole 2 MiB pages inside
// [begin, begin + bytes), best before they are first touched.
void adviseHugePages(const void *begin, std::size_t bytes);

// Resizes array to count elements, the new ones value-initialised on huge
// pages: a large array's pages are then faulted in a few at a time.
template<typename T>
void resizeOnHugePages(std::vector<T> &array, std::size_t count)
{
    array.reserve(count);
    adviseHugePages(array.data(), array.capacity() * sizeof(T));
    array.resize(count);
}

// The same for pages already touched: moves them onto huge pages now,
// where the system can (Linux 6.1 on), a copy of at most bytes.
void moveToHugePages(const void *begin, std::size_t bytes);

// While it lives, the heap grows by steps sized to a table of tableBytes,
// each step on huge pages; where room is short, nothing changes. follow()
// advises what the heap grew by since the last call.
class TableGrowth
{
public:
    explicit TableGrowth(qint64 tableBytes);
    ~TableGrowth();
    TableGrowth(const TableGrowth &) = delete;
    TableGrowth &operator=(const TableGrowth &) = delete;

    void follow();

private:
    bool m_active = false;
    const char *m_advisedEnd = nullptr;
};

} // namespace HeapSettings

#endif // HEAPSETTINGS_H

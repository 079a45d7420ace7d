// SPDX-License-Identifier: MIT
#ifndef HEAPSETTINGS_H
#define HEAPSETTINGS_H

#include <QtGlobal>

#include <atomic>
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

// While it lives, the heap hands back none of the pages freed at its top:
// a table released beside the next build leaves its pages to the next
// table, which then fills pages already faulted in. As it goes, what the
// heap holds free beyond its usual bound goes back.
class FreedPagesKept
{
public:
    FreedPagesKept();
    ~FreedPagesKept();
    FreedPagesKept(const FreedPagesKept &) = delete;
    FreedPagesKept &operator=(const FreedPagesKept &) = delete;

private:
    bool m_active = false;
};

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

// Faults in the pages of [begin, begin + bytes) ready to be written, where
// the system can (Linux 5.14 on); their contents stay. Returns whether it
// did: elsewhere the first write faults them in as usual.
bool populatePages(const void *begin, std::size_t bytes);

// The same for pages already touched: moves them onto huge pages now,
// where the system can (Linux 6.1 on), a huge page at a time: checked as
// one block of a huge page (MemoryWatch::allow()), and left as they are
// where that does not fit. For arrays whose pages are all written.
void moveToHugePages(const void *begin, std::size_t bytes);

// While it lives, the heap grows by steps sized to a table of tableBytes;
// where room is short, nothing changes. follow(), on the filling thread,
// tells what the heap grew by since the last call; faultIn(), on another
// thread until finish(), faults those pages in ahead of the fill, at most
// tableBytes of them: the fill then finds its pages ready rather than
// taking each fault in turn. No huge pages are asked for: where a virtual
// machine hands freed pages back to its host, or the system compacts for
// them at the fault, a fresh huge page costs more than the address cache
// saves on a table's fill.
//
// Invariants:
// 1. Inactive, follow() and faultIn() do nothing.
// 2. Active, the faulted end never passes the grown end, nor the break at
//    the start plus tableBytes.
class TableGrowth
{
public:
    explicit TableGrowth(qint64 tableBytes);
    ~TableGrowth();
    TableGrowth(const TableGrowth &) = delete;
    TableGrowth &operator=(const TableGrowth &) = delete;

    bool active() const { return m_active; }
    void follow();
    // Returns once finish() was called.
    void faultIn();
    void finish();

private:
    bool m_active = false;
    const char *m_start = nullptr;
    const char *m_limit = nullptr;
    std::atomic<const char *> m_grownEnd{nullptr};
    std::atomic<bool> m_finished{false};
};

} // namespace HeapSettings

#endif // HEAPSETTINGS_H

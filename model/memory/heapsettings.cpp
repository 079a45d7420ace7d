// SPDX-License-Identifier: MIT
#include "memory/heapsettings.h"

#include "memory/memorywatch.h"

#if defined(__GLIBC__) && defined(Q_OS_LINUX)
#define NATTERLY_GLIBC_HEAP 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr std::uintptr_t HugePageBytes = std::uintptr_t(2) << 20;
// glibc's own default, which the heap goes back to after a table.
constexpr int DefaultTopPad = 128 << 10;
// What the heap may keep free at its top: the pages of a freed table up to
// this much are used again by the next table rather than handed back and
// faulted in anew. Eight times the slack that the memory checks keep.
constexpr int KeptTopBytes = int(8 * MemoryWatch::SlackBytes);
// Tables smaller than this grow the heap by glibc's default steps.
constexpr qint64 SmallTableBytes = qint64(16) << 20;

bool frontEndSettings = false;

std::uintptr_t offsetInHugePage(const void *address)
{
    return std::uintptr_t(address) % HugePageBytes;
}

// Gives the whole huge pages inside [begin, begin + bytes) to huge pages,
// and with collapse moves them there at once. Only hints: where the system
// has none to give, small pages serve.
void adviseWholePages(const void *begin, std::size_t bytes, bool collapse)
{
#if defined(NATTERLY_GLIBC_HEAP) && defined(MADV_HUGEPAGE)
    // Linux's number for it, where the C library's headers are older.
    constexpr int MadviseCollapse = 25;
    // madvise() takes the address as it is; the pages keep their contents.
    char *const bytesBegin = static_cast<char *>(const_cast<void *>(begin));
    char *const start = bytesBegin + (HugePageBytes - offsetInHugePage(bytesBegin)) % HugePageBytes;
    char *const end = bytesBegin + bytes - offsetInHugePage(bytesBegin + bytes);
    if (end <= start)
        return;
    madvise(start, std::size_t(end - start), MADV_HUGEPAGE);
    if (collapse)
        madvise(start, std::size_t(end - start), MadviseCollapse);
#else
    Q_UNUSED(begin);
    Q_UNUSED(bytes);
    Q_UNUSED(collapse);
#endif
}

} // namespace

namespace HeapSettings {

void forFrontEnd()
{
#if defined(NATTERLY_GLIBC_HEAP)
    mallopt(M_MXFAST, 0);
    mallopt(M_MMAP_THRESHOLD, int(MemoryWatch::SmallBlockBytes));
    mallopt(M_TRIM_THRESHOLD, KeptTopBytes);
    mallopt(M_TOP_PAD, DefaultTopPad);
    shareOneArena();
    frontEndSettings = true;
#endif
}

void shareOneArena()
{
#if defined(NATTERLY_GLIBC_HEAP)
    static const bool once = [] {
        mallopt(M_ARENA_MAX, 1);
        return true;
    }();
    Q_UNUSED(once);
#endif
}

void adviseHugePages(const void *begin, std::size_t bytes)
{
    adviseWholePages(begin, bytes, false);
}

bool populatePages(const void *begin, std::size_t bytes)
{
#if defined(NATTERLY_GLIBC_HEAP)
    // Linux's number for it, where the C library's headers are older.
    constexpr int MadvisePopulateWrite = 23;
    const auto pageBytes = std::uintptr_t(sysconf(_SC_PAGESIZE));
    char *const bytesBegin = static_cast<char *>(const_cast<void *>(begin));
    char *const start = bytesBegin - std::uintptr_t(bytesBegin) % pageBytes;
    char *const end = bytesBegin + bytes;
    return bytes == 0 || madvise(start, std::size_t(end - start), MadvisePopulateWrite) == 0;
#else
    Q_UNUSED(begin);
    Q_UNUSED(bytes);
    return false;
#endif
}

void moveToHugePages(const void *begin, std::size_t bytes)
{
    // The kernel collapses one huge page at a time: a new one, the small
    // pages copied into it, then freed. So a move takes one huge page more
    // at most, checked as a block; where it does not fit the pages stay as
    // they are. Pages never touched inside the range would be filled, so
    // only arrays written whole are moved.
    if (bytes < HugePageBytes)
        return;
    try {
        MemoryWatch::allow(qint64(HugePageBytes));
    } catch (const MemoryShortage &) {
        return;
    }
    adviseWholePages(begin, bytes, true);
}

FreedPagesKept::FreedPagesKept()
{
#if defined(NATTERLY_GLIBC_HEAP)
    if (!frontEndSettings)
        return;
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    m_active = true;
#endif
}

FreedPagesKept::~FreedPagesKept()
{
#if defined(NATTERLY_GLIBC_HEAP)
    if (!m_active)
        return;
    mallopt(M_TRIM_THRESHOLD, KeptTopBytes);
    malloc_trim(std::size_t(KeptTopBytes));
#endif
}

TableGrowth::TableGrowth(qint64 tableBytes)
{
#if defined(NATTERLY_GLIBC_HEAP)
    // Where room is short, the table's heap grows no more than it needs:
    // an eighth of the table at a time would pass the slack.
    if (!frontEndSettings || tableBytes < SmallTableBytes || !MemoryWatch::reservesWhole())
        return;
    const qint64 step = qBound(qint64(HugePageBytes), tableBytes / 8, qint64(64) << 20);
    mallopt(M_TOP_PAD, int(step & ~qint64(HugePageBytes - 1)));
    m_active = true;
    m_start = static_cast<const char *>(sbrk(0));
    m_limit = m_start + tableBytes;
    m_grownEnd.store(m_start, std::memory_order_relaxed);
#else
    Q_UNUSED(tableBytes);
#endif
}

TableGrowth::~TableGrowth()
{
#if defined(NATTERLY_GLIBC_HEAP)
    if (m_active)
        mallopt(M_TOP_PAD, DefaultTopPad);
#endif
}

void TableGrowth::follow()
{
#if defined(NATTERLY_GLIBC_HEAP)
    if (!m_active)
        return;
    const char *end = static_cast<const char *>(sbrk(0));
    if (end > m_grownEnd.load(std::memory_order_relaxed))
        m_grownEnd.store(end, std::memory_order_release);
#endif
}

void TableGrowth::faultIn()
{
#if defined(NATTERLY_GLIBC_HEAP) && defined(MADV_HUGEPAGE)
    if (!m_active)
        return;
    // Linux's number for it, where the C library's headers are older. The
    // pages keep their contents, so the fill may use them meanwhile.
    constexpr int MadvisePopulateWrite = 23;
    // A piece at a time, so that the fill's first pages of a step come
    // first and a finish is seen soon.
    constexpr std::size_t PieceBytes = std::size_t(1) << 20;
    const long pageBytes = sysconf(_SC_PAGESIZE);
    const char *faulted = m_start - std::uintptr_t(m_start) % std::uintptr_t(pageBytes);
    while (!m_finished.load(std::memory_order_acquire)) {
        const char *end = std::min(m_grownEnd.load(std::memory_order_acquire), m_limit);
        if (faulted >= end) {
            usleep(100);
            continue;
        }
        const std::size_t bytes = std::min(PieceBytes, std::size_t(end - faulted));
        // Where the system lacks it, the fill faults its pages itself.
        if (madvise(const_cast<char *>(faulted), bytes, MadvisePopulateWrite) != 0)
            return;
        faulted += bytes;
        Q_ASSERT(faulted <= end && faulted <= m_limit);
    }
#endif
}

void TableGrowth::finish()
{
    m_finished.store(true, std::memory_order_release);
}

} // namespace HeapSettings

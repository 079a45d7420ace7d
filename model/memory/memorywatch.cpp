// SPDX-License-Identifier: MIT
#include "memory/memorywatch.h"

#include "memory/processroom.h"

#include <atomic>
#include <limits>
#include <mutex>

namespace {

MemoryWatch::Scope *&innermost()
{
    static MemoryWatch::Scope *scope = nullptr;
    return scope;
}

std::atomic<int> workersRunning{1};

std::mutex &checking()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

namespace MemoryWatch {

int concurrentWorkers()
{
    return workersRunning.load(std::memory_order_relaxed);
}

void setConcurrentWorkers(int workers)
{
    Q_ASSERT(workers >= 1);
    workersRunning.store(workers, std::memory_order_relaxed);
}

Scope::Scope(const MemoryFigures &need, bool worstCaseFits, bool countsOnWorkers)
    : m_need(need)
    , m_worstCaseFits(worstCaseFits)
    , m_countsOnWorkers(countsOnWorkers)
    , m_startRoom(MemoryBudget::room())
    , m_outer(innermost())
{
    innermost() = this;
}

Scope::~Scope()
{
    innermost() = m_outer;
}

bool reservesWhole()
{
    const Scope *scope = innermost();
    return !scope || scope->m_worstCaseFits;
}

bool reservesAddressSpaceOnly(qint64 bytes)
{
    const Scope *scope = innermost();
    if (!scope || scope->m_worstCaseFits)
        return false;
    // The room as the scope began: reading it again here would cost more
    // than a text of few runs takes.
    const qint64 room = scope->m_startRoom.addressSpace;
    return room == MemoryFigures::Unlimited
            || 2 * (bytes + scope->m_need.addressSpace) + SlackBytes <= room;
}

bool allowsExtra(qint64 bytes)
{
    const Scope *scope = innermost();
    if (!scope || scope->m_worstCaseFits || scope->m_countsOnWorkers)
        return true;
    return isSmallPartOf(bytes, scope->m_need);
}

bool isSmallPartOf(qint64 bytes, const MemoryFigures &need)
{
    return bytes <= need.resident / 8 && bytes <= need.addressSpace / 8;
}

void allow(qint64 bytes)
{
    Scope *const scope = innermost();
    if (!scope)
        return;
    // Workers check one at a time, each for all that run at once: their
    // neighbours grow blocks alike, which the room does not show yet, and
    // would each pass a check alone.
    bytes *= concurrentWorkers();
    if (bytes < SmallBlockBytes)
        return;
    const std::lock_guard<std::mutex> lock(checking());
    const qint64 wanted = bytes + SlackBytes;
    const auto fitsIn = [](qint64 block, const MemoryFigures &room) {
        return block <= room.resident && block <= room.addressSpace;
    };
    // Reading the room takes a few hundred microseconds, and a threaded
    // count checks hundreds of blocks. Where even the worst case fits, the
    // last reading serves for a while, less what passed since; short of
    // room, every block is checked against the room as it is.
    if (scope->m_worstCaseFits && scope->m_readingAge.isValid()
        && scope->m_readingAge.elapsed() < ReadingLifeMs
        && fitsIn(wanted + scope->m_allowedSinceReading, scope->m_reading)) {
        scope->m_allowedSinceReading += bytes;
        return;
    }
    const MemoryFigures room = MemoryBudget::room();
    scope->m_reading = room;
    scope->m_readingAge.start();
    scope->m_allowedSinceReading = bytes;
    if (fitsIn(wanted, room))
        return;
    // What the build took until now, and this block: at least that much,
    // and at least what was expected.
    const auto atLeast = [&](qint64 start, qint64 now, qint64 expected) {
        return qMax(expected,
                    (start == MemoryFigures::Unlimited ? 0 : qMax<qint64>(0, start - now))
                            + wanted);
    };
    const MemoryFigures need{
            atLeast(scope->m_startRoom.resident, room.resident, scope->m_need.resident),
            atLeast(scope->m_startRoom.addressSpace, room.addressSpace,
                    scope->m_need.addressSpace)};
    throw MemoryShortage(need, scope->m_startRoom);
}

} // namespace MemoryWatch

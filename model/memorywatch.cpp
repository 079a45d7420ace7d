// SPDX-License-Identifier: MIT
#include "memorywatch.h"

#include "parallel.h"
#include "processroom.h"
#include "runcounting.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace {

MemoryWatch::Scope *&innermost()
{
    static MemoryWatch::Scope *scope = nullptr;
    return scope;
}

std::mutex &checking()
{
    static std::mutex mutex;
    return mutex;
}

// The largest block each worker of the running forEach has checked, while
// its thread lives; guarded by checking(). Workers' threads are made anew
// for each forEach.
std::vector<const qint64 *> &workersChecked()
{
    static std::vector<const qint64 *> checked;
    return checked;
}

struct CheckedOnThisWorker
{
    qint64 largest = 0;
    bool listed = false;
    ~CheckedOnThisWorker()
    {
        if (!listed)
            return;
        const std::lock_guard<std::mutex> lock(checking());
        std::vector<const qint64 *> &checked = workersChecked();
        checked.erase(std::find(checked.begin(), checked.end(), &largest));
    }
};

// Workers grow their blocks alike: a block a worker checks counts for
// each worker that has not checked one as large yet, since the room does
// not show their blocks to come. Called with checking() held.
qint64 forAllWorkers(qint64 bytes)
{
    const int workers = Parallel::concurrentWorkers();
    if (workers <= 1)
        return bytes;
    thread_local CheckedOnThisWorker here;
    std::vector<const qint64 *> &checked = workersChecked();
    if (!here.listed) {
        checked.push_back(&here.largest);
        here.listed = true;
    }
    const auto ahead = std::count_if(checked.cbegin(), checked.cend(), [&](const qint64 *largest) {
        return largest != &here.largest && *largest >= bytes;
    });
    here.largest = qMax(here.largest, bytes);
    return bytes * qMax<qint64>(1, workers - qint64(ahead));
}

} // namespace

namespace MemoryWatch {

Plan plan(const QString &text, int n, const PeakOf &peakOf)
{
    // Room for the worst case twice over: then even a heap that the last
    // table left in pieces cannot make this build pass the room.
    const MemoryFigures worst = peakOf(MemoryNeed::worstCase(text.size(), n));
    if (MemoryBudget::fits({2 * worst.resident, 2 * worst.addressSpace}, MemoryBudget::room()))
        return {true, MemoryFigures(), QString()};
    ProcessRoom::releaseFreedHeap();
    // The serial count's forecast: short of room, the runs are counted on
    // the workers only where their arrays are a small part of it.
    const ThreadedCounting::Threshold serialCount(std::numeric_limits<qint64>::max());
    const MemoryFigures expected = peakOf(MemoryNeed::forecast(text, n));
    return {false, expected, MemoryBudget::farShortage(n, expected)};
}

Scope::Scope(const MemoryFigures &need, bool worstCaseFits)
    : m_need(need)
    , m_worstCaseFits(worstCaseFits)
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

bool allowsExtra(qint64 bytes)
{
    const Scope *scope = innermost();
    if (!scope || scope->m_worstCaseFits)
        return true;
    // An eighth: well within the quarter the estimates come within.
    return bytes <= scope->m_need.resident / 8 && bytes <= scope->m_need.addressSpace / 8;
}

void allow(qint64 bytes)
{
    const Scope *scope = innermost();
    if (!scope)
        return;
    // Workers check one at a time, each for its neighbours too: they
    // would each pass a check alone.
    if (bytes * Parallel::concurrentWorkers() < SmallBlockBytes)
        return;
    const std::lock_guard<std::mutex> lock(checking());
    bytes = forAllWorkers(bytes);
    if (bytes < SmallBlockBytes)
        return;
    const MemoryFigures room = MemoryBudget::room();
    const qint64 wanted = bytes + SlackBytes;
    if (wanted <= room.resident && wanted <= room.addressSpace)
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

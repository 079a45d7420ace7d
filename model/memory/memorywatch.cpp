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
std::atomic<MemoryWatch::AllowHook> allowHook{nullptr};

std::mutex &checking()
{
    static std::mutex mutex;
    return mutex;
}

qint64 grownSince(qint64 start, qint64 now)
{
    return qMax<qint64>(0, now - start);
}

// What a build had: what it holds and what is left, or the start's room
// less what others took since; unlimited where that was.
qint64 hadRoom(qint64 start, qint64 held, qint64 left)
{
    return start == MemoryFigures::Unlimited || left == MemoryFigures::Unlimited ? start
                                                                                 : held + left;
}

} // namespace

namespace MemoryWatch {

// What the build holds of its need: what it held as it began and what it
// took since.
MemoryFigures heldBy(const Scope &scope, const MemoryFigures &use)
{
    return {scope.m_held.resident + grownSince(scope.m_startUse.resident, use.resident),
            scope.m_held.addressSpace
                    + grownSince(scope.m_startUse.addressSpace, use.addressSpace)};
}

// A block of bytes with the slack that scope keeps beside it.
MemoryFigures withSlack(const Scope &scope, qint64 bytes)
{
    return {bytes + slackFor(scope.m_need.resident), bytes + slackFor(scope.m_need.addressSpace)};
}

// Checks a block of bytes for scope under the claims' lock, and claims it
// where it fits with the slack; else left is the room that was left.
bool admits(Scope &scope, qint64 bytes, MemoryFigures &left)
{
    // The check and the claim it makes hold for all the group's processes.
    const ProcessRoom::ClaimsLock claims;
    const MemoryFigures wanted = withSlack(scope, bytes);
    const auto fitsIn = [](const MemoryFigures &block, qint64 more,
                           const MemoryFigures &available) {
        return block.resident + more <= available.resident
                && block.addressSpace + more <= available.addressSpace;
    };
    // Reading the room takes a few hundred microseconds, and a threaded
    // count checks hundreds of blocks. Where even the worst case fits, the
    // last reading serves for a while, less what passed since, until
    // another process claims more; short of room, every block is checked
    // against the room as it is.
    if (scope.m_worstCaseFits && scope.m_readingAge.isValid()
        && scope.m_readingAge.elapsed() < ReadingLifeMs
        && fitsIn(wanted, scope.m_allowedSinceReading, scope.m_reading)
        && ProcessRoom::claimsGeneration() == scope.m_readingGeneration) {
        scope.m_allowedSinceReading += bytes;
        MemoryBudget::claimUpTo(scope.m_readingResident + scope.m_allowedSinceReading
                                + wanted.resident - bytes);
        scope.m_readingGeneration = ProcessRoom::claimsGeneration();
        return true;
    }
    left = MemoryBudget::room();
    const MemoryFigures use = MemoryBudget::ownUse();
    scope.m_reading = left;
    scope.m_readingAge.start();
    scope.m_allowedSinceReading = bytes;
    scope.m_readingResident = use.resident;
    if (!fitsIn(wanted, 0, left))
        return false;
    MemoryBudget::claimUpTo(use.resident + wanted.resident);
    scope.m_readingGeneration = ProcessRoom::claimsGeneration();
    return true;
}

int concurrentWorkers()
{
    return workersRunning.load(std::memory_order_relaxed);
}

void setConcurrentWorkers(int workers)
{
    Q_ASSERT(workers >= 1);
    workersRunning.store(workers, std::memory_order_relaxed);
}

Scope::Scope(const MemoryFigures &need, bool worstCaseFits, bool countsOnWorkers,
             const MemoryFigures &held)
    : m_need(need)
    , m_held(held)
    , m_worstCaseFits(worstCaseFits)
    , m_countsOnWorkers(countsOnWorkers)
    , m_startRoom(MemoryBudget::room())
    , m_startUse(MemoryBudget::ownUse())
    , m_outer(innermost())
{
    innermost() = this;
    if (!m_outer) {
        const std::lock_guard<std::mutex> lock(checking());
        MemoryBudget::claimUpTo(m_startUse.resident + slackFor(m_need.resident));
    }
}

Scope::~Scope()
{
    innermost() = m_outer;
    if (!m_outer) {
        const std::lock_guard<std::mutex> lock(checking());
        MemoryBudget::withdrawClaim();
    }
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

void setAllowHook(AllowHook hook)
{
    allowHook.store(hook);
}

void allow(qint64 bytes)
{
    if (const AllowHook hook = allowHook.load(std::memory_order_relaxed))
        hook(bytes);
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
    const MemoryFigures wanted = withSlack(*scope, bytes);
    MemoryFigures left;
    bool released = false;
    for (;;) {
        if (admits(*scope, bytes, left))
            return;
        // The heap's free pages, as of a table a Go emptied, are room for
        // the block once handed back.
        if (!released && MemoryBudget::handsBackFreedHeap(wanted, left))
            released = true;
        else if (!MemoryBudget::waitForOthers(wanted, left))
            break;
    }
    // In this build's own terms, whatever else shares the room: what it
    // holds and this block, at least what was expected; and what it had,
    // what it holds and what is left.
    const MemoryFigures held = heldBy(*scope, MemoryBudget::ownUse());
    throw MemoryShortage(
            {qMax(scope->m_need.resident, held.resident + wanted.resident),
             qMax(scope->m_need.addressSpace, held.addressSpace + wanted.addressSpace)},
            {hadRoom(scope->m_startRoom.resident, held.resident, left.resident),
             hadRoom(scope->m_startRoom.addressSpace, held.addressSpace, left.addressSpace)});
}

} // namespace MemoryWatch

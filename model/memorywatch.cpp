// SPDX-License-Identifier: MIT
#include "memorywatch.h"

#include "processroom.h"

namespace {

MemoryWatch::Scope *&innermost()
{
    static MemoryWatch::Scope *scope = nullptr;
    return scope;
}

} // namespace

namespace MemoryWatch {

bool worstCaseFits(qint64 textLength, int n, const PeakOf &peakOf)
{
    // Room for the worst case twice over: then even a heap that the last
    // table left in pieces cannot make this build pass the room.
    const MemoryFigures worst = peakOf(MemoryNeed::worstCase(textLength, n));
    return MemoryBudget::fits({2 * worst.resident, 2 * worst.addressSpace}, MemoryBudget::room());
}

Plan plan(const QString &text, int n, const PeakOf &peakOf)
{
    if (worstCaseFits(text.size(), n, peakOf))
        return {true, MemoryFigures(), QString()};
    ProcessRoom::releaseFreedHeap();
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

void allow(qint64 bytes)
{
    const Scope *scope = innermost();
    if (!scope || bytes < SmallBlockBytes)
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

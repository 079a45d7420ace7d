// SPDX-License-Identifier: MIT
#include "estimates/memoryplan.h"

#include "build/runcounting.h"
#include "memory/memorywatch.h"
#include "memory/processroom.h"

#include <limits>

namespace MemoryPlan {

bool worstCaseFits(qint64 textLength, int n, const PeakOf &peakOf)
{
    // Room for the worst case twice over: then even a heap that the last
    // table left in pieces cannot make this build pass the room.
    const MemoryFigures worst = peakOf(MemoryNeed::worstCase(textLength, n));
    return MemoryBudget::fits({2 * worst.resident, 2 * worst.addressSpace}, MemoryBudget::room());
}

namespace {

// The room a run has: what is left, and what it holds of its own.
MemoryFigures runRoom(const MemoryFigures &held)
{
    const MemoryFigures room = MemoryBudget::room();
    const auto with = [](qint64 left, qint64 own) {
        return left == MemoryFigures::Unlimited ? left : left + own;
    };
    return {with(room.resident, held.resident), with(room.addressSpace, held.addressSpace)};
}

// The larger share of room that need takes in either sense.
double shareOf(const MemoryFigures &need, const MemoryFigures &room)
{
    const auto of = [](qint64 bytes, qint64 available) {
        return available == MemoryFigures::Unlimited
                ? 0.0
                : double(bytes) / double(qMax<qint64>(1, available));
    };
    return qMax(of(need.resident, room.resident), of(need.addressSpace, room.addressSpace));
}

// Whether the runs of a text of positions positions are counted on the
// workers, from the two forecasts and the room. The workers count where
// their arrays are at most an eighth of the serial count's forecast (as
// allowsExtra() would let them), where they take no more of the room than
// the serial count would, or where they take an eighth more at most and
// the room holds them with a fifth to spare.
bool countsOnWorkers(qint64 positions, const MemoryFigures &onWorkers, const MemoryFigures &serial,
                     const MemoryFigures &room)
{
    const double workersShare = shareOf(onWorkers, room);
    const double serialShare = shareOf(serial, room);
    const bool littleMore = onWorkers.resident <= serial.resident + serial.resident / 8
            && onWorkers.addressSpace <= serial.addressSpace + serial.addressSpace / 8;
    const qint64 extra = ThreadedCounting::longestBlockBytes(positions);
    // Where only the pages are short (a control group), the serial count
    // checks its arrays' pages as it writes them, while the workers check
    // each block once for every worker running: near the limit, the
    // serial count's checks pass where the workers' would not.
    const bool pagesOnly = room.addressSpace == MemoryFigures::Unlimited
            && room.resident != MemoryFigures::Unlimited;
    const bool serialNearTheLimit = pagesOnly && workersShare > 0.75 && serialShare <= 0.9;
    return ThreadedCounting::applies(positions) && !serialNearTheLimit
            && (MemoryWatch::isSmallPartOf(extra, serial) || workersShare <= serialShare
                || (littleMore && workersShare <= 0.8));
}

// The line that refuses a run before any work: a forecast far past the
// room, or where only the pages are short, a build that adds a few
// megabytes to what the run holds (its text) and whose pages with the
// slack do not fit. Such a build is made mostly of blocks below the
// checks, so no later check would stop it before it passed a control
// group's limit, which the kernel meets with a kill.
QString refusal(int n, const MemoryFigures &expected, const MemoryFigures &held,
                const MemoryFigures &room)
{
    QString far = MemoryBudget::farShortage(n, expected, room);
    if (!far.isEmpty())
        return far;
    const bool pagesOnly = room.addressSpace == MemoryFigures::Unlimited
            && room.resident != MemoryFigures::Unlimited;
    const qint64 need = expected.resident;
    const qint64 withSlack = need + MemoryWatch::slackFor(need);
    // The line names the need with its slack, the figure that did not fit.
    return pagesOnly && need - held.resident < MemoryWatch::SlackBytes && withSlack > room.resident
            ? MemoryBudget::shortOfMemoryLine(n, {withSlack, expected.addressSpace}, room)
            : QString();
}

} // namespace

Plan plan(const QString &text, int n, const PeakOf &peakOf)
{
    MemoryBudget::resetWaits();
    // A small text is left to the slack, as small blocks are.
    const qint64 textBytes = 2 * qint64(text.size());
    const MemoryFigures held = textBytes < MemoryWatch::SmallBlockBytes
            ? MemoryFigures()
            : MemoryFigures{textBytes, textBytes};
    if (worstCaseFits(text.size(), n, peakOf))
        return {true, MemoryFigures(), QString(), true, held};
    ProcessRoom::releaseFreedHeap();
    const MemoryNeed::RunCounts counts = MemoryNeed::forecast(text, n);
    const MemoryFigures onWorkers = peakOf(counts);
    const MemoryFigures serial = [&] {
        const ThreadedCounting::Threshold serialCount(std::numeric_limits<qint64>::max());
        return peakOf(counts);
    }();
    const MemoryFigures room = runRoom(held);
    const bool workers = countsOnWorkers(qint64(text.size()) - n, onWorkers, serial, room);
    const MemoryFigures expected = workers ? onWorkers : serial;
    // Refused for want of only what older runs in the group hold: they may
    // be done in a moment.
    QString shortage = refusal(n, expected, held, room);
    MemoryFigures seen = room;
    while (!shortage.isEmpty()
           && MemoryBudget::waitForOthers(
                   {expected.resident * 4 / 5, expected.addressSpace * 4 / 5}, seen)) {
        seen = runRoom(held);
        shortage = refusal(n, expected, held, seen);
    }
    // A refused run takes nothing more: what its text claimed is not to come.
    if (!shortage.isEmpty())
        MemoryBudget::withdrawClaim();
    return {false, expected, shortage, workers, held};
}

} // namespace MemoryPlan

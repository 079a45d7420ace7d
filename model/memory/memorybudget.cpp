// SPDX-License-Identifier: MIT
#include "memory/memorybudget.h"

#include "memory/processroom.h"

#include <QThread>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Weighs what a table needs against the room there is, with resident memory and address space
// judged separately, and words the refusal where it does not fit. A check reads the room, has
// freed heap handed back or waits for other processes' claims where that can help, and reads the
// room again before it decides. This process's own claim only grows until it is withdrawn, under
// two locks taken in one order. The time spent waiting adds up over all checks until it is reset.
constexpr qint64 Unlimited = MemoryFigures::Unlimited;

std::atomic<int> waitedMs{0};

// The resident size this process claimed, under claiming().
qint64 claimed = 0;
// claimUpTo() locks this mutex before it registers its exit handler, so the mutex is destroyed
// only after that handler has run.
std::mutex &claiming()
{
    static std::mutex mutex;
    return mutex;
}

MemoryBudget::RoomFunction &installedFunction()
{
    static MemoryBudget::RoomFunction function;
    return function;
}

MemoryBudget::RoomFunction &installedUseFunction()
{
    static MemoryBudget::RoomFunction function;
    return function;
}

MemoryFigures systemRoom()
{
    MemoryFigures room = ProcessRoom::current();
    // An unlimited figure is left alone: subtracting from it would turn it into a finite limit.
    if (room.resident != Unlimited)
        room.resident = qMax<qint64>(0, room.resident - ProcessRoom::othersOutstanding());
    // Freed heap can be used again without new address space, so it counts as room. The cap keeps
    // a finite sum from reading as no limit.
    if (room.addressSpace != Unlimited)
        room.addressSpace = qMin(Unlimited - 1, room.addressSpace + ProcessRoom::freeHeapBytes());
    return room;
}

constexpr qint64 Kilobyte = qint64(1) << 10;
constexpr qint64 Megabyte = qint64(1) << 20;
constexpr qint64 Gigabyte = qint64(1) << 30;

// bytes at a precision: 0 as formatBytes() has it, 1 with one more digit,
// 2 in KB, 3 in bytes; each at least as fine as the one before.
QString formattedAt(qint64 bytes, int precision)
{
    const bool gigabytes = bytes >= Gigabyte;
    const bool megabytes = !gigabytes && bytes >= Megabyte;
    if (precision >= 3 || (precision == 2 && !gigabytes && !megabytes))
        return QStringLiteral("%1 bytes").arg(bytes);
    // Rounds up, and to 1 KB at least: 1025 bytes give 2 KB.
    if (precision == 2 || (!gigabytes && !megabytes))
        return QStringLiteral("%1 KB").arg(qMax<qint64>(1, (bytes + Kilobyte - 1) / Kilobyte));
    if (gigabytes)
        return QStringLiteral("%1 GB").arg(double(bytes) / double(Gigabyte), 0, 'f', 1 + precision);
    if (precision == 1)
        return QStringLiteral("%1 MB").arg(double(bytes) / double(Megabyte), 0, 'f', 1);
    // Rounds to the nearest megabyte: 1.5 MB gives 2 MB.
    return QStringLiteral("%1 MB").arg((bytes + Megabyte / 2) / Megabyte);
}

} // namespace

namespace MemoryBudget {

MemoryFigures room()
{
    const RoomFunction &function = installedFunction();
    // An empty function means the system's own figures, so installing an empty one brings them
    // back.
    return function ? function() : systemRoom();
}

void setRoomFunction(RoomFunction function)
{
    installedFunction() = std::move(function);
}

MemoryFigures ownUse()
{
    const RoomFunction &function = installedUseFunction();
    return function ? function() : ProcessRoom::ownUse();
}

void setOwnUseFunction(RoomFunction function)
{
    installedUseFunction() = std::move(function);
}

bool fits(const MemoryFigures &need, const MemoryFigures &room)
{
    return need.resident <= room.resident && need.addressSpace <= room.addressSpace;
}

QString formatBytes(qint64 bytes)
{
    return formattedAt(bytes, 0);
}

std::pair<QString, QString> formatApart(qint64 first, qint64 second)
{
    // Goes finer until the texts differ: 100 MB and 100 MB plus 100 KB both read 100 MB at first,
    // then 100.0 MB and 100.1 MB.
    for (int precision = 0; precision < 3 && first != second; ++precision) {
        std::pair<QString, QString> texts{formattedAt(first, precision),
                                          formattedAt(second, precision)};
        if (texts.first != texts.second)
            return texts;
    }
    return {formattedAt(first, first == second ? 0 : 3),
            formattedAt(second, first == second ? 0 : 3)};
}

QString shortOfMemoryLine(int n, const MemoryFigures &need, const MemoryFigures &room)
{
    // Where both figures are short, the line tells of the resident one.
    const bool residentShort = need.resident > room.resident;
    const auto [needText, roomText] =
            formatApart(residentShort ? need.resident : need.addressSpace,
                        residentShort ? room.resident : room.addressSpace);
    return QStringLiteral("Not enough memory for a table of %1 on this text: it needs about %2, "
                          "and %3 is available")
            .arg(n)
            .arg(needText, roomText);
}

QString ranOutOfMemoryLine(int n, const MemoryFigures &room)
{
    const QString line =
            QStringLiteral("Not enough memory for a table of %1 on this text: memory ran out "
                           "while it was built")
                    .arg(n);
    const qint64 available = qMin(room.resident, room.addressSpace);
    return available == Unlimited
            ? line
            : line + QStringLiteral(", with %1 available").arg(formatBytes(available));
}

QString shortage(int n, const MemoryFigures &need)
{
    MemoryFigures available = room();
    // Handing back changes the room, so the figures read before it are stale.
    if (handsBackFreedHeap(need, available))
        available = room();
    while (!fits(need, available) && waitForOthers(need, available))
        available = room();
    return fits(need, available) ? QString() : shortOfMemoryLine(n, need, available);
}

QString farShortage(int n, const MemoryFigures &need)
{
    return farShortage(n, need, room());
}

QString farShortage(int n, const MemoryFigures &need, const MemoryFigures &available)
{
    // The estimates come within a quarter of the peaks they stand for.
    const auto far = [](qint64 need, qint64 room) {
        // With 4 GB of room a need of 5 GB still passes, and one byte more is far.
        return room != Unlimited && need - room > room / 4;
    };
    return far(need.resident, available.resident) || far(need.addressSpace, available.addressSpace)
            ? shortOfMemoryLine(n, need, available)
            : QString();
}

void claimUpTo(qint64 resident)
{
    // The claims' lock first, as a check that claims takes it: one order
    // for the two locks on every thread.
    const ProcessRoom::ClaimsLock claims;
    const std::lock_guard<std::mutex> lock(claiming());
    // A smaller claim changes nothing until withdrawClaim() has set the figure back to 0.
    if (resident <= claimed)
        return;
    // A run that ends early, refused while it read its text, withdraws
    // too: the file goes with the last claim.
    static const bool withdrawsAtExit = [] {
        return std::atexit([] { withdrawClaim(); }) == 0;
    }();
    Q_UNUSED(withdrawsAtExit);
    ProcessRoom::claim(resident);
    // Set last, so that a claim that throws leaves the old figure standing.
    claimed = resident;
}

void claimBeside(qint64 bytes)
{
    claimUpTo(ownUse().resident + bytes);
}

void withdrawClaim()
{
    const ProcessRoom::ClaimsLock claims;
    const std::lock_guard<std::mutex> lock(claiming());
    ProcessRoom::withdrawClaim();
    claimed = 0;
}

bool handsBackFreedHeap(const MemoryFigures &need, const MemoryFigures &room)
{
    // Only a resident shortage under a group limit can gain from this; systemRoom() counts freed
    // heap as address space already.
    if (need.resident <= room.resident || !ProcessRoom::limitedByGroup()
        || ProcessRoom::freeHeapBytes() == 0)
        return false;
    ProcessRoom::releaseFreedHeap();
    return true;
}

bool waitForOthers(const MemoryFigures &need, const MemoryFigures &room)
{
    // Only the pages are shared; the address space is this process's own.
    if (need.resident <= room.resident || need.addressSpace > room.addressSpace
        || waitedMs.load() >= MostWaitMs
        || need.resident - room.resident > ProcessRoom::olderClaims())
        return false;
    QThread::msleep(WaitStepMs);
    waitedMs += WaitStepMs;
    return true;
}

void resetWaits()
{
    waitedMs = 0;
}

QString ranOutOfMemoryLine(int n)
{
    // Reading the room may itself run out of memory here; the figures then stay unlimited and the
    // line names no amount.
    MemoryFigures available{Unlimited, Unlimited};
    try {
        available = room();
    } catch (const std::bad_alloc &) {
    }
    return ranOutOfMemoryLine(n, available);
}

} // namespace MemoryBudget

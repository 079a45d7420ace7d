// SPDX-License-Identifier: MIT
#include "memorybudget.h"

#include <QFile>
#include <QStringList>

#include <new>
#include <utility>

#if defined(Q_OS_LINUX)
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace {

// Works out how much memory the process can still get and words the messages for when that is not
// enough. On Linux, the resident figure comes from the kernel's available memory and the control
// groups, the address-space figure from two resource limits, and the heap's free bytes are added
// to both; elsewhere both are unlimited. room() prefers an installed function to these readings,
// and shortage() compares its result with a need. Unlimited is the largest qint64, so qMin lets a
// real bound replace it.
constexpr qint64 Unlimited = MemoryFigures::Unlimited;

MemoryBudget::RoomFunction &installedFunction()
{
    static MemoryBudget::RoomFunction function;
    return function;
}

#if defined(Q_OS_LINUX)

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Files under /proc and /sys report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value after "name" in a file of "name value" lines, or -1.
qint64 fieldOf(const QByteArray &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines.split('\n')) {
        // Matches a prefix, so callers end the name with its colon or space; a longer field name
        // then cannot match.
        if (line.startsWith(name)) {
            bool ok = false;
            // "VmSize:   1234 kB" leaves "1234 kB" once trimmed, and the first word is the number.
            const qint64 value =
                    line.mid(name.size()).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? value : -1;
        }
    }
    return -1;
}

// A number file of a control group; Unlimited for "max", a missing file or
// v1's "no limit", which is close to 2^63.
qint64 groupNumber(const QString &path)
{
    bool ok = false;
    const qint64 value = readFile(path).trimmed().toLongLong(&ok);
    return ok && value < (qint64(1) << 62) ? value : Unlimited;
}

// Room under the limits of a control group and of each group above it.
// Usage counts page cache; its inactive part is reclaimed before the limit
// bites, so it counts as room.
qint64 groupRoom(const QString &root, QString group, const char *limitFile, const char *usageFile,
                 const QByteArray &inactiveField)
{
    qint64 room = Unlimited;
    while (true) {
        const QString dir = root + group;
        const qint64 limit = groupNumber(dir + QLatin1Char('/') + QLatin1String(limitFile));
        if (limit != Unlimited) {
            const qint64 usage = groupNumber(dir + QLatin1Char('/') + QLatin1String(usageFile));
            const qint64 inactive = qMax<qint64>(
                    0, fieldOf(readFile(dir + QLatin1String("/memory.stat")), inactiveField));
            // With a limit of 1000 MB, 900 MB used and 300 MB of that inactive, 400 MB is left.
            // The clamp covers usage above the limit.
            if (usage != Unlimited)
                room = qMin(room, qMax<qint64>(0, limit - usage + inactive));
        }
        if (group.isEmpty() || group == QLatin1String("/"))
            return room;
        // Goes from "/a/b" to "/a" to the empty path, whose directory is the root itself. A path
        // without a slash becomes empty too, so the loop ends.
        group.truncate(qMax(0, int(group.lastIndexOf(QLatin1Char('/')))));
    }
}

qint64 controlGroupRoom()
{
    qint64 room = Unlimited;
    // Lines "hierarchy:controllers:path"; v2's unified hierarchy is "0::path".
    for (const QByteArray &line : readFile(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 3)
            continue;
        // A group's path may hold colons itself, so the split parts are joined again.
        const QString path = QString::fromUtf8(parts.mid(2).join(':'));
        if (parts.at(0) == "0" && parts.at(1).isEmpty()) {
            room = qMin(room,
                        groupRoom(QStringLiteral("/sys/fs/cgroup"), path, "memory.max",
                                  "memory.current", "inactive_file "));
        } else if (parts.at(1).split(',').contains("memory")) {
            room = qMin(room,
                        groupRoom(QStringLiteral("/sys/fs/cgroup/memory"), path,
                                  "memory.limit_in_bytes", "memory.usage_in_bytes",
                                  "total_inactive_file "));
        }
    }
    return room;
}

// Room under a resource limit, given what the process has of it in kB.
qint64 limitRoom(int resource, const QByteArray &status, const QByteArray &usedField)
{
    rlimit limit{};
    // The last test keeps the cast to qint64 below from overflowing.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur >= rlim_t(Unlimited))
        return Unlimited;
    const qint64 used = fieldOf(status, usedField);
    return used < 0 ? Unlimited : qMax<qint64>(0, qint64(limit.rlim_cur) - used * 1024);
}

// Freed memory that the allocator keeps for reuse: a new build takes it
// before it asks the system for more.
qint64 allocatorFreeBytes()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return qint64(mallinfo2().fordblks);
#else
    // Adding nothing can only understate the room.
    return 0;
#endif
}

MemoryFigures systemRoom()
{
    MemoryFigures room;
    // Given in kB; without this field only the control groups bound the resident figure.
    const qint64 available = fieldOf(readFile(QStringLiteral("/proc/meminfo")), "MemAvailable:");
    room.resident = qMin(available < 0 ? Unlimited : available * 1024, controlGroupRoom());
    const QByteArray status = readFile(QStringLiteral("/proc/self/status"));
    room.addressSpace = qMin(limitRoom(RLIMIT_AS, status, "VmSize:"),
                             limitRoom(RLIMIT_DATA, status, "VmData:"));
    const qint64 reusable = allocatorFreeBytes();
    for (qint64 *figure : {&room.resident, &room.addressSpace}) {
        // Adding to Unlimited would overflow, and the cap keeps a bounded figure from turning into
        // that marker.
        if (*figure != Unlimited)
            *figure = qMin(Unlimited - 1, *figure + reusable);
    }
    return room;
}

#else

MemoryFigures systemRoom()
{
    return {Unlimited, Unlimited};
}

#endif

} // namespace

namespace MemoryBudget {

MemoryFigures room()
{
    const RoomFunction &function = installedFunction();
    return function ? function() : systemRoom();
}

void setRoomFunction(RoomFunction function)
{
    installedFunction() = std::move(function);
}

bool fits(const MemoryFigures &need, const MemoryFigures &room)
{
    // Both senses must fit; a need equal to the room still does.
    return need.resident <= room.resident && need.addressSpace <= room.addressSpace;
}

QString formatBytes(qint64 bytes)
{
    constexpr qint64 Megabyte = qint64(1) << 20;
    constexpr qint64 Gigabyte = qint64(1) << 30;
    // Megabytes round to the nearest, so 1.5 MB prints as "2 MB"; kilobytes round up, and 0 bytes
    // prints as "1 KB".
    if (bytes >= Gigabyte)
        return QStringLiteral("%1 GB").arg(double(bytes) / double(Gigabyte), 0, 'f', 1);
    if (bytes < Megabyte)
        return QStringLiteral("%1 KB").arg(qMax<qint64>(1, (bytes + 1023) / 1024));
    return QStringLiteral("%1 MB").arg((bytes + Megabyte / 2) / Megabyte);
}

QString shortOfMemoryLine(int n, const MemoryFigures &need, const MemoryFigures &room)
{
    // When both senses run short, the resident one is reported. Address space is assumed
    // otherwise, so callers check fits() first.
    const bool residentShort = need.resident > room.resident;
    return QStringLiteral("Not enough memory for a table of %1 on this text: it needs about %2, "
                          "and %3 is available")
            .arg(n)
            .arg(formatBytes(residentShort ? need.resident : need.addressSpace),
                 formatBytes(residentShort ? room.resident : room.addressSpace));
}

QString ranOutOfMemoryLine(int n, const MemoryFigures &room)
{
    const QString line =
            QStringLiteral("Not enough memory for a table of %1 on this text: memory ran out "
                           "while it was built")
                    .arg(n);
    // The tighter sense is named: 300 MB resident with unlimited address space gives "with 300 MB
    // available".
    const qint64 available = qMin(room.resident, room.addressSpace);
    return available == Unlimited
            ? line
            : line + QStringLiteral(", with %1 available").arg(formatBytes(available));
}

QString shortage(int n, const MemoryFigures &need)
{
    // Read once, so that the line quotes the same figures the check used.
    const MemoryFigures available = room();
    return fits(need, available) ? QString() : shortOfMemoryLine(n, need, available);
}

QString ranOutOfMemoryLine(int n)
{
    // Reading the room allocates too. If that throws, these values stay and the line leaves the
    // figure out.
    MemoryFigures available{Unlimited, Unlimited};
    try {
        available = room();
    } catch (const std::bad_alloc &) {
    }
    return ranOutOfMemoryLine(n, available);
}

} // namespace MemoryBudget

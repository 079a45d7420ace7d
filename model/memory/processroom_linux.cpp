// SPDX-License-Identifier: MIT
#include "memory/processroom.h"

#include "memory/roomclaims_linux.h"

#include <QFile>
#include <QList>

#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr qint64 Unlimited = MemoryFigures::Unlimited;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Files under /proc and /sys report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The number after "name" in a file of "name value" lines, or -1.
qint64 fieldOf(const QByteArray &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines.split('\n')) {
        if (line.startsWith(name)) {
            bool ok = false;
            const qint64 value =
                    line.mid(name.size()).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? value : -1;
        }
    }
    return -1;
}

// A number file of a control group; Unlimited for v2's "max", a missing
// file or v1's "no limit", which is close to 2^63.
qint64 groupNumber(const QString &path)
{
    bool ok = false;
    const qint64 value = readFile(path).trimmed().toLongLong(&ok);
    return ok && value < (qint64(1) << 62) ? value : Unlimited;
}

struct GroupFiles
{
    QList<const char *> limits;
    const char *usage;
    QByteArray inactiveField;
};

const GroupFiles VersionOne{
        {"memory.limit_in_bytes"}, "memory.usage_in_bytes", "total_inactive_file "};
const GroupFiles VersionTwo{{"memory.max", "memory.high"}, "memory.current", "inactive_file "};

// Room under the limits of the group at dir and of each group above it up
// to top, the hierarchy's mount point. Usage counts page cache; its
// inactive part is reclaimed before a limit bites, so it counts as room.
// limited: the topmost of the groups with a limit, where there is one.
qint64 groupRoom(const QString &top, QString dir, const GroupFiles &files, QString &limited)
{
    qint64 room = Unlimited;
    while (true) {
        qint64 limit = Unlimited;
        for (const char *name : files.limits)
            limit = qMin(limit, groupNumber(dir + QLatin1Char('/') + QLatin1String(name)));
        if (limit != Unlimited) {
            const qint64 usage = groupNumber(dir + QLatin1Char('/') + QLatin1String(files.usage));
            const qint64 inactive = qMax<qint64>(
                    0, fieldOf(readFile(dir + QLatin1String("/memory.stat")), files.inactiveField));
            if (usage != Unlimited)
                room = qMin(room, qMax<qint64>(0, limit - usage + inactive));
            limited = dir;
        }
        if (dir.size() <= top.size())
            return room;
        dir.truncate(qMax(top.size(), int(dir.lastIndexOf(QLatin1Char('/')))));
    }
}

// mountinfo writes blanks and backslashes in paths as octal escapes.
QString unescaped(const QByteArray &field)
{
    QByteArray path;
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            path += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            path += field.at(i);
        }
    }
    return QString::fromUtf8(path);
}

struct Hierarchy
{
    QString mountPoint;
    QString mountRoot; // the group the mount point shows
    const GroupFiles *files = nullptr;
};

// The memory hierarchies mounted: v1's with the memory controller, v2's
// unified one.
QList<Hierarchy> memoryHierarchies(const QByteArray &mountInfo)
{
    QList<Hierarchy> hierarchies;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // "id parent dev root mountpoint options [tags] - type source superoptions"
        const int separator = line.indexOf(" - ");
        if (separator < 0)
            continue;
        const QList<QByteArray> fields = line.left(separator).split(' ');
        const QList<QByteArray> tail = line.mid(separator + 3).split(' ');
        if (fields.size() < 5 || tail.size() < 3)
            continue;
        Hierarchy hierarchy{unescaped(fields.at(4)), unescaped(fields.at(3))};
        if (tail.at(0) == "cgroup2")
            hierarchy.files = &VersionTwo;
        else if (tail.at(0) == "cgroup" && tail.at(2).split(',').contains("memory"))
            hierarchy.files = &VersionOne;
        if (hierarchy.files)
            hierarchies.append(hierarchy);
    }
    return hierarchies;
}

// The directory of a group in a hierarchy mounted at hierarchy's point.
QString groupDirectory(const QString &root, const Hierarchy &hierarchy, QString group)
{
    // A mount of a group below the top shows that group at its point; in a
    // namespace the group reads "/" already.
    if (hierarchy.mountRoot != QLatin1String("/") && group.startsWith(hierarchy.mountRoot))
        group = group.mid(hierarchy.mountRoot.size());
    if (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    return root + hierarchy.mountPoint + group;
}

qint64 controlGroupRoom(const QString &root, QString &limited)
{
    const QList<Hierarchy> hierarchies =
            memoryHierarchies(readFile(root + QLatin1String("/proc/self/mountinfo")));
    qint64 room = Unlimited;
    // Lines "hierarchy:controllers:path"; v2's unified hierarchy is "0::path".
    for (const QByteArray &line : readFile(root + QLatin1String("/proc/self/cgroup")).split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 3)
            continue;
        const QString group = QString::fromUtf8(parts.mid(2).join(':'));
        const GroupFiles *files = nullptr;
        if (parts.at(0) == "0" && parts.at(1).isEmpty())
            files = &VersionTwo;
        else if (parts.at(1).split(',').contains("memory"))
            files = &VersionOne;
        for (const Hierarchy &hierarchy : hierarchies) {
            if (hierarchy.files == files) {
                room = qMin(room,
                            groupRoom(root + hierarchy.mountPoint,
                                      groupDirectory(root, hierarchy, group), *files, limited));
            }
        }
    }
    return room;
}

// Room under a limit, given what the process has of it in kB.
qint64 limitRoom(qint64 limit, const QByteArray &status, const QByteArray &usedField)
{
    if (limit == Unlimited)
        return Unlimited;
    const qint64 used = fieldOf(status, usedField);
    return used < 0 ? Unlimited : qMax<qint64>(0, limit - used * 1024);
}

qint64 softLimit(int resource)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur >= rlim_t(Unlimited))
        return Unlimited;
    return qint64(limit.rlim_cur);
}

// The room read from the files under root; limited: as groupRoom() has it.
MemoryFigures readRoom(const QString &root, const ProcessRoom::ResourceLimits &limits,
                       QString &limited)
{
    MemoryFigures room;
    const qint64 available =
            fieldOf(readFile(root + QLatin1String("/proc/meminfo")), "MemAvailable:");
    room.resident =
            qMin(available < 0 ? Unlimited : available * 1024, controlGroupRoom(root, limited));
    const QByteArray status = readFile(root + QLatin1String("/proc/self/status"));
    room.addressSpace = qMin(limitRoom(limits.addressSpace, status, "VmSize:"),
                             limitRoom(limits.data, status, "VmData:"));
    return room;
}

} // namespace

namespace ProcessRoom {

ResourceLimits currentLimits()
{
    return {softLimit(RLIMIT_AS), softLimit(RLIMIT_DATA)};
}

MemoryFigures read(const QString &root, const ResourceLimits &limits)
{
    QString limited;
    return readRoom(root, limits, limited);
}

MemoryFigures current()
{
    QString limited;
    const MemoryFigures room = readRoom(QString(), currentLimits(), limited);
    ProcessRoomClaims::useGroup(limited);
    return room;
}

void releaseFreedHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

qint64 freeHeapBytes()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return qint64(mallinfo2().fordblks);
#else
    return 0;
#endif
}

} // namespace ProcessRoom

// SPDX-License-Identifier: MIT
#ifndef MAPPEDBYTES_H
#define MAPPEDBYTES_H

#include <QByteArray>
#include <QFile>

// The bytes the process has mapped now, VmSize in /proc/self/status (which
// gives kilobytes); -1 where there is no such file or line.
inline qint64 mappedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

#endif // MAPPEDBYTES_H

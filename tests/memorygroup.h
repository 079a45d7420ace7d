// SPDX-License-Identifier: MIT
#ifndef MEMORYGROUP_H
#define MEMORYGROUP_H

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <unistd.h>

// A memory control group of version 1 made under the test's own, with a
// limit (none for 0), removed again at the end. Empty skipReason() when it
// is usable. A shell joins it by writing its own pid to processes().
class MemoryGroup
{
public:
    explicit MemoryGroup(qint64 limit = 0)
    {
        if (geteuid() != 0) {
            m_skipReason = QStringLiteral("making a memory control group needs root");
            return;
        }
        QString own;
        for (const QByteArray &line : read(QStringLiteral("/proc/self/cgroup")).split('\n')) {
            const QList<QByteArray> parts = line.split(':');
            if (parts.size() >= 3 && parts.at(1).split(',').contains("memory"))
                own = QString::fromUtf8(parts.mid(2).join(':'));
        }
        const QString root = QStringLiteral("/sys/fs/cgroup/memory");
        if (own.isEmpty() || !QFileInfo::exists(root + QStringLiteral("/cgroup.procs"))) {
            m_skipReason = QStringLiteral("no memory controller of control groups version 1 "
                                          "at /sys/fs/cgroup/memory");
            return;
        }
        static int made = 0;
        m_path = QDir::cleanPath(root + own)
                + QStringLiteral("/%1-%2-%3")
                          .arg(QCoreApplication::applicationName())
                          .arg(QCoreApplication::applicationPid())
                          .arg(++made);
        if (!QDir().mkdir(m_path)) {
            m_skipReason = QStringLiteral("cannot make %1: %2").arg(m_path, qt_error_string(errno));
            m_path.clear();
            return;
        }
        if (limit > 0 && !write(QStringLiteral("memory.limit_in_bytes"), limit))
            m_skipReason = QStringLiteral("cannot set the limit of %1").arg(m_path);
    }
    ~MemoryGroup()
    {
        // The group goes once its last process has: allow a moment for it.
        for (int i = 0; !m_path.isEmpty() && i < 100 && !QDir().rmdir(m_path); ++i)
            QThread::msleep(50);
    }
    MemoryGroup(const MemoryGroup &) = delete;
    MemoryGroup &operator=(const MemoryGroup &) = delete;

    QString skipReason() const { return m_skipReason; }
    QString processes() const { return m_path + QStringLiteral("/cgroup.procs"); }
    // The most the group's processes held at once, page cache included.
    qint64 peak() const
    {
        return read(m_path + QStringLiteral("/memory.max_usage_in_bytes")).trimmed().toLongLong();
    }

private:
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool write(const QString &name, qint64 value) const
    {
        QFile file(m_path + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(value)) > 0
                && file.flush();
    }

    QString m_path;
    QString m_skipReason;
};

#endif // MEMORYGROUP_H

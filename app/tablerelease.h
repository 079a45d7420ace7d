// SPDX-License-Identifier: MIT
#ifndef TABLERELEASE_H
#define TABLERELEASE_H

#include "table/sequencetable.h"

#include <atomic>
#include <memory>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

// Releases a table on a thread of its own while the next build counts:
// freeing millions of records takes about as long as counting them. It
// shares the one heap with the caller, whose fill of a table beside it
// would run at a third of its speed: join() before filling one.
class TableRelease
{
public:
    // Takes table's records, leaving it empty.
    explicit TableRelease(SequenceTable &table);
    // Joins.
    ~TableRelease();
    TableRelease(const TableRelease &) = delete;
    TableRelease &operator=(const TableRelease &) = delete;

    // Waits until the records are gone, reporting the build's progress
    // meanwhile; releases them here if no thread could be made. Throws a
    // stop asked meanwhile, once they are gone.
    void join();

private:
    std::unique_ptr<SequenceTable> m_table;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_released{false};
};

#endif // TABLERELEASE_H

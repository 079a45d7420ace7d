// SPDX-License-Identifier: MIT
#include "tablerelease.h"

#include "threads/parallel.h"

#include <QThread>

TableRelease::TableRelease(SequenceTable &table)
    : m_table(new SequenceTable)
{
    m_table->swap(table);
    SequenceTable *const records = m_table.get();
    std::atomic<bool> *const released = &m_released;
    m_thread.reset(QThread::create([records, released] {
        records->clear();
        released->store(true, std::memory_order_release);
    }));
    // A map's destruction recurses as deep as the tree, a few dozen frames.
    m_thread->setStackSize(uint(Parallel::StackBytes));
    m_thread->start();
}

TableRelease::~TableRelease()
{
    join();
}

void TableRelease::join()
{
    if (m_thread) {
        Parallel::waitReporting(*m_thread, m_released);
        m_thread.reset();
    }
    m_table.reset();
}

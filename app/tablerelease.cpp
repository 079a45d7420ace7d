// SPDX-License-Identifier: MIT
#include "tablerelease.h"

#include "threads/buildprogress.h"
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
    // Only while another exception unwinds is the thread still running
    // here: a stop asked meanwhile adds nothing to it.
    try {
        join();
    } catch (const BuildProgress::Stopped &) {
    }
}

void TableRelease::join()
{
    if (m_thread) {
        const std::unique_ptr<QThread> thread = std::move(m_thread);
        Parallel::waitReporting(*thread, m_released);
    }
    m_table.reset();
}

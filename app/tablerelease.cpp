// SPDX-License-Identifier: MIT
#include "tablerelease.h"

#include "buildprogress.h"
#include "parallel.h"

#include <QThread>

TableRelease::TableRelease(SequenceTable &table)
    : m_table(new SequenceTable)
{
    m_table->swap(table);
    SequenceTable *const records = m_table.get();
    m_thread.reset(QThread::create([records] { records->clear(); }));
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
        // A thread never started counts as finished at once.
        while (!m_thread->wait(BuildProgress::ReportIntervalMs / 2))
            BuildProgress::poll();
        m_thread.reset();
    }
    m_table.reset();
}

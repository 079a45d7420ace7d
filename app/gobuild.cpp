// SPDX-License-Identifier: MIT
#include "gobuild.h"

#include "estimates/memoryneed.h"
#include "gomemory.h"
#include "mainwindowform.h"
#include "memory/heapsettings.h"
#include "memory/memorybudget.h"
#include "memory/memorywatch.h"
#include "tablerelease.h"
#include "threads/parallel.h"
#include "walk/sequenceruns.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextDocument>

GoBuild::GoBuild(SequenceTable &table, const MainWindowForm &form)
    : m_table(table)
    , m_form(form)
    , m_n(form.m_spinBox->value())
    , m_targetLength(form.m_lengthSpinBox->value())
    , m_paragraphs(form.m_inTextEdit->blockCount())
    , m_paragraphsWithoutLayout(GoMemory::PaneLayouts::paragraphsWithoutLayout(form.m_inTextEdit))
{
}

BuildProgress::Reporter GoBuild::progressReporter()
{
    // A long Go tells where it is in the line under the panes, painted at
    // once rather than at the window's next turn.
    return [this](BuildProgress::Phase phase, qint64 done, qint64 total) {
        m_form.m_label->setText(BuildProgress::line(phase, done, total));
        m_form.m_label->repaint();
        m_progressShown = true;
    };
}

std::optional<QString> GoBuild::run()
{
    const bool releaseWhileCounting = releasesWhileCounting();
    // The copy of the pane's text is checked as every later block is.
    const qint64 textLength = m_form.m_inTextEdit->document()->characterCount() - 1;
    if (showsShortage(GoMemory::copyShortage(textLength, m_paragraphs, m_n, m_targetLength,
                                             m_paragraphsWithoutLayout))) {
        m_table.clear();
        return std::nullopt;
    }
    const QString text = m_form.m_inTextEdit->toPlainText();
    // Nothing is built that would not fit: refused at once when the
    // forecast is far beyond the room, else before the first block that
    // would not fit, and before the table and the output once the runs are
    // known.
    const MemoryPlan::Plan plan = MemoryPlan::plan(text, m_n, peakOf(text.size()));
    if (showsShortage(plan.shortage)) {
        // A refused Go leaves no table behind, whatever it held.
        m_table.clear();
        return std::nullopt;
    }
    const MemoryWatch::Scope watch(plan.expected, plan.worstCaseFits, plan.countsOnWorkers,
                                   plan.held);
    // Not sooner: the room is read faster before the heap's free lists
    // fill up with the table's blocks.
    std::optional<HeapSettings::FreedPagesKept> kept;
    std::optional<TableRelease> release;
    if (releaseWhileCounting) {
        kept.emplace();
        release.emplace(m_table);
    }
    SequenceRuns runs(text, m_n);
    if (release)
        release->join();
    if (showsShortage(MemoryBudget::shortage(
                m_n,
                GoMemory::beforeFilling(MemoryNeed::countsOf(runs), text.size(), m_paragraphs, m_n,
                                        m_targetLength, m_paragraphsWithoutLayout))))
        return std::nullopt;
    return fillAndWalk(runs, int(text.size()));
}

bool GoBuild::releasesWhileCounting()
{
    // The previous run's table goes while the runs are counted, where even
    // the next build's worst case fits beside it, its freed pages kept for
    // the next table rather than handed back at each free at the heap's
    // top: giving them back stalls the workers' own page faults, and the
    // next table would fault them in again. Otherwise it goes first: its
    // heap is the next blocks' room.
    if (m_table.isEmpty())
        return false;
    const qint64 textLength = m_form.m_inTextEdit->document()->characterCount() - 1;
    const bool beside = MemoryPlan::worstCaseFits(textLength, m_n, peakOf(textLength));
    if (!beside)
        m_table.clear();
    return beside;
}

std::optional<QString> GoBuild::fillAndWalk(SequenceRuns &runs, int textLength)
{
    // The walk reads the runs, not the table: it takes its draws on a
    // thread of its own while this one fills the table.
    QString written;
    bool metTail = false;
    Parallel::Beside walk([&] { written = runs.walkText(m_targetLength, metTail); });
    runs.fillTable(m_table);
    walk.join();
    if (metTail)
        runs.insertTail(m_table);
    // The table holds a record for each of the runs' records, and an option
    // for each run: counting them there would walk the whole map.
    const QString statistics = statisticsLine(textLength, runs.recordCount(), runs.runCount(), m_n);
    // In place of the progress, if it showed, while the output pane takes
    // the text and lays it out, which can take seconds.
    m_form.m_label->setText(statistics);
    if (m_progressShown)
        m_form.m_label->repaint();
    return written;
}

bool GoBuild::showsShortage(const QString &line)
{
    if (!line.isEmpty())
        m_form.m_label->setText(line);
    return !line.isEmpty();
}

MemoryPlan::PeakOf GoBuild::peakOf(qint64 textLength) const
{
    // What the window takes at its peak for the runs of a text of that many
    // units.
    return [textLength, paragraphs = m_paragraphs, withoutLayout = m_paragraphsWithoutLayout,
            n = m_n, target = m_targetLength](const MemoryNeed::RunCounts &counts) {
        return GoMemory::peak(counts, textLength, paragraphs, n, target, withoutLayout);
    };
}

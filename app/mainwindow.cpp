// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "estimates/memoryneed.h"
#include "estimates/memoryplan.h"
#include "finishlayout.h"
#include "gomemory.h"
#include "mainwindowform.h"
#include "memory/memorybudget.h"
#include "memory/memorywatch.h"
#include "seedrandom.h"
#include "tablerelease.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"
#include "walk/sequenceruns.h"
#include "wrapmodewatcher.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>

#include <new>
#include <optional>

namespace {

// The wait cursor for as long as a Go run lasts, however it ends.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Shows a short-of-memory line in label, when there is one.
bool showsShortage(QLabel *label, const QString &line)
{
    if (!line.isEmpty())
        label->setText(line);
    return !line.isEmpty();
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_form(new MainWindowForm)
{
    m_form->setupUi(this);
    connect(m_form->m_goButton, SIGNAL(clicked()), this, SLOT(onGoClicked()));
    // Text without line-break opportunities, pasted or generated, would
    // take default wrapping a time that grows with its square.
    new WrapModeWatcher(m_form->m_inTextEdit);
    new WrapModeWatcher(m_form->m_outTextEdit);
    // A line wider than the window wraps: widening the window would lay
    // out both panes again, which takes seconds on a book of one line.
    m_form->m_label->setWordWrap(true);
    seedRandom();
}

MainWindow::~MainWindow()
{
    delete m_form;
}

void MainWindow::onGoClicked()
{
    const WaitCursor waitCursor;
    QLabel *const label = m_form->m_label;
    // A long Go tells where it is in the line under the panes, painted at
    // once: no event is handled until it is over.
    bool progressShown = false;
    const BuildProgress::Scope progress(
            [label, &progressShown](BuildProgress::Phase phase, qint64 done, qint64 total) {
                label->setText(BuildProgress::line(phase, done, total));
                label->repaint();
                progressShown = true;
            });

    const int n = m_form->m_spinBox->value();
    const int target = m_form->m_lengthSpinBox->value();
    const int paragraphs = m_form->m_inTextEdit->blockCount();
    // What the window takes at its peak for the runs of a text of that many
    // units.
    const auto peakOf = [&](qint64 textLength) {
        return [=](const MemoryNeed::RunCounts &counts) {
            return GoMemory::peak(counts, textLength, paragraphs, n, target);
        };
    };
    bool showing = false;
    try {
        // The input's copy and the walk's arrays go before the output is
        // shown, and the previous table before anything is shown.
        const std::optional<QString> output = [&]() -> std::optional<QString> {
            // The previous run's table goes while the runs are counted, where
            // even the next build's worst case fits beside it and this thread
            // counts alone: beside the workers, on the heap they share, the
            // release slows the counting by more than it takes itself.
            // Otherwise it goes first: its heap is the next blocks' room.
            bool releaseWhileCounting = false;
            const qint64 textLength = m_form->m_inTextEdit->document()->characterCount() - 1;
            if (!m_sequences.isEmpty()) {
                releaseWhileCounting = Parallel::threads() == 1
                        && MemoryPlan::worstCaseFits(textLength, n, peakOf(textLength));
                if (!releaseWhileCounting)
                    m_sequences.clear();
            }
            // The copy of the pane's text is checked as every later block is.
            if (showsShortage(label, GoMemory::copyShortage(textLength, paragraphs, n, target))) {
                m_sequences.clear();
                return std::nullopt;
            }
            const QString text = m_form->m_inTextEdit->toPlainText();
            // Nothing is built that would not fit: refused at once when the
            // forecast is far beyond the room, else before the first block
            // that would not fit, and before the table and the output once
            // the runs are known.
            const MemoryPlan::Plan plan = MemoryPlan::plan(text, n, peakOf(text.size()));
            if (showsShortage(label, plan.shortage)) {
                // A refused Go leaves no table behind, whatever it held.
                m_sequences.clear();
                return std::nullopt;
            }
            const MemoryWatch::Scope watch(plan.expected, plan.worstCaseFits, plan.countsOnWorkers,
                                           plan.held);
            // Not sooner: the room is read faster before the heap's free
            // lists fill up with the table's blocks.
            std::optional<TableRelease> release;
            if (releaseWhileCounting)
                release.emplace(m_sequences);
            SequenceRuns runs(text, n);
            if (release)
                release->join();
            if (showsShortage(label,
                              MemoryBudget::shortage(
                                      n,
                                      GoMemory::beforeFilling(MemoryNeed::countsOf(runs),
                                                              text.size(), paragraphs, n, target))))
                return std::nullopt;
            // The walk reads the runs, not the table: it takes its draws on a
            // thread of its own while this one fills the table.
            QString written;
            bool metTail = false;
            Parallel::Beside walk([&] { written = runs.walkText(target, metTail); });
            runs.fillTable(m_sequences);
            walk.join();
            if (metTail)
                runs.insertTail(m_sequences);
            // The table holds a record for each of the runs' records, and an
            // option for each run: counting them there would walk the whole map.
            const QString statistics =
                    statisticsLine(int(text.size()), runs.recordCount(), runs.runCount(), n);
            // In place of the progress, if it showed, while the output pane
            // takes the text and lays it out, which can take seconds.
            label->setText(statistics);
            if (progressShown)
                label->repaint();
            return written;
        }();
        if (output) {
            WrapModeWatcher::prepareFor(m_form->m_outTextEdit, *output);
            showing = true;
            m_form->m_outTextEdit->setPlainText(*output);
        }
    } catch (const MemoryShortage &shortage) {
        m_sequences.clear();
        label->setText(MemoryBudget::shortOfMemoryLine(n, shortage.need, shortage.room));
    } catch (const std::bad_alloc &) {
        // What the run allocated is gone with its locals; a part of a table
        // or of an output is no result.
        m_sequences.clear();
        if (showing)
            m_form->m_outTextEdit->clear();
        label->setText(MemoryBudget::ranOutOfMemoryLine(n));
    }
    // The pane's new size and scroll bars, which can lay out a long
    // paragraph again, come under the wait cursor rather than after it;
    // so does painting the panes, should the line under them have moved
    // them: a paragraph of millions of units is itemized whole to be
    // painted, which takes a fifth of a second on 10 M.
    finishLayout(m_form->m_outTextEdit);
    repaint();
}

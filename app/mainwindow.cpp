// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "finishlayout.h"
#include "gobuild.h"
#include "goinput.h"
#include "gomemory.h"
#include "mainwindowform.h"
#include "memory/memorybudget.h"
#include "memory/memorywatch.h"
#include "seedrandom.h"
#include "tablerelease.h"
#include "threads/buildprogress.h"
#include "wrapmodewatcher.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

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

QString stoppedLine(int n)
{
    return QStringLiteral("Stopped: no table of %1 was built on this text").arg(n);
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
    // What a change of the input pane's width would make, for the Go's
    // estimate.
    new GoMemory::PaneLayouts(m_form->m_inTextEdit);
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
    // Nothing starts a Go during one: the user's input is dropped meanwhile.
    if (GoInput::active())
        return;
    bool closeAsked = false;
    {
        const WaitCursor waitCursor;
        const GoInput input(this);
        if (!go())
            releaseStoppedTable();
        // What has come since the build's last turn goes too.
        GoInput::turn();
        closeAsked = input.closeAsked();
    }
    // Stopped, as a close during a Go asks.
    if (closeAsked)
        close();
}

bool MainWindow::go()
{
    GoBuild build(m_sequences, *m_form);
    const BuildProgress::Scope progress(build.progressReporter(), BuildProgress::DefaultDelayMs,
                                        GoInput::turn);
    bool showing = false;
    try {
        // The input's copy and the walk's arrays go before the output is
        // shown, and the previous table before anything is shown.
        const std::optional<QString> output = build.run();
        if (output) {
            WrapModeWatcher::prepareFor(m_form->m_outTextEdit, *output);
            showing = true;
            m_form->m_outTextEdit->setPlainText(*output);
        }
    } catch (const BuildProgress::Stopped &) {
        // Both panes as they were, and no table. The line alone is new,
        // painted at once; the panes, which can take long to paint (see
        // below), only where the line moved them, at the Go's last turn.
        m_form->m_label->setText(stoppedLine(build.n()));
        m_form->m_label->repaint();
        return false;
    } catch (const MemoryShortage &shortage) {
        m_sequences.clear();
        m_form->m_label->setText(
                MemoryBudget::shortOfMemoryLine(build.n(), shortage.need, shortage.room));
    } catch (const std::bad_alloc &) {
        // What the run allocated is gone with its locals; a part of a table
        // or of an output is no result.
        m_sequences.clear();
        if (showing)
            m_form->m_outTextEdit->clear();
        m_form->m_label->setText(MemoryBudget::ranOutOfMemoryLine(build.n()));
    }
    // The pane's new size and scroll bars, which can lay out a long
    // paragraph again, come under the wait cursor rather than after it;
    // so does painting the panes, should the line under them have moved
    // them: a paragraph of millions of units is itemized whole to be
    // painted, which takes a fifth of a second on 10 M.
    finishLayout(m_form->m_outTextEdit);
    repaint();
    return true;
}

void MainWindow::releaseStoppedTable()
{
    // What the fill made of the table goes on a thread of its own, while
    // the window takes its turns, with no progress to show: ten million
    // records take most of a second. Another Escape meanwhile is thrown
    // once they are gone.
    if (m_sequences.isEmpty())
        return;
    const BuildProgress::Scope turns({}, 0, GoInput::turn);
    try {
        TableRelease(m_sequences).join();
    } catch (const BuildProgress::Stopped &) {
    }
}

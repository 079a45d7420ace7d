// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "finishlayout.h"
#include "mainwindowform.h"
#include "seedrandom.h"
#include "sequenceruns.h"
#include "wrapmodewatcher.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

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
    seedRandom();
}

MainWindow::~MainWindow()
{
    delete m_form;
}

void MainWindow::onGoClicked()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    // Release the previous run's table before the next one is built.
    m_sequences.clear();
    QString output;
    {
        // The input's copy and the walk's arrays go before the output is shown.
        const QString text = m_form->m_inTextEdit->toPlainText();
        const int n = m_form->m_spinBox->value();
        SequenceRuns runs(text, n);
        runs.fillTable(m_sequences);
        // The table holds a record for each of the runs' records, and an
        // option for each run: counting them there would walk the whole map.
        m_form->m_label->setText(
                statisticsLine(int(text.size()), runs.recordCount(), runs.runCount(), n));
        output = runs.generateText(m_sequences, m_form->m_lengthSpinBox->value());
    }
    WrapModeWatcher::prepareFor(m_form->m_outTextEdit, output);
    m_form->m_outTextEdit->setPlainText(output);
    // The pane's new size and scroll bars, which can lay out a long
    // paragraph again, come under the wait cursor rather than after it.
    finishLayout(m_form->m_outTextEdit);

    QGuiApplication::restoreOverrideCursor();
}

// SPDX-License-Identifier: MIT
#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "table/sequencetable.h"

#include <QMainWindow>

struct MainWindowForm;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected slots:
    void onGoClicked();

private:
    // Tests look at the table a run leaves behind.
    friend class TestMainWindow;

    // The Go itself, from its build to its output shown and painted; false
    // where it was stopped, leaving what it filled of the table.
    bool go();
    void releaseStoppedTable();

    SequenceTable m_sequences;
    MainWindowForm *m_form;
};

#endif // MAINWINDOW_H

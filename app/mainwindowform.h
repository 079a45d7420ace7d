// SPDX-License-Identifier: MIT
#ifndef MAINWINDOWFORM_H
#define MAINWINDOWFORM_H

class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QSpacerItem;
class QSpinBox;
class QStatusBar;
class QToolBar;
class QVBoxLayout;
class QWidget;

// Builds and labels the main window's widgets. Holds only pointers: the
// widgets belong to the window's object tree.
struct MainWindowForm
{
    QWidget *centralWidget;
    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout_2;
    QLabel *label;
    QSpinBox *m_spinBox;
    QLabel *label_2;
    QSpinBox *m_lengthSpinBox;
    QSpacerItem *horizontalSpacer;
    QHBoxLayout *horizontalLayout;
    QPlainTextEdit *m_inTextEdit;
    QPushButton *m_goButton;
    QPlainTextEdit *m_outTextEdit;
    QLabel *m_label;
    QMenuBar *menuBar;
    QToolBar *mainToolBar;
    QStatusBar *statusBar;

    void setupUi(QMainWindow *mainWindow);
    void retranslateUi(QMainWindow *mainWindow);
};

#endif // MAINWINDOWFORM_H

// SPDX-License-Identifier: MIT
#ifndef CHILDWINDOW_H
#define CHILDWINDOW_H

#include "mainwindow.h"
#include "memory/heapsettings.h"
#include "paintthreads.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>

#include <cstdio>

// The real window in a child process that a test starts: its controls, a
// Go at an N, and what it shows, reported a line each on standard output
// for the test to read.
class ChildWindow
{
public:
    // The heap and the paint threads set as the window's own process sets
    // them.
    ChildWindow()
    {
        HeapSettings::forFrontEnd();
        PaintThreads::startAll();
        window.show();
    }

    template<typename T>
    T *child(const char *name)
    {
        return window.findChild<T *>(QLatin1String(name));
    }

    void setText(const QString &text)
    {
        child<QPlainTextEdit>("m_inTextEdit")->setPlainText(text);
        m_text = child<QPlainTextEdit>("m_inTextEdit")->toPlainText();
        QCoreApplication::processEvents();
    }

    // A Go at n; reports the line under the panes, whether the input is
    // kept, whether the wait cursor is gone, and the output's length.
    void go(int n)
    {
        child<QSpinBox>("m_spinBox")->setValue(n);
        child<QPushButton>("m_goButton")->click();
        QCoreApplication::processEvents();
        report("go", child<QLabel>("m_label")->text());
        report("input kept", inputKept() ? QStringLiteral("yes") : QStringLiteral("no"));
        report("wait cursor",
               QGuiApplication::overrideCursor() ? QStringLiteral("left") : QStringLiteral("gone"));
        report("output",
               QString::number(child<QPlainTextEdit>("m_outTextEdit")->toPlainText().size()));
    }

    static void report(const char *what, const QString &value)
    {
        std::printf("%s: %s\n", what, qPrintable(value));
        std::fflush(stdout);
    }

    MainWindow window;

private:
    // Whether the input pane holds the text it was given, as toPlainText()
    // would give it out, read a unit at a time: a copy of it could pass
    // the room that a refused Go left.
    bool inputKept()
    {
        const QTextDocument *document = child<QPlainTextEdit>("m_inTextEdit")->document();
        if (document->characterCount() - 1 != m_text.size())
            return false;
        for (int i = 0; i < m_text.size(); ++i) {
            QChar unit = document->characterAt(i);
            if (unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator)
                unit = QLatin1Char('\n');
            else if (unit == QChar::Nbsp)
                unit = QLatin1Char(' ');
            if (unit != m_text.at(i))
                return false;
        }
        return true;
    }

    QString m_text;
};

#endif // CHILDWINDOW_H

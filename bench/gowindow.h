// SPDX-License-Identifier: MIT
#ifndef GOWINDOW_H
#define GOWINDOW_H

#include "finishlayout.h"
#include "mainwindow.h"
#include "wrapmodewatcher.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <cstdlib>

// A window with a text, N and the output length set, shown and idle, as a
// user's window is before a click: a shown pane lays out what it shows.
class GoWindow
{
public:
    GoWindow(const QString &text, int n, int outputLength)
    {
        child<QPlainTextEdit>("m_inTextEdit")->setPlainText(text);
        child<QSpinBox>("m_spinBox")->setValue(n);
        child<QSpinBox>("m_lengthSpinBox")->setValue(outputLength);
        window.show();
        turnEventLoop();
    }
    // Three turns of the event loop: what a Go run leaves to it shows within
    // them.
    static void turnEventLoop()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    template<typename T>
    T *child(const char *name)
    {
        return window.findChild<T *>(QLatin1String(name));
    }

    MainWindow window;
};

// What the floor does beyond its fill: shows output in pane, laid out as
// a Go's slot leaves it, and takes draws from rand; returns their sum, for
// the caller to keep.
inline int showAndDraw(QPlainTextEdit *pane, const QString &output, int draws)
{
    WrapModeWatcher::prepareFor(pane, output);
    pane->setPlainText(output);
    finishLayout(pane);
    int sum = 0;
    for (int i = 0; i < draws; ++i)
        sum += std::rand();
    return sum;
}

// The offscreen platform, unless another is asked for, without its notes
// on every shown window's size hints. Before the application is made.
inline void useQuietOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static const QtMessageHandler defaultHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (!message.contains(QLatin1String("propagateSizeHints")))
                    defaultHandler(type, context, message);
            });
}

#endif // GOWINDOW_H

// SPDX-License-Identifier: MIT
#ifndef GOINPUT_H
#define GOINPUT_H

#include <QObject>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// What becomes of the user's input while a Go runs. The build gives the
// window's thread a turn at its polls (BuildProgress::Turn), where it
// paints and handles all that has come; while a GoInput lives, the
// application's user input is dropped there rather than delivered:
// mouse, key, wheel, touch, tablet, drag and shortcut events. Escape asks
// the build to stop, and so does a close of the window, which is held
// until the Go is over. QEventLoop::ExcludeUserInputEvents would keep the
// input instead and deliver it once the Go is over: a second Go for a
// double-click, and the keys in the panes.
//
// Invariants:
// 1. At most one lives at a time, while a Go runs: active() says so.
// 2. While it lives, it is the application's event filter.
class GoInput : public QObject
{
public:
    explicit GoInput(QWidget *window);
    ~GoInput() override;
    GoInput(const GoInput &) = delete;
    GoInput &operator=(const GoInput &) = delete;

    // Whether a Go runs: one lives.
    static bool active();

    // The window's turn: it handles what has come, and what that posts, for
    // a few milliseconds at most.
    static void turn();

    // Whether the window was asked to close meanwhile. Once the Go is
    // over, after a last turn that drops the input come since the build's
    // last poll.
    bool closeAsked() const { return m_closeAsked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_closeAsked = false;
};

#endif // GOINPUT_H

// SPDX-License-Identifier: MIT
#include "goinput.h"

#include "threads/buildprogress.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The living GoInput, or null when no Go runs. The constructor sets it and the destructor clears
// it, which is all that active() looks at.
GoInput *current = nullptr;

// How long a turn may go on handling what its own events post (a resize's
// paint, a layout's): less than a frame.
constexpr int TurnMs = 8;

// Picks what eventFilter() drops. Types not listed, such as paints, resizes, timers and queued
// calls, go on to their receivers, so the window still redraws during a Go.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

GoInput::GoInput(QWidget *window)
    : m_window(window)
{
    Q_ASSERT(!current);
    current = this;
    QCoreApplication::instance()->installEventFilter(this);
}

GoInput::~GoInput()
{
    QCoreApplication::instance()->removeEventFilter(this);
    current = nullptr;
}

bool GoInput::active()
{
    return current != nullptr;
}

void GoInput::turn()
{
    // Input is let in here on purpose: excluded, it would stay queued past the Go, and Escape
    // would not reach eventFilter() while the build can still stop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, TurnMs);
}

bool GoInput::eventFilter(QObject *watched, QEvent *event)
{
    // The window system's close comes to the window's QWindow, close() to
    // the widget.
    if (event->type() == QEvent::Close
        && (watched == m_window || watched == m_window->windowHandle())) {
        // Ignored as well as filtered, so that whoever sent the close sees it refused and keeps
        // the window open. The Go's caller reads m_closeAsked afterwards and closes then.
        event->ignore();
        m_closeAsked = true;
        BuildProgress::stop();
        return true;
    }
    if (!isUserInput(event->type()))
        return false;
    // Escape is dropped like other keys once it has asked for the stop, so no widget acts on it
    // too.
    if (event->type() == QEvent::KeyPress
        && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape)
        BuildProgress::stop();
    return true;
}

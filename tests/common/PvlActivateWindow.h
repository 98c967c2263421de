#pragma once

#include "PvlWaitUntil.h"

#include <QDeadlineTimer>
#include <QWidget>
#include <QWindow>

// Brings a window of the test's own to the front on a real display and waits until it is
// the active window (and, where given, until the further condition holds too). A single
// activation request can come to nothing on a busy machine: the window manager may meet
// it before it has taken the window in, or take the window's mapping as the later event.
// So the request is made again, every half second while the window is shown and not yet
// active, until the limit. Never a way to let time pass: it returns as soon as the window
// is active.
inline bool pvlActivateWindow(QWidget* window, int timeoutMs = 60000,
                              const std::function<bool()>& alsoHolds = nullptr)
{
    window->raise();
    window->activateWindow();
    QDeadlineTimer again(500);
    return pvlWaitUntil(
        [&] {
            if (window->isActiveWindow())
                return !alsoHolds || alsoHolds();
            if (again.hasExpired() && window->windowHandle() && window->windowHandle()->isExposed()) {
                window->raise();
                window->activateWindow();
                again.setRemainingTime(500);
            }
            return false;
        },
        timeoutMs);
}

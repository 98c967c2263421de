#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// For tests with real outside peers (child processes, a bus): handles events until the
// condition holds, waiting for the next event between tries; false when it did not hold
// within the time limit. Never use it to let time pass: drive the virtual clock.
inline bool pvlWaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

#pragma once

#include "platform/core/Clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// The timer's side of a weak timer: it refers to the real target weakly and calls the
// selector on it at each firing. Once the target is gone, the next firing ends the timer
// instead.
class PVLWeakTimerTarget
{
public:
    using Selector = std::function<void(QObject* target)>;

    PVLWeakTimerTarget(QObject* target, Selector selector) : m_target(target), m_selector(std::move(selector)) { }

    QObject* target() const { return m_target.data(); }
    const Selector& selector() const { return m_selector; }
    const pvl::Timer& timer() const { return m_timer; }
    void setTimer(const pvl::Timer& timer) { m_timer = timer; }

    // The timer's action.
    void fire();

private:
    QPointer<QObject> m_target;
    Selector m_selector;
    pvl::Timer m_timer;
};

// Timers that hold their target weakly and stop themselves once it is gone, so that a
// timer never keeps a closed window or a dropped widget alive. They run on the program's
// clock (pvl::clock()), on the main thread.
class PVLWeakTimer
{
public:
    // Schedules selector to be called on target every interval seconds (repeats) or once.
    // The selector receives a null sender, never the timer. The returned handle may be
    // kept to cancel the timer early.
    static pvl::Timer scheduledTimerWithTimeInterval(double interval, QObject* target,
                                                     PVLWeakTimerTarget::Selector selector, bool repeats);

    // The same for a member function of the target taking the sender, e.g.
    //   PVLWeakTimer::scheduledTimerWithTimeInterval(0.5, this, &Window::refresh, true);
    template <typename T>
    static pvl::Timer scheduledTimerWithTimeInterval(double interval, T* target, void (T::*method)(QObject* sender),
                                                     bool repeats)
    {
        return scheduledTimerWithTimeInterval(
            interval, target, [method](QObject* t) { (static_cast<T*>(t)->*method)(nullptr); }, repeats);
    }
};

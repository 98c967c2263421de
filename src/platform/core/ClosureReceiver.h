#pragma once

#include <QObject>

#include <functional>

namespace pvl {

// Runs closures handed to it from any thread on the thread it lives in, one after another
// in the order handed over, through that thread's event queue. The hand-over is one that
// thread checkers see: the closure travels in an event of our own, published before Qt
// queues it and taken up before it runs (Qt is not built with the sanitizer, so the lock
// of its own queue is invisible to it).
class ClosureReceiver : public QObject
{
public:
    using QObject::QObject;
    void post(std::function<void()> fn);
    // Runs fn on this receiver's thread and waits until it has run (never call it from
    // that thread). The wait is a plain mutex and condition, which thread checkers see.
    void runAndWait(const std::function<void()>& fn);

protected:
    bool event(QEvent* event) override;
};

} // namespace pvl

#include "platform/core/ClosureReceiver.h"

#include <QCoreApplication>
#include <QEvent>

#include <condition_variable>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace pvl {

namespace {

const QEvent::Type kClosureEvent = QEvent::Type(QEvent::registerEventType());

class ClosureEvent : public QEvent
{
public:
    explicit ClosureEvent(std::function<void()> fn) : QEvent(kClosureEvent), m_fn(std::move(fn)) { }
    // Everything the sending thread wrote so far, the closure and what it captured
    // included, happens before the receiving thread runs it. (In builds without the
    // thread sanitizer these are nothing: Qt's queue orders them.)
    void publish()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void run()
    {
        m_fn();
    }

private:
    std::function<void()> m_fn;
};

#if defined(__SANITIZE_THREAD__)
// Qt keeps each thread's posted events in a list under a lock of its own, which the
// thread sanitizer cannot see, while its interceptors do see the list grow (reallocated,
// moved) on every posting thread. One lock of ours around the hand-over orders two
// threads posting to the same thread for it as well. (Qt's lock does that in any build.)
std::mutex g_postOrder;
#endif

} // namespace

void ClosureReceiver::post(std::function<void()> fn)
{
    auto* event = new ClosureEvent(std::move(fn));
    event->publish();
#if defined(__SANITIZE_THREAD__)
    const std::lock_guard<std::mutex> lock(g_postOrder);
#endif
    QCoreApplication::postEvent(this, event);
}

void ClosureReceiver::runAndWait(const std::function<void()>& fn)
{
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    post([&] {
        fn();
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    ran.wait(lock, [&] { return done; });
}

bool ClosureReceiver::event(QEvent* event)
{
    // Taken up before the event is read at all (its type included); for Qt's own
    // events this is nothing.
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#endif
    if (event->type() != kClosureEvent)
        return QObject::event(event);
    static_cast<ClosureEvent*>(event)->run();
    return true;
}

} // namespace pvl

#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <deque>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace pvl {

namespace {

// Closures handed to the main thread by runSync, in the order they were handed over.
// The queued call itself carries nothing: the closure travels through this queue, under
// a lock that ThreadSanitizer sees, instead of inside Qt's call object (Qt is not built
// with the sanitizer, so it cannot see Qt's own hand-over and wait).
std::mutex g_pendingMutex;
std::deque<std::pair<const std::function<void()>*, int*>> g_pending;

// After a closure ran: everything it did happens before its caller goes on. (Qt's wait
// is invisible to the sanitizer; in other builds this is nothing.)
inline void ranOnMainThread(int* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#else
    Q_UNUSED(token);
#endif
}
inline void callerContinues(int* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#else
    Q_UNUSED(token);
#endif
}

void runPending()
{
    for (;;) {
        std::pair<const std::function<void()>*, int*> next;
        {
            std::lock_guard<std::mutex> lock(g_pendingMutex);
            if (g_pending.empty())
                return;
            next = g_pending.front();
            g_pending.pop_front();
        }
        (*next.first)();
        ranOnMainThread(next.second);
    }
}

} // namespace

bool MainThread::isMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void MainThread::runSync(const std::function<void()>& fn)
{
    if (isMainThread()) {
        fn();
        return;
    }
    int token = 0;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        g_pending.emplace_back(&fn, &token);
    }
    // Runs every closure handed over so far, this one among them, before Qt lets this
    // thread go on.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { runPending(); }, Qt::BlockingQueuedConnection);
    callerContinues(&token);
}

void MainThread::post(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace pvl

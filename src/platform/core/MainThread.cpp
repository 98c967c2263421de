#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace pvl {

namespace {
// Qt's queued calls wait inside Qt, which ThreadSanitizer does not see. These tell it that
// what a thread did before handing work to the main thread happens before that work, and
// that the work happens before the waiting thread goes on.
inline void happensBefore(void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#else
    Q_UNUSED(token);
#endif
}
inline void happensAfter(void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#else
    Q_UNUSED(token);
#endif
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
    happensBefore(&token);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&fn, &token] {
            happensAfter(&token);
            fn();
            happensBefore(&token);
        },
        Qt::BlockingQueuedConnection);
    happensAfter(&token);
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

#include "platform/core/MainThread.h"

#include "platform/core/ClosureReceiver.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace pvl {

namespace {

// Lives on the main thread for the whole process. Closures handed over by runSync and
// post go through it, so that they run in the order handed over.
ClosureReceiver* mainReceiver(QCoreApplication* app)
{
    static ClosureReceiver* receiver = [app] {
        auto* r = new ClosureReceiver;
        if (r->thread() != app->thread())
            r->moveToThread(app->thread());
        return r;
    }();
    return receiver;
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
    mainReceiver(QCoreApplication::instance())->runAndWait(fn);
}

void MainThread::post(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    mainReceiver(app)->post(std::move(fn));
}

} // namespace pvl

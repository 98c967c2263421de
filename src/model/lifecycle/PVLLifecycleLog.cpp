/*
 * Sends diagnostic lines to an exchangeable sink, or to the platform log when none is set.
 */
#include "model/lifecycle/PVLLifecycleLog.h"

#include <QDebug>

#include <mutex>

namespace pvl {

namespace {
std::mutex g_sinkMutex;
LifecycleLogSink g_sink;
} // namespace

void lifecycleLog(const QString& tag, const QString& message)
{
    // Called through a copy, outside the lock, so a sink may itself log or install another sink
    // without a deadlock.
    LifecycleLogSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        sink(tag, message);
    else
        qInfo().noquote() << tag + "|" + message;
}

LifecycleLogSink setLifecycleLogSink(LifecycleLogSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    std::swap(g_sink, sink);
    return sink;
}

} // namespace pvl

#pragma once

#include "app/PVLLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Watches the main thread for stalls, for measurements of the running program: a timer
// of the main thread ticks every millisecond, and a tick that comes late by at least
// the threshold means the main thread was held that long (handling one event, a paint,
// a read). Each such stall is logged under "STALL" as "main thread held <ms> ms, <ms>
// ms of it waiting for a CPU", with the time stamp of its end: the second figure is the
// time the thread was ready to run while the kernel ran others (a busy machine), read
// from the thread's scheduler statistics; the rest is the program's own. Off unless the environment names a threshold in
// milliseconds in PVL_STALL_PROBE_MS (measurement scripts set it).
class PVLStallProbe : public QObject
{
public:
    static constexpr const char* kEnvironmentKey = "PVL_STALL_PROBE_MS";
    static constexpr int kTickMs = 1;

    // Starts the probe of the program when the environment asks for it (once).
    static void startFromEnvironment()
    {
        static bool started = false;
        bool ok = false;
        const double threshold = qEnvironmentVariable(kEnvironmentKey).toDouble(&ok);
        if (started || !ok || threshold <= 0 || !QCoreApplication::instance())
            return;
        started = true;
        new PVLStallProbe(threshold, QCoreApplication::instance());
        PVLLog("STALL", "probe on: stalls of %1 ms and more are logged", threshold);
    }

    explicit PVLStallProbe(double thresholdMs, QObject* parent = nullptr)
        : QObject(parent), m_thresholdNs(qint64(thresholdMs * 1e6))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_clock.start();
        m_lastTickNs = m_clock.nsecsElapsed();
        m_lastWaitNs = runQueueWaitNs();
        m_timer.start();
    }

    ~PVLStallProbe() override
    {
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }

private:
    // The time the thread has spent ready to run but not running, in ns (the second
    // field of its schedstat); 0 where the kernel keeps no such statistics.
    qint64 runQueueWaitNs() const
    {
        char text[96];
        const ssize_t n = m_schedstat < 0 ? -1 : ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (n <= 0)
            return 0;
        text[n] = 0;
        const char* field = std::strchr(text, ' ');
        return field ? std::strtoll(field + 1, nullptr, 10) : 0;
    }

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 wait = runQueueWaitNs();
        const qint64 waited = wait - m_lastWaitNs;
        m_lastWaitNs = wait;
        // The time the main thread did not come back to its event loop: the gap between
        // two ticks less the tick itself.
        const qint64 held = now - m_lastTickNs - qint64(kTickMs) * 1000000;
        m_lastTickNs = now;
        if (held >= m_thresholdNs)
            PVLLog("STALL", "main thread held %1 ms, %2 ms of it waiting for a CPU",
                   QString::number(double(held) / 1e6, 'f', 1),
                   QString::number(double(std::clamp<qint64>(waited, 0, held)) / 1e6, 'f', 1));
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    qint64 m_lastWaitNs = 0;
    int m_schedstat = -1;
    qint64 m_thresholdNs;
};

#pragma once

#include <QDateTime>

#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pvl {

// A handle on a scheduled closure. Copies share the same timer; cancelling one cancels
// all. A default-constructed handle refers to nothing.
class Timer
{
public:
    Timer() = default;

    void cancel();
    // True while the closure is still to run (one-shot) or still repeating.
    bool isValid() const;

    struct State
    {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        std::function<void()> cancelHook;
        std::mutex hookMutex;
    };
    explicit Timer(std::shared_ptr<State> s) : m_state(std::move(s)) { }

private:
    std::shared_ptr<State> m_state;
};

// The source of time and of delayed work on the main queue. The application installs
// the real clock; tests install a VirtualClock and advance it, so no test waits on the
// wall clock.
class Clock
{
public:
    virtual ~Clock() = default;

    // Seconds since 1 January 1970 UTC.
    virtual double now() const = 0;
    QDateTime currentDateTime() const;
    // Seconds since 1 January 2001 UTC: the absolute time stored settings keep.
    double absoluteTime() const { return now() - 978307200.0; }

    // Runs fn on the main thread once, delaySeconds from now (0 = next turn).
    virtual Timer callAfter(double delaySeconds, std::function<void()> fn) = 0;
    // Runs fn on the main thread every intervalSeconds until the timer is cancelled.
    // The tolerance lets the system shift a firing by up to that much to save power.
    virtual Timer callEvery(double intervalSeconds, double toleranceSeconds, std::function<void()> fn) = 0;

    // Blocks the calling thread for the given time. The virtual clock advances instead
    // (running what falls due in between) so waiting code stays testable.
    virtual void sleepFor(double seconds) = 0;
};

// The clock the program uses; never null. Defaults to the real clock.
Clock& clock();

namespace detail {
// The installed clock; null while the real clock is in use.
extern std::atomic<Clock*> g_installedClock;

// The real clock's time: seconds since 1970 with microseconds (log lines carry six
// decimals), from the system's own call, answered in user space.
inline double realTimeOfDay()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000) / 1e6;
}
} // namespace detail

// clock().now(), read here without calls or tables while the real clock is in use: for
// paths that read the time with cold caches, where every further object, table and
// function counts.
inline double clockNow()
{
    Clock* c = detail::g_installedClock.load(std::memory_order_acquire);
    return c ? c->now() : detail::realTimeOfDay();
}
// Installs c (not owned) as the program's clock; nullptr restores the real clock.
void setClock(Clock* c);

class RealClock : public Clock
{
public:
    double now() const override;
    Timer callAfter(double delaySeconds, std::function<void()> fn) override;
    Timer callEvery(double intervalSeconds, double toleranceSeconds, std::function<void()> fn) override;
    void sleepFor(double seconds) override;
};

// A clock whose time moves only when advance() is called. Due closures run inside
// advance(), in order of their due time (ties in order of scheduling), with now() set
// to each one's due time while it runs.
class VirtualClock : public Clock
{
public:
    explicit VirtualClock(double startSeconds = 1798761600.0 /* 2027-01-01 UTC */);

    double now() const override;
    Timer callAfter(double delaySeconds, std::function<void()> fn) override;
    Timer callEvery(double intervalSeconds, double toleranceSeconds, std::function<void()> fn) override;
    void sleepFor(double seconds) override;

    void advance(double seconds);
    // Runs everything due at the current time (zero-delay closures included).
    void runDue() { advance(0); }
    void setNow(double seconds);
    // Number of scheduled, not cancelled closures.
    int pendingCount() const;
    // Due time of the next pending closure, or a negative number when none.
    double nextDueTime() const;

private:
    struct Entry
    {
        std::shared_ptr<Timer::State> state;
        std::function<void()> fn;
        double interval = 0; // 0 for one-shot
    };
    Timer schedule(double delay, double interval, std::function<void()> fn);

    mutable std::mutex m_mutex;
    double m_now;
    quint64 m_seq = 0;
    std::map<std::pair<double, quint64>, Entry> m_queue;
};

} // namespace pvl

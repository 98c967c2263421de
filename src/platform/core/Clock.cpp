/*
 * Provides the replaceable program clock and its two time sources, one on the system time and
 * QTimer, the other on a queue that moves only when told. Both return Timer handles whose shared
 * State links the handle to the scheduled closure. Cancelling sets a flag that the firing side
 * checks before it runs the closure; for a Qt timer it also runs a hook that disposes of the
 * QTimer. The virtual queue needs no hook and drops cancelled entries as advance() meets them.
 */
#include "platform/core/Clock.h"

#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace pvl {

void Timer::cancel()
{
    if (!m_state)
        return;
    m_state->cancelled = true;
    // Taken out under the lock and called after it is released: of several cancels only one gets
    // the hook, and it runs without hookMutex held.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_state->hookMutex);
        hook = std::move(m_state->cancelHook);
        m_state->cancelHook = nullptr;
    }
    if (hook)
        hook();
}

bool Timer::isValid() const
{
    return m_state && !m_state->cancelled && !m_state->finished;
}

QDateTime Clock::currentDateTime() const
{
    // Rounds to the nearest millisecond rather than cutting off: 1.2346 s gives 1235, not 1234.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(now() * 1000.0)), Qt::UTC);
}

std::atomic<Clock*> detail::g_installedClock{nullptr};

namespace {
RealClock g_realClock;
} // namespace

Clock& clock()
{
    Clock* c = detail::g_installedClock.load(std::memory_order_acquire);
    return c ? *c : g_realClock;
}

void setClock(Clock* c)
{
    detail::g_installedClock.store(c, std::memory_order_release);
}

// ---- RealClock ---------------------------------------------------------------------

double RealClock::now() const
{
    return detail::realTimeOfDay();
}

namespace {

// Creates the QTimer on the main thread; the timer deletes itself when it finishes or
// is cancelled.
Timer startQtTimer(double delaySeconds, double intervalSeconds, double tolerance, std::function<void()> fn)
{
    auto state = std::make_shared<Timer::State>();
    auto create = [state, delaySeconds, intervalSeconds, tolerance, fn = std::move(fn)]() mutable {
        // Off the main thread this closure is posted, so the handle may be cancelled before any
        // QTimer exists.
        if (state->cancelled)
            return;
        auto* timer = new QTimer(QCoreApplication::instance());
        const bool repeating = intervalSeconds > 0;
        timer->setSingleShot(!repeating);
        timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
        const double first = repeating ? intervalSeconds : delaySeconds;
        // Whole milliseconds: 1.5 s gives 1500, while 0.0004 s and negative delays give 0, which
        // fires on the next turn of the event loop.
        timer->setInterval(int(std::max(0.0, std::round(first * 1000.0))));
        QPointer<QTimer> guard(timer);
        {
            std::lock_guard<std::mutex> lock(state->hookMutex);
            // cancel() may be called on any thread, but a QTimer must be stopped on its own, hence
            // the post. The QPointer is null by then if the timer has already deleted itself.
            state->cancelHook = [guard] {
                MainThread::post([guard] {
                    if (guard) {
                        guard->stop();
                        guard->deleteLater();
                    }
                });
            };
        }
        QObject::connect(timer, &QTimer::timeout, timer, [state, timer, repeating, fn] {
            // Catches a cancel that came before the hook was set, or whose posted stop has not run
            // yet.
            if (state->cancelled) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            if (!repeating) {
                // Set before fn runs, so isValid() is already false inside a one-shot closure.
                // deleteLater() only queues the deletion, so the timer outlives this call.
                state->finished = true;
                timer->deleteLater();
            }
            fn();
        });
        timer->start();
    };
    if (MainThread::isMainThread())
        create();
    else
        MainThread::post(std::move(create));
    return Timer(state);
}

} // namespace

Timer RealClock::callAfter(double delaySeconds, std::function<void()> fn)
{
    return startQtTimer(delaySeconds, 0, 0, std::move(fn));
}

Timer RealClock::callEvery(double intervalSeconds, double toleranceSeconds, std::function<void()> fn)
{
    // The lower bound keeps the interval positive, since startQtTimer takes 0 to mean one-shot.
    // The tolerance only selects the coarse or the precise timer type.
    return startQtTimer(intervalSeconds, std::max(intervalSeconds, 0.001), toleranceSeconds, std::move(fn));
}

void RealClock::sleepFor(double seconds)
{
    if (seconds > 0)
        QThread::usleep((unsigned long)(seconds * 1e6));
}

// ---- VirtualClock ------------------------------------------------------------------

VirtualClock::VirtualClock(double startSeconds) : m_now(startSeconds) { }

double VirtualClock::now() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

Timer VirtualClock::schedule(double delay, double interval, std::function<void()> fn)
{
    auto state = std::make_shared<Timer::State>();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key is the due time, then a rising sequence number, which keeps equal due times apart
    // and in scheduling order.
    m_queue.emplace(std::make_pair(m_now + std::max(0.0, delay), m_seq++), Entry{state, std::move(fn), interval});
    return Timer(state);
}

Timer VirtualClock::callAfter(double delaySeconds, std::function<void()> fn)
{
    return schedule(delaySeconds, 0, std::move(fn));
}

Timer VirtualClock::callEvery(double intervalSeconds, double, std::function<void()> fn)
{
    // A zero interval would re-arm at the same time for ever and advance() would not end.
    const double interval = std::max(intervalSeconds, 1e-6);
    return schedule(interval, interval, std::move(fn));
}

void VirtualClock::sleepFor(double seconds)
{
    advance(seconds);
}

void VirtualClock::advance(double seconds)
{
    double target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Fixed once at the start. With now at 100 and a 10 s repeat, advance(25) runs the closure
        // at 110 and 120, leaves it queued for 130 and ends at 125.
        target = m_now + std::max(0.0, seconds);
    }
    for (;;) {
        Entry entry;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_queue.begin();
            while (it != m_queue.end() && it->second.state->cancelled)
                it = m_queue.erase(it);
            if (it == m_queue.end() || it->first.first > target)
                break;
            // An entry can be overdue after setNow() jumped ahead; time must not step back to its
            // due time.
            m_now = std::max(m_now, it->first.first);
            entry = std::move(it->second);
            m_queue.erase(it);
            if (entry.interval > 0) {
                // Re-arm before running so the closure may cancel its own timer.
                m_queue.emplace(std::make_pair(m_now + entry.interval, m_seq++),
                                Entry{entry.state, entry.fn, entry.interval});
            } else {
                entry.state->finished = true;
            }
        }
        // Called without the lock, so the closure may read now(), schedule more work or call
        // advance() itself.
        entry.fn();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A nested advance() may already have gone past this target.
    m_now = std::max(m_now, target);
}

// Runs nothing: closures that the jump makes overdue wait for the next advance() or runDue().
void VirtualClock::setNow(double seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now = seconds;
}

int VirtualClock::pendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    // Cancelled entries can stay queued until advance() reaches them, so the map's size would
    // count too many.
    for (const auto& [key, e] : m_queue)
        if (!e.state->cancelled)
            ++n;
    return n;
}

double VirtualClock::nextDueTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [key, e] : m_queue)
        if (!e.state->cancelled)
            return key.first;
    return -1;
}

} // namespace pvl

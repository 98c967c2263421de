/*
 * Runs closures when they fall due, one at a time, on a single worker thread that sleeps until the
 * earliest entry of a time-ordered queue. A delayed closure sits in cells shared by its timer
 * entry and its cancel routine, so whichever comes first takes it. Cancelling leaves the timer
 * entry queued; when its time comes it finds the cells used and does nothing.
 */
#include "scriptrunner/DelayQueue.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace pvl::runner {

DelayQueue::DelayQueue() : m_thread([this] { run(); }) { }

DelayQueue::~DelayQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Waits for a closure that is already running; entries still queued are not run.
    m_thread.join();
}

DelayQueue::CancelRoutine DelayQueue::dispatch_after_delay(std::function<void()> block, double seconds)
{
    if (!block)
        return {};
    // The two cells the routine and the timer share: the closure still to run, and
    // whether the routine has been used.
    struct Cells
    {
        std::mutex mutex;
        std::function<void()> pending;
        bool routineSet = true;
    };
    auto cells = std::make_shared<Cells>();
    cells->pending = std::move(block);

    CancelRoutine cancel = [this, cells](bool drop) {
        std::function<void()> due;
        {
            std::lock_guard lock(cells->mutex);
            if (!drop && cells->pending)
                due = std::move(cells->pending);
            // A moved-from std::function has an unspecified state, so it is emptied by hand before
            // a second call can test it.
            cells->pending = nullptr;
            cells->routineSet = false;
        }
        if (due)
            post(std::move(due), Clock::now());
    };

    // Limits beyond about 30 years, or not numbers at all, are as good as none.
    if (!(seconds >= 0))
        seconds = 0;
    // 1e9 seconds are 1e18 nanoseconds, which a signed 64-bit count still holds; NaN has already
    // become 0.
    seconds = std::min(seconds, 1e9);
    const auto when =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    post(
        [cells, cancel] {
            bool set;
            {
                std::lock_guard lock(cells->mutex);
                set = cells->routineSet;
            }
            if (set)
                cancel(false);
        },
        when);
    return cancel;
}

void DelayQueue::post(std::function<void()> fn, Clock::time_point when)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace(when, std::move(fn));
    }
    m_wake.notify_all();
}

void DelayQueue::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto first = m_queue.begin();
        if (first->first > Clock::now()) {
            m_wake.wait_until(lock, first->first);
            continue;
        }
        std::function<void()> fn = std::move(first->second);
        m_queue.erase(first);
        // Unlocked during the call, because a due timer entry calls cancel, which locks m_mutex
        // again through post.
        lock.unlock();
        fn();
        lock.lock();
    }
}

} // namespace pvl::runner

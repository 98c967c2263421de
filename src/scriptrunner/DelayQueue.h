#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace pvl::runner {

// Closures run after a delay on a thread of their own, so that a time limit expires even
// while the main thread is busy with a script that does not end.
class DelayQueue
{
public:
    DelayQueue();
    ~DelayQueue();
    DelayQueue(const DelayQueue&) = delete;
    DelayQueue& operator=(const DelayQueue&) = delete;

    // The cancel routine of a delayed closure: with false it runs the closure at once
    // (unless it already ran or was dropped), with true it drops it; either way the
    // routine has done its work after the first call.
    using CancelRoutine = std::function<void(bool runNow)>;

    // Schedules block to run after the given seconds and returns its cancel routine; an
    // empty block schedules nothing and returns an empty routine.
    CancelRoutine dispatch_after_delay(std::function<void()> block, double seconds);

private:
    using Clock = std::chrono::steady_clock;
    void post(std::function<void()> fn, Clock::time_point when);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<Clock::time_point, std::function<void()>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace pvl::runner

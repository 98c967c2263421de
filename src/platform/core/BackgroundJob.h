#pragma once

#include <functional>
#include <thread>

namespace pvl {

// One piece of work on a thread of its own, started when the job is made. Waiting for
// it joins that thread, so everything the work did happens before the waiter goes on,
// in a way thread checkers see (Qt's thread pool and futures hand over inside Qt, which
// is not built with the sanitizer). A job that goes is waited for first: work in flight
// is never cut off. The owner alone waits, moves or destroys a job.
class BackgroundJob
{
public:
    // A job with nothing to do: finished.
    BackgroundJob() = default;
    // Runs work on a new thread (on the caller's, before returning, when no thread can be
    // started).
    explicit BackgroundJob(std::function<void()> work);
    ~BackgroundJob();
    BackgroundJob(BackgroundJob&& other) noexcept = default;
    // Waits for the work held so far, then takes other's.
    BackgroundJob& operator=(BackgroundJob&& other) noexcept;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Returns once the work is done (at once when there is none or it was waited for).
    void waitForFinished();

private:
    std::thread m_thread;
};

} // namespace pvl

#pragma once

#include <functional>
#include <memory>

// Runs fn on the main thread and waits for it at most `timeoutSeconds`: at once when
// called on the main thread, else queued there. YES when fn ran within the time. A
// device thread that reports a gesture while the main thread waits for that device
// thread (a device stop) thus gives up instead of deadlocking; fn is then dropped if it
// has not started yet. fn must not refer to the caller's stack (it may run after the
// caller gave up): PVLBoundedMainResult keeps a result safely.
bool PVLRunOnMainBounded(std::function<void()> fn, double timeoutSeconds);

// The answer of fn on the main thread, or `fallback` when the main thread did not get to
// it within the time.
template <typename R> R PVLBoundedMainResult(std::function<R()> fn, R fallback, double timeoutSeconds)
{
    auto result = std::make_shared<R>(fallback);
    const bool ran = PVLRunOnMainBounded([result, fn = std::move(fn)] { *result = fn(); }, timeoutSeconds);
    return ran ? *result : fallback;
}

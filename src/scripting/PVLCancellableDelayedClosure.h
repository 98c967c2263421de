#pragma once

#include "platform/core/Clock.h"

#include <functional>
#include <memory>

// Work scheduled on the main queue after a delay, with a handle that either drops it or
// runs it at once: call(true) drops pending work, call(false) posts it to the main queue
// now. Either call disarms the handle, so later calls (and the timer) do nothing.
class PVLCancellableDelayedClosure
{
public:
    PVLCancellableDelayedClosure() = default;
    static PVLCancellableDelayedClosure schedule(double delaySeconds, std::function<void()> work);

    // Whether the handle refers to scheduled work at all (also work that has run).
    bool isSet() const { return m_state != nullptr; }
    void call(bool cancel);

private:
    struct State
    {
        std::function<void()> work;
        pvl::Timer timer;
    };
    std::shared_ptr<State> m_state;
};

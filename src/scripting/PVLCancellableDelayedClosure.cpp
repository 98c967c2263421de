/*
 * Keeps the work in a state that copies of a handle share; the timer and call() each take the work
 * out before using it, so it runs at most once.
 */
#include "scripting/PVLCancellableDelayedClosure.h"

PVLCancellableDelayedClosure PVLCancellableDelayedClosure::schedule(double delaySeconds, std::function<void()> work)
{
    PVLCancellableDelayedClosure handle;
    handle.m_state = std::make_shared<State>();
    handle.m_state->work = std::move(work);
    // Held weakly, so that a pending timer does not keep the work alive after the last handle is
    // gone.
    std::weak_ptr<State> weak = handle.m_state;
    handle.m_state->timer = pvl::clock().callAfter(delaySeconds, [weak] {
        if (auto state = weak.lock()) {
            auto work = std::move(state->work);
            state->work = nullptr;
            if (work)
                work();
        }
    });
    return handle;
}

void PVLCancellableDelayedClosure::call(bool cancel)
{
    if (!m_state)
        return;
    std::function<void()> work = std::move(m_state->work);
    m_state->work = nullptr;
    m_state->timer.cancel();
    if (!cancel && work)
        pvl::clock().callAfter(0, std::move(work));
}

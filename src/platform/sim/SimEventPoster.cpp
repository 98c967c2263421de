/*
 * Appends each posted event to a list under the mutex, then passes it to the observer on the same
 * thread. Held modifier flags are only what was last set; posting does not change them.
 */
#include "platform/sim/SimEventPoster.h"

namespace pvl {

void SimEventPoster::post(const SyntheticEvent& event)
{
    std::function<void(const SyntheticEvent&)> observer;
    {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
        // The observer is copied out and called after the lock ends, so it can call back into this
        // object without deadlock.
        observer = m_observer;
    }
    if (observer)
        observer(event);
}

quint64 SimEventPoster::heldModifierFlags() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

void SimEventPoster::setHeldModifierFlags(quint64 flags)
{
    std::lock_guard lock(m_mutex);
    m_held = flags;
}

QList<SyntheticEvent> SimEventPoster::postedEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

QList<SyntheticEvent> SimEventPoster::takePostedEvents()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
}

void SimEventPoster::setObserver(std::function<void(const SyntheticEvent&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

} // namespace pvl

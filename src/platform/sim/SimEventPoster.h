#pragma once

#include "platform/events/EventPoster.h"

#include <QList>

#include <functional>
#include <mutex>

namespace pvl {

// The simulated desktop's event stream: keeps every posted event in order and holds
// the modifier keys a test says are held.
class SimEventPoster : public EventPoster
{
public:
    void post(const SyntheticEvent& event) override;
    quint64 heldModifierFlags() const override;

    // ---- driving and observing
    void setHeldModifierFlags(quint64 flags);
    QList<SyntheticEvent> postedEvents() const;
    // The events posted since the last call.
    QList<SyntheticEvent> takePostedEvents();
    // Called (outside the lock) after each posted event, on the posting thread.
    void setObserver(std::function<void(const SyntheticEvent&)> observer);

private:
    mutable std::mutex m_mutex;
    QList<SyntheticEvent> m_events;
    quint64 m_held = 0;
    std::function<void(const SyntheticEvent&)> m_observer;
};

} // namespace pvl

#pragma once

#include "platform/events/EventTapChain.h"

#include <QList>

#include <deque>
#include <optional>

namespace pvl {

// A stand-in for the desktop's input that tests drive: it injects events into a chain
// and keeps what got through, refuses or spoils tap creations on request, and switches
// taps off the way the desktop does (time-out, user input). It also delivers the event
// types that only exist on other systems (rotate, magnify, gesture).
class SimEventTapSource
{
public:
    explicit SimEventTapSource(EventTapChain& chain);
    ~SimEventTapSource();

    EventTapChain& chain() { return m_chain; }

    // Delivers the event; the event as the taps passed it on, or nothing when swallowed.
    std::optional<TapEvent> inject(const TapEvent& event);
    // Every event that got through, in order (cleared by clear()).
    const QList<TapEvent>& passed() const { return m_passed; }
    int swallowedCount() const { return m_swallowed; }
    void clear();

    // The next creations (in order) end like this; later ones succeed.
    void queueCreationOutcomes(std::initializer_list<EventTapChain::CreationOutcome> outcomes);
    // Every creation ends like this from now on (Created restores the normal case).
    void setCreationOutcome(EventTapChain::CreationOutcome outcome);
    int creationCount() const { return m_creations; }

    // The desktop switches the tap off and tells its callback.
    void timeOut(InputTap& tap) { m_chain.disableTap(tap, TapEventType::TapDisabledByTimeout); }
    void disableByUserInput(InputTap& tap) { m_chain.disableTap(tap, TapEventType::TapDisabledByUserInput); }

private:
    EventTapChain& m_chain;
    QList<TapEvent> m_passed;
    int m_swallowed = 0;
    int m_creations = 0;
    std::deque<EventTapChain::CreationOutcome> m_queued;
    EventTapChain::CreationOutcome m_outcome = EventTapChain::CreationOutcome::Created;
};

} // namespace pvl

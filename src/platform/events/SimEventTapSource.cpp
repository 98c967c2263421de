/*
 * Feeds events through a tap chain and decides how each tap creation on it ends, taking queued
 * outcomes before the standing one.
 */
#include "platform/events/SimEventTapSource.h"

namespace pvl {

SimEventTapSource::SimEventTapSource(EventTapChain& chain) : m_chain(chain)
{
    m_chain.setCreationPolicy([this](const EventTapRequest&) {
        ++m_creations;
        if (!m_queued.empty()) {
            const auto outcome = m_queued.front();
            m_queued.pop_front();
            return outcome;
        }
        return m_outcome;
    });
}

SimEventTapSource::~SimEventTapSource()
{
    // The policy captures this object, so it is replaced by an empty one before the members it
    // uses go away.
    m_chain.setCreationPolicy({});
}

std::optional<TapEvent> SimEventTapSource::inject(const TapEvent& event)
{
    // Taps change events in place; working on a copy leaves the caller's event as it was.
    TapEvent e = event;
    if (!m_chain.deliver(e)) {
        ++m_swallowed;
        return std::nullopt;
    }
    m_passed.append(e);
    return e;
}

void SimEventTapSource::clear()
{
    m_passed.clear();
    m_swallowed = 0;
}

void SimEventTapSource::queueCreationOutcomes(std::initializer_list<EventTapChain::CreationOutcome> outcomes)
{
    m_queued.insert(m_queued.end(), outcomes.begin(), outcomes.end());
}

void SimEventTapSource::setCreationOutcome(EventTapChain::CreationOutcome outcome)
{
    m_outcome = outcome;
}

} // namespace pvl

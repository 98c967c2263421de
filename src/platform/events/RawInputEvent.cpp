/*
 * Distributes observed input events to handlers kept in a map under a mutex. publish() takes a
 * snapshot of the handlers and then calls them one after another on the publishing thread.
 */
#include "platform/events/RawInputEvent.h"

#include <vector>

namespace pvl {

RawInputEventStream::SubscriptionId RawInputEventStream::subscribe(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ids only count up and the map sorts by id, which gives delivery in order of subscription.
    const SubscriptionId id = m_next++;
    m_handlers.emplace(id, std::make_shared<Handler>(std::move(handler)));
    return id;
}

void RawInputEventStream::unsubscribe(SubscriptionId id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers.erase(id);
}

bool RawInputEventStream::hasSubscribers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_handlers.empty();
}

void RawInputEventStream::publish(const RawInputEvent& event) const
{
    // A copy of the handlers, called outside the lock: a handler may (un)subscribe.
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handlers.reserve(m_handlers.size());
        for (const auto& entry : m_handlers)
            handlers.push_back(entry.second);
    }
    // The shared pointers keep a handler alive if it is unsubscribed during this loop; it still
    // receives this event, while one added now waits for the next.
    for (const auto& h : handlers)
        (*h)(event);
}

RawInputEventStream& rawInputEvents()
{
    static RawInputEventStream stream;
    return stream;
}

} // namespace pvl

#include "platform/events/EventPoster.h"

#include <atomic>

namespace pvl {

namespace {

// Until the application installs a poster, events go nowhere and no key is held.
class DiscardingEventPoster : public EventPoster
{
public:
    void post(const SyntheticEvent&) override { }
    quint64 heldModifierFlags() const override { return 0; }
};

std::atomic<EventPoster*> g_poster{nullptr};

} // namespace

EventPoster& eventPoster()
{
    if (EventPoster* p = g_poster.load())
        return *p;
    static DiscardingEventPoster discarding;
    return discarding;
}

void setEventPoster(EventPoster* poster)
{
    g_poster.store(poster);
}

} // namespace pvl

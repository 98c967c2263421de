/*
 * Passes input events through a sorted list of taps and keeps the list of grabs beside it. m_taps
 * owns the taps, while m_ordered holds plain pointers to the hooked-in ones and is rebuilt by
 * reorder() whenever that set changes; deliver() and wants() read only m_ordered. Grabs have a
 * mutex of their own, and each change of them ends with a call to the handler outside that lock.
 */
#include "platform/events/EventTapChain.h"

#include <algorithm>
#include <tuple>

namespace pvl {

bool InputTap::addToRunLoop()
{
    if (!m_valid)
        return false;
    // A repeated call changes nothing and still returns true.
    if (!m_inRunLoop) {
        m_inRunLoop = true;
        m_chain->reorder();
    }
    return true;
}

EventTapChain::EventTapChain() = default;
EventTapChain::~EventTapChain() = default;

std::shared_ptr<InputTap> EventTapChain::createTap(const EventTapRequest& request, EventTapCallback callback)
{
    const CreationOutcome outcome = m_creationPolicy ? m_creationPolicy(request) : CreationOutcome::Created;
    if (outcome == CreationOutcome::Failed)
        return nullptr;
    // The constructor is private and open to the chain as a friend, which std::make_shared could
    // not use. An invalid tap is stored as well; a refused one takes no serial.
    std::shared_ptr<InputTap> tap(
        new InputTap(this, request, std::move(callback), outcome == CreationOutcome::Created, ++m_serial));
    m_taps.push_back(tap);
    return tap;
}

void EventTapChain::removeTap(const std::shared_ptr<InputTap>& tap)
{
    if (!tap)
        return;
    // The owner may still hold the tap, so it is switched off as well as dropped. reorder() must
    // follow the erase, since m_ordered would otherwise keep a pointer to a tap that may be gone.
    tap->setEnabled(false);
    std::erase(m_taps, tap);
    reorder();
}

void EventTapChain::reorder()
{
    m_ordered.clear();
    for (const auto& tap : m_taps)
        if (tap->m_inRunLoop)
            m_ordered.push_back(tap.get());
    // With head taps 1 and 3 and tail taps 2 and 4 at one location, the last parts of the key are
    // -1, -3, 2 and 4, giving the order 3, 1, 2, 4. The serial is made signed before it is
    // negated, because an unsigned one would wrap.
    auto key = [](const InputTap* t) {
        const bool head = t->m_request.placement == EventTapPlacement::HeadInsert;
        // A later head tap goes first; a later tail tap goes last.
        return std::make_tuple(int(t->m_request.location), head ? 0 : 1,
                               head ? -qint64(t->m_serial) : qint64(t->m_serial));
    };
    std::sort(m_ordered.begin(), m_ordered.end(),
              [&](const InputTap* a, const InputTap* b) { return key(a) < key(b); });
}

bool EventTapChain::deliver(TapEvent& event)
{
    const TapEventType type = event.type();
    const TapEventMask bit = tapEventMaskBit(type);
    // By index: a callback may hook in a new tap, which then sees the next event.
    for (size_t i = 0; i < m_ordered.size(); ++i) {
        InputTap& tap = *m_ordered[i];
        // Checked at each tap's turn, so a tap that an earlier callback switched off is already
        // skipped for this event.
        if (!(tap.m_request.mask & bit) || !tap.isEnabled())
            continue;
        if (tap.isListenOnly()) {
            TapEvent copy = event;
            tap.m_callback(tap, type, copy);
            continue;
        }
        TapEvent* result = tap.m_callback(tap, type, event);
        if (!result)
            return false;
        // A tap may answer with an event object of its own; its content is copied into the
        // caller's, where later taps and the caller find it.
        if (result != &event)
            event = *result;
    }
    return true;
}

bool EventTapChain::wants(TapEventType type) const
{
    const TapEventMask bit = tapEventMaskBit(type);
    return std::any_of(m_ordered.begin(), m_ordered.end(),
                       [bit](const InputTap* t) { return (t->m_request.mask & bit) && t->isEnabled(); });
}

void EventTapChain::disableTap(InputTap& tap, TapEventType pseudoType)
{
    // Switched off before the callback runs, so a callback that switches the tap on again has the
    // last word. The notice goes straight to this tap, whatever its mask.
    tap.setEnabled(false);
    TapEvent notice(pseudoType);
    tap.m_callback(tap, pseudoType, notice);
}

EventTapChain::GrabId EventTapChain::addGrab(const EventGrab& grab, std::weak_ptr<InputTap> tap)
{
    GrabId id;
    // The handler is copied under the lock and called after it is released: it may call grabs(),
    // which takes the same non-recursive mutex.
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> lock(m_grabMutex);
        id = m_nextGrab++;
        m_grabs.push_back(GrabEntry{id, grab, std::move(tap)});
        changed = m_grabsChanged;
    }
    if (changed)
        changed();
    return id;
}

QList<EventTapChain::GrabId> EventTapChain::replaceGrabs(const QList<GrabId>& remove, const QList<EventGrab>& add,
                                                         std::weak_ptr<InputTap> tap)
{
    QList<GrabId> ids;
    ids.reserve(add.size());
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> lock(m_grabMutex);
        const auto before = m_grabs.size();
        std::erase_if(m_grabs, [&remove](const GrabEntry& e) { return remove.contains(e.id); });
        for (const EventGrab& grab : add) {
            ids.append(m_nextGrab);
            m_grabs.push_back(GrabEntry{m_nextGrab++, grab, tap});
        }
        // The size alone is not enough: removing one grab and adding one leaves it equal. Ids that
        // match nothing, with nothing to add, cause no call.
        if (before != m_grabs.size() || !add.isEmpty())
            changed = m_grabsChanged;
    }
    if (changed)
        changed();
    return ids;
}

void EventTapChain::removeGrab(GrabId id)
{
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> lock(m_grabMutex);
        const auto it = std::find_if(m_grabs.begin(), m_grabs.end(), [id](const GrabEntry& e) { return e.id == id; });
        if (it == m_grabs.end())
            return;
        m_grabs.erase(it);
        changed = m_grabsChanged;
    }
    if (changed)
        changed();
}

QList<EventGrab> EventTapChain::grabs() const
{
    std::lock_guard<std::mutex> lock(m_grabMutex);
    QList<EventGrab> out;
    for (const GrabEntry& e : m_grabs)
        out.append(e.grab);
    return out;
}

std::shared_ptr<InputTap> EventTapChain::tapForGrab(const EventGrab& grab) const
{
    std::lock_guard<std::mutex> lock(m_grabMutex);
    // Equality covers every field of the grab, including claimed and capsLockExact. The first
    // match decides, even if its tap is gone and the answer is null.
    for (const GrabEntry& e : m_grabs)
        if (e.grab == grab)
            return e.tap.lock();
    return nullptr;
}

void EventTapChain::setGrabsChangedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_grabMutex);
    m_grabsChanged = std::move(handler);
}

namespace {
EventTapChain* g_installed = nullptr;
}

EventTapChain& eventTapChain()
{
    static EventTapChain own;
    return g_installed ? *g_installed : own;
}

void setEventTapChain(EventTapChain* chain)
{
    // The chain is not owned, so it must outlive its use here; null brings back the built-in one.
    g_installed = chain;
}

} // namespace pvl

#pragma once

#include "platform/events/TapEvent.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pvl {

// Where a tap sits in the desktop's input: where hardware events enter (every HID tap
// sees an event before any session tap) or where they reach the login session.
enum class EventTapLocation
{
    HID,
    Session
};
// A head tap goes before the taps already at its location, a tail tap after them.
enum class EventTapPlacement
{
    HeadInsert,
    TailAppend
};
// An active tap may change or swallow events; a listen-only tap only observes them.
enum class EventTapOptions
{
    Default,
    ListenOnly
};

class InputTap;
class EventTapChain;

// A tap's callback. It returns the event to pass on (normally `event` itself, changed in
// place where the tap changes it) or nullptr to swallow it. Listen-only taps get a copy
// and their answer is ignored. The pseudo-types (tap switched off) come with an empty
// event of that type.
using EventTapCallback = std::function<TapEvent*(InputTap& tap, TapEventType type, TapEvent& event)>;

struct EventTapRequest
{
    EventTapLocation location = EventTapLocation::Session;
    EventTapPlacement placement = EventTapPlacement::HeadInsert;
    EventTapOptions options = EventTapOptions::Default;
    TapEventMask mask = 0;
};

// One event tap. The chain made it; its owner switches it on and off (from any thread)
// and hooks it into delivery once. Taps start switched on, as the desktop makes them.
class InputTap
{
public:
    const EventTapRequest& request() const { return m_request; }
    bool isListenOnly() const { return m_request.options == EventTapOptions::ListenOnly; }
    // An invalid tap exists but never delivers anything and cannot be hooked in.
    bool isValid() const { return m_valid; }
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool on) { m_enabled.store(on, std::memory_order_relaxed); }
    // Hooks a valid tap into delivery (its run-loop source); false for an invalid one.
    bool addToRunLoop();
    bool inRunLoop() const { return m_inRunLoop; }

private:
    friend class EventTapChain;
    InputTap(EventTapChain* chain, const EventTapRequest& request, EventTapCallback callback, bool valid,
             quint64 serial)
        : m_chain(chain), m_request(request), m_callback(std::move(callback)), m_valid(valid), m_serial(serial)
    { }

    EventTapChain* m_chain;
    EventTapRequest m_request;
    EventTapCallback m_callback;
    bool m_valid;
    quint64 m_serial;
    bool m_inRunLoop = false;
    std::atomic<bool> m_enabled{true};
};

// An input that the desktop hands to the program alone until the program decides: a
// button or key (with exactly these modifier flags, PVLModifierFlags bits), or the whole
// keyboard. Only where a grab exists can the taps' answer swallow or change real input;
// elsewhere the desktop has delivered the event already and the taps only observe it.
// A wheel grab takes every wheel step (any modifiers) as a scroll event.
struct EventGrab
{
    enum class Kind
    {
        Button,
        Key,
        Keyboard,
        Wheel
    };
    Kind kind = Kind::Button;
    // Button: event button number (0 left, 1 right, 2 middle, 3 and up the others).
    int button = 0;
    // Key: virtual key code.
    int keyCode = 0;
    quint64 modifiers = 0;
    // Key: the Caps Lock state must be the one in `modifiers` (0x10000); otherwise the
    // grab holds with Caps Lock on and off.
    bool capsLockExact = false;
    // Key: every press is the program's, whatever the taps answer. The desktop drops it
    // at once instead of holding the keyboard until the main thread has asked the taps
    // (which a busy program may not do in time); the taps hear of it afterwards.
    bool claimed = false;
    bool operator==(const EventGrab&) const = default;
};

// The program's event taps in the order the desktop delivers to them: HID taps before
// session taps, head taps before tail taps (a later head tap before an earlier one, a
// later tail tap after an earlier one). The event sources (the simulated one, the X11
// one) feed every input event through deliver(); the tap owners create taps, switch them
// and register grabs. Creation and delivery happen on the main thread; switching a tap
// and the grab list may be used from any thread.
class EventTapChain
{
public:
    enum class CreationOutcome
    {
        Created,
        Failed,
        Invalid
    };
    // Lets a source refuse a creation (no tap) or make an invalid tap.
    using CreationPolicy = std::function<CreationOutcome(const EventTapRequest&)>;
    using GrabId = quint64;

    EventTapChain();
    ~EventTapChain();
    EventTapChain(const EventTapChain&) = delete;
    EventTapChain& operator=(const EventTapChain&) = delete;

    // A new tap, or null when the desktop refused it. The tap is switched on but delivers
    // only after addToRunLoop().
    std::shared_ptr<InputTap> createTap(const EventTapRequest& request, EventTapCallback callback);
    void setCreationPolicy(CreationPolicy policy) { m_creationPolicy = std::move(policy); }
    // Takes the tap out of the chain for good (its owner is going away).
    void removeTap(const std::shared_ptr<InputTap>& tap);

    // Hands one event to every hooked-in, switched-on tap that wants its type, in
    // delivery order. Returns false when a tap swallowed it (no later tap sees it);
    // otherwise the event holds what the active taps made of it.
    bool deliver(TapEvent& event);
    // Whether a hooked-in, switched-on tap wants events of this type.
    bool wants(TapEventType type) const;

    // The source switched the tap off (pseudo-type TapDisabledByTimeout or
    // TapDisabledByUserInput): the tap goes off and its callback hears why.
    void disableTap(InputTap& tap, TapEventType pseudoType);

    // Grabs of the tap owners. The tap given with a grab is the one told when the
    // desktop had to let a grabbed event go undecided (time-out).
    GrabId addGrab(const EventGrab& grab, std::weak_ptr<InputTap> tap = {});
    void removeGrab(GrabId id);
    // Removes the grabs `remove` and adds `add` (all for `tap`) in one change of the
    // list; the ids of the added grabs, in order.
    QList<GrabId> replaceGrabs(const QList<GrabId>& remove, const QList<EventGrab>& add,
                               std::weak_ptr<InputTap> tap = {});
    QList<EventGrab> grabs() const;
    // The tap of the first grab that covers the event (none: null).
    std::shared_ptr<InputTap> tapForGrab(const EventGrab& grab) const;
    // Called (on the thread that changed them) after the grab list changed.
    void setGrabsChangedHandler(std::function<void()> handler);

private:
    friend class InputTap;
    void reorder();

    CreationPolicy m_creationPolicy;
    quint64 m_serial = 0;
    std::vector<std::shared_ptr<InputTap>> m_taps;
    // Hooked-in taps in delivery order.
    std::vector<InputTap*> m_ordered;

    struct GrabEntry
    {
        GrabId id;
        EventGrab grab;
        std::weak_ptr<InputTap> tap;
    };
    mutable std::mutex m_grabMutex;
    std::vector<GrabEntry> m_grabs;
    GrabId m_nextGrab = 1;
    std::function<void()> m_grabsChanged;
};

// The chain the program uses (never null: one of its own until another is installed);
// tests install their own.
EventTapChain& eventTapChain();
void setEventTapChain(EventTapChain* chain);

} // namespace pvl

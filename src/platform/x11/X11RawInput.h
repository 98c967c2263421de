#pragma once

#include "platform/events/OwnEventTable.h"
#include "platform/events/RawInputEvent.h"
#include "platform/x11/X11Connection.h"

#include <QPointF>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace pvl {

// Listens to the input of every device on the X server without taking it from anyone
// (XInput 2 raw key, button and motion events on the root window) and publishes each as a
// typed event on the raw input stream: the virtual key code, the modifier flags from the
// XKB state, the button, the pointer position (read by the connection's reader with the
// event), the deltas and the server time. Wheel
// buttons 4 to 7 become scroll events. An event whose kind and detail match an entry of
// the own-event table is marked as the program's own. Events are handled on the thread
// that owns the connection.
//
// Raw motion comes only from devices that report relative motion (and from absolute
// devices of their own); the server makes none for absolute XTest motion (what remote
// desktops, virtual machines' pointers and xdotool's mousemove send) or for warps.
// While a button or a modifier is held, or while the program wants pointer moves, the
// pointer is also polled, and a position that no raw motion brought is published as
// motion of its own.
class X11RawInput
{
public:
    // The connection, the table and the stream must outlive the listener.
    X11RawInput(X11Connection& connection, OwnEventTable& ownEvents, RawInputEventStream& stream = rawInputEvents());
    ~X11RawInput();
    X11RawInput(const X11RawInput&) = delete;
    X11RawInput& operator=(const X11RawInput&) = delete;

    // Whether the server has XInput 2 and the listening began.
    bool isListening() const { return m_xinputOpcode != 0; }
    // The modifier flags of the keyboard state last reported by the server.
    quint64 currentFlags() const { return m_flags.load(); }
    // Whether the program wants pointer moves now (asked on the thread of the
    // connection's handlers, a few times a second).
    void setMotionWanted(std::function<bool()> wanted) { m_motionWanted = std::move(wanted); }

    static constexpr int kMotionPollMs = 15;
    static constexpr int kIdlePollMs = 100;

private:
    void onEvent(const xcb_generic_event_t* event);
    void onRawEvent(uint16_t eventType, const void* event);
    // The position the connection read with the event being delivered, else the last.
    QPointF pointerLocation();
    void pollPointer();

    X11Connection& m_x;
    OwnEventTable& m_own;
    RawInputEventStream& m_stream;
    X11Connection::SubscriptionId m_subscription = 0;
    uint8_t m_xinputOpcode = 0;
    uint8_t m_xkbFirstEvent = 0;
    std::atomic<quint64> m_flags{0};
    // The side bits of the modifier keys held (connection thread only).
    quint64 m_sideBits = 0;
    QPointF m_lastLocation;
    quint64 m_lastTime = 0;
    // Bit n: X button n is down (connection thread only).
    quint32 m_heldButtons = 0;
    bool m_ownWindowDrag = false;
    std::function<bool()> m_motionWanted;
    std::unique_ptr<QTimer> m_motionPoll;
};

} // namespace pvl

#pragma once

#include "platform/events/OwnEventTable.h"
#include "platform/events/RawInputEvent.h"
#include "platform/x11/X11Connection.h"

#include <QPointF>

#include <atomic>

namespace pvl {

// Listens to the input of every device on the X server without taking it from anyone
// (XInput 2 raw key, button and motion events on the root window) and publishes each as a
// typed event on the raw input stream: the virtual key code, the modifier flags from the
// XKB state, the button, the pointer position (read by the connection's reader with the
// event), the deltas and the server time. Wheel
// buttons 4 to 7 become scroll events. An event whose kind and detail match an entry of
// the own-event table is marked as the program's own. Events are handled on the thread
// that owns the connection.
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

private:
    void onEvent(const xcb_generic_event_t* event);
    void onRawEvent(uint16_t eventType, const void* event);
    // The position the connection read with the event being delivered, else the last.
    QPointF pointerLocation();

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
};

} // namespace pvl

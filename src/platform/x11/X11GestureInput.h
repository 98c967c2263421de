#pragma once

#include "platform/events/TapEvent.h"

#include <QList>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pvl {

// Turns the X server's touchpad gesture events (XInput 2.4 pinch and swipe) into the
// system gesture events the event taps know: generic gesture events (type 29) that carry
// in their gesture-type field a gesture's begin (19) or end (20), a pinch's change of
// scale (magnify, 30) or its turn (rotate, 18), or a swipe's motion (31) with its
// deltas. (The taps take a pinch only as a generic gesture event.)
//
// The server reports the scale since the pinch began (1 at its start) and the turn in
// degrees clockwise; the taps read the change of scale since the last event and the
// turn in degrees anticlockwise. The decoder keeps the last scale for that.
class X11GestureDecoder
{
public:
    static constexpr int kGestureTypeField = TapEventField::GestureEventType;
    static constexpr int kMagnificationField = TapEventField::GestureMagnification;
    static constexpr int kRotationField = TapEventField::GestureRotation;
    static constexpr qint64 kBegin = 19;
    static constexpr qint64 kEnd = 20;
    static constexpr qint64 kSwipe = 31;

    // The events of one pinch event (XCB_INPUT_GESTURE_PINCH_BEGIN, _UPDATE or _END in
    // `eventType`); an update that changes neither scale nor angle gives none.
    QList<TapEvent> pinch(uint16_t eventType, const xcb_input_gesture_pinch_begin_event_t& event);
    // The events of one swipe event (XCB_INPUT_GESTURE_SWIPE_BEGIN, _UPDATE or _END).
    QList<TapEvent> swipe(uint16_t eventType, const xcb_input_gesture_swipe_begin_event_t& event);

private:
    double m_lastScale = 1.0;
};

// Reads the touchpad gesture events of every pointing device where the X server offers
// them (XInput 2.4), on a connection of its own (the program's shared connection
// announced an older XInput version, and the server keeps the first one a client
// announces), and hands the decoded events to `deliver` on the thread that made it.
//
// The events are selected on the root window: a window whose client selects gesture
// events itself takes them first, as the server delivers them to the deepest window
// that wants them.
class X11GestureInput
{
public:
    explicit X11GestureInput(std::function<void(const TapEvent&)> deliver, const QString& displayName = QString());
    ~X11GestureInput();
    X11GestureInput(const X11GestureInput&) = delete;
    X11GestureInput& operator=(const X11GestureInput&) = delete;

    // Whether the server offers XInput 2.4 and took the selection of the gesture events.
    bool isListening() const { return m_opcode != 0; }

    // Decodes one event the connection read (tests hand synthetic ones).
    void handle(const xcb_generic_event_t* event);

private:
    void readEvents();

    std::function<void(const TapEvent&)> m_deliver;
    xcb_connection_t* m_connection = nullptr;
    uint8_t m_opcode = 0;
    X11GestureDecoder m_decoder;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pvl

#pragma once

#include <QPointF>
#include <QVarLengthArray>
#include <QtGlobal>

namespace pvl {

// Input event types as the event taps number them; a tap's mask has bit (1 << type) for
// each type it wants. The two pseudo-types are not input: a source calls a tap's callback
// with them after it switched the tap off (too slow to answer, or the user's input went
// elsewhere), so that the tap's owner can switch it on again.
enum class TapEventType : quint32
{
    Null = 0,
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    Rotate = 18,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
    Gesture = 29,
    Magnify = 30,
    TapDisabledByTimeout = 0xFFFFFFFE,
    TapDisabledByUserInput = 0xFFFFFFFF,
};

using TapEventMask = quint64;

constexpr TapEventMask tapEventMaskBit(TapEventType type)
{
    const auto n = quint32(type);
    return n < 64 ? (TapEventMask(1) << n) : 0;
}

constexpr bool isTapPseudoEvent(TapEventType type)
{
    return type == TapEventType::TapDisabledByTimeout || type == TapEventType::TapDisabledByUserInput;
}

// The numbered fields of an event that the program reads or writes. Any other number is
// a field too (the gesture fields, for instance); these are the ones with a name.
namespace TapEventField {
constexpr int MouseEventNumber = 0;
constexpr int MouseEventClickState = 1;
constexpr int MouseEventButtonNumber = 3;
constexpr int MouseEventDeltaX = 4;
constexpr int MouseEventDeltaY = 5;
constexpr int KeyboardEventAutorepeat = 8;
constexpr int KeyboardEventKeycode = 9;
// The type of the keyboard the key came from (0 when unknown).
constexpr int KeyboardEventKeyboardType = 10;
constexpr int ScrollWheelEventDeltaAxis1 = 11;
constexpr int ScrollWheelEventDeltaAxis2 = 12;
constexpr int ScrollWheelEventDeltaAxis3 = 13;
// The process that posted the event (0 for hardware input).
constexpr int EventSourceUnixProcessID = 41;
// The marker the poster wrote into the event (EventMarkers), 0 when none.
constexpr int EventSourceUserData = 42;
// Non-zero for events of a touch surface.
constexpr int EventSubtype = 55;
constexpr int ScrollWheelEventFixedPtDeltaAxis1 = 93;
constexpr int ScrollWheelEventFixedPtDeltaAxis2 = 94;
constexpr int ScrollWheelEventPointDeltaAxis1 = 96;
constexpr int ScrollWheelEventPointDeltaAxis2 = 97;
constexpr int ScrollWheelEventScrollPhase = 99;
constexpr int ScrollWheelEventMomentumPhase = 123;
// Gesture events: the specific gesture a generic gesture event carries (an event type:
// rotate, begin 19, end 20, magnify, swipe 31), a magnify event's change of scale and a
// rotate event's turn in degrees, anticlockwise.
constexpr int GestureEventType = 110;
constexpr int GestureMagnification = 113;
constexpr int GestureRotation = 114;
} // namespace TapEventField

// One input event as a value: its type, modifier flags, position, time stamp and the
// numbered fields it carries. A field that was never set reads 0. Taps that may change
// events change this value in place.
class TapEvent
{
public:
    TapEvent() = default;
    explicit TapEvent(TapEventType type) : m_type(type) { }

    TapEventType type() const { return m_type; }
    void setType(TapEventType type) { m_type = type; }
    // PVLModifierFlags bits of the modifier keys held with the event.
    quint64 flags() const { return m_flags; }
    void setFlags(quint64 flags) { m_flags = flags; }
    // Pointer position in global coordinates, top-left origin.
    QPointF location() const { return m_location; }
    void setLocation(QPointF location) { m_location = location; }
    // Nanoseconds on the source's monotonic clock.
    quint64 timestamp() const { return m_timestamp; }
    void setTimestamp(quint64 nanoseconds) { m_timestamp = nanoseconds; }

    qint64 integerValueField(int field) const { return qint64(doubleValueField(field)); }
    double doubleValueField(int field) const
    {
        for (const Field& f : m_fields)
            if (f.number == field)
                return f.value;
        return 0;
    }
    void setIntegerValueField(int field, qint64 value) { setDoubleValueField(field, double(value)); }
    void setDoubleValueField(int field, double value)
    {
        for (Field& f : m_fields)
            if (f.number == field) {
                f.value = value;
                return;
            }
        m_fields.append(Field{field, value});
    }

    bool operator==(const TapEvent& other) const
    {
        if (m_type != other.m_type || m_flags != other.m_flags || m_location != other.m_location ||
            m_timestamp != other.m_timestamp)
            return false;
        // Fields compare by value, in any order; an unset field equals one set to 0.
        auto covered = [](const TapEvent& a, const TapEvent& b) {
            for (const Field& f : a.m_fields)
                if (b.doubleValueField(f.number) != f.value)
                    return false;
            return true;
        };
        return covered(*this, other) && covered(other, *this);
    }

private:
    struct Field
    {
        int number;
        double value;
    };
    TapEventType m_type = TapEventType::Null;
    quint64 m_flags = 0;
    QPointF m_location{};
    quint64 m_timestamp = 0;
    // Events carry a handful of fields; they stay inline.
    QVarLengthArray<Field, 12> m_fields;
};

} // namespace pvl

#pragma once

#include <QPointF>
#include <QString>
#include <QtGlobal>

namespace pvl {

// Where a synthetic event enters the event stream: where hardware events enter (before
// every tap), where the login session's events enter, or at the end of the program's own
// event queue.
enum class EventTap
{
    HID,
    Session,
    Application
};

// One synthetic input event with every field the program sets. A field the poster does
// not set keeps its default; `clickState` 0 means "not set".
struct SyntheticEvent
{
    enum class Type
    {
        KeyDown,
        KeyUp,
        FlagsChanged,
        LeftMouseDown,
        LeftMouseUp,
        RightMouseDown,
        RightMouseUp,
        OtherMouseDown,
        OtherMouseUp,
        MouseMoved,
        LeftMouseDragged,
        RightMouseDragged,
        OtherMouseDragged,
        ScrollWheel,
        SystemDefined,
        ApplicationDefined,
        Gesture,
    };
    // Mouse buttons as event button numbers.
    static constexpr int kLeftButton = 0;
    static constexpr int kRightButton = 1;
    static constexpr int kCenterButton = 2;

    Type type = Type::KeyDown;
    EventTap tap = EventTap::Session;
    // The user-data field (one of EventMarkers, or 0 for an unmarked event).
    qint64 marker = 0;
    // Whether the event was made from the program's shared event source.
    bool fromSource = true;
    // Modifier flag bits (PVLModifierFlags).
    quint64 flags = 0;
    // Key events.
    int keyCode = 0;
    // Mouse events: the position (top-left origin), the button and the click count.
    QPointF location{};
    int button = kLeftButton;
    int clickState = 0;
    // Scroll events: the line deltas (vertical, horizontal): whole wheel clicks.
    int scrollY = 0;
    int scrollX = 0;
    // Continuous (pixel) scroll events: the wheel deltas in pixels, the fine deltas in
    // lines, the point deltas, the scroll and momentum phases and the continuous flag.
    int pixelDeltaY = 0;
    int pixelDeltaX = 0;
    double lineDeltaY = 0;
    double lineDeltaX = 0;
    double pointDeltaY = 0;
    double pointDeltaX = 0;
    int scrollPhase = 0;
    int momentumPhase = 0;
    bool continuous = false;
    // Mouse-moved events posted as relative motion: the motion (the location is where
    // the pointer lands).
    QPointF delta{};
    // Mouse-button records posted through the HID system: the pressure (255 pressed).
    int pressure = 0;
    // Key records: the auto-repeat flag.
    bool repeat = false;
    // System-defined events (media and special keys): subtype and the two data words.
    int subtype = 0;
    qint64 data1 = 0;
    qint64 data2 = 0;
    // Gesture events: the name of the recorded template they were made from.
    QString gestureTemplate{};
    // Key events: the characters the event types in place of its key's own (typed
    // text); empty for a plain key press.
    QString text{};

    bool operator==(const SyntheticEvent&) const = default;
};

} // namespace pvl

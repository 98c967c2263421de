#pragma once

#include "model/PVLModifierFlags.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include <QtGlobal>

// The one process-wide source of the program's synthetic events. Every event made from
// it carries the pointer marker as its user data unless the event is marked otherwise
// (posted shortcuts carry the keyboard marker); the program's own mouse and keyboard
// event taps compare these values to skip the events the program made itself. It also
// reports the modifier keys held right now (the flags of the current event state).
class PVLEventSource
{
public:
    static constexpr qint64 kPointerMarker = pvl::EventMarkers::kPointer;
    static constexpr qint64 kKeyboardMarker = pvl::EventMarkers::kKeyboard;
    static constexpr qint64 kRestoreReleaseMarker = pvl::EventMarkers::kRestoreRelease;
    static constexpr qint64 kRestoreDragMarker = pvl::EventMarkers::kRestoreDrag;

    // Event-flag bits of the modifier keys.
    static constexpr quint64 kShift = PVLModifierFlags::kShift;
    static constexpr quint64 kControl = PVLModifierFlags::kControl;
    static constexpr quint64 kOption = PVLModifierFlags::kOption;
    static constexpr quint64 kCommand = PVLModifierFlags::kCommand;
    static constexpr quint64 kNumericPad = PVLModifierFlags::kNumericPad;
    static constexpr quint64 kFn = PVLModifierFlags::kFn;

    // The pixels of one scroll line.
    static constexpr double kPixelsPerLine = 10.0;

    virtual ~PVLEventSource() = default;

    // The user data stamped on every event of this source.
    qint64 userData() const { return kPointerMarker; }
    // Local (hardware) events are never suppressed while synthetic ones are posted, and
    // no suppression interval follows them.
    bool permitsLocalEventsDuringSuppression() const { return true; }
    double localEventsSuppressionInterval() const { return 0.0; }

    // The flags of the current event state (held modifier keys and the numeric-pad
    // flag), as the platform's event poster reports them.
    virtual quint64 currentEventFlags() const { return pvl::eventPoster().heldModifierFlags(); }
};

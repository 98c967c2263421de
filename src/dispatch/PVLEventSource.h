#pragma once

#include <QtGlobal>
#include "model/PVLModifierFlags.h"

// The one process-wide source of the program's synthetic events. Every event posted
// through it carries kOwnEventMarker as its user data; the program's own mouse and
// keyboard event taps compare that value to skip the events the program made itself.
// It also reports the modifier keys held right now (the flags of the current event
// state).
class PVLEventSource
{
public:
    static constexpr qint64 kOwnEventMarker = 0x50564C6F776ELL; // "PVLown"

    // Event-flag bits of the modifier keys.
    static constexpr quint64 kShift = PVLModifierFlags::kShift;
    static constexpr quint64 kControl = PVLModifierFlags::kControl;
    static constexpr quint64 kOption = PVLModifierFlags::kOption;
    static constexpr quint64 kCommand = PVLModifierFlags::kCommand;
    static constexpr quint64 kNumericPad = PVLModifierFlags::kNumericPad;
    static constexpr quint64 kFn = PVLModifierFlags::kFn;

    virtual ~PVLEventSource() = default;

    // The user data stamped on every event of this source.
    qint64 userData() const { return kOwnEventMarker; }
    // Local (hardware) events are never suppressed while synthetic ones are posted, and
    // no suppression interval follows them.
    bool permitsLocalEventsDuringSuppression() const { return true; }
    double localEventsSuppressionInterval() const { return 0.0; }

    // The flags of the current event state (held modifier keys and the numeric-pad
    // flag). The platform's event layer overrides this; without one nothing is held.
    virtual quint64 currentEventFlags() const { return 0; }
};

#pragma once

#include <QString>

class Gesture;

// What the dispatcher asks of the trackpad multitouch input (the delegate's
// `touchObserver`). All calls come on the main thread.
class PVLTrackpadInput
{
public:
    virtual ~PVLTrackpadInput() = default;

    // Trigger class of the trackpad that delivered the last contact frame: 4 built-in,
    // 5 Magic Trackpad, 6 Wacom, -20 Magic Trackpad 2.
    virtual int getLastUsedTrackpadType() const = 0;
    // The recognition's tap state; above 0 while a touch is still in progress.
    virtual qint64 getLastTap() const = 0;
    // The named trigger to fire when no finger touched for noTouchTimeout seconds.
    virtual void setNamedTrigger(const QString& name) = 0;
    virtual void setNoTouchTimeout(double seconds) = 0;
    // Repeats the row's trigger while the touch lasts (after its repeat delay).
    virtual void startRepeatTimer(Gesture* row) = 0;
    // Plays haptic pattern number `pattern` on the trackpads.
    virtual void actuatey(int pattern) = 0;
};

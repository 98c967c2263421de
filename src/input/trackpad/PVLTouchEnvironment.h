#pragma once

#include "dispatch/context/PVLTriggerFamilyFlags.h"
#include "platform/multitouch/MultitouchContact.h"

#include <QtGlobal>

// What the trackpad input asks of the subsystems around it: the application delegate,
// the context tracker, the trigger dispatcher, the event taps, the action engine's
// trackpad-settings reader and the Live View. Every call has a neutral default, so a
// test overrides only what it watches. Calls marked "frame thread" come on the device's
// delivery thread and must neither block on the main thread nor allocate; all others
// come on the main thread.
class PVLTouchEnvironment
{
public:
    virtual ~PVLTouchEnvironment() = default;

    // ---- application delegate
    // YES between going to sleep and waking (frame thread too).
    virtual bool sleeping() const { return false; }
    // The device layer can report force and switch the system's force response.
    virtual bool forceTouchCapableFramework() const { return true; }
    // Quits and relaunches the program (the stop watchdog's last resort).
    virtual void restartApp() {}
    virtual void setHasBuiltInTrackpad(bool) {}
    virtual void setTrackpadConnected(bool) {}
    virtual void setMagicMouseConnected(bool) {}
    virtual void setSiriRemoteConnected(bool) {}
    virtual void setMacbook2016(bool) {}
    // The desktop's double-click interval, seconds.
    virtual double systemDoubleClickInterval() const { return 0.5; }

    // ---- action engine: reads which system trackpad gestures are on
    virtual void getTrackpadSettings() {}

    // ---- context tracker
    // The per-app family flags (frame thread).
    virtual bool flag(PVLFamilyFlag) const { return false; }
    virtual void setSingleFingerTapRanges(double left, double right) {}

    // ---- trigger dispatcher (frame thread): reports a trigger type; the dispatcher
    // hops to the main thread itself.
    virtual bool performShortcutOrActionForGestureID(qint64) { return false; }

    // ---- event taps, pointer, repeat timer (frame thread)
    virtual void enableEventTapWithGestures() {}
    virtual bool cursorHidden() const { return false; }
    virtual void showCursor() {}
    virtual void stopRepeatTimer() {}
    // The deferred middle-click reset and swipe-done mark armed by the mouse input.
    virtual void performDeferredResets() {}

    // ---- tablet support
    virtual void startWacomIfNecessary() {}

    // ---- Live View (frame thread)
    virtual bool liveViewActive() const { return false; }
    // The contacts to draw (none: an empty frame).
    virtual void liveViewPoints(const MultitouchContact*, int) {}
};

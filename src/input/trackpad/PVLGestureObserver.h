#pragma once

#include <QString>

// What the pipeline and the recognisers ask of the touch observer (PVLTouch) on the
// delivery thread: the click and swipe bookkeeping of the mouse input's side, the
// pointer, the repeat timer, the named trigger after no touch and the haptics. Every
// call has a neutral default, so a test overrides only what it watches.
class PVLGestureObserver
{
public:
    virtual ~PVLGestureObserver() = default;

    // A click was recognised (the click time moves to the main thread).
    virtual void justClicked() { }
    // A held middle click ends what the fingers had started (hops to the main thread).
    virtual void noMiddleClick() { }
    // The finger count of the current touch (trackpad or Magic Mouse).
    virtual qint64 getLastTap() const { return -2; }
    // Four fingers rest on the trackpad or the Magic Mouse.
    virtual bool fourFingerDown() const { return false; }
    // Three fingers rest on the trackpad.
    virtual bool getThreeFinger() const { return false; }
    // The end of a recognised swipe (armed by the first call, taken by the next).
    virtual void swipeGestureDone() { }
    // The deferred middle-click reset and swipe-done mark that a previous call armed.
    virtual void performDeferredResets() { }
    virtual bool cursorHidden() const { return false; }
    virtual void showCursor() { }
    virtual void hideCursor() { }
    // A pending three-finger click is dropped (a click-swipe took the press).
    virtual void stopThreeFingerClickPerform() { }
    virtual void stopRepeatTimer() { }
    // The named trigger to fire after no touch (empty: none) and the wait before.
    virtual QString namedTrigger() const { return {}; }
    virtual void clearNamedTrigger() { }
    virtual double noTouchTimeout() const { return 0; }
    // Haptic pattern by number, and the system's force-click response.
    virtual void actuatey(int) { }
    virtual void enableSystemResponse() { }
    virtual void disableSystemResponse() { }
};

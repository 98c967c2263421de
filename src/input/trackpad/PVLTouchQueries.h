#pragma once

#include <QtGlobal>

class Gesture;

namespace pvl {
struct SyntheticEvent;
}

// What the mouse input's event taps (and a few others: the dispatcher, the actions,
// the keyboard input) ask of the trackpad input and tell it, on the main thread: the
// recognisers see the fingers, the taps see the clicks, scrolls and moves the system
// makes of them. Implemented by the touch observer (PVLTouch).
class PVLTouchQueries
{
public:
    virtual ~PVLTouchQueries() = default;

    // ---- clicks and scrolling
    // Whether a physical click may pass (NO: the tap swallows it). The event is the
    // click as the tap saw it, or none.
    virtual bool isClickAllowedWithEvent(const pvl::SyntheticEvent* event) = 0;
    bool isClickAllowed() { return isClickAllowedWithEvent(nullptr); }
    virtual bool isRightClickAllowed() const = 0;
    // Whether scroll events must be swallowed now (may start a scroll block).
    virtual bool blockScrolling() = 0;
    virtual bool threeFingerGesturesWhichProduceAClickEventUsed() const = 0;

    // ---- where the input comes from
    virtual bool touchpad() const = 0;
    virtual qint64 getLastTap() const = 0;
    virtual int getLastUsedTrackpadType() const = 0;
    virtual bool noMouseSinceTrackpad() const = 0;
    virtual void activateActivatedGestures() = 0;
    virtual void refreshConnecteDDMice() = 0;

    // ---- finger and click states
    virtual bool isCurrentlyClicked() const = 0;
    virtual bool isCurrentlyClicked2() const = 0;
    virtual bool forceTouchInUse() const = 0;
    virtual bool magicMouse() const = 0;
    virtual bool getThreeFinger() const = 0;
    virtual bool fourFingerDown() const = 0;
    virtual bool oneFingerDown() const = 0;
    virtual bool getLeftClick() const = 0;
    virtual bool getLeftClickAuto() const = 0;
    virtual bool getTwoFingerClick() const = 0;
    virtual bool getSingleFingerClickMiddle() const = 0;
    struct ThreeFingerTimes
    {
        double sinceMagicMouseSwipe, sinceThreeFingerTap, sum;
    };
    virtual ThreeFingerTimes getThreeFingerTimes() const = 0;
    virtual bool allow3FingeSwipe() const = 0;
    virtual bool lionThreeFingerUpDownSwipesUsed() const = 0;
    virtual bool lionThreeFingerLeftRightSwipesUsed() const = 0;

    // ---- window moving and resizing by touch, modes
    virtual bool moveStartedByGesture() const = 0;
    virtual bool getMoving() const = 0;
    virtual void setMoving(bool moving) = 0;
    // A drawing is being recorded (the drawing capture sets it at its start and end).
    virtual void setIsRecordingMouseGesture(bool recording) = 0;
    virtual bool getResizing() const = 0;
    virtual void setResizing(bool resizing) = 0;
    virtual bool getTouchpadMode() const = 0;
    virtual void setTouchpadMode(bool on) = 0;
    virtual bool getSiriTouchpadMode() const = 0;
    virtual void setSiriTouchpadMode(bool on) = 0;
    virtual void setCmdTab(bool on) = 0;
    virtual void setSystemThreeFingerHorizEnabled(bool on) = 0;
    virtual void setSystemThreeFingerVertEnabled(bool on) = 0;
    virtual void setSystemThreeFingerDraggingEnabled(bool on) = 0;

    // ---- resets the taps ask for
    virtual void stopThreeFingerClickPerform() = 0;
    virtual void disableBlockScroll() = 0;
    virtual void disableMomentumScrollBlock() = 0;
    virtual void lastTapScroll() = 0;
    virtual void resetLastTap() = 0;
    virtual void justClicked() = 0;
    // Deferred: the first call arms the reset, the next one performs it.
    virtual void noMiddleClick() = 0;
    virtual void swipeGestureDone() = 0;

    // ---- pauses, the pointer, the repeat timer, the state reset
    virtual void disableForSeconds(double seconds) = 0;
    virtual void disableZooming() = 0;
    virtual void enableZooming() = 0;
    virtual void disableBecauseOfKeyboardAction() = 0;
    virtual void enableAfterKeyboardInputDelay() = 0;
    virtual void showCursor() = 0;
    virtual void hideCursor() = 0;
    virtual void startRepeatTimer(Gesture* row) = 0;
    virtual void stopRepeatTimer() = 0;
    virtual void repeatAction(Gesture* row) = 0;
    virtual void resetAfterSleepWithoutRefresh(bool withoutDeviceCheck) = 0;
    virtual void resetAfterSleep() = 0;
};

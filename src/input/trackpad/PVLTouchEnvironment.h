#pragma once

#include "dispatch/context/PVLTriggerFamilyFlags.h"
#include "platform/multitouch/MultitouchContact.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

class Gesture;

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
    virtual void restartApp() { }
    virtual void setHasBuiltInTrackpad(bool) { }
    virtual void setTrackpadConnected(bool) { }
    virtual void setMagicMouseConnected(bool) { }
    virtual void setSiriRemoteConnected(bool) { }
    virtual void setMacbook2016(bool) { }
    // The desktop's double-click interval, seconds.
    virtual double systemDoubleClickInterval() const { return 0.5; }

    // ---- action engine: reads which system trackpad gestures are on
    virtual void getTrackpadSettings() { }

    // ---- context tracker
    // The per-app family flags (frame thread).
    virtual bool flag(PVLFamilyFlag) const { return false; }
    virtual void setSingleFingerTapRanges(double left, double right) { }
    virtual void setBlockThreeFingerMouseMove(bool) { }

    // ---- trigger dispatcher (frame thread): reports a trigger type; the dispatcher
    // hops to the main thread itself.
    virtual bool performShortcutOrActionForGestureID(qint64) { return false; }

    // Reports delayed by `seconds` (a later report of that kind replaces a pending one);
    // YES when a trigger of the type is configured.
    virtual bool performShortcutOrActionForGestureIDDelayedBy(qint64, double) { return false; }
    // Reports a type whose rows must also match the extra string (check only: whether
    // one would run); YES when a trigger ran or would run.
    virtual bool performShortcutOrActionForGestureIDWithString(qint64, bool, const QString&) { return false; }
    // Whether an enabled trigger of the type exists for the frontmost app or a true
    // activation group.
    virtual bool checkIfGestureIsUsedInFrontmostApp(qint64) const { return false; }
    // Drops the pending delayed report.
    virtual void stopDelayTimer() { }
    // The action number configured for the type in the current context (-1: none).
    virtual qint64 getActionForGestureID(qint64) { return -1; }
    // Runs one predefined action synchronously on the main thread.
    virtual void performAction(qint64) { }
    // Fires the named trigger (main thread).
    virtual void triggerNamedTrigger(const QString&) { }
    // Releases held modifier keys.
    virtual void upThemAll(quint64) { }
    // Runs a trigger row's actions (the repeat timer; main thread).
    virtual void performActionForGesture(Gesture*) { }

    // ---- event taps and window moving (frame thread)
    virtual void enableEventTapWithGestures() { }
    virtual void disableEventTapWithGestures() { }
    virtual void resetZoomAndRotate() { }
    virtual void forceCADClickUP() { }
    virtual void noCmdTab() { }
    virtual void disableMagicMouseBlock() { }
    virtual void stopRelativeWindowMoving() { }
    virtual void enableEventTapScroll() { }
    // The pointer-move tap that a held "Middle Click" needs with "useCADClick".
    virtual void enableEventTapMouseMoved() { }
    // The event tap saw a three-finger right click for the press being handled.
    virtual bool threeFingerRightClicked() const { return false; }

    // ---- synthetic buttons held from a trackpad press to its release (frame thread)
    virtual void middleMouseDown() { }
    virtual void middleMouseUp() { }
    virtual void rightMouseDown() { }
    virtual void rightMouseUp() { }

    // ---- pointer: its position (top-left origin, points) and hiding it
    virtual QPointF pointerPosition() const { return {}; }
    virtual void setPointerHidden(bool) { }
    // Puts the pointer back where a gesture that keeps it still began (frame thread).
    virtual void warpPointer(const QPointF&) { }
    // The context tracker's switch: three fingers keep the pointer still (frame thread).
    virtual bool threeFingerMouseMoveBlocked() const { return false; }

    // ---- the Touch Bar controller's emulated mouse (main thread)
    virtual void touchBarMouseDown() { }
    virtual void touchBarMouseUp() { }

    // ---- the system's own gestures (application delegate)
    virtual bool notificationCenterTwoFingerSwipesUsed() const { return false; }
    virtual bool trackpadThreeFingerHorizSwipeGesture() const { return false; }

    // ---- system version flags of the application delegate
    virtual bool runningOnLion() const { return false; }
    virtual bool runningOnMountainLion() const { return true; }
    virtual bool runningOnMavericks() const { return true; }
    virtual bool runningOnYosemite() const { return true; }
    virtual bool runningOnHighSierra() const { return true; }

    // ---- tablet support
    virtual void startWacomIfNecessary() { }

    // ---- Live View (frame thread)
    virtual bool liveViewActive() const { return false; }
    // The contacts to draw (none: an empty frame) with the device's pressure scale.
    virtual void liveViewPoints(const MultitouchContact*, int, double forceMultiplier) { }
};

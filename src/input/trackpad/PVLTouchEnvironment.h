#pragma once

#include "dispatch/context/PVLTriggerFamilyFlags.h"
#include "input/trackpad/PVLTouchInputLinks.h"
#include "platform/multitouch/MultitouchContact.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

class Gesture;

// What the trackpad input asks of the subsystems around it: the application delegate,
// the context tracker, the trigger dispatcher, the event taps, the action engine's
// trackpad-settings reader and the Live View. Every operation is the implementer's to
// answer: the program's is PVLProgramTouchEnvironment. Calls marked "frame thread" come
// on the device's delivery thread and must neither block on the main thread nor
// allocate; all others come on the main thread.
class PVLTouchEnvironment : public PVLTouchInputLinks
{
public:
    // ---- application delegate
    // YES between going to sleep and waking (frame thread too).
    virtual bool sleeping() const = 0;
    // The device layer can report force and switch the system's force response.
    virtual bool forceTouchCapableFramework() const = 0;
    // Quits and relaunches the program (the stop watchdog's last resort).
    virtual void restartApp() = 0;
    virtual void setHasBuiltInTrackpad(bool) = 0;
    virtual void setTrackpadConnected(bool) = 0;
    virtual void setMagicMouseConnected(bool) = 0;
    virtual void setSiriRemoteConnected(bool) = 0;
    virtual void setMacbook2016(bool) = 0;
    // The desktop's double-click interval, seconds.
    virtual double systemDoubleClickInterval() const = 0;

    // ---- action engine: reads which system trackpad gestures are on
    virtual void getTrackpadSettings() = 0;

    // ---- context tracker
    // The per-app family flags (frame thread).
    virtual bool flag(PVLFamilyFlag) const = 0;
    virtual void setSingleFingerTapRanges(double left, double right) = 0;
    virtual void setBlockThreeFingerMouseMove(bool) = 0;

    // ---- trigger dispatcher (frame thread): reports a trigger type; the dispatcher
    // hops to the main thread itself.
    virtual bool performShortcutOrActionForGestureID(qint64) = 0;

    // Reports delayed by `seconds` (a later report of that kind replaces a pending one);
    // YES when a trigger of the type is configured.
    virtual bool performShortcutOrActionForGestureIDDelayedBy(qint64, double) = 0;
    // Reports a type whose rows must also match the extra string (check only: whether
    // one would run); YES when a trigger ran or would run.
    virtual bool performShortcutOrActionForGestureIDWithString(qint64, bool, const QString&) = 0;
    // Whether an enabled trigger of the type exists for the frontmost app or a true
    // activation group.
    virtual bool checkIfGestureIsUsedInFrontmostApp(qint64) const = 0;
    // Drops the pending delayed report.
    virtual void stopDelayTimer() = 0;
    // The action number configured for the type in the current context (-1: none).
    virtual qint64 getActionForGestureID(qint64) = 0;
    // Runs one predefined action synchronously on the main thread.
    virtual void performAction(qint64) = 0;
    // Fires the named trigger (main thread).
    virtual void triggerNamedTrigger(const QString&) = 0;
    // Runs a trigger row's actions (the repeat timer; main thread).
    virtual void performActionForGesture(Gesture*) = 0;

    // ---- event taps, window moving and held modifiers: PVLTouchInputLinks (frame thread)

    // ---- synthetic buttons held from a trackpad press to its release (frame thread)
    virtual void middleMouseDown() = 0;
    virtual void middleMouseUp() = 0;
    virtual void rightMouseDown() = 0;
    virtual void rightMouseUp() = 0;

    // ---- pointer: its position (top-left origin, points) and hiding it
    virtual QPointF pointerPosition() const = 0;
    virtual void setPointerHidden(bool) = 0;
    // Puts the pointer back where a gesture that keeps it still began (frame thread).
    virtual void warpPointer(const QPointF&) = 0;
    // The context tracker's switch: three fingers keep the pointer still (frame thread).
    virtual bool threeFingerMouseMoveBlocked() const = 0;

    // ---- the Touch Bar controller's emulated mouse (main thread)
    virtual void touchBarMouseDown() = 0;
    virtual void touchBarMouseUp() = 0;

    // ---- the system's own gestures (application delegate)
    virtual bool notificationCenterTwoFingerSwipesUsed() const = 0;
    virtual bool trackpadThreeFingerHorizSwipeGesture() const = 0;

    // ---- system version flags of the application delegate
    virtual bool runningOnLion() const = 0;
    virtual bool runningOnMountainLion() const = 0;
    virtual bool runningOnMavericks() const = 0;
    virtual bool runningOnYosemite() const = 0;
    virtual bool runningOnHighSierra() const = 0;

    // ---- tablet support
    virtual void startWacomIfNecessary() = 0;

    // ---- Live View (frame thread)
    virtual bool liveViewActive() const = 0;
    // The contacts to draw (none: an empty frame) with the device's pressure scale.
    virtual void liveViewPoints(const MultitouchContact*, int, double forceMultiplier) = 0;
};

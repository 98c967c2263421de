/*
 * Turns the trackpad input's environment interface into a stub with fixed answers: commands do
 * nothing and queries return constants. It keeps no state of its own, so no call changes a later
 * answer and the order of calls doesn't matter. Base is a parameter so that the stub can also be
 * layered over a class derived from the interface; its overrides then replace that class's own
 * versions. Since Base is a dependent type, a signature that no longer matches it fails to compile
 * only where the template is instantiated.
 */
#pragma once

#include "input/trackpad/PVLTouchEnvironment.h"

// A neighbour of the trackpad input that answers every operation neutrally, for tests
// that override only what they watch (the program's own answers all of them).
template <class Base = PVLTouchEnvironment> class QuietTouchEnvironment : public Base
{
public:
    bool sleeping() const override { return false; }
    // Yes/no queries answer false, except this one and the later system version checks.
    bool forceTouchCapableFramework() const override { return true; }
    void restartApp() override { }
    void setHasBuiltInTrackpad(bool) override { }
    void setTrackpadConnected(bool) override { }
    void setMagicMouseConnected(bool) override { }
    void setSiriRemoteConnected(bool) override { }
    void setMacbook2016(bool) override { }
    // A constant, so timing in a test doesn't vary with the desktop's own setting.
    double systemDoubleClickInterval() const override { return 0.5; }
    void getTrackpadSettings() override { }
    // False for every flag, so a test that needs a gesture family switched on has to override
    // this.
    bool flag(PVLFamilyFlag) const override { return false; }
    void setSingleFingerTapRanges(double left, double right) override { }
    void setBlockThreeFingerMouseMove(bool) override { }
    // False whatever the id; the delayed variant schedules nothing either.
    bool performShortcutOrActionForGestureID(qint64) override { return false; }
    bool performShortcutOrActionForGestureIDDelayedBy(qint64, double) override { return false; }
    bool performShortcutOrActionForGestureIDWithString(qint64, bool, const QString&) override { return false; }
    bool checkIfGestureIsUsedInFrontmostApp(qint64) const override { return false; }
    void stopDelayTimer() override { }
    // The same -1 for every id; being non-zero, it counts as true in a bare condition.
    qint64 getActionForGestureID(qint64) override { return -1; }
    void performAction(qint64) override { }
    void triggerNamedTrigger(const QString&) override { }
    void upThemAll(quint64) override { }
    void performActionForGesture(Gesture*) override { }
    void enableEventTapWithGestures() override { }
    void disableEventTapWithGestures() override { }
    void resetZoomAndRotate() override { }
    void forceCADClickUP() override { }
    void noCmdTab() override { }
    void disableMagicMouseBlock() override { }
    void stopRelativeWindowMoving() override { }
    void enableEventTapScroll() override { }
    void enableEventTapMouseMoved() override { }
    bool threeFingerRightClicked() const override { return false; }
    void middleMouseDown() override { }
    void middleMouseUp() override { }
    void rightMouseDown() override { }
    void rightMouseUp() override { }
    // Stays at the origin: after warpPointer({100, 50}) this still returns (0, 0).
    QPointF pointerPosition() const override { return {}; }
    void setPointerHidden(bool) override { }
    void warpPointer(const QPointF&) override { }
    // Doesn't follow setBlockThreeFingerMouseMove: still false after a call with true.
    bool threeFingerMouseMoveBlocked() const override { return false; }
    void touchBarMouseDown() override { }
    void touchBarMouseUp() override { }
    bool notificationCenterTwoFingerSwipesUsed() const override { return false; }
    bool trackpadThreeFingerHorizSwipeGesture() const override { return false; }
    bool runningOnLion() const override { return false; }
    // From here on several versions answer true at once, so code that tests them separately takes
    // more than one branch.
    bool runningOnMountainLion() const override { return true; }
    bool runningOnMavericks() const override { return true; }
    bool runningOnYosemite() const override { return true; }
    bool runningOnHighSierra() const override { return true; }
    void startWacomIfNecessary() override { }
    bool liveViewActive() const override { return false; }
    // The contacts are neither read nor kept, so the frame needn't outlive the call.
    void liveViewPoints(const MultitouchContact*, int, double forceMultiplier) override { }
};

/*
 * Surrounds the mouse event handler with answers that trigger nothing, so a test sees what the
 * handler does by itself. Most methods return a fixed value or have an empty body; the rest
 * forward to the installed window mover, snap area control and key sequence feed, or to the pvl
 * platform objects. The class has no fields, so a setter never changes what a getter reports. A
 * test that needs such a pair to agree must override both sides and keep the state in its
 * subclass.
 */
#pragma once

#include "input/mouse/PVLEventHandlerEnvironment.h"
#include "platform/events/PointerSystem.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/permissions/Permissions.h"

// The event handler's neighbours answering every operation neutrally (the permission,
// alert, notification, idle and pointer calls as the platform layer answers them), for
// tests that override only what they watch; the program's own answers all of them.
class QuietEventHandlerEnvironment : public PVLEventHandlerEnvironment
{
public:
    QList<PVLMouseTriggerRow> findMouseRows(qint64 /*type*/, bool /*triggerOnDown*/) override { return {}; }
    bool performMouseRow(const PVLMouseTriggerRow&) override { return false; }
    // A single row goes through the virtual performMouseRow, so a subclass that overrides just
    // that method sees it and decides the result. With no rows, or with two or more, nothing is
    // performed and the answer is false. The size check also keeps first() from being called on an
    // empty list.
    bool performMouseRows(const QList<PVLMouseTriggerRow>& rows) override
    {
        return rows.size() == 1 ? performMouseRow(rows.first()) : false;
    }
    // Accepts each row, so rows that a subclass supplies are not rejected here.
    bool shouldMouseRowTrigger(const PVLMouseTriggerRow&) override { return true; }
    bool performMouseTrigger(qint64 /*type*/) override { return false; }
    bool checkMouseTrigger(qint64 /*type*/) override { return false; }
    qint64 actionForMouseTrigger(qint64 /*type*/) override { return -1; }
    void performMouseAction(qint64 /*action*/) override { }
    QList<PVLMouseButtonUse> configuredMouseButtons() override { return {}; }
    bool mouseFamilyUsed(PVLFamilyFlag /*flag*/) const override { return false; }
    bool isSingleFingerScrollingDisabled() const override { return false; }
    bool singleFingerHorizontalScrollingDisabled() const override { return false; }
    void rightClick() override { }
    void middleMouseDown() override { }
    void middleMouseUp() override { }
    void clicked() override { }
    void upThemAll(quint64 /*modifierMask*/) override { }
    void lookup() override { }
    void saveCurrentMousePosition() override { }
    void startRecordingMouseGesture() override { }
    void checkTitlebarAndPerformAction(bool /*onlyCheck*/) override { }
    // Fixed at true and independent of the permission answers below, which come from
    // pvl::permissions().
    bool isAPIActivated() override { return true; }
    void touchBarMouseDown() override { }
    void touchBarMouseUp() override { }
    void moveTouchBarCursor(double /*x*/, double /*width*/, int /*screen*/, double /*inset*/) override { }
    void hideTouchBarCursor() override { }
    PVLTouchQueries* touchQueries() const override { return nullptr; }
    void mouseGrabsChanged() override { }
    // A subclass may return the address of its own member, as MovingEnvironment does, so the
    // caller must not delete the result.
    PVLWindowMover* windowMover() override { return PVLInstalledWindowMover(); }
    PVLSnapAreaControl* snapAreaControl() override { return PVLInstalledSnapAreaControl(); }
    PVLKeySequenceFeed* keySequenceFeed() override { return PVLInstalledKeySequenceFeed(); }
    bool pvlDisabled() const override { return false; }
    // Has no effect on disabledByModifier, which stays false; a test of switching off and on again
    // overrides all three methods together.
    void disableByModifier() override { }
    void enableByModifier() override { }
    bool disabledByModifier() const override { return false; }
    bool clipboardManagerUsed() const override { return false; }
    void checkForPasteboardChanges() override { }
    bool touchBarVisibilityStateChanged() override { return false; }
    void restoreTouchBarVisibilityState() override { }
    bool touchbarVisible() override { return false; }
    void showTouchbarIfGesturesForCurrentAppForceUpdate(bool) override { }
    bool touchBarAllModified() override { return false; }
    void saveTouchBarVisibilityState(quint64 /*flags*/) override { }
    void makeTouchBarVisible(bool) override { }
    QPointF pointerLocation() const override { return pvl::desktop().pointerLocation(); }
    // MovingEnvironment replaces this and pointerLocation: its warps are recorded while the
    // reported pointer stays where the test put it.
    void warpPointer(const QPointF& point) override { pvl::pointerSystem().warpPointer(point); }
    void leftMouseDown() override { }
    bool processTrusted() const override { return pvl::permissions().isProcessTrusted(); }
    bool accessibilityApiEnabled() const override { return pvl::permissions().isAccessibilityApiEnabled(); }
    QString frontmostApp() const override { return {}; }
    bool monitorMouseMovementForApp(const QString&) const override { return false; }
    bool isTPPinchingOrRotatingUsed() const override { return false; }
    bool hasSnapAreaController() const override { return false; }
    // Returns normally, as endProcess does, so the test process lives on and the statements after
    // the call still run.
    void restartApp() override { }
    void endProcess(int /*status*/) override { }
    void setCurrentlyRecordingShortcut(bool) override { }
    void setLastShortcutRecordingTime(double) override { }
    void sendEventToApplication(const pvl::TapEvent&) override { }
    void deliverUserNotification(const pvl::UserNotification& notification) override
    {
        pvl::UserNotificationCenter::defaultCenter().deliverNotification(notification);
    }
    // The desktop chooses the response, so the path taken after an alert depends on it and not on
    // a constant here.
    pvl::AlertResponse runModalAlert(const pvl::AlertRequest& alert) override
    {
        return pvl::desktop().runModalAlert(alert);
    }
    double secondsSinceLastInputEvent() const override { return pvl::desktop().secondsSinceLastInputEvent(); }
    void leftMouseUp() override { }
    void resetPinch() override { }
    void keyboardReenableAll() override { }
    // The argument is dropped; a test that pairs this with keyboardReenableAll must record both.
    void keyboardDisable(bool) override { }
    void setCmdTab(bool) override { }
};

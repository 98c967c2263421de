/*
 * Passes each request of the touch code on to the object that can answer it, keeping no state
 * besides the delegate and the links. The dispatcher and the context tracker are looked up through
 * the delegate on each call and may be absent: a query to the tracker then answers false and a
 * setter does nothing. Calls stay on the caller's thread, except that actions, named triggers and
 * mouse buttons go through the main thread synchronously, and a restart is only posted to it.
 */
#pragma once

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/trackpad/PVLTabletStarter.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTouchInputLinks.h"
#include "input/trackpad/PVLTouchObjectCreator.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/PointerSystem.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>

// The trackpad input's neighbours in the running program: the application delegate, the
// context tracker, the dispatcher, the pointer, the Touch Bar's mouse mode and the Live
// View directly; the event handler, the action engine and the window manager, which are
// built above the trackpad input, through the links the program gives.
class PVLProgramTouchEnvironment : public PVLTouchEnvironment
{
public:
    // Takes ownership of neither argument. The delegate comes as a reference, so the stored
    // pointer starts out non-null and the members use it unchecked.
    PVLProgramTouchEnvironment(PivolanAppDelegate& delegate, PVLTouchInputLinks& links)
        : m_delegate(&delegate), m_links(links)
    { }

    // While this is true, PVLTouch starts no devices and ignores USB arrivals and removals.
    bool sleeping() const override { return m_delegate->sleeping(); }
    // PVLTouch combines this with the device's own force support: a built-in trackpad gets the
    // force callback only when both are true.
    bool forceTouchCapableFramework() const override { return m_delegate->forceTouchCapableFramework(); }
    void restartApp() override
    {
        // The restart runs later on the main thread, when the delegate may already be gone. The
        // QPointer then reads null and the restart is skipped, where a raw pointer would dangle.
        QPointer<PivolanAppDelegate> d = m_delegate;
        pvl::MainThread::post([d] {
            if (d)
                d->restartApp();
        });
    }
    // PVLTouch sets this to false at the start of a device scan and back to true for a matching
    // family, so it can read false for a moment during a restart.
    void setHasBuiltInTrackpad(bool v) override { m_delegate->setHasBuiltInTrackpad(v); }
    void setTrackpadConnected(bool v) override { m_delegate->setTrackpadConnected(v); }
    void setMagicMouseConnected(bool v) override { m_delegate->setMagicMouseConnected(v); }
    void setSiriRemoteConnected(bool v) override { m_delegate->setSiriRemoteConnected(v); }
    void setMacbook2016(bool v) override { m_delegate->setMacbook2016(v); }
    // Has no effect until a tablet starter has been installed.
    void startWacomIfNecessary() override { PVLStartTablets(); }
    double systemDoubleClickInterval() const override
    {
        // Style hints exist only in a GUI application, so the cast guards against a plain core
        // application or none at all. Qt reports milliseconds: an interval of 400 becomes 0.4
        // seconds.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return app->styleHints()->mouseDoubleClickInterval() / 1000.0;
        return 0.5;
    }
    void getTrackpadSettings() override
    {
        if (auto* dispatcher = m_delegate->dispatcher())
            dispatcher->getTrackpadSettings();
    }
    bool flag(PVLFamilyFlag f) const override
    {
        // With no tracker each flag reads false, so PVLTouch then publishes its settings with
        // trackpad scrolling off.
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->flag(f);
    }
    // Both ends of the range are set together. When the middle-tap flag is off, PVLTouch passes
    // 0.5 and 0.51, leaving a band only 0.01 wide; when it is on, the right end is the saved value
    // plus 0.5.
    void setSingleFingerTapRanges(double left, double right) override
    {
        if (PVLSwitchObserver* tracker = m_delegate->switchObserver()) {
            tracker->setSingleFingerTapLeftRange(left);
            tracker->setSingleFingerTapRightRange(right);
        }
    }
    bool performShortcutOrActionForGestureID(qint64 gestureId) override
    {
        return PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(gestureId);
    }
    bool performShortcutOrActionForGestureIDDelayedBy(qint64 gestureId, double seconds) override
    {
        return PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureIDDelayedBy(gestureId, seconds);
    }
    void stopDelayTimer() override { PVLShortcutter::sharedInstance()->stopDelayTimer(); }
    bool performShortcutOrActionForGestureIDWithString(qint64 gestureId, bool checkOnly, const QString& extra) override
    {
        // The last argument is fixed at an integer zero; callers of this interface can vary only
        // the first three.
        return PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(gestureId, checkOnly, extra,
                                                                                     QVariant(0));
    }
    bool checkIfGestureIsUsedInFrontmostApp(qint64 gestureId) const override
    {
        return PVLShortcutter::sharedInstance()->checkIfGestureIsUsedInFrontmostApp(gestureId);
    }
    qint64 getActionForGestureID(qint64 gestureId) override
    {
        return PVLShortcutter::sharedInstance()->getActionForGestureID(gestureId);
    }
    void performAction(qint64 action) override
    {
        // PVLTouch ends a one-finger drag through this call, and its reset can run on the
        // background queue, so the hop to the main thread is needed. The caller waits, so it must
        // not hold a lock that the main thread needs.
        pvl::MainThread::runSync([action] { PVLShortcutter::sharedInstance()->performAction(action, nullptr); });
    }
    // The four button calls differ only in the member pointer they pass, so they share one thread
    // hop and one null check.
    void middleMouseDown() override { withActions(&PVLActionEngine::middleMouseDown); }
    void middleMouseUp() override { withActions(&PVLActionEngine::middleMouseUp); }
    void rightMouseDown() override { withActions(&PVLActionEngine::rightMouseDown); }
    void rightMouseUp() override { withActions(&PVLActionEngine::rightMouseUp); }
    void triggerNamedTrigger(const QString& name) override
    {
        pvl::MainThread::runSync([name] { PVLShortcutter::sharedInstance()->triggerNamedTrigger(name); });
    }
    void performActionForGesture(Gesture* row) override
    {
        PVLShortcutter::sharedInstance()->performActionForGesture(row);
    }
    void setBlockThreeFingerMouseMove(bool block) override
    {
        if (PVLSwitchObserver* tracker = m_delegate->switchObserver())
            tracker->setBlockThreeFingerMouseMove(block);
    }
    QPointF pointerPosition() const override { return pvl::desktop().pointerLocation(); }
    void warpPointer(const QPointF& point) override { pvl::pointerSystem().warpPointer(point); }
    bool threeFingerMouseMoveBlocked() const override
    {
        // Reads back what setBlockThreeFingerMouseMove stored in the tracker; without a tracker,
        // nothing is blocked.
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->blockThreeFingerMouseMove();
    }
    bool trackpadThreeFingerHorizSwipeGesture() const override
    {
        return m_delegate->trackpadThreeFingerHorizSwipeGesture();
    }
    bool runningOnLion() const override { return m_delegate->runningOnLion(); }
    bool runningOnMountainLion() const override { return m_delegate->runningOnMountainLion(); }
    bool notificationCenterTwoFingerSwipesUsed() const override
    {
        return m_delegate->notificationCenterTwoFingerSwipesUsed();
    }
    bool runningOnMavericks() const override { return m_delegate->runningOnMavericks(); }
    bool runningOnYosemite() const override { return m_delegate->runningOnYosemite(); }
    bool runningOnHighSierra() const override { return m_delegate->runningOnHighSierra(); }
    bool liveViewActive() const override { return PVLTouchObjectCreator::sharedInstance().liveViewActive(); }
    void liveViewPoints(const MultitouchContact* contacts, int count, double forceMultiplier) override
    {
        PVLTouchObjectCreator::sharedInstance().generateLiveViewPoints(contacts, count, forceMultiplier);
    }

    void upThemAll(quint64 modifierMask) override { m_links.upThemAll(modifierMask); }
    void enableEventTapWithGestures() override { m_links.enableEventTapWithGestures(); }
    void disableEventTapWithGestures() override { m_links.disableEventTapWithGestures(); }
    void resetZoomAndRotate() override { m_links.resetZoomAndRotate(); }
    void forceCADClickUP() override { m_links.forceCADClickUP(); }
    void noCmdTab() override { m_links.noCmdTab(); }
    void disableMagicMouseBlock() override { m_links.disableMagicMouseBlock(); }
    void stopRelativeWindowMoving() override { m_links.stopRelativeWindowMoving(); }
    void enableEventTapScroll() override { m_links.enableEventTapScroll(); }
    void enableEventTapMouseMoved() override { m_links.enableEventTapMouseMoved(); }
    bool threeFingerRightClicked() const override { return m_links.threeFingerRightClicked(); }
    void setPointerHidden(bool hidden) override;
    void touchBarMouseDown() override;
    void touchBarMouseUp() override;

private:
    // Runs an action-engine primitive on the main thread, where the engine posts events.
    static void withActions(void (PVLActionEngine::*primitive)());

    // The delegate outlives the engines it creates.
    PivolanAppDelegate* m_delegate;
    // Not owned: the links must stay alive as long as this environment, since the forwarding
    // members use them without a check.
    PVLTouchInputLinks& m_links;
};

/*
 * Builds the Magic Mouse and Siri Remote recognisers into the trackpad input's engine and connects
 * them to the rest of the program. The install function replaces the registry's touch factory with
 * one that runs the former factory, then binds both recognisers to the touch observer. Frames come
 * in through the observer's callbacks; results go out through the environment class, which hops to
 * the main thread for shortcuts, actions and synthetic events and serves the rest directly or
 * through the trackpad's environment. The recognisers sit in a struct shared with the installer's
 * caller, but the engine owns their environment and so takes them down itself.
 */
#include "input/devices/PVLTouchDevicesStartup.h"

#include "input/trackpad/PVLProgramTouchEnvironment.h"

#include "actions/PVLActions.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/devices/PVLSiriRemote.h"
#include "input/mouse/PVLBoundedMainHop.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/mouse/PVLMagicMouse.h"
#include "input/mouse/PVLMouseClickRecognizer.h"
#include "input/trackpad/PVLTouch.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include "platform/events/SyntheticEvent.h"

#include <QPointer>

namespace {

// The longest a device thread waits for the main thread; a stop of the device from the
// main thread waits for the device thread, so the wait must end.
constexpr double kMainHopTimeout = 2.0;

// Posts a click or a scroll at the pointer, marked as the program's own.
void postPointer(pvl::SyntheticEvent e)
{
    e.tap = pvl::EventTap::HID;
    e.marker = pvl::EventMarkers::kPointer;
    // The position is read anew for each event, so a press and its release each carry the
    // pointer's place at that moment. The parameter is a copy, so the caller's event keeps its own
    // fields.
    e.location = pvl::desktop().pointerLocation();
    pvl::eventPoster().post(e);
}

// Sends the press and the release from one event object: only the type changes in between, so the
// button and the click state of 1, a single click, are the same in both.
void click(pvl::SyntheticEvent::Type down, pvl::SyntheticEvent::Type up, int button)
{
    pvl::SyntheticEvent e;
    e.button = button;
    e.clickState = 1;
    e.type = down;
    postPointer(e);
    e.type = up;
    postPointer(e);
}

// The Magic Mouse and Siri Remote recognisers' neighbours in the running program. The
// calls that come on a device thread reach the main thread through a bounded hop; what
// they share with the trackpad input is the trackpad's program environment's answer.
class ProgramMouseEnvironment : public PVLMouseTouchEnvironment
{
public:
    // Keeps the delegate as a plain pointer, so the delegate has to outlive this object.
    ProgramMouseEnvironment(PivolanAppDelegate& delegate, PVLTouchInputLinks& links)
        : m_delegate(&delegate), m_touch(delegate, links)
    { }

    void setSiriRemoteConnected(bool on) override { m_delegate->setSiriRemoteConnected(on); }
    bool flag(PVLFamilyFlag f) const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        // Before there is a switch observer every flag reads as off.
        return tracker && tracker->flag(f);
    }
    bool performShortcutOrActionForGestureID(qint64 id) override
    {
        // The calling thread waits at most kMainHopTimeout, 2 seconds, for the main thread;
        // without an answer by then the recogniser gets false. The id is captured by copy, so the
        // closure refers to nothing in the caller's frame.
        return PVLBoundedMainResult<bool>(
            [id] { return PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(id); }, false,
            kMainHopTimeout);
    }
    bool performShortcutOrActionForGestureIDDelayedBy(qint64 id, double seconds) override
    {
        // The delay is handed on to the shortcutter and is separate from the hop's limit, which
        // only bounds the wait for this call's answer.
        return PVLBoundedMainResult<bool>(
            [id, seconds] {
                return PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureIDDelayedBy(id, seconds);
            },
            false, kMainHopTimeout);
    }
    void stopDelayTimer() override
    {
        PVLRunOnMainBounded([] { PVLShortcutter::sharedInstance()->stopDelayTimer(); }, kMainHopTimeout);
    }
    qint64 getActionForGestureID(qint64 id) override
    {
        // The result is -1 when no answer comes in time, so callers must be ready for it besides
        // the real action numbers.
        return PVLBoundedMainResult<qint64>(
            [id] { return PVLShortcutter::sharedInstance()->getActionForGestureIDMT(id); }, -1, kMainHopTimeout);
    }
    void performAction(qint64 action) override
    {
        PVLRunOnMainBounded([action] { PVLShortcutter::sharedInstance()->performAction(action, nullptr); },
                            kMainHopTimeout);
    }
    void triggerNamedTrigger(const QString& name) override
    {
        // The closure takes its own copy of the name, because the reference belongs to the caller.
        PVLRunOnMainBounded([name] { PVLShortcutter::sharedInstance()->triggerNamedTrigger(name); }, kMainHopTimeout);
    }
    void upThemAll(quint64 mask) override
    {
        PVLRunOnMainBounded(
            [mask] {
                // The shortcutter's performer need not be a PVLActions; the cast then gives null
                // and nothing is released.
                if (auto* actions = dynamic_cast<PVLActions*>(PVLShortcutter::sharedInstance()->perform()))
                    actions->upThemAll(mask);
            },
            kMainHopTimeout);
    }
    void moveTabletToXAndY(double dx, double dy) override
    {
        PVLRunOnMainBounded([dx, dy] { PVLShortcutter::sharedInstance()->moveTabletToX(dx, dy); }, kMainHopTimeout);
    }
    // Read on the calling thread without a hop, so a device thread does not wait for the main
    // thread here.
    QPointF pointerPosition() const override { return pvl::desktop().pointerLocation(); }

    // The event handler's switches only set tap states and flags.
    void enableEventTapScroll() override { withHandler(&PVLEventHandler::enableEventTapScroll); }
    void enableEventTapMouseMoved() override { withHandler(&PVLEventHandler::enableEventTapMouseMoved); }
    void startDraggingWhenMouseMoves() override { withHandler(&PVLEventHandler::startDraggingWhenMouseMoves); }
    void resetCheckedForWindow() override { withHandler(&PVLEventHandler::resetCheckedForWindow); }
    void noCmdTab() override { withHandler(&PVLEventHandler::noCmdTab); }

    void leftclick() override
    {
        // One hop carries both halves of the click, so other tasks queued for the main thread do
        // not get between the press and the release.
        PVLRunOnMainBounded(
            [] {
                click(pvl::SyntheticEvent::Type::LeftMouseDown, pvl::SyntheticEvent::Type::LeftMouseUp,
                      pvl::SyntheticEvent::kLeftButton);
            },
            kMainHopTimeout);
    }
    void rightclick() override
    {
        PVLRunOnMainBounded(
            [] {
                click(pvl::SyntheticEvent::Type::RightMouseDown, pvl::SyntheticEvent::Type::RightMouseUp,
                      pvl::SyntheticEvent::kRightButton);
            },
            kMainHopTimeout);
    }
    void siriRemotepostScrollWheelEventWithOffset(const QPointF& offset) override
    {
        PVLRunOnMainBounded(
            [offset] {
                pvl::SyntheticEvent e;
                e.type = pvl::SyntheticEvent::Type::ScrollWheel;
                e.continuous = true;
                // The pixel deltas are rounded to whole numbers while the point deltas keep the
                // fraction: an offset of 0.4 gives 0 pixels and 0.4 points, and 2.6 gives 3 and
                // 2.6. Slow scrolling would be lost if only the pixel deltas were filled in.
                e.pixelDeltaX = qRound(offset.x());
                e.pixelDeltaY = qRound(offset.y());
                e.pointDeltaX = offset.x();
                e.pointDeltaY = offset.y();
                postPointer(e);
            },
            kMainHopTimeout);
    }
    void postClickNotification(quint64 button) override
    {
        // Posted from the calling thread, without a hop. The button travels as a signed 64-bit
        // value under the key "button", which is where an observer has to look for it.
        pvl::NotificationCenter::defaultCenter().post(
            QLatin1String(PVLMouseClickRecognizer::kYarrowClickNotification), nullptr,
            {{QStringLiteral("button"), QVariant::fromValue(qlonglong(button))}});
    }

    // The calls from here on are handed to the trackpad's environment as they come. No hop is
    // added, so any thread rule they have must be kept there or by the caller.
    bool sleeping() const override { return m_touch.sleeping(); }
    bool forceTouchCapableFramework() const override { return m_touch.forceTouchCapableFramework(); }
    void restartApp() override { m_touch.restartApp(); }
    void setHasBuiltInTrackpad(bool on) override { m_touch.setHasBuiltInTrackpad(on); }
    void setTrackpadConnected(bool on) override { m_touch.setTrackpadConnected(on); }
    void setMagicMouseConnected(bool on) override { m_touch.setMagicMouseConnected(on); }
    void setMacbook2016(bool on) override { m_touch.setMacbook2016(on); }
    double systemDoubleClickInterval() const override { return m_touch.systemDoubleClickInterval(); }
    void getTrackpadSettings() override { m_touch.getTrackpadSettings(); }
    void setSingleFingerTapRanges(double left, double right) override { m_touch.setSingleFingerTapRanges(left, right); }
    void setBlockThreeFingerMouseMove(bool on) override { m_touch.setBlockThreeFingerMouseMove(on); }
    bool performShortcutOrActionForGestureIDWithString(qint64 id, bool checkOnly, const QString& extra) override
    {
        return m_touch.performShortcutOrActionForGestureIDWithString(id, checkOnly, extra);
    }
    bool checkIfGestureIsUsedInFrontmostApp(qint64 id) const override
    {
        return m_touch.checkIfGestureIsUsedInFrontmostApp(id);
    }
    void performActionForGesture(Gesture* row) override { m_touch.performActionForGesture(row); }
    void enableEventTapWithGestures() override { m_touch.enableEventTapWithGestures(); }
    void disableEventTapWithGestures() override { m_touch.disableEventTapWithGestures(); }
    void resetZoomAndRotate() override { m_touch.resetZoomAndRotate(); }
    void forceCADClickUP() override { m_touch.forceCADClickUP(); }
    void disableMagicMouseBlock() override { m_touch.disableMagicMouseBlock(); }
    void stopRelativeWindowMoving() override { m_touch.stopRelativeWindowMoving(); }
    bool threeFingerRightClicked() const override { return m_touch.threeFingerRightClicked(); }
    void middleMouseDown() override { m_touch.middleMouseDown(); }
    void middleMouseUp() override { m_touch.middleMouseUp(); }
    void rightMouseDown() override { m_touch.rightMouseDown(); }
    void rightMouseUp() override { m_touch.rightMouseUp(); }
    void setPointerHidden(bool hidden) override { m_touch.setPointerHidden(hidden); }
    void warpPointer(const QPointF& point) override { m_touch.warpPointer(point); }
    bool threeFingerMouseMoveBlocked() const override { return m_touch.threeFingerMouseMoveBlocked(); }
    void touchBarMouseDown() override { m_touch.touchBarMouseDown(); }
    void touchBarMouseUp() override { m_touch.touchBarMouseUp(); }
    bool notificationCenterTwoFingerSwipesUsed() const override
    {
        return m_touch.notificationCenterTwoFingerSwipesUsed();
    }
    bool trackpadThreeFingerHorizSwipeGesture() const override
    {
        return m_touch.trackpadThreeFingerHorizSwipeGesture();
    }
    bool runningOnLion() const override { return m_touch.runningOnLion(); }
    bool runningOnMountainLion() const override { return m_touch.runningOnMountainLion(); }
    bool runningOnMavericks() const override { return m_touch.runningOnMavericks(); }
    bool runningOnYosemite() const override { return m_touch.runningOnYosemite(); }
    bool runningOnHighSierra() const override { return m_touch.runningOnHighSierra(); }
    void startWacomIfNecessary() override { m_touch.startWacomIfNecessary(); }
    bool liveViewActive() const override { return m_touch.liveViewActive(); }
    void liveViewPoints(const MultitouchContact* contacts, int count, double forceMultiplier) override
    {
        m_touch.liveViewPoints(contacts, count, forceMultiplier);
    }
    void reenableScrolling() override { withHandler(&PVLEventHandler::reenableScrolling); }

private:
    // Calls one member of the event handler, or does nothing while there is no handler. The member
    // runs on the caller's thread, so one that does more than set tap states and flags belongs in
    // a bounded hop like those above.
    static void withHandler(void (PVLEventHandler::*member)())
    {
        if (PVLEventHandler* handler = PVLEventHandler::sharedInstance())
            (handler->*member)();
    }
    PivolanAppDelegate* m_delegate;
    PVLProgramTouchEnvironment m_touch;
};

// The trackpad engine with the Magic Mouse and Siri Remote recognisers bound to its
// touch observer; they go after the observer, which stops their devices first.
class TouchDevicesEngine : public PVLTouchEngine
{
public:
    // The environment is built in the initialiser list, because both recognisers are given it in
    // the body. They also get the same shared state, the one in devices, so what one records there
    // the other can see.
    TouchDevicesEngine(PivolanAppDelegate& delegate, PVLTouchInputLinks& links, std::shared_ptr<PVLTouchEngine> inner,
                       PVLTouch& touch, std::shared_ptr<PVLTouchDevices> devices,
                       std::unique_ptr<PVLSiriRemoteHIDManager> siriRemoteButtons)
        : m_inner(std::move(inner)), m_devices(std::move(devices)), m_environment(delegate, links)
    {
        m_devices->magicMouse =
            std::make_unique<PVLMagicMouse>(m_environment, touch.pipeline(), touch, m_devices->shared);
        m_devices->siriRemote = std::make_unique<PVLSiriRemote>(m_environment, touch.pipeline(), touch,
                                                                m_devices->shared, std::move(siriRemoteButtons));
        PVLTouch* t = &touch;
        // The closure holds the observer as a plain pointer, so it must not run once the observer
        // is gone.
        m_devices->siriRemote->setDeviceAddedFollowUp([t] { t->checkMouseConnectedMultipleTimes(true); });
        // The frame callbacks are handed over last, when both recognisers exist, so that no frame
        // arrives for one that is not made yet.
        touch.setMagicMouseCallback(m_devices->magicMouse->frameCallback());
        touch.setSiriRemoteCallback(m_devices->siriRemote->frameCallback());
    }
    ~TouchDevicesEngine() override
    {
        // The order matters: the inner engine goes first, so that the devices have stopped before
        // the recognisers their frames lead to are deleted. Both recognisers are then dropped by
        // hand, since another holder of m_devices would otherwise keep them alive past
        // m_environment, which ends with this engine.
        m_inner.reset();
        m_devices->siriRemote.reset();
        m_devices->magicMouse.reset();
    }
    // These calls use m_inner unchecked: the factory below makes this engine only around an inner
    // one that exists.
    QString description() const override { return m_inner->description(); }
    void resetAfterSleep() override { m_inner->resetAfterSleep(); }
    void disable(bool disabled) override { m_inner->disable(disabled); }
    void enableSystemResponse() override { m_inner->enableSystemResponse(); }
    void stopWacom() override { m_inner->stopWacom(); }

private:
    std::shared_ptr<PVLTouchEngine> m_inner;
    std::shared_ptr<PVLTouchDevices> m_devices;
    ProgramMouseEnvironment m_environment;
};

} // namespace

std::shared_ptr<PVLTouchDevices> PVLInstallMagicMouseAndSiriRemote(
    PivolanAppDelegate& delegate, PVLTouchInputLinks& links,
    std::function<std::unique_ptr<PVLSiriRemoteHIDManager>()> siriRemoteButtons)
{
    auto devices = std::make_shared<PVLTouchDevices>();
    auto& registry = delegate.engineRegistry();
    // The former factory is copied into inner before the slot is assigned, so the new one calls it
    // and not itself. The delegate and the links are held by reference and must outlive the slot.
    // The caller shares devices, and finds both recogniser pointers null until an engine has been
    // made.
    registry.touch = [&delegate, &links, inner = registry.touch, devices,
                      siriRemoteButtons]() -> std::shared_ptr<PVLTouchEngine> {
        // The former factory runs before the observer is looked up, so that an observer installed
        // by it is found.
        auto engine = inner ? inner() : nullptr;
        auto* touch = dynamic_cast<PVLTouch*>(PVLShortcutter::sharedInstance()->touchObserver());
        // With no inner engine or no touch observer there is nothing to bind to: the inner result
        // is returned unwrapped, null included, and the recognisers stay unmade.
        if (!engine || !touch)
            return engine;
        // The button supplier is called anew for each engine, because the recogniser takes
        // ownership of its manager. An empty supplier gives a null manager.
        return std::make_shared<TouchDevicesEngine>(delegate, links, engine, *touch, devices,
                                                    siriRemoteButtons ? siriRemoteButtons() : nullptr);
    };
    return devices;
}

std::unique_ptr<PVLDeviceAccessMediator> PVLTouchDevices::createSiriRemoteMediator(
    std::weak_ptr<PVLTouchDevices> devices)
{
    return std::make_unique<PVLPolicyDeviceAccessMediator>(
        [devices](quint64 access, std::function<void(int)> completion) {
            // The weak pointer lets the mediator outlive the devices without keeping them alive;
            // the locked one holds them while the grant is handled.
            auto d = devices.lock();
            // The recogniser gets the completion along with the grant. Without one the answer is
            // 1, not handled, so the asker is not left waiting: a grant that comes before the
            // engine is made finds siriRemote null and ends there.
            if (d && d->siriRemote)
                d->siriRemote->deviceAccessGranted(access, completion);
            else if (completion)
                completion(1);
        });
}

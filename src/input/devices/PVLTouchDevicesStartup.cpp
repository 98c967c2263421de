#include "input/devices/PVLTouchDevicesStartup.h"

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
    e.location = pvl::desktop().pointerLocation();
    pvl::eventPoster().post(e);
}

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
// calls that come on a device thread reach the main thread through a bounded hop.
class ProgramMouseEnvironment : public PVLMouseTouchEnvironment
{
public:
    explicit ProgramMouseEnvironment(PivolanAppDelegate& delegate) : m_delegate(&delegate) { }

    void setSiriRemoteConnected(bool on) override { m_delegate->setSiriRemoteConnected(on); }
    bool flag(PVLFamilyFlag f) const override
    {
        const PVLSwitchObserver* tracker = m_delegate->switchObserver();
        return tracker && tracker->flag(f);
    }
    bool performShortcutOrActionForGestureID(qint64 id) override
    {
        return PVLBoundedMainResult<bool>(
            [id] { return PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(id); }, false,
            kMainHopTimeout);
    }
    bool performShortcutOrActionForGestureIDDelayedBy(qint64 id, double seconds) override
    {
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
        PVLRunOnMainBounded([name] { PVLShortcutter::sharedInstance()->triggerNamedTrigger(name); }, kMainHopTimeout);
    }
    void upThemAll(quint64 mask) override
    {
        PVLRunOnMainBounded(
            [mask] {
                if (auto* actions = dynamic_cast<PVLActions*>(PVLShortcutter::sharedInstance()->perform()))
                    actions->upThemAll(mask);
            },
            kMainHopTimeout);
    }
    void moveTabletToXAndY(double dx, double dy) override
    {
        PVLRunOnMainBounded([dx, dy] { PVLShortcutter::sharedInstance()->moveTabletToX(dx, dy); }, kMainHopTimeout);
    }
    QPointF pointerPosition() const override { return pvl::desktop().pointerLocation(); }

    // The event handler's switches only set tap states and flags.
    void enableEventTapScroll() override { withHandler(&PVLEventHandler::enableEventTapScroll); }
    void enableEventTapMouseMoved() override { withHandler(&PVLEventHandler::enableEventTapMouseMoved); }
    void startDraggingWhenMouseMoves() override { withHandler(&PVLEventHandler::startDraggingWhenMouseMoves); }
    void resetCheckedForWindow() override { withHandler(&PVLEventHandler::resetCheckedForWindow); }
    void noCmdTab() override { withHandler(&PVLEventHandler::noCmdTab); }

    void leftclick() override
    {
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
        pvl::NotificationCenter::defaultCenter().post(
            QLatin1String(PVLMouseClickRecognizer::kYarrowClickNotification), nullptr,
            {{QStringLiteral("button"), QVariant::fromValue(qlonglong(button))}});
    }

private:
    static void withHandler(void (PVLEventHandler::*member)())
    {
        if (PVLEventHandler* handler = PVLEventHandler::sharedInstance())
            (handler->*member)();
    }
    PivolanAppDelegate* m_delegate;
};

// The trackpad engine with the Magic Mouse and Siri Remote recognisers bound to its
// touch observer; they go after the observer, which stops their devices first.
class TouchDevicesEngine : public PVLTouchEngine
{
public:
    TouchDevicesEngine(PivolanAppDelegate& delegate, std::shared_ptr<PVLTouchEngine> inner, PVLTouch& touch,
                       std::shared_ptr<PVLTouchDevices> devices)
        : m_inner(std::move(inner)), m_devices(std::move(devices)), m_environment(delegate)
    {
        m_devices->magicMouse =
            std::make_unique<PVLMagicMouse>(m_environment, touch.pipeline(), touch, m_devices->shared);
        m_devices->siriRemote =
            std::make_unique<PVLSiriRemote>(m_environment, touch.pipeline(), touch, m_devices->shared, nullptr);
        PVLTouch* t = &touch;
        m_devices->siriRemote->setDeviceAddedFollowUp([t] { t->checkMouseConnectedMultipleTimes(true); });
        touch.setMagicMouseCallback(m_devices->magicMouse->frameCallback());
        touch.setSiriRemoteCallback(m_devices->siriRemote->frameCallback());
    }
    ~TouchDevicesEngine() override
    {
        m_inner.reset();
        m_devices->siriRemote.reset();
        m_devices->magicMouse.reset();
    }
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

std::shared_ptr<PVLTouchDevices> PVLInstallMagicMouseAndSiriRemote(PivolanAppDelegate& delegate)
{
    auto devices = std::make_shared<PVLTouchDevices>();
    auto& registry = delegate.engineRegistry();
    registry.touch = [&delegate, inner = registry.touch, devices]() -> std::shared_ptr<PVLTouchEngine> {
        auto engine = inner ? inner() : nullptr;
        auto* touch = dynamic_cast<PVLTouch*>(PVLShortcutter::sharedInstance()->touchObserver());
        if (!engine || !touch)
            return engine;
        return std::make_shared<TouchDevicesEngine>(delegate, engine, *touch, devices);
    };
    return devices;
}

std::unique_ptr<PVLDeviceAccessMediator> PVLTouchDevices::createSiriRemoteMediator(
    std::weak_ptr<PVLTouchDevices> devices)
{
    return std::make_unique<PVLPolicyDeviceAccessMediator>(
        [devices](quint64 access, std::function<void(int)> completion) {
            auto d = devices.lock();
            if (d && d->siriRemote)
                d->siriRemote->deviceAccessGranted(access, completion);
            else if (completion)
                completion(1);
        });
}

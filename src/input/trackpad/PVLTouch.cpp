#include "input/trackpad/PVLTouch.h"

#include "app/PVLLog.h"
#include "input/trackpad/PVLTabletStarter.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"
#include "input/trackpad/PVLTrackpadRecognizers.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SessionNotifications.h"
#include "platform/notify/UserNotificationCenter.h"

namespace {

using pvl::MultitouchDevice;

const QString kDValues = QStringLiteral("dValues");

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// The device checks after a request: each runs when the previous one found nothing new.
constexpr double kCheckDelays[] = {1, 2, 3, 5};
// A USB device connecting and disconnecting this often within the counting window.
constexpr int kUSBWarningCount = 25;

} // namespace

// One row of the device-family table: which saved-name endings it covers, which
// callbacks its devices get, when they are started and what a device of it records.
struct PVLTouch::Family
{
    enum Kind
    {
        SiriRemote,
        MagicTrackpad2,
        TouchBarTrackpad,
        MagicTrackpad,
        MagicMouse,
        BuiltIn
    };
    enum Wanted
    {
        Always,
        TrackpadOrRotation,
        TouchpadUsed,
        MagicMouseUsed
    };
    const char* endings[2];
    Kind kind;
    Wanted wanted;
    // Null for the built-in family (chosen per device) and the families whose frames
    // other subsystems recognise.
    pvl::ContactFrameFn frame;
    pvl::ButtonStateFn button;
    bool rotates;
    bool recordsBuiltInID;
    bool siriRemoteConnected, trackpadConnected, hasBuiltInTrackpad, macbook2016, magicTrackpad, magicMouseConnected;
};

// Tested in order against the end of each device's saved name; the last row takes
// every other name and devices without one.
static const PVLTouch::Family kFamilies[] = {
    {{"0xa0", "0xa1"},
     PVLTouch::Family::SiriRemote,
     PVLTouch::Family::Always,
     nullptr,
     nullptr,
     false,
     false,
     true,
     false,
     false,
     false,
     false,
     false},
    {{"0x81", nullptr},
     PVLTouch::Family::MagicTrackpad2,
     PVLTouch::Family::TrackpadOrRotation,
     &PVLContactPipeline::magicTrackpad2Callback,
     nullptr,
     true,
     false,
     false,
     true,
     false,
     false,
     false,
     false},
    {{"0x68", "0x69"},
     PVLTouch::Family::TouchBarTrackpad,
     PVLTouch::Family::TouchpadUsed,
     &PVLContactPipeline::touchbarTrackpadCallback,
     nullptr,
     false,
     true,
     false,
     true,
     true,
     true,
     false,
     false},
    {{"0x80", nullptr},
     PVLTouch::Family::MagicTrackpad,
     PVLTouch::Family::TrackpadOrRotation,
     &PVLContactPipeline::magictrackpadCallback,
     &PVLContactPipeline::testCallback,
     true,
     false,
     false,
     true,
     false,
     false,
     true,
     false},
    {{"0x70", "0x71"},
     PVLTouch::Family::MagicMouse,
     PVLTouch::Family::MagicMouseUsed,
     nullptr,
     nullptr,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     true},
    {{nullptr, nullptr},
     PVLTouch::Family::BuiltIn,
     PVLTouch::Family::TouchpadUsed,
     nullptr,
     nullptr,
     false,
     true,
     false,
     true,
     true,
     false,
     false,
     false},
};

PVLTouch::PVLTouch(PVLTouchEnvironment& environment, PVLTrackpadRecognizers& recognizers,
                   pvl::MultitouchFramework* framework)
    : m_env(environment),
      m_framework(framework ? *framework : pvl::multitouchFramework()),
      m_pipeline(environment, recognizers),
      m_haptics(
          environment, m_pipeline, [this] { return deviceList(); }, [this] { return m_builtInTrackpadID.load(); })
{
    m_pipeline.setObserver(*this);
    m_queueThread = std::thread([this] { runQueue(); });
    std::weak_ptr<bool> alive = m_alive;
    // Settings changed while the user was idle are loaded with the next frame.
    m_pipeline.setStaleSettingsHandler([this, alive] {
        pvl::MainThread::post([this, alive] {
            if (!alive.expired())
                userDefaultsChangedForce(true);
        });
    });

    PVLTouchWriteDoubleTapDelays(defaults(), m_env.systemDoubleClickInterval());

    auto& center = pvl::NotificationCenter::defaultCenter();
    const auto observe = [&](const char* name, std::function<void()> fn) {
        m_observers.emplace_back(center,
                                 center.addObserver(QString::fromLatin1(name), nullptr,
                                                    [fn = std::move(fn)](const pvl::Notification&) { fn(); }));
    };
    observe(pvl::SessionNotifications::sessionDidBecomeActive, [this] { userSessionSwitched(true); });
    observe(pvl::SessionNotifications::sessionDidResignActive, [this] { userSessionSwitched(false); });
    observe(pvl::SessionNotifications::systemClockDidChange, [this] { handleSysTimeChanged(); });

    // USB and device arrivals.
    m_framework.setWatch(pvl::MultitouchWatch{
        [this, alive] {
            if (!alive.expired())
                usbDeviceAdded();
        },
        [this, alive] {
            if (!alive.expired())
                usbDeviceRemoved();
        },
        [this, alive] {
            if (!alive.expired())
                foundMultitouchDevice();
        },
    });

    userDefaultsChanged();
    observe(pvl::UserDefaults::didChangeNotification, [this] { userDefaultsChanged(); });
    m_pipeline.requestReset();
    // The first start follows about a second later.
    checkMouseConnectedMultipleTimes(false);
}

PVLTouch::~PVLTouch()
{
    m_framework.setWatch({});
    // The tablets deliver into the pipeline, which goes with this object.
    PVLStopTablets();
    m_observers.clear();
    for (pvl::Timer* t : {&m_usbAddCheck, &m_usbRemoveCheck, &m_usbCountWindow, &m_trackpadSettingsTimer})
        t->cancel();
    {
        std::lock_guard lock(m_queueMutex);
        m_queueQuit = true;
    }
    m_queueCv.notify_all();
    m_queueThread.join();
    // Only now: the queue's jobs (a device stop and the start after it) read m_alive to
    // hand out their own guards, so it changes once the queue's thread has ended.
    // Closures already handed out see it expire from here on.
    m_alive.reset();
    m_watchdog.cancel();
    // No callback may reach the pipeline once it is gone.
    if (auto list = deviceList()) {
        for (const auto& device : *list)
            unregisterFamily(*device, familyOf(*device));
    }
}

// ---- background queue

void PVLTouch::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(job));
    }
    m_queueCv.notify_all();
}

void PVLTouch::runQueue()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueCv.wait(lock, [this] { return m_queueQuit || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_queueBusy = true;
        }
        job();
        {
            std::lock_guard lock(m_queueMutex);
            m_queueBusy = false;
        }
        m_queueCv.notify_all();
    }
}

void PVLTouch::waitForBackgroundQueue()
{
    std::unique_lock lock(m_queueMutex);
    m_queueCv.wait(lock, [this] { return m_queue.empty() && !m_queueBusy; });
}

void PVLTouch::stopWacom()
{
    PVLStopTablets();
}

// ---- families

const PVLTouch::Family& PVLTouch::familyOf(const MultitouchDevice& device) const
{
    const QString name = device.savedName();
    for (const Family& f : kFamilies) {
        for (const char* ending : f.endings)
            if (ending && !name.isEmpty() && name.endsWith(QLatin1String(ending)))
                return f;
    }
    return kFamilies[std::size(kFamilies) - 1];
}

bool PVLTouch::familyWanted(const Family& f) const
{
    switch (f.wanted) {
    case Family::Always:
        return true;
    case Family::TrackpadOrRotation:
        return m_rotateMagicTrackpad || m_touchpadUsed || m_unrotateMagicTrackpad;
    case Family::TouchpadUsed:
        return m_touchpadUsed;
    case Family::MagicMouseUsed:
        return m_magicMouseUsed;
    }
    return false;
}

bool PVLTouch::frameCallbackOfBuiltIn(const MultitouchDevice& device) const
{
    return m_env.forceTouchCapableFramework() && device.supportsForce();
}

PVLTouch::FamilyCallbacks PVLTouch::callbacksOf(const MultitouchDevice& device, const Family& f)
{
    void* context = &m_pipeline;
    if (f.kind == Family::BuiltIn) {
        if (frameCallbackOfBuiltIn(device))
            return {{&PVLContactPipeline::forceTouchCallback, context}, {}};
        return {{&PVLContactPipeline::builtInCallback, context}, {&PVLContactPipeline::testCallback, context}};
    }
    if (f.frame)
        return {{f.frame, context},
                f.button ? pvl::ButtonStateCallback{f.button, context} : pvl::ButtonStateCallback{}};
    return {f.kind == Family::MagicMouse ? m_magicMouseCallback : m_siriRemoteCallback, {}};
}

void PVLTouch::registerFamily(MultitouchDevice& device, const Family& f)
{
    const FamilyCallbacks cb = callbacksOf(device, f);
    if (cb.frame.fn)
        device.registerContactFrameCallback(cb.frame);
    if (cb.button.fn)
        device.registerButtonStateCallback(cb.button);
    PVLLog("M", "registered %1 (%2)", device.savedName(), device.deviceID());
}

void PVLTouch::unregisterFamily(MultitouchDevice& device, const Family& f)
{
    const FamilyCallbacks cb = callbacksOf(device, f);
    if (cb.frame.fn)
        device.unregisterContactFrameCallback(cb.frame);
    if (cb.button.fn)
        device.unregisterButtonStateCallback(cb.button);
    PVLLog("M", "unregistered %1 (%2)", device.savedName(), device.deviceID());
}

void PVLTouch::recordFamily(const Family& f)
{
    if (f.siriRemoteConnected)
        m_env.setSiriRemoteConnected(true);
    if (f.trackpadConnected)
        m_env.setTrackpadConnected(true);
    if (f.hasBuiltInTrackpad)
        m_env.setHasBuiltInTrackpad(true);
    if (f.macbook2016)
        m_env.setMacbook2016(true);
    if (f.magicTrackpad)
        m_magicTrackpad = true;
    if (f.magicMouseConnected)
        m_env.setMagicMouseConnected(true);
}

std::shared_ptr<const pvl::MultitouchDeviceList> PVLTouch::deviceList() const
{
    std::lock_guard lock(m_listMutex);
    return m_deviceList;
}

// ---- start and stop

void PVLTouch::writeDefaultOnMainThread(const QString& key, const QVariant& value)
{
    // A start may run on the background queue; the change notification that a write
    // posts reaches its observers on the main thread.
    pvl::MainThread::post([key, value] { defaults().setObject(key, value); });
}

void PVLTouch::mt_start()
{
    if (m_env.sleeping())
        return;
    m_pipeline.shared().currentlyActiveTouch = true;
    resetAfterSleepWithoutRefresh(true);
    for (const char* key : {"trackpadConnected", "magicmouseConnected"})
        if (defaults().boolForKey(QString::fromLatin1(key)))
            writeDefaultOnMainThread(QString::fromLatin1(key), false);

    // The previous list stays alive for whoever still holds it.
    auto list = m_framework.createDeviceList();
    {
        std::lock_guard lock(m_listMutex);
        m_deviceList = list;
    }
    m_env.setHasBuiltInTrackpad(false);

    QString families;
    int started = 0;
    const bool forceCapable = m_env.forceTouchCapableFramework();
    for (const auto& device : *list) {
        const QString name = device->savedName();
        if (forceCapable && device->supportsForce())
            device->setSystemForceResponseEnabled(true);
        // Every start hands the force response to the system.
        m_pipeline.gestureState().systemResponseDisabled = false;
        const Family& f = familyOf(*device);
        recordFamily(f);
        if (!familyWanted(f))
            continue;
        registerFamily(*device, f);
        device->start(0);
        ++started;
        families += name.right(2);
        if (f.recordsBuiltInID)
            m_builtInTrackpadID = device->deviceID();
        if (f.rotates) {
            if (m_rotateMagicTrackpad) {
                device->setSurfaceOrientation(2);
                m_currentlyRotatedMagicTrackpad = true;
            } else if (m_unrotateMagicTrackpad) {
                device->setSurfaceOrientation(0);
                m_currentlyRotatedMagicTrackpad = false;
            }
        }
    }

    // Nothing started: devices may still be waking up; try again twice per run, unless
    // the last start found nothing either. Counted by started devices, since devices
    // without a saved name add no letters to the family string.
    if (started == 0 && (!defaults().hasKey(kDValues) || !defaults().stringForKey(kDValues).isEmpty())) {
        if (++m_triedMTSTartXTimes <= 2) {
            std::weak_ptr<bool> alive = m_alive;
            pvl::clock().callAfter(6.0, [this, alive] {
                if (!alive.expired())
                    mt_stop(true);
            });
            return;
        }
    }

    PVLLog("STDEV", families);
    std::weak_ptr<bool> alive = m_alive;
    const auto getTrackpadSettings = [this, alive] {
        if (!alive.expired())
            m_env.getTrackpadSettings();
    };
    m_trackpadSettingsTimer.cancel();
    m_trackpadSettingsTimer = pvl::clock().callEvery(70.0, 150.0, getTrackpadSettings);
    pvl::MainThread::post(getTrackpadSettings);
    if (defaults().stringForKey(kDValues) != families || !defaults().hasKey(kDValues))
        writeDefaultOnMainThread(kDValues, families);
}

void PVLTouch::startLocked()
{
    std::lock_guard lock(m_lock);
    mt_start();
}

void PVLTouch::mt_stop(bool restart)
{
    if (!deviceList()) {
        if (!restart)
            return;
        // A direct start never runs beside a stop: when the lock is taken, the start
        // waits its turn on the background queue.
        if (m_lock.try_lock()) {
            mt_start();
            m_lock.unlock();
        } else {
            enqueue([this] { startLocked(); });
        }
        return;
    }
    enqueue([this, restart] { stopOnBackgroundQueue(restart); });
}

void PVLTouch::stopOnBackgroundQueue(bool restart)
{
    std::lock_guard lock(m_lock);
    m_inMTStop = true;
    std::weak_ptr<bool> alive = m_alive;
    m_watchdog = pvl::clock().callAfter(2.0, [this, alive] {
        if (!alive.expired())
            restartAfterMTStop();
    });
    m_pipeline.shared().currentlyActiveTouch = false;
    // Shared ownership: a start that replaces the list cannot free it under this stop.
    const auto list = deviceList();
    for (const auto& device : *list) {
        device->stop();
        unregisterFamily(*device, familyOf(*device));
    }
    m_inMTStop = false;
    m_watchdog.cancel();
    if (restart)
        mt_start();
}

void PVLTouch::restartAfterMTStop()
{
    if (!m_inMTStop)
        return;
    PVLLog("M", "device stop did not finish within 2 seconds, restarting");
    m_env.restartApp();
}

// ---- device checks

void PVLTouch::checkMouseConnectedMultipleTimes(bool force)
{
    const double now = pvl::clock().now();
    if (m_lastBTCheck >= 0 && now - m_lastBTCheck < 0.1)
        return;
    m_lastBTCheck = now;
    checkChain(force, 0);
}

void PVLTouch::checkChain(bool force, int step)
{
    std::weak_ptr<bool> alive = m_alive;
    pvl::clock().callAfter(kCheckDelays[step], [this, alive, force, step] {
        if (alive.expired())
            return;
        if (!checkMouseConnected(force) && step + 1 < int(std::size(kCheckDelays)))
            checkChain(force, step + 1);
    });
}

bool PVLTouch::checkMouseConnected(bool force)
{
    const auto fresh = m_framework.createDeviceList();
    const qsizetype count = qsizetype(fresh->size());
    const bool changed = !m_startDeviceCount || *m_startDeviceCount != count;
    m_startDeviceCount = count;
    PVLLog("M", "device check: %1 multitouch devices", count);
    mt_stop(true);
    resetAfterSleepWithoutRefresh(true);
    return force || changed;
}

void PVLTouch::setTouchpadUsed(bool used)
{
    const bool was = m_touchpadUsed.exchange(used);
    if (used && !was)
        mt_stop(true);
}

void PVLTouch::setMagicMouseUsed(bool used)
{
    const bool was = m_magicMouseUsed.exchange(used);
    if (used && !was)
        checkMouseConnectedMultipleTimes(true);
}

void PVLTouch::stopStartDevice()
{
    mt_stop(true);
    if (!defaults().hasKey(kDValues) || !defaults().stringForKey(kDValues).isEmpty())
        return;
    std::weak_ptr<bool> alive = m_alive;
    // Two more tries, 3 seconds apart, while the last start found nothing.
    pvl::clock().callAfter(3.0, [this, alive] {
        if (alive.expired())
            return;
        mt_stop(true);
        if (defaults().hasKey(kDValues) && defaults().stringForKey(kDValues).isEmpty())
            pvl::clock().callAfter(3.0, [this, alive] {
                if (!alive.expired())
                    mt_stop(true);
            });
    });
}

// ---- USB, session, clock

void PVLTouch::usbDeviceAdded()
{
    if (m_env.sleeping())
        return;
    ++m_usbDevicesConnectCount;
    PVLLog("SYS", "USB DEVICE CONNECTED");
    m_usbAddCheck.cancel();
    PVLLog("SYS", "USB Connect Count %1", m_usbDevicesConnectCount);
    if (m_usbDevicesConnectCount > kUSBWarningCount)
        showUSBWarning();
    std::weak_ptr<bool> alive = m_alive;
    m_usbAddCheck = pvl::clock().callAfter(1.5, [this, alive] {
        if (!alive.expired())
            checkMouseConnectedMultipleTimes(false);
    });
    if (!m_usbCountWindow.isValid()) {
        m_usbCountWindow = pvl::clock().callAfter(30.0, [this, alive] {
            if (!alive.expired())
                m_usbDevicesConnectCount = 0;
        });
    }
}

void PVLTouch::usbDeviceRemoved()
{
    if (m_env.sleeping())
        return;
    ++m_usbDevicesConnectCount;
    PVLLog("SYS", "USB DEVICE DISCONNECTED");
    m_usbRemoveCheck.cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_usbRemoveCheck = pvl::clock().callAfter(1.5, [this, alive] {
        if (!alive.expired())
            checkMouseConnectedMultipleTimes(true);
    });
}

void PVLTouch::showUSBWarning()
{
    if (m_didShowUSBWarning || defaults().boolForKey(QStringLiteral("PVLDontShowConnectWarning")))
        return;
    m_didShowUSBWarning = true;
    pvl::UserNotification n;
    n.title = QObject::tr("USB Device Constantly Disconnecting");
    n.informativeText = QObject::tr("One of your connected USB devices seems to be disconnecting constantly. "
                                    "This can lead to various issues in PVL.");
    n.playsDefaultSound = true;
    pvl::MainThread::post([n] { pvl::UserNotificationCenter::defaultCenter().deliverNotification(n); });
}

void PVLTouch::foundMultitouchDevice()
{
    checkMouseConnectedMultipleTimes(true);
}

void PVLTouch::userSessionSwitched(bool active)
{
    auto& current = m_pipeline.shared().currentlyActiveTouch;
    if (!active) {
        if (current) {
            current = false;
            mt_stop(false);
        }
    } else if (!current) {
        checkMouseConnected(false);
        current = true;
    }
}

void PVLTouch::handleSysTimeChanged()
{
    resetAfterSleepWithoutRefresh(true);
}

void PVLTouch::resetAfterSleepWithoutRefresh(bool withoutDeviceCheck)
{
    {
        std::lock_guard lock(m_settingsMutex);
        m_touchUDEFSInited = false;
    }
    // A one-finger drag in progress ends; the flag is taken here so that the drag ends
    // once, whichever thread resets.
    if (m_pipeline.gestureState().currentlyDragging.exchange(false))
        m_env.performAction(PVLTrackpadAction::stopDragging);
    // The recognition state itself is reset on the delivery thread's side of the frame
    // lock: at once when no frame is being handled, else before the next frame.
    m_pipeline.requestReset();
    userDefaultsChangedForce(true);
    enableSystemResponse();
    if (!withoutDeviceCheck)
        checkMouseConnected(false);
}

void PVLTouch::disable(bool disabled)
{
    if (disabled) {
        m_pipeline.shared().currentlyActiveTouch = false;
        enableSystemResponse();
        return;
    }
    m_pipeline.shared().currentlyActiveTouch = true;
    resetAfterSleepWithoutRefresh(true);
    std::weak_ptr<bool> alive = m_alive;
    pvl::MainThread::post([this, alive] {
        if (!alive.expired())
            m_env.getTrackpadSettings();
    });
}

// ---- settings

void PVLTouch::userDefaultsChangedForce(bool force)
{
    std::lock_guard lock(m_settingsMutex);
    // While the user is away, changes wait for the next frame instead of being lost.
    if (!force && m_touchUDEFSInited && pvl::desktop().secondsSinceLastInputEvent() > 20) {
        m_pipeline.markSettingsStale();
        return;
    }
    m_touchUDEFSInited = true;
    auto s = std::make_shared<PVLTouchSettings>(PVLTouchSettings::load(defaults()));
    const auto previous = m_pipeline.settings();

    if (s->wacomEnabled)
        m_env.startWacomIfNecessary();

    const bool rotate = s->rotateMagicTrackpad;
    if (rotate != m_rotateMagicTrackpad && rotate != m_currentlyRotatedMagicTrackpad) {
        if (s->rotateMagicTrackpadKeyPresent) {
            m_rotateMagicTrackpad = rotate;
            if (!rotate)
                m_unrotateMagicTrackpad = true;
        } else {
            m_unrotateMagicTrackpad = false;
        }
        stopStartDevice();
    }

    // Switching palm recognition resets the recognition state first. The pointer's
    // location is left alone: the tip-tap recognisers keep contact positions there.
    if (!force && s->enableThumbFiltering != previous->enableThumbFiltering)
        resetAfterSleepWithoutRefresh(true);

    s->tpScrollingEnabled = m_env.flag(PVLFamilyFlag::touchPadScrolling);
    if (m_env.flag(PVLFamilyFlag::mmSingleFingerMiddleTap))
        m_env.setSingleFingerTapRanges(s->singleFingerTapLeft, s->singleFingerTapRight + 0.5);
    else
        m_env.setSingleFingerTapRanges(0.5, 0.51);
    s->minForceNecessary = 15;
    m_pipeline.publishSettings(std::move(s));
}

// ---- queries of the dispatcher

qint64 PVLTouch::getLastTap() const
{
    return m_pipeline.shared().touchpad ? qint64(m_pipeline.shared().lastTPTap.load()) : qint64(state().lastTap);
}

void PVLTouch::setNamedTrigger(const QString& name)
{
    std::lock_guard lock(m_namedTriggerMutex);
    m_namedTrigger = name;
}

QString PVLTouch::namedTrigger() const
{
    std::lock_guard lock(m_namedTriggerMutex);
    return m_namedTrigger;
}

// The early set-up of the launch: the trigger dispatcher, the disable items, the
// notification observers, the liveness answer, the battery and lid timers, the registered
// defaults and the hot keys; and the lid check the lid timer runs.

#include "app/PivolanAppDelegate.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PVLRegisteredDefaults.h"
#include "app/PVLSystemVersion.h"
#include "app/startup/PivolanAppDelegateStartupState.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/SessionNotifications.h"
#include "platform/power/PowerSources.h"

#include <QtConcurrent/QtConcurrentRun>

using pvl::startup::call;

namespace {

const char* const kLastClamshellState = "PVLLastClamshellState";
const char* const kLivenessQuestion = "com.diduzuro.Pivolan.stillAlive";
const char* const kLivenessAnswer = "com.diduzuro.Pivolan.isStillAlive";

} // namespace

void PivolanAppDelegate::previouslyInInit()
{
    auto& s = *m_startup;
    auto& services = s.registry.services;
    auto& defaults = pvl::UserDefaults::standard();

    // The version flags of the system the program behaves as; the action engine sets
    // the same ones again when the dispatcher creates it.
    PVLSystemVersion::applyFlags(*this, PVLSystemVersion::ruleForVersion(pvl::systemInformation().version()));
    if (!s.dispatcher)
        s.dispatcher = pvl::startup::create(s.registry.dispatcher);
    setTrackpadThreeFingerHorizSwipeGesture(false);
    if (!defaults.hasKey("version"))
        defaults.setBool("v054DefaultsChanged", true);
    defaults.setObject("PVLStartTime", pvl::clock().currentDateTime());

    // Liveness: announce once, then answer every question, off the main thread.
    auto& distributed = pvl::DistributedNotificationCenter::shared();
    distributed.postDarwin(QLatin1String(kLivenessAnswer));
    s.liveness = std::make_unique<pvl::DarwinResponder>(QLatin1String(kLivenessQuestion),
                                                        QLatin1String(kLivenessAnswer), distributed);

    // The three disable items belong to the status menu's model (PVLDisableMenuItems),
    // which sends their actions by name to menuActions().

    // Distributed notifications, each for its sender object only.
    struct Observed
    {
        const char* name;
        const char* object;
        std::function<void(PivolanAppDelegate&)> handler;
    };
    const Observed observed[] = {
        {"showpvlprefs", "com.diduzuro.pvlprefs",
         [](PivolanAppDelegate& d) { d.menuActions().performAction(QStringLiteral("showWindow:")); }},
        {"com.apple.accessibility.api", "com.apple.accessibility.api",
         [](PivolanAppDelegate& d) { call(d.m_startup->registry.services.accessibilityChanged); }},
    };
    s.distributedCenter = &distributed;
    for (const auto& o : observed) {
        s.distributedObservers.push_back(
            distributed.addObserver(QLatin1String(o.name),
                                    [this, object = QString::fromLatin1(o.object),
                                     handler = o.handler](const QString&, const QString& sender, const QVariantMap&) {
                                        if (sender == object)
                                            handler(*this);
                                    }));
    }

    // Session, sleep and wake.
    const std::pair<const char*, std::function<void()> PVLEngineRegistry::Services::*> sessionEvents[] = {
        {pvl::SessionNotifications::sessionDidBecomeActive, &PVLEngineRegistry::Services::sessionBegin},
        {pvl::SessionNotifications::sessionDidResignActive, &PVLEngineRegistry::Services::sessionEnd},
        {pvl::SessionNotifications::willSleep, &PVLEngineRegistry::Services::workspaceWillSleep},
        {pvl::SessionNotifications::didWake, &PVLEngineRegistry::Services::workspaceDidWake},
    };
    auto& center = pvl::NotificationCenter::defaultCenter();
    for (const auto& [name, handler] : sessionEvents) {
        s.sessionObservers.emplace_back(
            center,
            center.addObserver(QLatin1String(name), nullptr, [this, handler = handler](const pvl::Notification&) {
                call(m_startup->registry.services.*(handler));
            }));
    }

    if (defaults.boolForKey("batteryWarning")) {
        call(services.getCurrentBatteryState);
        s.batteryTimer = pvl::clock().callEvery(200.0, 0, [guard = QPointer<PivolanAppDelegate>(this)] {
            if (guard)
                call(guard->m_startup->registry.services.getCurrentBatteryState);
        });
    }

    s.clamshellTimer = pvl::startup::startLidCheck(*this);

    call(services.registerKeyCodeTransformer);
    // Registering the table also mends the faulty two-finger click pressure.
    PVLRegisteredDefaults::registerDefaults(runningOnSierra());
    if (storeEngines().hotKeys)
        storeEngines().hotKeys->registerAllHotKeys();
    PVLRegisteredDefaults::applyAdjustedForceTouchValuesIfNeeded();
}

pvl::Timer PivolanAppDelegate::batteryTimer() const
{
    return m_startup->batteryTimer;
}
void PivolanAppDelegate::setBatteryTimer(const pvl::Timer& timer)
{
    m_startup->batteryTimer = timer;
}
pvl::Timer PivolanAppDelegate::clamshellTimer() const
{
    return m_startup->clamshellTimer;
}

pvl::Timer pvl::startup::startLidCheck(PivolanAppDelegate& delegate)
{
    pvl::UserDefaults::standard().setBool(kLastClamshellState, false);
    return pvl::clock().callEvery(1.0, delegate.runningOnYosemite() ? 2.0 : 0.0,
                                  [guard = QPointer<PivolanAppDelegate>(&delegate)] {
                                      if (guard)
                                          guard->checkClammshellMode();
                                  });
}

void PivolanAppDelegate::checkClammshellMode()
{
    auto& defaults = pvl::UserDefaults::standard();
    const bool last = defaults.boolForKey(kLastClamshellState);
    if (defaults.boolForKey("PVLClamshellCheckDisabled") || !hasBuiltInTrackpad()) {
        if (last)
            defaults.setBool(kLastClamshellState, false);
        return;
    }
    // The lid is read off the main thread; the result is applied on it, compared with
    // the state seen when this tick was queued.
    [[maybe_unused]] auto future = QtConcurrent::run([last] {
        const std::optional<bool> closed = pvl::powerSources().lidClosed();
        if (!closed || *closed == last)
            return;
        pvl::MainThread::post([closed = *closed] {
            // Overlapping ticks may report the same change; only the first one counts.
            auto& defaults = pvl::UserDefaults::standard();
            if (defaults.boolForKey(kLastClamshellState) == closed)
                return;
            defaults.setBool(kLastClamshellState, closed);
            PVLLog("xw",
                   QString::fromUtf8(closed ? "disabling touch for internal trackpad (clamshell)"
                                            : "enabling touch for internal trackpad (after clamshell)"));
        });
    });
}

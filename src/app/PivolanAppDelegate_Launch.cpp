// The launch handler: brings every part of the program up in one fixed order on the main
// thread, creates the engines of the subsystems above the core through their slots, and
// schedules the delayed steps.

#include "app/PivolanAppDelegate.h"

#include "app/PVLLog.h"
#include "app/PVLRegisteredDefaults.h"
#include "app/startup/PivolanAppDelegateStartupState.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/permissions/Permissions.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

using pvl::startup::call;
using pvl::startup::create;

namespace {

// Set when an update was installed in the background; start-up then skips its check.
const char* const kWillInstallUpdateInBackground = "PVLWillInstallUpdateInBackground";
// Set once the program has started; the update service reads it.
const char* const kHasLaunchedBefore = "PVLHasLaunchedBefore";
// Gates the helper question: the launch schedules checkProcessPriorityHelper only while this is
// unset, and that method sets it before it looks at anything else.
const char* const kDidShowLaunchDaemonUpdate = "PVLDidShowLaunchDaemonUpdateKeldora2";
// The process-priority helper's launch-daemon file.
const char* const kPriorityHelperPlist = "/Library/LaunchDaemons/com.diduzuro.PivoloProcessPrioWatcher.plist";

// Kept outside the startup state so that the static accessors below work without a delegate
// instance. It is atomic, so reading it from another thread needs no lock.
std::atomic<bool> g_currentlySilentUpdateChecking{false};

// Removes the program's folder in the temporary directory. The temporary directory may
// be shared with other users: only a real folder of this user is removed, never what a
// link there points to.
void removeOwnTemporaryFolder()
{
    // The folder is named after the bundle identifier, directly below the temporary directory.
    const QString path = QStringLiteral("%1/%2").arg(pvl::Paths::temporaryDirectory(), pvl::Paths::bundleIdentifier());
    const QFileInfo folder(path);
    // QFileInfo::isDir follows links, so a link to a folder would pass it; the separate isSymLink
    // test is what rejects that case. A path that doesn't exist fails isDir, so there is nothing
    // to do then.
    if (folder.isSymLink() || !folder.isDir() || folder.ownerId() != ::getuid())
        return;
    QDir(path).removeRecursively(); // errors are ignored
}

} // namespace

// ---- state, slots and engines

PivolanAppDelegate::StartupState::~StartupState()
{
    // The ids in distributedObservers belong to this center, so they mean something only while it
    // is set; each one is handed back here so that the center stops calling handlers of a state
    // that is going away.
    if (distributedCenter)
        for (auto id : distributedObservers)
            distributedCenter->removeObserver(id);
    // Both timers end with the state, so neither is left running once the fields it belongs to are
    // destroyed.
    batteryTimer.cancel();
    clamshellTimer.cancel();
}

// A shared_ptr fixes its deleter when it is created, so holders of the result can drop it without
// seeing the full StartupState type.
std::shared_ptr<PivolanAppDelegate::StartupState> PivolanAppDelegate::makeStartupState()
{
    return std::make_shared<StartupState>();
}

// Hands out the registry itself, not a copy, so slots can be filled through it. A slot has to be
// filled before the launch step that passes it to create; most of these run inside
// applicationDidFinishLaunching.
PVLEngineRegistry& PivolanAppDelegate::engineRegistry()
{
    return m_startup->registry;
}

// Turns true at the start of the launch handler, so it already reads true while the launch steps
// are still running.
bool PivolanAppDelegate::hasFinishedLaunching() const
{
    return m_startup->launched;
}

// Like the accessors after it, returns a borrowed pointer: the startup state keeps ownership, and
// the result is null as long as the engine hasn't been created. Callers have to test it.
PVLDispatcherEngine* PivolanAppDelegate::dispatcher() const
{
    return m_startup->dispatcher.get();
}
PVLEngine* PivolanAppDelegate::pluginHandler() const
{
    return m_startup->pluginHandler.get();
}
PVLUpdaterEngine* PivolanAppDelegate::updater() const
{
    return m_startup->updater.get();
}
PVLTouchEngine* PivolanAppDelegate::touchObserver() const
{
    return m_startup->touchObserver.get();
}
PVLEventHandlerEngine* PivolanAppDelegate::eventHandler() const
{
    return m_startup->eventHandler.get();
}
// Stays null for about a second after the input engines come up, because changedVersionOneNumber
// creates this one with a delay.
PVLEngine* PivolanAppDelegate::keyboardShortcutHandler() const
{
    return m_startup->keyboardShortcutHandler.get();
}
PVLContextTrackerEngine* PivolanAppDelegate::switchObserverEngine() const
{
    return m_startup->switchObserver.get();
}
PVLEngine* PivolanAppDelegate::otherObserver() const
{
    return m_startup->otherObserver.get();
}
PVLTouchBarEngine* PivolanAppDelegate::touchBarCenter() const
{
    return m_startup->touchBarCenter.get();
}
PVLEngine* PivolanAppDelegate::bluetoothScanner() const
{
    return m_startup->bluetoothScanner.get();
}
PVLEngine* PivolanAppDelegate::dragPointWC() const
{
    return m_startup->dragPointWC.get();
}
// Null unless the switch observer reported during launch that the clipboard manager is used.
PVLEngine* PivolanAppDelegate::clipboardManager() const
{
    return m_startup->clipboardManager.get();
}
PVLWebServerEngine* PivolanAppDelegate::webServer() const
{
    return m_startup->webServer.get();
}

// Tells which kind of update check was begun last: startUpdateDecision stores false before an
// automatic background check and true before a mere request for update information.
bool PivolanAppDelegate::currentlySilentUpdateChecking()
{
    return g_currentlySilentUpdateChecking.load();
}

void PivolanAppDelegate::setCurrentlySilentUpdateChecking(bool silent)
{
    g_currentlySilentUpdateChecking.store(silent);
}

namespace pvl::startup {

// The QPointer becomes null when the delegate is destroyed, so a late callback is dropped instead
// of touching a dead object. The live delegate is passed to fn as an argument; callbacks should
// use that and not capture this, which would bypass the guard.
void after(PivolanAppDelegate* delegate, double seconds, std::function<void(PivolanAppDelegate&)> fn)
{
    pvl::clock().callAfter(seconds, [guard = QPointer<PivolanAppDelegate>(delegate), fn = std::move(fn)] {
        if (guard)
            fn(*guard);
    });
}

// Has the same guard as after, but no delay: fn is posted to the main thread. Steps use it to
// leave the launch handler first and do their work afterwards.
void queue(PivolanAppDelegate* delegate, std::function<void(PivolanAppDelegate&)> fn)
{
    pvl::MainThread::post([guard = QPointer<PivolanAppDelegate>(delegate), fn = std::move(fn)] {
        if (guard)
            fn(*guard);
    });
}

} // namespace pvl::startup

// ---- the launch handler

void PivolanAppDelegate::applicationDidFinishLaunching()
{
    if (m_startup->launched)
        return;
    // Set before the first step, so a second call that arrives while the steps are still running
    // also returns at once.
    m_startup->launched = true;
    auto& services = m_startup->registry.services;
    auto& defaults = pvl::UserDefaults::standard();

    PVLLog("LAUNCH", "DIDLaunch START");
    reportDamagedSettingsFile();
    ensureFilesFolder();
    // The user id (step 3) is recorded by the announcement, which needs it first.
    listenToOtherPVLInstanceLaunches();
    previouslyInInit();
    killAllOtherInstances();
    checkFrameworkVersion();
    call(services.updateMasterPreset);
    disableAppNap();
    showInitialSetupScreenAndAccessibilityIfNecessary();
    call(services.setUpdateURL);
    call(services.registerURLScheme);
    insertOrRemoveMenubarIcon();
    m_startup->pluginHandler = create(m_startup->registry.pluginHandler);
    m_startup->updater = create(m_startup->registry.updater);
    // The result of create can be null, so the updater, like the other engines, is tested before
    // each use.
    if (m_startup->updater)
        m_startup->updater->setDelegate(this);
    showDockIconIfNecessary();
    forcedUpdateCheckAfterManyStarts();
    convertPVLRemoteDeviceStructureIfNecessary();
    doNewVersionStuff();
    checkAndSetIdentifierUUIDsAndAdminMode();
    synchronizeLoginItem();
    // Creates the touch, event and switch observer engines. The clipboard decision and the closing
    // log line below read switchObserver, so this has to stay ahead of them.
    changedVersionOneNumber();
    showPreferencesOnNextLaunchIfNecessary();
    if (m_startup->dispatcher)
        m_startup->dispatcher->launchStartupApps();
    if (defaults.boolForKey("PVLRemoteEnabled"))
        call(services.enableRemoteServer, true);
    if (storeEngines().triggerCaches)
        storeEngines().triggerCaches->updateActivatedGestures();
    setLaunchTime(pvl::clock().now());
    enableBluetoothScannerIfNecessary();
    launchPVLRelaunchApp();
    enableSnapAreasIfNecessary();
    checkIfHalvoraIsInstalled();
    if (m_startup->dispatcher)
        m_startup->dispatcher->resetPinch();
    enableSynchronizationIfNecessary();
    pvl::startup::undoDisablingForSessionSwitch(*this);
    disableIfPVLWasDisabledBeforeSleep();
    // Without a switch observer nobody can say whether the clipboard manager is used, and none is
    // created.
    if (m_startup->switchObserver && m_startup->switchObserver->clipboardManagerUsed())
        m_startup->clipboardManager = create(m_startup->registry.clipboardManager);
    if (defaults.boolForKey("PVLHTTPServerEnabled")) {
        // An existing server is kept and merely started; a new one is created only if the field is
        // still empty.
        if (!m_startup->webServer)
            m_startup->webServer = create(m_startup->registry.webServer);
        if (m_startup->webServer)
            m_startup->webServer->startWebServer();
    }
    setupPVLVariableStorage();
    call(services.autoloadConfig);
    call(services.addDefaultApps);
    PVLLog("START", "TB VISIBLE %1", int(defaults.boolForKey("PVLTouchBarVisible")));
    PVLLog("START", "TB FORCED HIDDEN %1", int(defaults.boolForKey("PVLForcedHidden")));
    setupTouchBarStuffIfNecessary();
    performAfterWakeActions();
    someGenericSetupAfterLaunch();
    startUpdateDecision();
    PVLLog("LAUNCH", "DIDLaunch END %1",
           m_startup->switchObserver ? m_startup->switchObserver->description() : QStringLiteral("(null)"));
    // Written after the steps above, so during a first launch they still find the key unset.
    defaults.setBool(kHasLaunchedBefore, true);
    if (!defaults.boolForKey(kDidShowLaunchDaemonUpdate))
        pvl::startup::after(this, 3.0, [](PivolanAppDelegate& d) { d.checkProcessPriorityHelper(); });
}

void PivolanAppDelegate::ensureFilesFolder()
{
    const QString files = QStringLiteral("%1/Files/").arg(pvl::Paths::applicationSupportDirectory());
    // mkpath also creates missing parent folders, so this works before the application support
    // folder exists.
    if (!QFileInfo::exists(files))
        QDir().mkpath(files); // a failure is ignored: the launch goes on
}

void PivolanAppDelegate::reportDamagedSettingsFile()
{
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const QString copy = defaults.damagedFileCopy();
    // An empty name means that no damaged file was set aside, so there is nothing to report.
    if (copy.isEmpty())
        return;
    PVLLog("LAUNCH", "the settings file %1 could not be read: kept as %2, started with the default settings",
           defaults.persistentPath(), copy);
    pvl::UserNotification n;
    n.title = QStringLiteral("Pivolan's settings file was damaged");
    n.informativeText =
        QStringLiteral("Pivolan started with its default settings. The damaged file was kept as %1.").arg(copy);
    pvl::UserNotificationCenter::defaultCenter().deliverNotification(n);
}

// Picks one of three paths: after a background install it makes no check, with automatic checks
// enabled it starts a background check, and otherwise it only asks the updater for update
// information. The install flag is tested first and so wins over the automatic setting.
void PivolanAppDelegate::startUpdateDecision()
{
    auto& defaults = pvl::UserDefaults::standard();
    auto& services = m_startup->registry.services;
    if (defaults.boolForKey(kWillInstallUpdateInBackground)) {
        // The flag counts for one launch. If it stayed set, each later start would skip its check
        // as well.
        defaults.setBool(kWillInstallUpdateInBackground, false);
        setDidInstallNewUpdate(true);
        defaults.synchronize();
        return;
    }
    if (defaults.boolForKey(QLatin1String(PVLRegisteredDefaults::kAutomaticallyChecksForUpdatesKey))) {
        // Stored before the check starts, so code that runs because of the check already sees the
        // right mode.
        setCurrentlySilentUpdateChecking(false);
        call(services.checkForUpdatesInBackground);
        return;
    }
    setCurrentlySilentUpdateChecking(true);
    call(services.setUpdateURL);
    if (m_startup->updater)
        m_startup->updater->checkForUpdateInformation();
}

void PivolanAppDelegate::checkProcessPriorityHelper()
{
    // Recorded before the file test, so a computer without the helper isn't examined again at the
    // next launch, and choosing to wait doesn't bring the question back.
    pvl::UserDefaults::standard().setBool(kDidShowLaunchDaemonUpdate, true);
    if (!QFileInfo::exists(QLatin1String(kPriorityHelperPlist)))
        return;
    pvl::AlertRequest alert;
    alert.messageText = QStringLiteral("Process Priority Helper Tool - Needs Update");
    alert.informativeText = QStringLiteral(
        "There has been a little change to the optional PVL process priority helper tool. Pivolan will need "
        "your administrator password to update the helper tool. This will ensure the helper will stay active "
        "after system restarts.");
    alert.buttons = {QStringLiteral("Update Helper Tool Now"), QStringLiteral("Later (via Settings)")};
    // Button indexes follow the order of the list above: 0 is the update button, 1 is the later
    // button, which leaves the helper as it is.
    if (pvl::desktop().runModalAlert(alert).buttonIndex != 0 || !m_startup->dispatcher)
        return;
    m_startup->dispatcher->uninstallProcessPriorityHelper();
    // Reinstalling waits one second after the removal. The dispatcher is looked up again because
    // the one tested above may be gone by then.
    pvl::startup::after(this, 1.0, [](PivolanAppDelegate& d) {
        if (d.m_startup->dispatcher)
            d.m_startup->dispatcher->installProcessPriorityHelper();
    });
}

// ---- the input engines and the Touch Bar

void PivolanAppDelegate::changedVersionOneNumber()
{
    auto& s = *m_startup;
    // One existing engine is enough to show that this set-up has run; going on would replace
    // engines already in use.
    if (s.touchObserver || s.eventHandler || s.switchObserver)
        return;
    s.touchObserver = create(s.registry.touch);
    s.eventHandler = create(s.registry.eventHandler);
    PVLLog("short", "call 1sharedInstance1");
    // The field is tested when the delay is over, so a handler created in the meantime is kept.
    pvl::startup::after(this, 1.0, [](PivolanAppDelegate& d) {
        if (!d.m_startup->keyboardShortcutHandler)
            d.m_startup->keyboardShortcutHandler = create(d.m_startup->registry.keyboardShortcutHandler);
    });
    s.switchObserver = create(s.registry.switchObserver);
    s.otherObserver = create(s.registry.otherTriggersObserver);
    if (pvl::UserDefaults::standard().boolForKey("PVLTouchBarSupportEnabled") && s.registry.touchBarCenter)
        createTouchBar();
}

namespace pvl::startup {

// Decides what the Touch Bar is told. Forced hidden gives true, whatever its visibility. Otherwise
// the argument is the opposite of the current state: a visible bar gets false, an invisible one
// true.
void forceShowTouchBarAfterSleep(PVLTouchBarEngine& touchBar, const char* logMessage)
{
    if (touchBar.forcedHidden()) {
        touchBar.forceShowAfterSleep(true);
        return;
    }
    PVLLog("SLEEP", QString::fromUtf8(logMessage));
    touchBar.forceShowAfterSleep(!touchBar.currentlyVisible());
}

} // namespace pvl::startup

using pvl::startup::forceShowTouchBarAfterSleep;

void PivolanAppDelegate::createTouchBar()
{
    auto& s = *m_startup;
    // Makes repeated calls harmless: both changedVersionOneNumber and
    // setupTouchBarStuffIfNecessary can get here during one launch, and the second finds the
    // engine in place.
    if (s.touchBarCenter || !s.registry.touchBarCenter)
        return;
    s.touchBarCenter = create(s.registry.touchBarCenter);
    if (!s.touchBarCenter)
        return;
    // Looks the engine up again when it runs, since the pointer held now may no longer be valid
    // then.
    pvl::startup::queue(this, [](PivolanAppDelegate& d) {
        if (auto* tb = d.touchBarCenter())
            forceShowTouchBarAfterSleep(*tb, "FORCESHOWAFTERSLEEP2");
    });
}

void PivolanAppDelegate::setupTouchBarStuffIfNecessary()
{
    // The setting is read inside the queued call, so a change made by the remaining launch steps
    // still counts.
    pvl::startup::queue(this, [](PivolanAppDelegate& d) {
        if (!pvl::UserDefaults::standard().boolForKey("PVLTouchBarSupportEnabled"))
            return;
        d.createTouchBar();
        // Posted after createTouchBar, so when that has just made the engine, its own queued show
        // request is already ahead of this one. When the engine existed before, createTouchBar
        // posts nothing and this is the only request from here.
        pvl::startup::queue(&d, [](PivolanAppDelegate& d2) {
            if (auto* tb = d2.touchBarCenter())
                forceShowTouchBarAfterSleep(*tb, "FORCESHOWAFTERSLEEP3");
        });
    });
}

// ---- after-wake actions and the generic after-launch set-up

void PivolanAppDelegate::performAfterWakeActions()
{
    pvl::startup::after(this, 0.1, [](PivolanAppDelegate& d) {
        auto& defaults = pvl::UserDefaults::standard();
        if (defaults.boolForKey("PVLPerformWakeAction")) {
            // Cleared before the action runs, so an action that ends or restarts the program isn't
            // repeated at the next launch. It is cleared even when there is no dispatcher to
            // perform it.
            defaults.setBool("PVLPerformWakeAction", false);
            if (d.m_startup->dispatcher)
                d.m_startup->dispatcher->performShortcutOrActionForGestureID(606);
        }
        // Seconds since 1 January 2001, as the wake handling and the context tracker
        // compare them.
        if (!defaults.hasKey("PVLLastWakeRestartTime"))
            defaults.setDouble("PVLLastWakeRestartTime", pvl::clock().absoluteTime());
    });
}

void PivolanAppDelegate::someGenericSetupAfterLaunch()
{
    auto& services = m_startup->registry.services;
    // The accessibility messaging timeout and the shared colour panel of the desktop this
    // was written for have no counterpart here.
    pvl::startup::queue(this, [](PivolanAppDelegate&) { removeOwnTemporaryFolder(); });
    // By this time the launch handler has long passed the step that creates the plugin handler.
    pvl::startup::after(this, 1.5, [](PivolanAppDelegate& d) { d.registerPlugins(); });
    updateModifiersIfNecessary();
    if (m_startup->dispatcher)
        m_startup->dispatcher->getTrackpadSettings();
    call(services.startReachabilityMonitor);
    // The tests run from left to right, so the recording permission is queried only on a matching
    // system whose check isn't yet recorded as done.
    if (runningOnCatalina() && !pvl::UserDefaults::standard().boolForKey("PVLDidCheckScreenRecording") &&
        !pvl::permissions().canRecordScreen()) {
        // Queued, so the window is not opened from within the launch handler and the steps after
        // this method aren't held up by it.
        pvl::startup::queue(this, [](PivolanAppDelegate& d) { d.showAccessibilityWarningWindow(); });
    }
}

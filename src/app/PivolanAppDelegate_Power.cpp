// Disabling and re-enabling (the stored switches of the master preset and the run-time
// switches of the input engines), sleep, wake and session switches, restarting the
// program, and the fixed order of the work done when it quits.

#include "app/PivolanAppDelegate.h"

#include "app/PVLApplication.h"
#include "app/PVLLog.h"
#include "app/power/PivolanAppDelegatePowerState.h"
#include "app/startup/PivolanAppDelegateStartupState.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Preset.h"
#include "model/lifecycle/PVLConfigurationStore.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SessionNotifications.h"
#include "platform/process/ProcessTable.h"
#include "platform/process/ProgramIdentifiers.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <utility>

using pvl::startup::call;

namespace {

const char* const kLoginWindow = "com.apple.loginwindow";
using pvl::kRelaunchHelperIdentifier;
using pvl::kRestartNotification;

// Reasons of the context tracker's refresh.
constexpr int kChangedAppReenabled = 2;
constexpr int kChangedAppGlobalToggle = 4;
constexpr int kChangedAppPerAppToggle = 5;
constexpr int kChangedAppClipboardToggle = 6;
constexpr int kChangedAppWake = 7;

// The action that unlocks the screen: while a trigger uses it, the program stays on
// while another session is in front.
constexpr qint64 kActionUnlockScreen = 159;

// Set while the program is off for all apps because another user session is in front.
const char* const kDisabledForSessionSwitch = "PVLDisabledForSessionSwitch";

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

bool isLoginWindow(const QString& bundleIdentifier)
{
    return bundleIdentifier.compare(QLatin1String(kLoginWindow), Qt::CaseInsensitive) == 0;
}

bool inMasterPreset(const AppSpecificSettings* settings)
{
    return settings->belongsToPreset() && settings->belongsToPreset()->activated() == 2;
}

// The settings rows of the app that belong to the master preset.
QList<AppSpecificSettings*> masterSettingsOf(const APP* app)
{
    QList<AppSpecificSettings*> out;
    for (AppSpecificSettings* s : app->specificAppSettings())
        if (inMasterPreset(s))
            out << s;
    return out;
}

AppSpecificSettings* insertSettings(pvl::ObjectContext& context, APP* app, Preset* master)
{
    auto* settings = context.insert<AppSpecificSettings>();
    settings->setBelongsToPreset(master);
    settings->setBelongsToApp(app);
    return settings;
}

// The localised name of the first running application with this bundle identifier.
QString runningApplicationName(const QString& bundleIdentifier)
{
    for (const pvl::RunningApplication& app : pvl::desktop().runningApplications())
        if (app.bundleIdentifier == bundleIdentifier)
            return app.name;
    return {};
}

// Stops (off) or restarts the event taps, the multitouch input and the infrared remote.
void switchInputEngines(PivolanAppDelegate& d, bool off)
{
    PVLLog("xw", QString::fromUtf8(off ? "disable" : "enable"));
    d.setPvlCurrentlyDisabled(off);
    if (auto* e = d.eventHandler())
        e->disable(off);
    if (auto* t = d.touchObserver())
        t->disable(off);
    const auto& services = d.engineRegistry().services;
    call(off ? services.remoteControllerStopListening : services.remoteControllerStartListening);
}

// The input engines start from a clean state after a wake or a session switch.
void resetInputEnginesAfterSleep(PivolanAppDelegate& d)
{
    if (auto* e = d.eventHandler())
        e->resetAfterSleep();
    if (auto* t = d.touchObserver())
        t->resetAfterSleep();
}

} // namespace

void PivolanAppDelegate::PowerStateDeleter::operator()(PowerState* state) const
{
    if (state) {
        state->syncWaitTimer.cancel();
        if (state->restartRequests)
            state->restartRequests->removeObserver(state->restartObserver);
    }
    delete state;
}

void PivolanAppDelegate::watchRestartRequests()
{
    // Whoever asks the relaunch helper for a restart (this program or another part of the
    // session), a restart is under way from then on: quitting leaves the helper running.
    auto& state = power();
    if (state.restartRequests)
        return;
    state.restartRequests = &pvl::DistributedNotificationCenter::shared();
    state.restartObserver = state.restartRequests->addDarwinObserver(
        QLatin1String(kRestartNotification), [self = QPointer<PivolanAppDelegate>(this)](const QString&) {
            if (self)
                self->power().willRestart = true;
        });
}

PivolanAppDelegate::PowerState& PivolanAppDelegate::power()
{
    if (!m_power)
        m_power.reset(new PowerState);
    return *m_power;
}

// ---- Stored switches

void PivolanAppDelegate::togglePivolanOnOff(QObject* sender)
{
    togglePivolanOnOffForGlobal(sender);
}

void PivolanAppDelegate::togglePivolanOnOffForGlobal(QObject* sender)
{
    togglePivolanOnOffForGlobal(sender, false, false);
}

bool PivolanAppDelegate::storeSwitchesUsable(pvl::ObjectContext*& context, Preset*& master)
{
    context = managedObjectContext();
    if (!context)
        return false;
    master = masterPreset();
    if (!master) {
        const auto presets = context->fetch<Preset>(
            pvl::FetchRequest(Preset::entityName(), pvl::Predicate::fromFormat(QStringLiteral("activated == 2"))));
        master = presets.value(0);
    }
    if (!master)
        PVLLog("xw", "no master preset: the switch stays as it is");
    return master != nullptr;
}

void PivolanAppDelegate::togglePivolanOnOffForGlobal(QObject*, bool forceOff, bool forceOn)
{
    pvl::ObjectContext* context = nullptr;
    Preset* master = nullptr;
    if (!storeSwitchesUsable(context, master))
        return;
    const auto globals = context->fetch<APP>(pvl::FetchRequest(
        APP::entityName(),
        pvl::Predicate::fromFormat(QStringLiteral("ANY belongsToPresets.activated == 2 AND bundleIdentifier like %@"),
                                   {APP::globalBundleIdentifier()})));
    APP* global = globals.value(0);
    if (!global) {
        // Start-up creates the global row; should it be missing, the switch gets one
        // rather than being lost.
        global = context->insert<APP>();
        global->setBundleIdentifier(APP::globalBundleIdentifier());
        global->setName(QStringLiteral("Global"));
        master->addPresetAppsObject(global);
    }

    bool found = false;
    bool changed = false;
    for (AppSpecificSettings* settings : masterSettingsOf(global)) {
        found = true;
        const bool old = settings->disablePVL();
        const bool value = forceOff ? true : (forceOn ? false : !old);
        if (value != old) {
            settings->setDisablePVL(value);
            changed = true;
        }
    }
    if (!found) {
        const bool value = forceOff || !forceOn;
        insertSettings(*context, global, master)->setDisablePVL(value);
        changed = value; // a new row that says NO changes nothing; the next save stores it
    }
    if (!changed)
        return;
    saveAction();
    if (auto* tracker = switchObserverEngine())
        tracker->changedApp(kChangedAppGlobalToggle);
}

void PivolanAppDelegate::togglePivolanOnOffForCurrentApp(QObject*)
{
    auto* tracker = switchObserverEngine();
    if (!tracker)
        return;
    togglePivolanOnOffForAppWithBundleIdentifier(tracker->frontmostApp(), tracker->frontmostAppName());
}

void PivolanAppDelegate::togglePivolanOnOffForAppWithBundleIdentifier(const QString& bundleIdentifier,
                                                                      const QString& name)
{
    if (bundleIdentifier.isEmpty())
        return;
    const std::optional<bool> disabled = toggleAppSwitch(bundleIdentifier, name, false);
    if (!disabled)
        return;
    PVLLog("xw", "did disable pvl for current app %1", int(*disabled));
    saveAction();
    if (auto* tracker = switchObserverEngine())
        tracker->changedApp(kChangedAppPerAppToggle);
}

void PivolanAppDelegate::toggleClipboardManager(QObject*)
{
    auto* tracker = switchObserverEngine();
    if (!tracker || tracker->frontmostApp().isEmpty())
        return;
    if (!toggleAppSwitch(tracker->frontmostApp(), tracker->frontmostAppName(), true))
        return;
    saveAction();
    tracker->changedApp(kChangedAppClipboardToggle);
}

// Toggles the per-app switch (disablePVL, or disableClipboardManager when clipboard is
// YES) of the app's rows in the master preset; an app without a row gets one. Returns the
// last value written, nothing when there is no store or master preset to write to.
std::optional<bool> PivolanAppDelegate::toggleAppSwitch(const QString& bundleIdentifier, const QString& name,
                                                        bool clipboard)
{
    pvl::ObjectContext* context = nullptr;
    Preset* master = nullptr;
    if (!storeSwitchesUsable(context, master))
        return std::nullopt;
    const auto get = clipboard ? &AppSpecificSettings::disableClipboardManager : &AppSpecificSettings::disablePVL;
    const auto set = clipboard ? &AppSpecificSettings::setDisableClipboardManager : &AppSpecificSettings::setDisablePVL;

    const auto apps = context->fetch<APP>(pvl::FetchRequest(
        APP::entityName(),
        pvl::Predicate::fromFormat(
            QStringLiteral(
                "ANY belongsToPresets.activated == 2 AND ((bundleIdentifier like %@ AND processMatchMode != 2) "
                "OR (processMatchMode == 2 AND processName like %@ AND (bundleIdentifier like %@ OR "
                "bundleIdentifier == '' OR bundleIdentifier == nil)))"),
            {bundleIdentifier, name, bundleIdentifier})));
    if (APP* app = apps.value(0)) {
        const auto rows = masterSettingsOf(app);
        bool result = true;
        for (AppSpecificSettings* settings : rows) {
            result = !(settings->*get)();
            (settings->*set)(result);
        }
        if (rows.isEmpty())
            (insertSettings(*context, app, master)->*set)(true);
        return result;
    }

    // A new row for the app that was looked for, named as it runs.
    auto* app = context->insert<APP>();
    const QString runningName = runningApplicationName(bundleIdentifier);
    const QString appName = runningName.isEmpty() ? name : runningName;
    app->setProcessMatchMode(2);
    app->setBundleIdentifier(bundleIdentifier);
    app->setName(appName);
    app->setProcessName(appName);
    master->addPresetAppsObject(app);
    (insertSettings(*context, app, master)->*set)(true);
    return true;
}

// ---- Run-time switches

void PivolanAppDelegate::disable()
{
    disableIncludingKeyboard(true);
}

void PivolanAppDelegate::disableIncludingKeyboard(bool keyboard)
{
    disableIncludingKeyboard(keyboard, true);
}

void PivolanAppDelegate::disableIncludingKeyboard(bool keyboard, bool touchBar)
{
    if (!pvlCurrentlyDisabled())
        switchInputEngines(*this, true);
    auto* tb = touchBarCenter();
    if (touchBar && tb && tb->currentlyVisible()) {
        setTbForcedHidden(true);
        tb->dismissTouchBar();
    }
    if (auto* hotKeys = storeEngines().hotKeys;
        hotKeys && keyboard && !defaults().boolForKey(QStringLiteral("PVLDontDisableKeyboard")))
        hotKeys->unregisterAll();
}

void PivolanAppDelegate::enable()
{
    enableIncludingKeyboard(true);
}

void PivolanAppDelegate::enableIncludingKeyboard(bool keyboard)
{
    enableIncludingKeyboard(keyboard, false);
}

void PivolanAppDelegate::enableFromSwitchObserverIncludingKeyboard(bool keyboard)
{
    enableIncludingKeyboard(keyboard, true);
}

void PivolanAppDelegate::enableIncludingKeyboard(bool keyboard, bool fromSwitchObserver)
{
    if (disabledByModifier())
        return; // off for as long as the modifier is held
    togglePivolanOnOffForGlobal(nullptr, false, true);
    if (pvlCurrentlyDisabled()) {
        switchInputEngines(*this, false);
        if (tbForcedHidden()) {
            setTbForcedHidden(false);
            defaults().setBool(QStringLiteral("PVLForcedHidden"), false);
            if (auto* tb = touchBarCenter())
                tb->showTouchbarForCurrentAppForceUpdate(true);
        }
        if (!fromSwitchObserver) {
            pvl::startup::queue(this, [](PivolanAppDelegate& d) {
                if (auto* tracker = d.switchObserverEngine())
                    tracker->changedApp(kChangedAppReenabled);
            });
        }
    }
    if (auto* hotKeys = storeEngines().hotKeys; hotKeys && keyboard) {
        hotKeys->registerAllHotKeys();
        hotKeys->unregisterAllNotNeeded();
    }
}

void PivolanAppDelegate::disableByModifier()
{
    if (auto* tracker = switchObserverEngine(); tracker && tracker->pvlDisabled())
        return;
    changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(false, false, true);
    disableIncludingKeyboard(false);
    setDisabledByModifier(true);
}

void PivolanAppDelegate::enableByModifier()
{
    setDisabledByModifier(false);
    changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(false, false, false);
    enableIncludingKeyboard(false);
}

// ---- Sleep and wake

void PivolanAppDelegate::workspaceWillSleep()
{
    setSleeping(true);
    if (auto* tracker = switchObserverEngine())
        tracker->setRestartAfterAppChange(true);
    if (auto* t = touchObserver())
        t->enableSystemResponse();
    // The sleep triggers run now, while the engines still work.
    if (auto* d = dispatcher())
        d->performShortcutOrActionForGestureID(605);
    PVLLog("SLEEP", "WILLSLEEP");
    auto& state = power();
    state.lidCheckStoppedBySleep = clamshellTimer().isValid();
    clamshellTimer().cancel();
    if (state.remoteServer)
        state.remoteServer->disconnectAllClients();
    call(engineRegistry().services.remoteControllerStopListening);
    if (defaults().boolForKey(QStringLiteral("PVLRemoteEnabled"))) {
        state.remoteServerStoppedBySleep = state.remoteServer != nullptr;
        state.stopRemoteServer();
    }
    if (auto* e = eventHandler())
        e->sleepNow();
}

void PivolanAppDelegate::workspaceDidWake()
{
    PVLLog("WAKE", "DIDWAKE");
    setSleeping(false);
    auto* tracker = switchObserverEngine();
    // The tracker's app change restarts the program already here when it should.
    if (tracker)
        tracker->changedApp(kChangedAppWake);
    PVLLog("WAKE", "DIDWAKE2");
    defaults().setBool(QStringLiteral("PVLPerformWakeAction"), true);
    defaults().setBool(QStringLiteral("PVLLastClamshellState"), false);

    if (defaults().boolForKey(QStringLiteral("PVLDontRestartAfterSleep"))) {
        PVLLog("WAKE", "NO RESTART");
        resetInputEnginesAfterSleep(*this);
        // This copy goes on: what the sleep stopped starts again.
        auto& state = power();
        if (std::exchange(state.lidCheckStoppedBySleep, false))
            m_startup->clamshellTimer = pvl::startup::startLidCheck(*this);
        if (std::exchange(state.remoteServerStoppedBySleep, false) && !state.remoteServer &&
            defaults().boolForKey(QStringLiteral("PVLRemoteEnabled")))
            enableRemoteServer(true);
        // The wake triggers run now, in this process, once the engines are back; no
        // later start of the program runs them again.
        defaults().setBool(QStringLiteral("PVLPerformWakeAction"), false);
        if (auto* d = dispatcher())
            d->performShortcutOrActionForGestureID(606);
        if (auto* u = updater(); u && u->automaticallyChecksForUpdates())
            checkForUpdatesInBackground();
        return;
    }

    // The new process runs the wake triggers shortly after its start.
    disableIncludingKeyboard(true, false);
    const QString front = tracker ? tracker->frontmostApp() : QString();
    PVLLog("WAKE", "DIDWAKE FRONTMOST: %1", front);
    if (isLoginWindow(front)) {
        PVLLog("SLEEP", "RETURN FROM LOGINWINDOW");
        tracker->startLoginWindowTimer();
        return;
    }
    defaults().setDouble(QStringLiteral("PVLLastWakeRestartTime"), pvl::clock().absoluteTime());
    for (double delay : {0.3, 5.0})
        pvl::startup::after(this, delay, [](PivolanAppDelegate& d) { d.relaunchNow(); });
}

// ---- Session switches

void pvl::startup::undoDisablingForSessionSwitch(PivolanAppDelegate& delegate)
{
    if (!defaults().boolForKey(QLatin1String(kDisabledForSessionSwitch)))
        return;
    PVLLog("LAUNCH", "switching on again after a session switch the last run did not see end");
    defaults().removeObjectForKey(QLatin1String(kDisabledForSessionSwitch));
    delegate.togglePivolanOnOffForGlobal(nullptr, false, true);
}

void PivolanAppDelegate::sessionEnd()
{
    PVLLog("SLEEP", "ENDSESSION");
    setSessionDidEnd(true);
    auto* tracker = switchObserverEngine();
    setWasGloballyDisabledBeforeSwitch(tracker && tracker->pvlDisabledGlobally());
    togglePivolanOnOffForGlobal(nullptr, true, false);
    // The switch is stored: should the program end before the session comes back, the
    // next start switches it back on (undoDisablingForSessionSwitch).
    if (!wasGloballyDisabledBeforeSwitch())
        defaults().setBool(QLatin1String(kDisabledForSessionSwitch), true);
    if (auto* t = touchObserver())
        t->enableSystemResponse();
    if (auto* hotKeys = storeEngines().hotKeys)
        hotKeys->unregisterAll();
    auto* d = dispatcher();
    if (!d || !d->checkIfActionIsUsed(kActionUnlockScreen))
        disableIncludingKeyboard(true, false);
}

void PivolanAppDelegate::sessionBegin()
{
    setSleeping(false);
    PVLLog("SLEEP", "SESSIONBEGINNOTIFICATION %1",
           QString::fromLatin1(pvl::SessionNotifications::sessionDidBecomeActive));
    if (!wasGloballyDisabledBeforeSwitch())
        togglePivolanOnOffForGlobal(nullptr, false, true);
    defaults().removeObjectForKey(QLatin1String(kDisabledForSessionSwitch));
    if (auto* tb = touchBarCenter())
        pvl::startup::forceShowTouchBarAfterSleep(*tb, "FORCESHOWAFTERSESSIONBEGIN");
    const quint32 user = currentUserId();
    if (user != launchedForUserID()) {
        PVLLog("SLEEP", "USER_CHANGED %1", user);
        return;
    }
    if (!sessionDidEnd()) {
        PVLLog("SLEEP", "NEWSESSIONDIDBEGIN");
        return;
    }
    setSessionDidEnd(false);
    PVLLog("SLEEP", "CONTINUESESSION");
    auto* tracker = switchObserverEngine();
    if (tracker && tracker->pvlDisabled())
        defaults().setBool(QStringLiteral("PVLWasDisabledBeforeSleep"), true);
    // Enabling switches the stored switch for all apps back on: a program that was off
    // for all apps before the switch stays off.
    if (!wasGloballyDisabledBeforeSwitch())
        enable();
    if (tracker && isLoginWindow(tracker->frontmostApp())) {
        PVLLog("SLEEP", "RETURN FROM LOGINWINDOW");
        return;
    }
    PVLLog("SLEEP", "CONTINUESESSION");
    if (defaults().boolForKey(QStringLiteral("PVLDontRestartAfterSleep"))) {
        PVLLog("WAKE", "NO RESTART B");
        resetInputEnginesAfterSleep(*this);
        return;
    }
    PVLLog("SLEEP", "RELAUNCH AFTER SESSION BEGIN");
    relaunchNow();
}

// ---- Restarting

bool PivolanAppDelegate::willRestart() const
{
    return m_power && m_power->willRestart;
}

void PivolanAppDelegate::setRelaunchProgramPath(const QString& path)
{
    power().relaunchProgramPath = path;
}

void PivolanAppDelegate::restartApp(QObject* sender)
{
    if (auto* widget = qobject_cast<QWidget*>(sender); widget && widget->window())
        widget->window()->close();
    relaunchNow();
}

void PivolanAppDelegate::relaunchNow()
{
    PVLLog("xw", "should relaunch");
    power().quitCancelledSinceRestartRequest = false;
    if (!pvl::processTable().applicationProcesses(QLatin1String(kRelaunchHelperIdentifier)).isEmpty()) {
        PVLLog("xw", "PVLRelaunch found");
        pvl::DistributedNotificationCenter::shared().postDarwin(QLatin1String(kRestartNotification));
        PVLLog("xw", "PVLRelaunch call seems successfull");
        power().willRestart = true;
        // The helper starts the program again once this process has ended.
        pvl::startup::after(this, 0.01, [](PivolanAppDelegate& d) { d.terminate(nullptr); });
    } else {
        PVLLog("xw", "using old relaunch");
        oldRelaunch();
    }
    // Should this process still run then, it starts the program itself and ends: the new
    // copy ends any copy still running when it starts. The program is started directly
    // with an argument list; no shell reads its path.
    pvl::startup::after(this, 1.5, [](PivolanAppDelegate& d) {
        if (d.power().ended)
            return; // this process is on its way out: the helper starts the new one
        if (d.power().quitCancelledSinceRestartRequest) {
            // The user kept this copy (a save failed and the quit was cancelled): a new
            // copy would end it and lose the unsaved changes.
            PVLLog("xw", "no forced relaunch: the quit was cancelled");
            return;
        }
        PVLLog("xw", "forcing relaunch due to unkown issue");
        const QString& configured = d.power().relaunchProgramPath;
        const QString program = configured.isEmpty() ? programPath() : configured;
        if (pvl::processTable().startDetached(program, {}) == 0)
            PVLLog("xw", "could not start %1", program);
        d.terminate(nullptr);
    });
}

void PivolanAppDelegate::oldRelaunch()
{
    pvl::desktop().activateIgnoringOtherApps();
    pvl::AlertRequest alert;
    alert.messageText = pvl::localizedString("Could not restart");
    alert.informativeText = pvl::localizedString(
        "There was an issue restarting Pivolan. This can usually be fixed by opening the PVLRelaunch app manually "
        "once. PVL will now show the folder that contains the PVLRelaunch app.");
    alert.buttons = {pvl::localizedString("Ok")};
    pvl::desktop().runModalAlert(alert);
    const qint64 shown = defaults().integerForKey(QStringLiteral("PVLRelaunchHelp"));
    if (shown > 2)
        return;
    pvl::desktop().revealInFileManager(relaunchHelperPath());
    defaults().setInteger(QStringLiteral("PVLRelaunchHelp"), shown + 1);
}

// ---- Quitting

void PivolanAppDelegate::actionQuit(QObject* sender)
{
    terminate(sender);
}

void PivolanAppDelegate::terminate(QObject*)
{
    auto& state = power();
    if (state.ended || state.terminationPending)
        return; // already ending, or waiting for the later reply
    switch (applicationShouldTerminate()) {
    case TerminateReply::TerminateNow:
        endProcess();
        break;
    case TerminateReply::TerminateLater:
        break;
    case TerminateReply::TerminateCancel:
        state.quitCancelledSinceRestartRequest = true;
        break;
    }
}

void PivolanAppDelegate::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    auto& state = power();
    if (!state.terminationPending)
        return;
    state.terminationPending = false;
    state.syncWaitTimer.cancel();
    if (shouldTerminate)
        endProcess();
}

void PivolanAppDelegate::endProcess()
{
    auto& state = power();
    if (state.ended)
        return;
    state.ended = true;
    if (terminateHandler)
        terminateHandler();
    else
        PVLApplication::terminate();
}

// Steps that run on every termination request, also when the store then cancels it.
// endHelper: the relaunch helper ends too, unless a restart is under way.
void PivolanAppDelegate::prepareForTermination(bool endHelper)
{
    auto& d = defaults();
    auto* tb = touchBarCenter();
    d.setBool(QStringLiteral("PVLTouchBarVisible"), tb && tb->currentlyVisible());
    d.setBool(QStringLiteral("PVLForcedHidden"), tb && tb->forcedHidden());
    d.synchronize();
    if (hasPersistentVariableStorage() && !savePersistentVariables())
        PVLLog("TERMINATE", "could not save the persistent variables");
    if (tb)
        tb->removeControlStripIcon();
    PVLLog("TERMINATE", "SHOULDTERMINATE");
    if (auto* dispatcherEngine = dispatcher())
        dispatcherEngine->saveUsageData();
    if (endHelper && !willRestart()) {
        auto& table = pvl::processTable();
        for (const qint64 pid : table.applicationProcesses(QLatin1String(kRelaunchHelperIdentifier)))
            table.forceTerminate(pid);
    }
    if (auto* t = touchObserver()) {
        t->enableSystemResponse();
        t->stopWacom();
    }
    call(engineRegistry().services.saveWindowList);
    if (auto& remote = power().remoteServer)
        remote->resetCursor();
    d.synchronize();
}

void PivolanAppDelegate::quitWithoutAsking()
{
    // The event loop ends without a termination request (a termination signal, the end of
    // the session): the steps of the quit run, and the store is saved without questions.
    // The relaunch helper stays: a restart may have been asked for on another way, and
    // the helper ends by itself once the program is gone without one.
    if (power().ended)
        return;
    power().ended = true;
    prepareForTermination(false);
    pvl::ObjectContext* context = m_configurationStore ? m_configurationStore->managedObjectContextIfOpen() : nullptr;
    QString error;
    if (context && context->hasChanges() && !removedPreset() && !context->save(&error))
        PVLLog("TERMINATE", "saving failed: %1", error);
}

PivolanAppDelegate::TerminateReply PivolanAppDelegate::applicationShouldTerminate()
{
    prepareForTermination(true);

    // The store: only one that was opened has anything to save.
    pvl::ObjectContext* context = m_configurationStore ? m_configurationStore->managedObjectContextIfOpen() : nullptr;
    if (!context)
        return TerminateReply::TerminateNow;
    if (!context->hasChanges() || removedPreset())
        return TerminateReply::TerminateNow;
    QString error;
    if (!context->save(&error)) {
        PVLLog("TERMINATE", "saving failed: %1", error);
        pvl::AlertRequest alert;
        alert.messageText = pvl::localizedString("Could not save changes while quitting.  Quit anyway?");
        alert.informativeText =
            pvl::localizedString("Quitting now will lose any changes you have made since the last successful save");
        alert.buttons = {pvl::localizedString("Quit anyway"), pvl::localizedString("Cancel")};
        if (pvl::desktop().runModalAlert(alert).buttonIndex != 0)
            return TerminateReply::TerminateCancel;
    }

    auto& sync = engineRegistry().services.processPendingSyncChanges;
    auto& state = power();
    if (!sync)
        return TerminateReply::TerminateNow;
    state.terminationPending = true;
    QPointer<PivolanAppDelegate> self(this);
    // The sync engine answers on a queue of its choosing; the reply runs on the main one.
    const bool syncing = sync([self] {
        pvl::startup::queue(self.data(), [](PivolanAppDelegate& d) { d.replyToApplicationShouldTerminate(true); });
    });
    if (!syncing) {
        state.terminationPending = false;
        return TerminateReply::TerminateNow;
    }
    // A sync engine that never answers does not keep the program from ending.
    state.syncWaitTimer = pvl::clock().callAfter(kSyncWaitAtQuitSeconds, [self] {
        if (!self)
            return;
        PVLLog("TERMINATE", "sync did not finish in %1 seconds; quitting", kSyncWaitAtQuitSeconds);
        self->replyToApplicationShouldTerminate(true);
    });
    return TerminateReply::TerminateLater;
}

// The context tracker: identity of the frontmost app, the app-change procedure, the
// periodic checks, the settings it follows and locking to an app.

#include "dispatch/PVLSwitchObserver.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLEventSource.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/conditions/PVLVariableConditionBuilder.h"
#include "model/APP.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/WorkspaceNotifications.h"

#include <QFileInfo>

#include <algorithm>

namespace WN = pvl::WorkspaceNotifications;

namespace {

// Compared with lower-cased identifiers in this file, so it has to stay in lower case itself.
const QString kLoginWindow = QStringLiteral("com.apple.loginwindow");
// Tested as a prefix of lower-cased identifiers, so "com.diduzuro.Pivolan" and longer identifiers
// that begin with it match too. It has to stay in lower case.
const QString kOwnBundlePrefix = QStringLiteral("com.diduzuro.pivolan");
// Written wherever the identity changes after construction: by saveAppIdentifiers() and, for a
// locked app, by lockToAppWithBundleidentifier().
const char* const kActiveAppVariable = "PVLActiveAppBundleIdentifier";
const char* const kStillAliveNotification = "com.diduzuro.Pivolan.isStillAlive";
// Idle time after which settings changes are taken as not made by the user.
constexpr double kIdleSecondsForDefaults = 20;

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// The bundle's file name without extension ("/opt/Editor.app" -> "Editor").
QString bundleBaseName(const pvl::RunningApplication& app)
{
    // Only the last suffix is cut, so "/opt/My.Tool.app" gives "My.Tool". An empty path gives an
    // empty name.
    return QFileInfo(app.bundlePath).completeBaseName();
}

// The comparison is case-sensitive. A caller that wants to ignore case lowers the string first, as
// monitorMouseMovementForApp() does, and then the prefixes must be in lower case as well.
bool startsWithAny(const QString& s, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (s.startsWith(QLatin1String(p)))
            return true;
    return false;
}

} // namespace

// The order matters: a first identity is stored before the timers start and before the settings,
// activation groups and Wi-Fi name are read, so the steps that ask for the frontmost app find one.
PVLSwitchObserver::PVLSwitchObserver(PivolanAppDelegate* delegate, const PVLContextNeighbours& neighbours)
    : m_delegate(delegate ? delegate : PivolanAppDelegate::shared()), m_n(neighbours)
{
    // Later code uses m_delegate without a null check, so either the argument or the shared
    // delegate must exist by now. The assertion is compiled out of release builds.
    Q_ASSERT(m_delegate);
    observe(pvl::UserDefaults::didChangeNotification, [this](const pvl::Notification&) { userDefaultsChanged(); });
    observe(WN::didActivateApplication, [this](const pvl::Notification& n) {
        // A notification without a usable app becomes a forced change, for which runAppChange()
        // asks the desktop for the frontmost app.
        const auto app = pvl::applicationFromUserInfo(n.userInfo);
        changedApp(app ? PVLAppChange::activation(*app) : PVLAppChange::forced());
    });
    observe(WN::didLaunchApplication, [this](const pvl::Notification& n) {
        const auto app = pvl::applicationFromUserInfo(n.userInfo);
        changedApp(app ? PVLAppChange::launch(*app) : PVLAppChange::forced());
    });

    // The first identity, taken as it is (currentPid stays 0, so the first process-id
    // check runs a full app change unless something else ran one before).
    if (const auto front = pvl::desktop().frontmostApplication()) {
        // The getters copy these members under the same mutex, so a reader on another thread gets
        // whole strings, though two getter calls in a row may straddle a change.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frontmostAppName = front->name;
        m_frontmostApp = front->bundleIdentifier;
        m_frontmostAppPath = front->bundlePath;
        m_frontmostAppExecutablePath = front->executablePath;
        m_frontmostProcessName = front->processName;
    }

    // Where this is set, the timers below are given a tolerance, for instance 1 second on the
    // 2-second check; otherwise the tolerance is 0.
    const bool tolerant = m_delegate->runningOnYosemite();
    auto& clock = pvl::clock();
    // The same tick notices devices that connected (or went away) since the flags were
    // computed: a mouse found after the last app change has its gestures within 2 s.
    m_checkPidTimer = clock.callEvery(2.0, tolerant ? 1.0 : 0, [this] {
        recheckFlagsForDevices();
        checkPid();
    });
    m_pingTimer = clock.callEvery(4.5, tolerant ? 5.0 : 0, [this] { stillAlivePing(); });
    m_sessionTimer = clock.callEvery(3.0, tolerant ? 5.0 : 0, [this] { checkSessionDict(); });
    m_saveVariablesTimer = clock.callEvery(60.0, tolerant ? 50.0 : 0, [this] { saveVariables(); });

    buildHLVApp();
    m_flagsComputedOnce = false;

    // This first read cannot be put off by the idle check in userDefaultsChanged(), which applies
    // only once m_defaultsReadOnce has been set at the end of a full read.
    userDefaultsChanged();
    updateActivationGroups();
    startUpdateWifi();
    checkSessionDict();

    observe(WN::keyboardLayoutDidChange, [this](const pvl::Notification&) { keyboardLayoutChanged(); });
    // A group saved by the condition builder (or changed in the preferences) applies at
    // once, not only after some later reload.
    observe(PVLVariableConditionBuilder::reloadAppsNotification, [this](const pvl::Notification&) {
        // The definitions are reloaded first and evaluated second; the other way round, the
        // evaluation would still use the old conditions. A full app change follows only if the set
        // of true groups differs.
        updateActivationGroups();
        evaluateActivationGroupsAndUpdateTriggersIfChanged();
    });

    // Every rebuild of the trigger caches (a save from any window, script or importer)
    // recomputes the flags at once, also while another app is frontmost.
    connect(m_delegate, &PivolanAppDelegate::activatedGesturesUpdated, this,
            &PVLSwitchObserver::checkActivatedGesturesForCurrentApp);
}

PVLSwitchObserver::~PVLSwitchObserver()
{
    *m_alive = false;
    // The timer callbacks capture this object directly, without the guard that later() adds, so
    // they must be stopped before the members go away.
    for (pvl::Timer* t :
         {&m_checkPidTimer, &m_pingTimer, &m_sessionTimer, &m_saveVariablesTimer, &m_loginWindowCheckTimer})
        t->cancel();
}

// Subscribes for the lifetime of the tracker. A notification posted on the main thread is handled
// before the post returns; one from another thread is queued with its own copy, so its handler
// runs later.
void PVLSwitchObserver::observe(const char* name, std::function<void(const pvl::Notification&)> handler)
{
    // Notifications may be posted on any thread; the tracker's work runs on the main one.
    auto& center = pvl::NotificationCenter::defaultCenter();
    // The centre is stored next to the token because both are needed to identify the subscription.
    m_observers.emplace_back(
        center, center.addObserver(QLatin1String(name), nullptr, [this, handler](const pvl::Notification& n) {
            if (pvl::MainThread::isMainThread())
                handler(n);
            else
                later(0, [handler, n] { handler(n); });
        }));
}

// Runs fn on a later turn, even with a delay of 0, so a caller in the middle of an app change
// finishes first. A delay of 0 or less goes to the main queue, a positive one to the clock.
void PVLSwitchObserver::later(double delaySeconds, std::function<void()> fn)
{
    // The callback holds a weak reference, so a pending one does not keep m_alive in existence.
    // Once the tracker and its m_alive are gone, lock() yields null and fn, which usually captures
    // the tracker, is skipped.
    std::weak_ptr<bool> alive = m_alive;
    auto guarded = [alive, fn = std::move(fn)] {
        if (alive.lock())
            fn();
    };
    if (delaySeconds > 0)
        pvl::clock().callAfter(delaySeconds, std::move(guarded));
    else
        pvl::MainThread::post(std::move(guarded));
}

// ---- the app change ------------------------------------------------------------------

void PVLSwitchObserver::changedApp(const PVLAppChange& change)
{
    // The change is carried out first, so the Cmd+N check afterwards works with the new identity
    // and with whatever windows the app has by then.
    changedApp(change, false);
    fireCommandNIfRequested(change);
}

// With keepTBVisibility the Touch Bar keeps its mode and content through the change. This overload
// does not look at a pending Cmd+N request; the one-argument overload does that.
void PVLSwitchObserver::changedApp(const PVLAppChange& change, bool keepTBVisibility)
{
    if (!pvl::MainThread::isMainThread())
        PVLLog("SWI", "not on mainthread -");
    // The lambda captures the arguments by reference, so it has to finish before this call
    // returns. Replacing the call with a plain post would leave those references dangling.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] { runAppChange(change, keepTBVisibility); });
}

// Carries out one app change from start to end. Identity comes first, since the later steps read
// it back through frontmostApp(); then come activation groups, per-app settings and the
// neighbours, and the gesture flags are recomputed before the change is announced.
void PVLSwitchObserver::runAppChange(const PVLAppChange& change, bool keepTBVisibility)
{
    if (m_delegate->sleeping())
        return;

    // Only an activation brings its own app along as the new frontmost one. A launched app may
    // still be in the background, so for a launch, as for the other kinds, the desktop is asked.
    std::optional<pvl::RunningApplication> app;
    if (change.kind == PVLAppChange::Kind::WorkspaceActivation && change.app)
        app = change.app;
    else
        app = pvl::desktop().frontmostApplication();

    {
        // Has to happen before saveAppIdentifiers() overwrites the current values. While locked,
        // that call leaves the identity alone, so previous and current come out equal and the
        // steps for a left app are skipped.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_previousFrontmostApp = m_frontmostApp;
        m_previousFrontmostAppName = m_frontmostAppName;
    }
    saveAppIdentifiers(app);
    const QString front = frontmostApp();
    const QString previous = previousFrontmostApp();

    // Resets the mode at the start; the new app's mode is set further down, once its settings are
    // loaded and if Touch Bar support is on.
    if (!keepTBVisibility && m_n.touchBar)
        m_n.touchBar->setCurrentMode(0);

    // While the login window is in front the flag stays set, so the restart waits for the first
    // app that follows it.
    if (restartAfterAppChange() && front.toLower() != kLoginWindow) {
        // The first app change after a sleep that is not to the login window.
        PVLLog("LOGIN", "SHOULD RESTART AFTER APP CHANGE");
        if (defaults().boolForKey(QStringLiteral("PVLDontRestartAfterSleep"))) {
            showTouchBarAfterSleep();
            setRestartAfterAppChange(false);
        } else {
            // Cleared before the restart is requested, so another app change that arrives
            // meanwhile does not request a second one.
            setRestartAfterAppChange(false);
            restartAfterWake("RESTART AFTER APP CHANGE");
        }
    } else if (previous != front) {
        const QString previousLower = previous.toLower();
        // Keeps a restart from leading straight to the next one. With a stored time of 1000,
        // leaving the login window at 1030 compares 970 with 1000 and does nothing, while at 1061
        // it compares 1001 and goes on.
        if (pvl::clock().absoluteTime() - 60 > defaults().doubleForKey(QStringLiteral("PVLLastWakeRestartTime")) &&
            previousLower == kLoginWindow) {
            if (defaults().boolForKey(QStringLiteral("PVLDontRestartAfterSleep")))
                showTouchBarAfterSleep();
            else
                scheduleRestartAfterLogin();
        }
        if (previousLower.startsWith(kOwnBundlePrefix))
            host().saveAction(); // the program's own windows were left
        // The user may have changed trackpad options there, so they are read again once System
        // Preferences is left.
        if (previousLower == QLatin1String("com.apple.systempreferences") && m_n.services)
            m_n.services->getTrackpadSettings();
    }

    if (change.kind == PVLAppChange::Kind::ActivationGroups) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastCheckApp.clear(); // the groups were evaluated just before
    } else {
        // The result is ignored because this app change applies the new groups anyway. Calling the
        // variant that updates the triggers here would start a second app change inside this one.
        evaluateActivationGroups();
    }

    AppSpecificSettings* settings = loadAppSpecificSettings(app);
    const SettingsValues values = settingsValues(settings);

    if (m_n.axObserver) {
        // Watching windows and focus is worthwhile only if some activation group has a condition
        // on the window title or the focused element.
        const bool observationNeeded = m_n.activationGroups &&
            (m_n.activationGroups->focusedElementObservingNecessary() ||
             m_n.activationGroups->windowTitleObservingNecessary());
        // The stored title and roles are emptied, so that no condition goes on matching the values
        // of an app that was observed earlier.
        if (values.disableAXObserver || !observationNeeded) {
            m_n.axObserver->setCurrentWindowTitle(QString());
            m_n.axObserver->setCurrentlyFocusedElementRole(QString());
            m_n.axObserver->setCurrentlyFocusedElementSubRole(QString());
        } else if (app) {
            // Some runtimes hang when observed; they are never observed.
            const bool unobservable = app->executablePath.endsWith(QLatin1String("/java")) ||
                app->executablePath.endsWith(QLatin1String("/JavaApplicationStub")) ||
                app->executablePath.endsWith(QLatin1String("/JavaAppLauncher")) ||
                app->executablePath.endsWith(QLatin1String("/eclipse")) ||
                app->bundleIdentifier == QLatin1String("org.libreoffice.script");
            if (!unobservable) {
                // Queued so that attaching to the app does not hold up this change. The app is
                // captured by value because the local variable is gone by then, and the observer
                // is tested again when the call runs.
                later(0, [this, observed = *app] {
                    if (m_n.axObserver)
                        m_n.axObserver->applicationChanged(observed);
                });
            }
        }
    }

    if (!keepTBVisibility && m_n.touchBar)
        m_n.touchBar->appChanged();
    if (!keepTBVisibility && m_n.touchBar && defaults().boolForKey(QStringLiteral("PVLTouchBarSupportEnabled"))) {
        m_n.touchBar->showTouchbarForCurrentApp(values.touchBarMode,
                                                change.kind == PVLAppChange::Kind::ActivationGroups);
        m_n.touchBar->setCurrentMode(values.touchBarMode);
    }

    // The event taps are adjusted both on entering and on leaving such an app, which is why the
    // previous identifier is tested as well.
    if (m_n.eventHandler && (monitorMouseMovementForApp(front) || monitorMouseMovementForApp(previous)))
        m_n.eventHandler->adjustEventTapsForProblematicApps();

    if (m_n.touchBar && defaults().boolForKey(QStringLiteral("PVLTouchBarSupportEnabled")) &&
        !defaults().boolForKey(QStringLiteral("PVLLeaveSystemAppsInControlStrip")) &&
        (front.toLower() == QLatin1String("com.apple.itunes") || front == QLatin1String("com.apple.dt.Xcode"))) {
        later(0.2, [this] {
            if (m_n.touchBar)
                m_n.touchBar->showSysTrayIcon();
        });
    }

    // The prefixes cover whole families: "com.jetbrains.pycharm" matches "com.jetbrains". A change
    // to an app outside them switches the interception off again.
    if (m_n.eventHandler) {
        if (startsWithAny(front, {"com.google.android.studio", "com.jetbrains"}))
            m_n.eventHandler->enabeEventTapDragIntercept();
        else
            m_n.eventHandler->disableEventTapDragIntercept();
    }

    // Skipped when one of the program's own windows comes to the front, so what was saved for the
    // app used before it is kept.
    if (!front.toLower().startsWith(kOwnBundlePrefix) && m_n.services) {
        if (clipboardManagerUsed())
            m_n.services->clipboardManagerSavePid();
        m_n.services->floatingHTMLManagerSavePid();
    }

    buildHLVApp();
    checkActivatedGesturesForCurrentApp();
    if (m_n.keyboard)
        m_n.keyboard->updateAllKeySequences();
    // Announced after identity, groups and gesture flags are up to date, so an observer that asks
    // the tracker for them gets the values of the new app.
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(appChangedNotification), this,
                                                  {{QStringLiteral("frontmostApp"), front}});

    m_parallelsInFront = startsWithAny(front, {"com.teamviewer", "com.parallels"});
    // This only ever switches the mode on; for an app outside the list the value is left as it
    // stands.
    if (startsWithAny(front, {"com.vmware", "com.lemonmojo.RoyalTSX.App"}) ||
        (defaults().boolForKey(QStringLiteral("PVLMSRDPWorkaround")) &&
         front.startsWith(QLatin1String("com.microsoft.rdc.mac"))))
        m_oldShortcutSending = true; // adds to the per-app setting

    checkSessionDict();
    finishAppChange();
}

// Last part of an app change. The neighbours called here sort out their registrations by the
// current app, so identity and gesture flags must be settled before.
void PVLSwitchObserver::finishAppChange()
{
    // Let the main event loop turn once more.
    pvl::MainThread::post([] {});
    if (m_n.services)
        m_n.services->remoteServerAppChanged();
    if (m_n.keyboard)
        m_n.keyboard->unregisterAllNotNeeded();
    if (m_n.eventHandler)
        m_n.eventHandler->unregisterAllNotNeededForCurrentApp();
    checkForUbar();
}

// Both settings are written before restartApp() is called, so that the next start can find them.
void PVLSwitchObserver::restartAfterWake(const char* message)
{
    PVLLog("LOGIN", QString::fromUtf8(message));
    defaults().setObject(QStringLiteral("PVLPerformWakeAction"), true);
    defaults().setObject(QStringLiteral("PVLLastClamshellState"), false);
    host().restartApp();
}

// The delay lets the app change that asked for this finish before the program restarts.
void PVLSwitchObserver::scheduleRestartAfterLogin()
{
    later(0.3, [this] { restartAfterWake("RESTART AFTER LOGIN"); });
}

void PVLSwitchObserver::showTouchBarAfterSleep()
{
    if (!m_n.touchBar)
        return;
    // The argument is false only if the Touch Bar is visible and not forced hidden. When it is
    // hidden, or visible but forced hidden, the argument is true.
    m_n.touchBar->forceShowAfterSleep(!(m_n.touchBar->currentlyVisible() && !m_n.touchBar->forcedHidden()));
}

// Opens a window in an app that was asked for but came up without one, by sending it Cmd+N. Only
// launch and activation notifications that carry an app are considered.
void PVLSwitchObserver::fireCommandNIfRequested(const PVLAppChange& change)
{
    if (!change.isWorkspaceNotification() || !change.app)
        return;
    const pvl::RunningApplication app = *change.app;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The request stays in place when a different app arrives, so it waits until the wanted
        // one launches or is activated.
        if (m_fireCMDNBundleIdentifier.isEmpty() || app.bundleIdentifier != m_fireCMDNBundleIdentifier)
            return;
        // Used up before the windows are examined, so one request leads to at most one Cmd+N, and
        // to none if the app already shows a window.
        m_fireCMDNBundleIdentifier.clear();
    }
    for (const auto& w : pvl::desktop().windowList()) {
        // Windows on layers 18 to 30 do not count: one on layer 0 is considered, one on layer 25
        // is not.
        const bool normalLayer = w.layer < 18 || w.layer > 30;
        // Tiny or nearly transparent windows are left out too. A 30 by 30 window fails the size
        // test, as both sides must be greater than 30.
        if (w.ownerPid == app.pid && normalLayer && w.alpha > 0.3 && w.bounds.width() > 30 && w.bounds.height() > 30)
            return; // the app shows a usable window
    }
    PVLActionEngine* perform = dispatcher()->perform();
    if (!perform)
        return;
    // Asking for the character rather than using a fixed code finds the right key on layouts where
    // "n" sits elsewhere.
    const quint16 keyCode = perform->keyCodeForCharacter(QStringLiteral("n"));
    PVLLog("ACT", "Sending CMD+N to %1", app.bundleIdentifier);
    // The binding lists key codes separated by commas, and 55 is the Command key. On a US layout
    // "n" has code 45, so the binding is "55,45".
    perform->performShortcutForBinding(QStringLiteral("55,%1").arg(keyCode), false);
}

// A dispatcher handed in with the neighbours takes precedence over the shared one.
PVLShortcutter* PVLSwitchObserver::dispatcher() const
{
    return m_n.dispatcher ? m_n.dispatcher : PVLShortcutter::sharedInstance();
}

namespace {

// The delegate's own operations, for a tracker without an installed host. Switching the
// program off and on needs the host of the disabling operations.
class DelegateContextHost : public PVLContextHost
{
public:
    explicit DelegateContextHost(PivolanAppDelegate* d) : m_delegate(d) { }
    void disable() override { }
    void enableFromSwitchObserverIncludingKeyboard(bool) override { }
    void changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(bool clipboard, bool perApp,
                                                                       bool global) override
    {
        m_delegate->changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(clipboard, perApp, global);
    }
    void restartApp() override
    {
        // Without an installed handler the restart request has no effect.
        if (m_delegate->restartAppHandler)
            m_delegate->restartAppHandler();
    }
    void saveAction() override { m_delegate->saveAction(); }

private:
    PivolanAppDelegate* m_delegate;
};

} // namespace

// An installed host wins. Otherwise the delegate-backed one is created on first use and kept, so
// the returned reference stays valid as long as the tracker holds it.
PVLContextHost& PVLSwitchObserver::host()
{
    if (m_n.host)
        return *m_n.host;
    if (!m_delegateHost)
        m_delegateHost = std::make_unique<DelegateContextHost>(m_delegate);
    return *m_delegateHost;
}

pvl::ObjectContext* PVLSwitchObserver::managedObjectContext() const
{
    // A store set on the tracker itself takes precedence over the delegate's context.
    return m_store ? m_store : m_delegate->managedObjectContext();
}

// ---- identity ------------------------------------------------------------------------

void PVLSwitchObserver::saveAppIdentifiers(const std::optional<pvl::RunningApplication>& given)
{
    // While locked, the identity was chosen by lockToAppWithBundleidentifier() and must not be
    // replaced by that of the real frontmost app.
    if (m_locked)
        return;
    const std::optional<pvl::RunningApplication> app = given ? given : pvl::desktop().frontmostApplication();
    // With no frontmost app at all, a default-constructed one is used and the texts below become
    // empty.
    const pvl::RunningApplication a = app.value_or(pvl::RunningApplication{});
    QString processName = currentProcessName();
    if (processName.isEmpty())
        processName = bundleBaseName(a);
    // An app that reports no name is shown under its bundle's file name.
    const QString name = a.name.isEmpty() ? bundleBaseName(a) : a.name;
    // Missing values are stored as empty strings: an identity is always known after this.
    auto text = [](const QString& s) { return s.isNull() ? QString(QLatin1String("")) : s; };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frontmostAppName = text(name);
        m_frontmostApp = text(a.bundleIdentifier);
        m_frontmostAppExecutablePath = text(a.executablePath);
        m_frontmostAppPath = text(a.bundlePath);
        m_frontmostProcessName = text(processName);
    }
    // checkPid() compares this value with the real frontmost process to notice a change that no
    // notification reported.
    m_currentPid = a.pid;
    m_delegate->setTempVariable(QLatin1String(kActiveAppVariable), text(a.bundleIdentifier));
}

QString PVLSwitchObserver::currentProcessName() const
{
    const auto front = pvl::desktop().frontmostApplication();
    return front ? front->processName : QString();
}

// Gathers the identity and the snap sizes into a local object and takes the mutex just for the
// final assignment. frontmostApp() locks the same non-recursive mutex, so calling it with the lock
// held would deadlock.
void PVLSwitchObserver::buildHLVApp()
{
    HLVApp app(frontmostApp(), true);
    app.setLeftSnapSize(leftMaxWidth());
    app.setRightSnapSize(rightMaxWidth());
    app.setTopLeftSnapSize(leftCornersMaxWidth());
    // Upper and lower corners on one side share a single width setting.
    app.setBottomLeftSnapSize(leftCornersMaxWidth());
    app.setTopRightSnapSize(rightCornersMaxWidth());
    app.setBottomRightSnapSize(rightCornersMaxWidth());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_currentHLVApplication = app;
}

// Each generated getter returns a copy made under the mutex, so the result stays valid after a
// later change. Code that already holds m_mutex must read the member directly, because calling the
// getter would lock it twice.
#define PVL_LOCKED_GETTER(type, name, member)                                                                          \
    type PVLSwitchObserver::name() const                                                                               \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(m_mutex);                                                                     \
        return member;                                                                                                 \
    }
PVL_LOCKED_GETTER(QString, frontmostApp, m_frontmostApp)
PVL_LOCKED_GETTER(QString, frontmostAppName, m_frontmostAppName)
PVL_LOCKED_GETTER(QString, frontmostProcessName, m_frontmostProcessName)
PVL_LOCKED_GETTER(QString, frontmostAppPath, m_frontmostAppPath)
PVL_LOCKED_GETTER(QString, frontmostAppExecutablePath, m_frontmostAppExecutablePath)
PVL_LOCKED_GETTER(QString, previousFrontmostApp, m_previousFrontmostApp)
PVL_LOCKED_GETTER(QString, previousFrontmostAppName, m_previousFrontmostAppName)
PVL_LOCKED_GETTER(HLVApp, currentHLVApplication, m_currentHLVApplication)
PVL_LOCKED_GETTER(QString, connectedWifiName, m_connectedWifiName)
PVL_LOCKED_GETTER(QString, activeTouchBarGroupName, m_activeTouchBarGroupName)
PVL_LOCKED_GETTER(QString, lastCheckApp, m_lastCheckApp)
PVL_LOCKED_GETTER(QString, fireCMDNBundleIdentifier, m_fireCMDNBundleIdentifier)
PVL_LOCKED_GETTER(QString, lastLockedIdentifier, m_lastLockedIdentifier)
PVL_LOCKED_GETTER(QStringList, lockedCAGS, m_lockedCAGS)
PVL_LOCKED_GETTER(QStringList, problematicEventtapApps, m_problematicEventtapApps)
// The evaluator publishes the true groups itself before it fires the entered and left
// triggers, so a lookup made by one of those triggers already sees the new set.
QStringList PVLSwitchObserver::trueActivationGroups() const
{
    if (m_n.activationGroups)
        return m_n.activationGroups->trueActivationGroups();
    // Without an evaluator, the copy stored by publishTrueActivationGroups() is the answer.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trueActivationGroups;
}
PVL_LOCKED_GETTER(std::optional<pvl::RunningApplication>, secureInputApp, m_secureInputApp)
#undef PVL_LOCKED_GETTER

void PVLSwitchObserver::setActiveTouchBarGroupName(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_activeTouchBarGroupName = name;
}

// One request can be pending at a time: a new identifier replaces the old one, and an empty one
// cancels it. fireCommandNIfRequested() clears it when the app arrives.
void PVLSwitchObserver::setFireCMDNBundleIdentifier(const QString& bundleIdentifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fireCMDNBundleIdentifier = bundleIdentifier;
}

// ---- periodic checks -----------------------------------------------------------------

void PVLSwitchObserver::checkPid()
{
    // Comes before the lock test, so settings that were put off are also applied while the tracker
    // is locked to an app.
    applyPendingDefaultsWhenActive();
    // While locked, the real frontmost app may well differ from the stored identity, and that must
    // not count as a mismatch.
    if (m_locked)
        return;
    const auto front = pvl::desktop().frontmostApplication();
    // No frontmost app counts as process 0.
    if (currentPid() == (front ? front->pid : 0))
        return;
    later(0, [this] {
        PVLLog("SWI", "PID MISMATCH FIX");
        changedApp(PVLAppChange::withReason(PVLAppChangeReasonPidMismatch));
    });
}

void PVLSwitchObserver::stillAlivePing()
{
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking(
        [] { pvl::DistributedNotificationCenter::shared().post(QLatin1String(kStillAliveNotification)); });
}

void PVLSwitchObserver::saveVariables()
{
    m_delegate->savePersistentVariables();
}

void PVLSwitchObserver::startLoginWindowTimer()
{
    // A repeated start replaces the running timer, so there is a single poll at a time.
    m_loginWindowCheckTimer.cancel();
    m_loginWindowCheckTimer = pvl::clock().callEvery(0.3, 0, [this] { checkIfStillLoginWindow(); });
}

void PVLSwitchObserver::checkIfStillLoginWindow()
{
    const auto front = pvl::desktop().frontmostApplication();
    // Polling goes on while the login window is in front. No frontmost app at all counts as having
    // left it.
    if (front && front->bundleIdentifier.toLower() == kLoginWindow)
        return;
    // The change is queued rather than run here, and the timer is stopped right after, so one
    // departure from the login window leads to one app change.
    later(0, [this] { changedApp(PVLAppChange::withReason(PVLAppChangeReasonLoginWindow)); });
    m_loginWindowCheckTimer.cancel();
    m_loginWindowCheckTimer = pvl::Timer();
}

void PVLSwitchObserver::startUpdateWifi()
{
    // May be called more than once: the subscription is made the first time, and each call reads
    // the network name again.
    if (!m_observingWifi) {
        m_observingWifi = true;
        observe(WN::wifiNetworkDidChange,
                [this](const pvl::Notification&) { ssidDidChangeForWiFiInterfaceWithName(); });
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectedWifiName = pvl::desktop().wifiNetworkName();
}

// The interface name is ignored; the current network name is read from the desktop. It is stored
// before the app change is queued, so the change works with the new network.
void PVLSwitchObserver::ssidDidChangeForWiFiInterfaceWithName(const QString&)
{
    if (m_delegate->sleeping())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connectedWifiName = pvl::desktop().wifiNetworkName();
    }
    later(0, [this] { changedApp(PVLAppChange::withReason(PVLAppChangeReasonWiFi)); });
}

void PVLSwitchObserver::keyboardLayoutChanged()
{
    // Hot keys are registered again for the new layout.
    if (m_n.keyboard)
        m_n.keyboard->unregisterAllNotNeeded();
}

// ---- settings ------------------------------------------------------------------------

void PVLSwitchObserver::userDefaultsChanged()
{
    // Changes that come without user activity (sync, other processes) wait until the
    // user is active again, so they are applied late rather than lost.
    if (m_defaultsReadOnce && pvl::desktop().secondsSinceLastInputEvent() > kIdleSecondsForDefaults) {
        // Nothing is read now. checkPid() looks at this flag on each tick and repeats the read
        // once there has been input within the last 20 seconds, so several changes made meanwhile
        // are covered by one read.
        m_defaultsChangePending = true;
        return;
    }
    m_defaultsChangePending = false;

    const bool useOld = defaults().boolForKey(QStringLiteral("PVLUseOldKeyboardShortcutImplementation"));
    if (m_delegate->oldKeyboardShortcuts() != useOld) {
        // With secure input active and automatic switching on, the old method may be in force for
        // that reason alone, so the user's setting does not overwrite it here.
        if (!(secureInputPID() > 0 && m_autoSwitchToOldImplementationOnSecureInput))
            m_delegate->setOldKeyboardShortcuts(useOld);
        // The hot keys are dropped and then set up again for the chosen method. While the program
        // is disabled they stay unregistered.
        if (m_n.keyboard) {
            m_n.keyboard->unregisterAll();
            if (!pvlDisabled())
                m_n.keyboard->unregisterAllNotNeeded();
        }
    }
    // Reached on each settings read while the option is on, so startWebServer() must cope with
    // being called when the server already runs.
    if (defaults().boolForKey(QStringLiteral("PVLHTTPServerEnabled")) && m_n.services)
        m_n.services->startWebServer();
    m_autoSwitchToOldImplementationOnSecureInput =
        defaults().boolForKey(QStringLiteral("PVLAutoSwitchToOldKeyboardImplementation"));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_problematicEventtapApps = defaults().stringArrayForKey(QStringLiteral("PVLProblematicEventTapApps"));
    }
    m_loggingEnabled = defaults().boolForKey(QStringLiteral("PVLEnableUsageLogging"));
    m_leftMaxWidth = defaults().floatForKey(QStringLiteral("windowLeftMaximizePercent"));
    m_rightMaxWidth = defaults().floatForKey(QStringLiteral("windowRightMaximizePercent"));
    m_rightCornersMaxWidth = defaults().floatForKey(QStringLiteral("windowRightCornerMaximizePercent"));
    m_leftCornersMaxWidth = defaults().floatForKey(QStringLiteral("windowLeftCornerMaximizePercent"));

    // From here on, changes that arrive while the user is idle are put off.
    m_defaultsReadOnce = true;
    checkUserDefaultsChangedActivatedApps();
}

void PVLSwitchObserver::applyPendingDefaultsWhenActive()
{
    // Uses the same limit as the test in userDefaultsChanged(), so the call does not simply put
    // the change off again: at exactly 20 seconds both tests let the read go ahead.
    if (m_defaultsChangePending && pvl::desktop().secondsSinceLastInputEvent() <= kIdleSecondsForDefaults)
        userDefaultsChanged();
}

void PVLSwitchObserver::setSingleFingerScrollingGlobally(bool disabled)
{
    // The argument is the disabled state: true turns single-finger scrolling off. The queued app
    // change then brings the rest of the tracker in line with it.
    m_singleFingerScrollingDisabled = disabled;
    later(0, [this] { changedApp(PVLAppChange::withReason(PVLAppChangeReasonSingleFingerScrolling)); });
}

bool PVLSwitchObserver::monitorMouseMovementForApp(const QString& bundleIdentifier) const
{
    // Everything below is compared in lower case, so new prefixes have to be written that way.
    const QString id = bundleIdentifier.toLower();
    if (id == QLatin1String("com.apple.dt.xcode"))
        return true;
    if (startsWithAny(id,
                      {"com.google.chrome", "com.apple.itunes", "com.apple.logic", "com.spotify", "com.rdbrck.shift",
                       "com.blackmagic-design.davinciresolve", "com.sketchup.sketchup.2017"}))
        return true;
    // Entries from the settings must equal the whole identifier and be in lower case; unlike the
    // list above, they are not prefixes.
    return problematicEventtapApps().contains(id);
}

void PVLSwitchObserver::checkForUbar()
{
    const auto apps = pvl::desktop().runningApplications();
    // Looks through the running apps, not just the frontmost one, and is repeated at the end of
    // each app change. The identifier is matched with its exact capitalisation.
    m_checkUbar = std::any_of(apps.begin(), apps.end(), [](const pvl::RunningApplication& a) {
        return a.bundleIdentifier == QLatin1String("ca.brawer.uBar");
    });
}

// ---- locking to an app ---------------------------------------------------------------

void PVLSwitchObserver::lockToAppWithBundleidentifier(const QString& identifier, const QString& appName,
                                                      const QString& processName, const QString& executablePath,
                                                      qint64 processMatchMode)
{
    // With the option off, a request to lock instead removes a lock that is still in place.
    if (!defaults().boolForKey(QStringLiteral("PVLLockToApp"))) {
        unlockApp();
        return;
    }
    m_locked = true;
    PVLLog("NEWUI", "lock to app %1", identifier);

    // The global identifier stands for no particular app: the identity of the real frontmost app
    // is taken once and then held. Asking for it again while it is the last locked one changes
    // nothing.
    if (identifier == APP::globalBundleIdentifier()) {
        if (lastLockedIdentifier() == identifier)
            return;
        // Lifted for a moment because saveAppIdentifiers() returns at once while the tracker is
        // locked.
        m_locked = false;
        saveAppIdentifiers(std::nullopt); // the real frontmost app
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastLockedIdentifier = identifier;
        }
        m_locked = true;
    } else {
        // Read before the mutex is taken, so no call to another object is made while it is held.
        const bool commandHeld = dispatcher()->getEventSource()->currentEventFlags() & PVLEventSource::kCommand;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastLockedIdentifier.clear();
            // Mode 3 identifiers are collected in m_lockedCAGS. Locking to A and then, with
            // Command held, to B gives A and B; without Command it gives B alone. An identifier of
            // another mode empties the list unless Command is held.
            if (!identifier.isEmpty() && processMatchMode == 3) {
                if (commandHeld)
                    m_lockedCAGS.append(identifier);
                else
                    m_lockedCAGS = QStringList{identifier};
            } else if (!commandHeld) {
                m_lockedCAGS.clear();
            }
            m_lastLockedIdentifier = identifier;
            m_frontmostApp = identifier;
            m_frontmostAppName = appName;
            m_frontmostProcessName = processName;
            m_frontmostAppExecutablePath = executablePath;
        }
        // Set here because saveAppIdentifiers(), which normally does it, skips its work while
        // locked.
        m_delegate->setTempVariable(QLatin1String(kActiveAppVariable), identifier);
    }
    changedApp(PVLAppChange::forced());
}

void PVLSwitchObserver::unlockApp()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returning early matters because lockToAppWithBundleidentifier() calls this whenever the
        // option is off; otherwise each such call would run a full app change with nothing to
        // undo.
        if (m_lastLockedIdentifier.isNull() && !m_locked)
            return;
        m_lastLockedIdentifier = QString();
        m_lockedCAGS.clear();
    }
    // Must come before the app change, which can take over the real frontmost app only when the
    // lock is off.
    m_locked = false;
    changedApp(PVLAppChange::forced());
}

QString PVLSwitchObserver::description() const
{
    return QStringLiteral("frontmostApp: %1, touchpadMode %2, windowSnappingDisabled %3, "
                          "singleFingerScrollingDisabled %4, mmScrollingUsed %5, tpScrollingUsed %6, "
                          "tpPinchUsed %7, tpRotateUsed %8")
        .arg(frontmostApp())
        .arg(int(touchpadMode()))
        .arg(int(windowSnappingDisabled()))
        .arg(int(singleFingerScrollingDisabled()))
        .arg(int(isMMScrollingUsed()))
        .arg(int(isTPScrollingUsed()))
        .arg(int(isTPPinchingUsed()))
        .arg(int(isTPRotateUsed()));
}

// ---- activation groups ---------------------------------------------------------------

void PVLSwitchObserver::updateActivationGroups()
{
    if (m_n.activationGroups)
        m_n.activationGroups->updateActivationGroups();
}

// Returns whether the set of true groups changed; without an evaluator that is false. The result
// is published on each call, changed or not.
bool PVLSwitchObserver::evaluateActivationGroups()
{
    if (!m_n.activationGroups)
        return false;
    const bool changed = m_n.activationGroups->evaluateActivationGroups();
    publishTrueActivationGroups();
    return changed;
}

void PVLSwitchObserver::publishTrueActivationGroups()
{
    // The list is fetched before the mutex is taken, so the evaluator is not called with the lock
    // held and may use the tracker's getters itself.
    QStringList groups = m_n.activationGroups ? m_n.activationGroups->trueActivationGroups() : QStringList();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trueActivationGroups = std::move(groups);
}

bool PVLSwitchObserver::evaluateActivationGroupsAndUpdateTriggersIfChanged()
{
    const bool changed = evaluateActivationGroups();
    // This kind of change makes runAppChange() skip its own evaluation, so the groups are not
    // evaluated a second time and the change does not trigger itself again.
    if (changed)
        changedApp(PVLAppChange::activationGroups());
    return changed;
}

bool PVLSwitchObserver::evaluateActivationGroupsAndUpdateTriggersIfChangedButDoNotHide()
{
    const bool changed = evaluateActivationGroups();
    // Same as the variant above, except that true for keepTBVisibility leaves the Touch Bar as it
    // is while the triggers are updated.
    if (changed)
        changedApp(PVLAppChange::activationGroups(), true);
    return changed;
}

QVariant PVLSwitchObserver::valueForVariable(const QString& name) const
{
    const QVariant v = m_delegate->variableValueForName(name);
    // An unknown variable comes back as a valid variant holding a null string, so callers can
    // treat it as empty text.
    return v.isValid() ? v : QVariant(QString());
}

/*
 * Gives the start-up tests a delegate whose engine slots and services are replaced by recorders.
 * The typed fakes hold a reference to the fixture's one StartupCalls, so the list shows the order
 * of calls across engines. SetUp installs the simulated platform, creates the delegate and then
 * fills its registry; TearDown removes the delegate first and the platform after it. Tests steer
 * the fakes through the fixture's answer fields before an engine is created or through the typed
 * pointers afterwards, and read the outcome with takeCalls or from the captured log.
 */
#pragma once

#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "app/PivolanAppDelegate.h"
#include "app/statusmenu/PVLStatusMenu.h"
#include "platform/power/PowerSources.h"
#include "platform/sim/SimPermissions.h"
#include "platform/sim/SimProcessTable.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

// Fakes of the engines start-up creates; each records what is asked of it in the
// fixture's call list.
struct StartupCalls
{
    QStringList list;
    // Lets the fixture's calls object be used like a function by the slots and the fakes.
    void operator()(const QString& call) { list << call; }
};

// For slots where only the creation matters: it answers its name and records nothing. The "create
// ..." entry comes from the registry slot that makes it.
class RecordingEngine : public PVLEngine
{
public:
    explicit RecordingEngine(QString name) : m_name(std::move(name)) { }
    QString description() const override { return m_name; }

private:
    QString m_name;
};

// Holds a reference to the fixture's call list, so the list has to outlive the engine. The same
// goes for the other fakes that take a StartupCalls.
class RecordingTouch : public PVLTouchEngine
{
public:
    explicit RecordingTouch(StartupCalls& calls) : m_calls(calls) { }
    QString description() const override { return QStringLiteral("touch"); }
    // The flag is written as a number, so disable(true) is recorded as "touch disable 1".
    void disable(bool d) override { m_calls(QStringLiteral("touch disable %1").arg(d)); }
    void enableSystemResponse() override { m_calls("touch enableSystemResponse"); }
    void stopWacom() override { m_calls("touch stopWacom"); }
    void resetAfterSleep() override { m_calls("touch resetAfterSleep"); }

private:
    StartupCalls& m_calls;
};

// Shares method names such as disable and resetAfterSleep with the touch engine. The engine name
// in front of each entry keeps the two apart when a test checks which was called first.
class RecordingEventHandler : public PVLEventHandlerEngine
{
public:
    explicit RecordingEventHandler(StartupCalls& calls) : m_calls(calls) { }
    QString description() const override { return QStringLiteral("eventHandler"); }
    void disable(bool d) override { m_calls(QStringLiteral("eventHandler disable %1").arg(d)); }
    void sleepNow() override { m_calls("eventHandler sleepNow"); }
    void resetAfterSleep() override { m_calls("eventHandler resetAfterSleep"); }
    void disableShortcutFetch() override { m_calls("eventHandler disableShortcutFetch"); }

private:
    StartupCalls& m_calls;
};

// Besides recording, it answers the two usage questions from its lists and lets a test step in
// when a gesture is performed.
class RecordingDispatcher : public PVLDispatcherEngine
{
public:
    explicit RecordingDispatcher(StartupCalls& calls) : m_calls(calls) { }
    void launchStartupApps() override { m_calls("launchStartupApps"); }
    void performShortcutOrActionForGestureID(qint64 id) override
    {
        // Recorded before the hook runs, so whatever onPerform causes comes after "perform <id>"
        // in the list.
        m_calls(QStringLiteral("perform %1").arg(id));
        // Calling an empty std::function throws, so the hook is optional only because of this
        // check.
        if (onPerform)
            onPerform(id);
    }
    // Records the question as well as answering it, so a test also sees lookups that came out
    // false. A const method can do this because m_calls is a reference to a list that is not const
    // itself.
    bool checkIfGestureIsUsed(qint64 id) const override
    {
        m_calls(QStringLiteral("checkIfGestureIsUsed %1").arg(id));
        return usedGestures.contains(id);
    }
    bool checkIfActionIsUsed(qint64 action) const override
    {
        m_calls(QStringLiteral("checkIfActionIsUsed %1").arg(action));
        return usedActions.contains(action);
    }
    void saveUsageData() override { m_calls("saveUsageData"); }
    void resetPinch() override { m_calls("resetPinch"); }
    void getTrackpadSettings() override { m_calls("getTrackpadSettings"); }
    void uninstallProcessPriorityHelper() override { m_calls("uninstallProcessPriorityHelper"); }
    void installProcessPriorityHelper() override { m_calls("installProcessPriorityHelper"); }

    // Empty means that no gesture counts as used. The registry slot copies the fixture's
    // usedGestures here when the engine is created; later changes have to be made on this list,
    // through dispatcherEngine.
    QList<qint64> usedGestures;
    // Not filled by the fixture, so a test sets it on the engine once it has been created.
    QList<qint64> usedActions;
    std::function<void(qint64)> onPerform;

private:
    StartupCalls& m_calls;
};

// Keeps a visible state that follows the calls: dismissTouchBar clears it, and
// showTouchbarForCurrentAppForceUpdate sets it whatever force is. The other calls are recorded
// without changing it.
class RecordingTouchBar : public PVLTouchBarEngine
{
public:
    explicit RecordingTouchBar(StartupCalls& calls) : m_calls(calls) { }
    // The two state queries leave no entry, so an expected list does not depend on how often the
    // delegate asks.
    bool forcedHidden() const override { return hidden; }
    bool currentlyVisible() const override { return visible; }
    void forceShowAfterSleep(bool show) override { m_calls(QStringLiteral("forceShowAfterSleep %1").arg(show)); }
    void dismissTouchBar() override
    {
        m_calls("touchBar dismissTouchBar");
        visible = false;
    }
    void removeControlStripIcon() override { m_calls("touchBar removeControlStripIcon"); }
    void toggleTouchBar() override { m_calls("touchBar toggleTouchBar"); }
    void updateTouchBarItemWithUUID(const QString& uuid) override
    {
        m_calls("touchBar updateTouchBarItemWithUUID " + uuid);
    }
    void resetTouchBar() override { m_calls("touchBar resetTouchBar"); }
    void showTouchbarForCurrentApp() override { m_calls("touchBar showTouchbarForCurrentApp"); }
    void showTouchbarForCurrentAppForceUpdate(bool force) override
    {
        m_calls(QStringLiteral("touchBar showTouchbarForCurrentAppForceUpdate %1").arg(force));
        visible = true;
    }
    void forceUpdate() override { m_calls("touchBar forceUpdate"); }
    // Changed by a test only; no method of the fake touches it, unlike visible.
    bool hidden = false;
    bool visible = true;

private:
    StartupCalls& m_calls;
};

// Answers the delegate's questions from public fields without an entry and records what it is told
// to do.
class RecordingContextTracker : public PVLContextTrackerEngine
{
public:
    explicit RecordingContextTracker(StartupCalls& calls) : m_calls(calls) { }
    QString description() const override { return QStringLiteral("<tracker>"); }
    bool clipboardManagerUsed() const override { return clipboardUsed; }
    void changedApp(int reason) override
    {
        m_calls(QStringLiteral("changedApp %1").arg(reason));
        // Runs after the entry was added. A test can use it to change fields such as front or
        // disabled in the middle of the delegate's work.
        if (onChangedApp)
            onChangedApp(reason);
    }
    void updateActivationGroups() override { m_calls("updateActivationGroups"); }
    QString frontmostApp() const override { return front; }
    QString frontmostAppName() const override { return frontName; }
    bool pvlDisabled() const override { return disabled; }
    bool pvlDisabledGlobally() const override { return disabledGlobally; }
    void setRestartAfterAppChange(bool restart) override
    {
        m_calls(QStringLiteral("setRestartAfterAppChange %1").arg(restart));
    }
    void startLoginWindowTimer() override { m_calls("startLoginWindowTimer"); }

    // Overwritten from the fixture's clipboardManagerUsed when the engine is created. The other
    // fields start with the values given here.
    bool clipboardUsed = false;
    QString front = QStringLiteral("com.example.editor");
    QString frontName = QStringLiteral("Editor");
    bool disabled = false;
    bool disabledGlobally = false;
    std::function<void(int)> onChangedApp;

private:
    StartupCalls& m_calls;
};

// The fixture keeps no pointer to this engine, so tests see it only through its entries.
class RecordingWebServer : public PVLWebServerEngine
{
public:
    explicit RecordingWebServer(StartupCalls& calls) : m_calls(calls) { }
    void startWebServer() override { m_calls("startWebServer"); }

private:
    StartupCalls& m_calls;
};

class RecordingUpdater : public PVLUpdaterEngine
{
public:
    explicit RecordingUpdater(StartupCalls& calls) : m_calls(calls) { }
    // The pointer is not kept; the entry just shows that the delegate introduced itself.
    void setDelegate(PivolanAppDelegate*) override { m_calls("updater setDelegate"); }
    void checkForUpdateInformation() override { m_calls("checkForUpdateInformation"); }
    // Stored without an entry, so a change of the feed has to be checked on feed and not in the
    // call list.
    void setFeedURL(const QUrl& url) override { feed = url; }
    QUrl feedURL() const override { return feed; }
    void checkForUpdatesInBackground() override { m_calls("updater checkForUpdatesInBackground"); }
    void checkForUpdates() override { m_calls("updater checkForUpdates"); }
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    bool automaticallyDownloadsUpdates() const override { return automaticDownloads; }
    QUrl feed;
    bool automaticChecks = true;
    bool automaticDownloads = false;

private:
    StartupCalls& m_calls;
};

// One object for both interfaces, so trigger cache updates and hot key registrations land in the
// same list and their order can be checked. It is a member of the fixture and not made by a
// registry slot; the delegate gets plain pointers to it.
class RecordingStoreEngines : public PVLTriggerCacheUpdater, public PVLHotKeyRegistration
{
public:
    explicit RecordingStoreEngines(StartupCalls& calls) : m_calls(calls) { }
    void updateActivatedGestures() override { m_calls("updateActivatedGestures"); }
    void unregisterAll() override { m_calls("unregisterAll"); }
    void registerAllHotKeys() override { m_calls("registerAllHotKeys"); }
    void unregisterAllNotNeeded() override { m_calls("unregisterAllNotNeeded"); }

private:
    StartupCalls& m_calls;
};

// The base of the start-up tests: a delegate whose every slot records into calls, a
// simulated process table and lid, and the program's log captured in a file.
class StartupTest : public PvlTest
{
protected:
    void SetUp() override
    {
        // Comes first because homePath, used below, belongs to the base fixture.
        PvlTest::SetUp();
        processes = std::make_unique<pvl::SimProcessTable>();
        power = std::make_unique<pvl::SimPowerSources>();
        // The fixture keeps ownership and hands over plain pointers, which is why TearDown sets
        // them back to null.
        pvl::setProcessTable(processes.get());
        pvl::setPowerSources(power.get());
        permissions = std::make_unique<pvl::SimPermissions>();
        // Both permissions are granted from the start, so a test about a missing one has to
        // withdraw it itself.
        permissions->setProcessTrusted(true);
        permissions->setCanRecordScreen(true);
        pvl::setPermissions(permissions.get());
        QCoreApplication::setApplicationVersion(QStringLiteral("4.2"));
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
        // Created once the platform, the version and the log are in place, so the delegate meets
        // the test's versions of them from its constructor on. The registry belongs to the
        // delegate and can be filled only afterwards.
        delegate = std::make_unique<PivolanAppDelegate>();
        fillRegistry(delegate->engineRegistry());
    }
    void TearDown() override
    {
        // The delegate goes while the log and the platform objects are still there for it to use.
        delegate.reset();
        PVLLogRemoveLogger(logger);
        pvl::setPermissions(nullptr);
        pvl::setPowerSources(nullptr);
        pvl::setProcessTable(nullptr);
        // The version is global to the process and would otherwise carry over into later tests.
        QCoreApplication::setApplicationVersion({});
        PvlTest::TearDown();
    }

    // A new process on the same machine with no settings: everything of the test is set
    // up anew and the settings file is removed.
    void freshStart()
    {
        // Read before TearDown, while the settings object of the old set-up is still there to ask.
        const QString settingsFile = defaults->persistentPath();
        TearDown();
        // Removed between the two steps, so the new set-up finds no stored settings.
        QFile::remove(settingsFile);
        SetUp();
        // The list belongs to the fixture and is not made anew by SetUp, so older entries are
        // dropped here. Answer fields such as usedGestures keep their values, and pointers such as
        // touch still refer to the old engines until new ones are created.
        calls.list.clear();
    }

    // Every slot records its use; engines record their creation.
    void fillRegistry(PVLEngineRegistry& r)
    {
        // Returns a slot function and not an engine: engine("pluginHandler") gives a function that
        // records "create pluginHandler" and makes the engine each time it is run. The name is
        // kept as a pointer, so callers have to pass text that outlives the slot, such as a
        // literal.
        auto engine = [this](const char* name) {
            return [this, name] {
                calls(QStringLiteral("create %1").arg(name));
                return std::make_shared<RecordingEngine>(QLatin1String(name));
            };
        };
        // Runs only when the delegate asks for the engine. After a second creation
        // dispatcherEngine refers to the newer one.
        r.dispatcher = [this] {
            calls("create dispatcher");
            dispatcherEngine = std::make_shared<RecordingDispatcher>(calls);
            dispatcherEngine->usedGestures = usedGestures;
            return dispatcherEngine;
        };
        r.pluginHandler = engine("pluginHandler");
        r.updater = [this] {
            calls("create updater");
            updaterEngine = std::make_shared<RecordingUpdater>(calls);
            return updaterEngine;
        };
        r.touch = [this] {
            calls("create touch");
            touch = std::make_shared<RecordingTouch>(calls);
            return touch;
        };
        r.eventHandler = [this] {
            calls("create eventHandler");
            eventHandlerEngine = std::make_shared<RecordingEventHandler>(calls);
            return eventHandlerEngine;
        };
        r.keyboardShortcutHandler = engine("keyboardShortcutHandler");
        r.switchObserver = [this] {
            calls("create switchObserver");
            // Held under its own type first, so that clipboardUsed can be set before the delegate
            // gets the engine.
            auto t = std::make_shared<RecordingContextTracker>(calls);
            t->clipboardUsed = clipboardManagerUsed;
            tracker = t;
            return t;
        };
        r.otherTriggersObserver = engine("otherTriggersObserver");
        r.touchBarCenter = [this] {
            calls("create touchBarCenter");
            touchBar = std::make_shared<RecordingTouchBar>(calls);
            return touchBar;
        };
        r.bluetoothScanner = engine("bluetoothScanner");
        r.dragPointCenter = engine("dragPointCenter");
        r.clipboardManager = engine("clipboardManager");
        r.webServer = [this] {
            calls("create webServer");
            return std::make_shared<RecordingWebServer>(calls);
        };

        // Works like engine above, but the entry is the bare name with no "create" in front.
        auto service = [this](const char* name) { return [this, name] { calls(QLatin1String(name)); }; };
        // What the delegate reaches through its store engines, named actions and status
        // menu.
        delegate->storeEngines().triggerCaches = &storeFakes;
        delegate->storeEngines().hotKeys = &storeFakes;
        delegate->menuActions().setAction("showWindow:", service("showWindow"));
        delegate->statusMenu().setRemoteControllerStart(service("registerPlugins"));
        // Ending the program is only recorded, so the test process goes on.
        delegate->terminateHandler = service("terminate");
        auto& s = r.services;
        s.updateMasterPreset = service("updateMasterPreset");
        s.autoloadConfig = service("autoloadConfig");
        s.addDefaultApps = service("addDefaultApps");
        // Written out because service takes no argument and the flag has to show in the entry:
        // true gives "enableSync 1".
        s.enableSync = [this](bool on) { calls(QStringLiteral("enableSync %1").arg(on)); };
        s.registerURLScheme = service("registerURLScheme");
        s.setUpdateURL = service("setUpdateURL");
        s.checkForUpdatesInBackground = service("checkForUpdatesInBackground");
        s.askForInitialSettings = service("askForInitialSettings");
        s.showAccessibilityConfiguration = service("showAccessibilityConfiguration");
        s.disable = service("disable");
        s.sessionBegin = service("sessionBegin");
        s.sessionEnd = service("sessionEnd");
        s.workspaceWillSleep = service("workspaceWillSleep");
        s.workspaceDidWake = service("workspaceDidWake");
        s.accessibilityChanged = service("accessibilityChanged");
        s.enableRemoteServer = [this](bool on) { calls(QStringLiteral("enableRemoteServer %1").arg(on)); };
        s.getCurrentBatteryState = service("getCurrentBatteryState");
        s.registerKeyCodeTransformer = service("registerKeyCodeTransformer");
        s.startReachabilityMonitor = service("startReachabilityMonitor");
    }

    // The calls recorded since the last take, and a fresh start for the next ones.
    QStringList takeCalls()
    {
        QStringList out = calls.list;
        calls.list.clear();
        return out;
    }

    // The messages logged so far ("TAG|message"), in order.
    QStringList logLines()
    {
        // Has to come before the files are read, or messages not yet written out would be missing.
        PVLLogFlush();
        QStringList out;
        const QStringList files = logger->sortedLogFilePaths();
        // Walked from the last path to the first, which gives the messages in order when the list
        // has the newest file in front.
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            QFile f(*it);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
                // Fields 1 and 2 are the tag and the message, so "...|xw|text|" becomes "xw|text".
                // A message with a bar in it is cut at that bar, and lines with fewer than three
                // fields are passed over.
                const QStringList parts = line.split('|');
                if (parts.size() >= 3)
                    out << parts[1] + '|' + parts[2];
            }
        }
        return out;
    }
    QStringList logLinesTagged(const QString& tag)
    {
        QStringList out;
        // The bar is part of the match, so the tag "xw" does not pick up a longer tag that starts
        // the same. Both are cut off: "xw|abc" gives "abc".
        for (const QString& l : logLines())
            if (l.startsWith(tag + '|'))
                out << l.mid(tag.size() + 1);
        return out;
    }

    // Declared before the fakes that refer to it, so it is built before them and destroyed after
    // them.
    StartupCalls calls;
    RecordingStoreEngines storeFakes{calls};
    std::unique_ptr<pvl::SimProcessTable> processes;
    std::unique_ptr<pvl::SimPowerSources> power;
    std::unique_ptr<pvl::SimPermissions> permissions;
    std::shared_ptr<PVLLogger> logger;
    std::unique_ptr<PivolanAppDelegate> delegate;

    // What the fakes answer.
    bool clipboardManagerUsed = false;
    QList<qint64> usedGestures;
    // This pointer and the ones below are null until the delegate first runs the matching slot.
    // Shared ownership keeps a fake readable after the delegate has let go of it.
    std::shared_ptr<RecordingDispatcher> dispatcherEngine;
    std::shared_ptr<RecordingTouchBar> touchBar;
    std::shared_ptr<RecordingTouch> touch;
    std::shared_ptr<RecordingEventHandler> eventHandlerEngine;
    std::shared_ptr<RecordingContextTracker> tracker;
    std::shared_ptr<RecordingUpdater> updaterEngine;
};

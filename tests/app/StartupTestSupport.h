#pragma once

#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/statusmenu/PVLStatusMenu.h"
#include "app/PVLLogger.h"
#include "app/PivolanAppDelegate.h"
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
    void operator()(const QString& call) { list << call; }
};

class RecordingEngine : public PVLEngine
{
public:
    explicit RecordingEngine(QString name) : m_name(std::move(name)) {}
    QString description() const override { return m_name; }

private:
    QString m_name;
};

class RecordingDispatcher : public PVLDispatcherEngine
{
public:
    explicit RecordingDispatcher(StartupCalls& calls) : m_calls(calls) {}
    void launchStartupApps() override { m_calls("launchStartupApps"); }
    void performShortcutOrActionForGestureID(qint64 id) override { m_calls(QStringLiteral("perform %1").arg(id)); }
    bool checkIfGestureIsUsed(qint64 id) const override
    {
        m_calls(QStringLiteral("checkIfGestureIsUsed %1").arg(id));
        return usedGestures.contains(id);
    }
    void resetPinch() override { m_calls("resetPinch"); }
    void getTrackpadSettings() override { m_calls("getTrackpadSettings"); }
    void uninstallProcessPriorityHelper() override { m_calls("uninstallProcessPriorityHelper"); }
    void installProcessPriorityHelper() override { m_calls("installProcessPriorityHelper"); }

    QList<qint64> usedGestures;

private:
    StartupCalls& m_calls;
};

class RecordingTouchBar : public PVLTouchBarEngine
{
public:
    explicit RecordingTouchBar(StartupCalls& calls) : m_calls(calls) {}
    bool forcedHidden() const override { return hidden; }
    bool currentlyVisible() const override { return visible; }
    void forceShowAfterSleep(bool show) override { m_calls(QStringLiteral("forceShowAfterSleep %1").arg(show)); }
    bool hidden = false;
    bool visible = true;

private:
    StartupCalls& m_calls;
};

class RecordingContextTracker : public PVLContextTrackerEngine
{
public:
    QString description() const override { return QStringLiteral("<tracker>"); }
    bool clipboardManagerUsed() const override { return clipboardUsed; }
    bool clipboardUsed = false;
};

class RecordingWebServer : public PVLWebServerEngine
{
public:
    explicit RecordingWebServer(StartupCalls& calls) : m_calls(calls) {}
    void startWebServer() override { m_calls("startWebServer"); }

private:
    StartupCalls& m_calls;
};

class RecordingUpdater : public PVLUpdaterEngine
{
public:
    explicit RecordingUpdater(StartupCalls& calls) : m_calls(calls) {}
    void setDelegate(PivolanAppDelegate*) override { m_calls("updater setDelegate"); }
    void checkForUpdateInformation() override { m_calls("checkForUpdateInformation"); }

private:
    StartupCalls& m_calls;
};

class RecordingStoreEngines : public PVLTriggerCacheUpdater, public PVLHotKeyRegistration
{
public:
    explicit RecordingStoreEngines(StartupCalls& calls) : m_calls(calls) {}
    void updateActivatedGestures() override { m_calls("updateActivatedGestures"); }
    void unregisterAll() override { m_calls("unregisterAll"); }
    void registerAllHotKeys() override { m_calls("registerAllHotKeys"); }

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
        PvlTest::SetUp();
        processes = std::make_unique<pvl::SimProcessTable>();
        power = std::make_unique<pvl::SimPowerSources>();
        pvl::setProcessTable(processes.get());
        pvl::setPowerSources(power.get());
        permissions = std::make_unique<pvl::SimPermissions>();
        permissions->setProcessTrusted(true);
        permissions->setCanRecordScreen(true);
        pvl::setPermissions(permissions.get());
        QCoreApplication::setApplicationVersion(QStringLiteral("4.2"));
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
        delegate = std::make_unique<PivolanAppDelegate>();
        fillRegistry(delegate->engineRegistry());
    }
    void TearDown() override
    {
        delegate.reset();
        PVLLogRemoveLogger(logger);
        pvl::setPermissions(nullptr);
        pvl::setPowerSources(nullptr);
        pvl::setProcessTable(nullptr);
        QCoreApplication::setApplicationVersion({});
        PvlTest::TearDown();
    }

    // A new process on the same machine with no settings: everything of the test is set
    // up anew and the settings file is removed.
    void freshStart()
    {
        const QString settingsFile = defaults->persistentPath();
        TearDown();
        QFile::remove(settingsFile);
        SetUp();
        calls.list.clear();
    }

    // Every slot records its use; engines record their creation.
    void fillRegistry(PVLEngineRegistry& r)
    {
        auto engine = [this](const char* name) {
            return [this, name] {
                calls(QStringLiteral("create %1").arg(name));
                return std::make_shared<RecordingEngine>(QLatin1String(name));
            };
        };
        r.dispatcher = [this] {
            calls("create dispatcher");
            dispatcherEngine = std::make_shared<RecordingDispatcher>(calls);
            dispatcherEngine->usedGestures = usedGestures;
            return dispatcherEngine;
        };
        r.pluginHandler = engine("pluginHandler");
        r.updater = [this] {
            calls("create updater");
            return std::make_shared<RecordingUpdater>(calls);
        };
        r.touch = engine("touch");
        r.eventHandler = engine("eventHandler");
        r.keyboardShortcutHandler = engine("keyboardShortcutHandler");
        r.switchObserver = [this] {
            calls("create switchObserver");
            auto t = std::make_shared<RecordingContextTracker>();
            t->clipboardUsed = clipboardManagerUsed;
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

        auto service = [this](const char* name) { return [this, name] { calls(QLatin1String(name)); }; };
        // What the delegate reaches through its store engines, named actions and status
        // menu.
        delegate->storeEngines().triggerCaches = &storeFakes;
        delegate->storeEngines().hotKeys = &storeFakes;
        delegate->menuActions().setAction("showWindow:", service("showWindow"));
        delegate->statusMenu().setRemoteControllerStart(service("registerPlugins"));
        delegate->terminateHandler = service("terminate");
        auto& s = r.services;
        s.updateMasterPreset = service("updateMasterPreset");
        s.autoloadConfig = service("autoloadConfig");
        s.addDefaultApps = service("addDefaultApps");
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
        PVLLogFlush();
        QStringList out;
        const QStringList files = logger->sortedLogFilePaths();
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            QFile f(*it);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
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
        for (const QString& l : logLines())
            if (l.startsWith(tag + '|'))
                out << l.mid(tag.size() + 1);
        return out;
    }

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
    std::shared_ptr<RecordingDispatcher> dispatcherEngine;
    std::shared_ptr<RecordingTouchBar> touchBar;
};

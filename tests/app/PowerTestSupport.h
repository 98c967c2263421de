#pragma once

#include "StartupTestSupport.h"

#include "app/power/PivolanAppDelegatePowerState.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Preset.h"
#include "platform/power/SessionEvents.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <sqlite3.h>

// The phone remote server, recording into the fixture's calls.
class RecordingRemoteServer : public PVLRemoteServerEngine
{
public:
    RecordingRemoteServer(StartupCalls& calls, int number)
        : m_calls(calls), m_name(QStringLiteral("remote%1").arg(number))
    { }
    void disconnectAllClients() override { m_calls(m_name + " disconnectAllClients"); }
    void disconnectClient() override { m_calls(m_name + " disconnectClient"); }
    void resetCursor() override { m_calls(m_name + " resetCursor"); }
    void accessibilityChanged() override { m_calls(m_name + " accessibilityChanged"); }

private:
    StartupCalls& m_calls;
    QString m_name;
};

// A window of another subsystem, recording into the fixture's calls.
template <class Base> class RecordingWindow : public Base
{
public:
    RecordingWindow(StartupCalls& calls, QString name) : m_calls(calls), m_name(std::move(name)) { }
    void showWindow() override
    {
        m_calls(m_name + " showWindow");
        visible = true;
    }
    bool isWindowVisible() const override { return visible; }
    void makeKeyAndOrderFront() override { m_calls(m_name + " makeKeyAndOrderFront"); }
    bool visible = false;

protected:
    StartupCalls& m_calls;
    QString m_name;
};

class RecordingPreferencesWindow : public RecordingWindow<PVLPreferencesWindowEngine>
{
public:
    using RecordingWindow::RecordingWindow;
    void createMainMenu() override { m_calls(m_name + " createMainMenu"); }
};

class RecordingLegacyPreferences : public RecordingWindow<PVLLegacyPreferencesEngine>
{
public:
    using RecordingWindow::RecordingWindow;
    void selectTouchBarTab() override { m_calls("legacy selectTouchBarTab"); }
    void selectKeyboardTab() override { m_calls("legacy selectKeyboardTab"); }
    void selectGesturesTab() override { m_calls("legacy selectGesturesTab"); }
    void selectPVLRemoteTab() override { m_calls("legacy selectPVLRemoteTab"); }
    void showKeyboardSettings() override { m_calls("legacy showKeyboardSettings"); }
    void showSnapAreaSettings() override { m_calls("legacy showSnapAreaSettings"); }
    bool performMenuAction(const QString& selector) override
    {
        m_calls("legacy " + selector);
        return handles.contains(selector);
    }
    QStringList handles;
};

// The delegate with its own power and service operations, the engines start-up makes
// (recording fakes) and, on request, an opened store with a master preset that holds the
// global row.
class PowerTest : public StartupTest
{
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        launch();
    }
    // The program of this machine starts again: a new delegate over the same settings
    // and store, launched like the first.
    void launchAnew()
    {
        context = nullptr;
        delegate.reset();
        delegate = std::make_unique<PivolanAppDelegate>();
        fillRegistry(delegate->engineRegistry());
        launch();
    }
    void launch()
    {
        // The delegate's own operations, in place of the recorders of the start-up tests.
        delegate->installPowerAndServices();
        auto& r = delegate->engineRegistry();
        auto service = [this](const char* name) { return [this, name] { calls(QLatin1String(name)); }; };
        auto& s = r.services;
        s.remoteControllerStartListening = service("remoteControllerStartListening");
        s.remoteControllerStopListening = service("remoteControllerStopListening");
        s.saveWindowList = service("saveWindowList");
        r.remoteServer = [this] {
            calls(QStringLiteral("create remote%1").arg(++remoteServers));
            return std::make_shared<RecordingRemoteServer>(calls, remoteServers);
        };
        r.legacyPreferences = [this] {
            calls("create legacy");
            legacy = std::make_shared<RecordingLegacyPreferences>(calls, "legacy");
            return legacy;
        };
        r.newPreferences = [this] {
            calls(QStringLiteral("create prefs%1").arg(++preferencesWindows));
            return std::make_shared<RecordingPreferencesWindow>(calls,
                                                                QStringLiteral("prefs%1").arg(preferencesWindows));
        };
        delegate->terminateHandler = [this] { calls("terminated"); };
        delegate->setBundleVersion("4.2", 420);

        // A launched program with every engine (recording fakes); the launch's delayed
        // steps are over.
        defaults->setBool("PVLTouchBarSupportEnabled", true);
        defaults->setBool("PVLDisableAcccessibilityCheck", true);
        defaults->setString("PVLUpdateHost", "updates.pivolan.app");
        delegate->applicationDidFinishLaunching();
        advance(10);
        calls.list.clear();
    }
    void TearDown() override
    {
        context = nullptr;
        StartupTest::TearDown();
    }

    // Opens the delegate's store with a master preset holding the global row (without a
    // settings row) and an older preset that is switched off; counts the saves from here.
    void openStore()
    {
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
        master = context->insert<Preset>();
        master->setName("Default");
        master->setActivated(2);
        off = context->insert<Preset>();
        off->setName("Old");
        off->setActivated(0);
        global = context->insert<APP>();
        global->setBundleIdentifier("PV.G");
        global->setName("Global");
        master->addPresetAppsObject(global);
        delegate->setMasterPreset(master);
        ASSERT_TRUE(context->save());
        saves = 0;
        context->addSaveObserver([this](const pvl::SaveChanges&) { ++saves; });
    }

    // The restart requests posted to the relaunch helper.
    int restartRequests() const
    {
        int n = 0;
        for (const auto& p : bus.log())
            n += p.darwin && p.name == "com.diduzuro.Pivolan.restart";
        return n;
    }

    // The settings rows of the app in the master preset.
    static QList<AppSpecificSettings*> masterRows(const APP* app)
    {
        QList<AppSpecificSettings*> out;
        for (auto* s : app->specificAppSettings())
            if (s->belongsToPreset() && s->belongsToPreset()->activated() == 2)
                out << s;
        return out;
    }
    AppSpecificSettings* addSettings(APP* app, Preset* preset, std::optional<bool> disablePVL)
    {
        auto* s = context->insert<AppSpecificSettings>();
        s->setBelongsToApp(app);
        s->setBelongsToPreset(preset);
        s->setDisablePVL(disablePVL);
        return s;
    }
    APP* addApp(const QString& bundleIdentifier, qint64 mode = 0, const QString& processName = {})
    {
        auto* app = context->insert<APP>();
        app->setBundleIdentifier(bundleIdentifier);
        app->setName(bundleIdentifier);
        app->setProcessMatchMode(mode);
        app->setProcessName(processName);
        master->addPresetAppsObject(app);
        return app;
    }
    QList<APP*> appsWithIdentifier(const QString& bundleIdentifier) const
    {
        QList<APP*> out;
        for (APP* a : context->fetch<APP>(APP::fetchRequest()))
            if (a->bundleIdentifier() == bundleIdentifier)
                out << a;
        return out;
    }

    // From now on every write to the store file fails, as on a full disk.
    void breakTheStoreFile()
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(qPrintable(delegate->currentPersistentStore()->path()), &db), SQLITE_OK);
        sqlite3_stmt* tables = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &tables, nullptr);
        QStringList names;
        while (sqlite3_step(tables) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
        sqlite3_finalize(tables);
        for (const QString& t : names) {
            for (const char* event : {"INSERT", "UPDATE"}) {
                const QString sql = QStringLiteral("CREATE TRIGGER \"fail_%1_%2\" BEFORE %2 ON \"%1\" "
                                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                        .arg(t, QLatin1String(event));
                ASSERT_EQ(sqlite3_exec(db, qPrintable(sql), nullptr, nullptr, nullptr), SQLITE_OK);
            }
        }
        sqlite3_close(db);
    }

    pvl::SimSessionEvents session;
    pvl::ObjectContext* context = nullptr;
    Preset* master = nullptr;
    Preset* off = nullptr;
    APP* global = nullptr;
    int saves = 0;
    int remoteServers = 0;
    int preferencesWindows = 0;
    std::shared_ptr<RecordingLegacyPreferences> legacy;
};

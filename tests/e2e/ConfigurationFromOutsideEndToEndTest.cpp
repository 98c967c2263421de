// End to end, configuration that reaches the program from outside: a preset file opened
// on the desktop with xdg-open goes through the program's desktop entry and MIME types
// to the copy that runs (answered in a real alert with xdotool); the auto-load preset is
// taken at start-up; a backup picked for restoring replaces the store at the next start.
// sqlite3 reads the store the program wrote.

#include "ProgramUnderTest.h"
#include "PvlXDisplayFixture.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// Triggers built here differ only in PVLUUID. The tests look for that value in
// Gesture.uniqueIdentifier, so each trigger a test wants to recognise needs its own.
QJsonObject trigger(const QString& uuid)
{
    return QJsonObject{{"PVLTriggerClass", "PVLTriggerTypeKeyboardShortcut"},
                       {"PVLTriggerType", 0},
                       {"PVLUUID", uuid},
                       {"PVLShortcutKeyCode", 0},
                       {"PVLShortcutModifierKeys", 1048576}};
}

// Builds a preset with a single app entry, "Global", holding one trigger per uuid in triggerUuids.
// It carries no master or enabled state, so whatever the store shows in "activated" was decided by
// the program.
QByteArray presetText(const QString& name, const QString& uuid, const QStringList& triggerUuids)
{
    QJsonArray triggers;
    for (const QString& t : triggerUuids)
        triggers << trigger(t);
    QJsonObject preset{{"PVLPresetName", name},
                       {"PVLPresetContent",
                        QJsonArray{QJsonObject{
                            {"PVLAppBundleIdentifier", "PV.G"}, {"PVLAppName", "Global"}, {"PVLTriggers", triggers}}}}};
    // An empty uuid leaves the key out instead of writing an empty value. The opened file has
    // none; both auto-load files carry the same one.
    if (!uuid.isEmpty())
        preset["PVLPresetUUID"] = uuid;
    return QJsonDocument(preset).toJson();
}

class ConfigurationFromOutsideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        sqlite3 = QStandardPaths::findExecutable("sqlite3");
        ASSERT_FALSE(sqlite3.isEmpty()) << "sqlite3 is listed in scripts/common.sh";
        // The name is derived from the version this test was built with, so the queries only find
        // the store of a program of that same version.
        storePath = pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
    }
    void TearDown() override { pivolan.endAll(); }

    // WriteOnly truncates, so writing a path again replaces its content, which the second
    // auto-load file relies on. The file is flushed and closed when f goes out of scope, before a
    // program started afterwards reads it.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // What sqlite3 prints for the query on the program's store, or an error text.
    QString query(const QString& sql, const QString& path = {}) const
    {
        // Rows come back separated by line breaks and columns by "|", as in "Auto|1". Opening
        // read-only keeps a query from creating or changing the store. A failure returns a text
        // that equals no expected result, so a polling caller simply tries again and a failed
        // check prints the reason.
        QProcess p;
        p.start(sqlite3, {"-readonly", path.isEmpty() ? storePath : path, sql});
        if (!p.waitForFinished(ProgramUnderTest::kTimeoutMs) || p.exitCode() != 0)
            return "sqlite3 failed: " + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    bool logged(const QString& text) const { return !pivolan.logLines().filter(text).isEmpty(); }
    // A program that ends early stops the wait at once instead of using up the timeout. The second
    // look at the state then turns that case, and an exit just after the log line, into false.
    bool waitForLaunch(QProcess* running)
    {
        return ProgramUnderTest::waitUntil(
                   [&] { return logged("DIDLaunch END") || running->state() == QProcess::NotRunning; }) &&
            running->state() == QProcess::Running;
    }

    ProgramUnderTest pivolan;
    QString sqlite3;
    QString storePath;
};

// ---- files opened on the desktop ------------------------------------------------------------------

class OpenedFileEndToEndTest : public ConfigurationFromOutsideTest
{
protected:
    void SetUp() override
    {
        ConfigurationFromOutsideTest::SetUp();
        // Checked up front, so a missing tool fails by name and not as a timeout in the middle of
        // the test.
        for (const char* tool : {"xdg-open", "xdotool", "update-mime-database", "update-desktop-database", "mimetype"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        // The program has to end before the display does: a Qt program that loses its X connection
        // exits on its own.
        ConfigurationFromOutsideTest::TearDown();
        display.stop();
    }
    // The desktop's side: the program's folders, the display, no desktop environment.
    QProcessEnvironment desktopEnvironment() const
    {
        // With the program's data and config folders, the xdg tools read the desktop entry and
        // MIME types that the running program wrote there, not those of the user running the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", pivolan.home.path());
        env.insert("XDG_DATA_HOME", pivolan.dataHome());
        env.insert("XDG_CONFIG_HOME", pivolan.configHome());
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        // xdg-open uses these variables to recognise a desktop and pass the file to that desktop's
        // own opener. Without them it takes its generic way through the MIME type and the desktop
        // entry.
        for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            env.remove(v);
        return env;
    }

    PvlXDisplay display;
};

TEST_F(OpenedFileEndToEndTest, XdgOpenHandsThePresetToTheRunningProgram)
{
    QProcessEnvironment onDisplay;
    onDisplay.insert("DISPLAY", display.name());
    onDisplay.insert("QT_QPA_PLATFORM", "xcb");
    QProcess* running = pivolan.start(onDisplay);
    ASSERT_TRUE(waitForLaunch(running));
    // The end of the launch is not enough: the desktop entry and MIME type checked below are
    // needed first, and this line reports them ready.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return logged("open-with files ready"); }));
    EXPECT_TRUE(QFileInfo::exists(pivolan.dataHome() + "/applications/com.diduzuro.Pivolan.desktop"));

    const QString fixture = pivolan.home.path() + "/fixture.pvlpreset";
    writeFile(
        fixture,
        presetText("Opened", {}, {"0FE00000-0000-4000-8000-000000000001", "0FE00000-0000-4000-8000-000000000002"}));

    // The desktop's MIME database knows the file now.
    QProcess mime;
    mime.setProcessEnvironment(desktopEnvironment());
    mime.start("xdg-mime", {"query", "filetype", fixture});
    ASSERT_TRUE(mime.waitForFinished(ProgramUnderTest::kTimeoutMs));
    EXPECT_EQ(QString::fromUtf8(mime.readAllStandardOutput()).trimmed(), "application/x-pvlpreset");

    // xdg-open starts a second process, which hands the file over and ends.
    QProcess open;
    open.setProcessEnvironment(desktopEnvironment());
    open.setProcessChannelMode(QProcess::ForwardedChannels);
    open.start("xdg-open", {fixture});
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return open.state() == QProcess::NotRunning; }));
    EXPECT_EQ(open.exitCode(), 0);
    // The second process uses the same folders, so its message is found in the log the test
    // already reads.
    EXPECT_TRUE(logged("handed " + fixture + " to the running copy"));

    // The running program asks; "Yes, import it." is the button after the default "Cancel".
    const auto alert =
        display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "Import Preset into Pivolan"});
    // The search prints one window id per line and section() keeps the first. Activation waits
    // until the window has the focus, because the keys go to whichever window is active; Tab then
    // moves to the import button and space presses it.
    ASSERT_TRUE(alert);
    ASSERT_TRUE(display.run(
        "xdotool", {"windowactivate", "--sync", alert->section('\n', 0, 0), "key", "--delay", "100", "Tab", "space"}));
    // The import happens in another process after the key press, so the store is polled. The
    // comparison covers the whole table: a missing trigger or an extra one keeps it from matching.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT uniqueIdentifier FROM Gesture ORDER BY uniqueIdentifier;") ==
            "0FE00000-0000-4000-8000-000000000001\n0FE00000-0000-4000-8000-000000000002";
    })) << query("SELECT uniqueIdentifier FROM Gesture;").toStdString();
    EXPECT_EQ(query("SELECT name FROM Preset WHERE name = 'Opened';"), "Opened");

    // The same program, and no second one left behind.
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(pivolan.table.applicationProcesses("com.diduzuro.Pivolan"), QList<qint64>{running->processId()});
}

// ---- start-up ---------------------------------------------------------------------------------------

TEST_F(ConfigurationFromOutsideTest, TheAutoloadPresetIsTakenAtEveryStart)
{
    // Both versions of the file share this uuid while their names differ, so the second can only
    // be matched to the first by uuid.
    const QString uuid = "A0E00000-0000-4000-8000-00000000AAAA";
    writeFile(pivolan.home.path() + "/.pvl_autoload_preset.json",
              presetText("Auto", uuid, {"A0E00000-0000-4000-8000-000000000001"}));
    QProcess* running = pivolan.start();
    ASSERT_TRUE(waitForLaunch(running));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return logged("auto-loaded preset Auto"); }));
    // Start-up made "Default" the master of the empty store first: the preset is enabled beside it.
    EXPECT_EQ(query("SELECT name, activated FROM Preset ORDER BY name;"), "Auto|1\nDefault|2");
    // The program is ended first, so the edit below does not compete with a running copy that has
    // the store open.
    pivolan.endAll();
    // The user makes it the master.
    QProcess edit;
    // Here 2 marks the master and 1 an enabled preset. "Default" is lowered before "Auto" is
    // raised, so there are never two masters.
    edit.start(sqlite3,
               {storePath,
                "UPDATE Preset SET activated = 1 WHERE name = 'Default'; "
                "UPDATE Preset SET activated = 2 WHERE name = 'Auto';"});
    ASSERT_TRUE(edit.waitForFinished(ProgramUnderTest::kTimeoutMs));
    ASSERT_EQ(edit.exitCode(), 0);

    // The next start replaces its own copy; the master role stays with it.
    writeFile(pivolan.home.path() + "/.pvl_autoload_preset.json",
              presetText("Auto v2", uuid, {"A0E00000-0000-4000-8000-000000000002"}));
    running = pivolan.start();
    ASSERT_TRUE(waitForLaunch(running));
    // The first start logged "Auto" without "v2", so a line left from it cannot satisfy this wait.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return logged("auto-loaded preset Auto v2"); }));
    // Looked up by uuid: the name is new, yet "activated" is still the 2 set by hand.
    EXPECT_EQ(query("SELECT name, activated FROM Preset WHERE uniqueIdentifier = '" + uuid + "';"), "Auto v2|2");
    EXPECT_EQ(query("SELECT name, activated FROM Preset WHERE name = 'Default';"), "Default|1");
    // Only the trigger ending in 2 is left; the one ending in 1 went with the replaced copy, so
    // the contents are not merged.
    EXPECT_EQ(query("SELECT uniqueIdentifier FROM Gesture ORDER BY uniqueIdentifier;"),
              "A0E00000-0000-4000-8000-000000000002");
}

TEST_F(ConfigurationFromOutsideTest, ARestoredBackupLeavesTheStoreWhole)
{
    // Relative to the program's data folder: it is appended to that folder for the copy and stored
    // unchanged in the setting.
    const QString backupName = "Backups/pvl_data_store.version_1_0_build_0001";
    pivolan.inProgramFolders([&] {
        // The delegate runs inside the test process and has to write the file storePath names,
        // which contains this version; otherwise the copy below finds no source.
        QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
        QDir().mkpath(pvl::Paths::configDirectory());
        pvl::UserDefaults settings;
        pvl::UserDefaults::setStandard(&settings);
        {
            PivolanAppDelegate writer;
            pvl::ObjectContext* store = writer.managedObjectContext();
            ASSERT_NE(store, nullptr);
            Preset* old = PvlRows::addPreset(*store, "From Backup", 2);
            APP* global = PvlRows::addApp(*store, "PV.G", {old}, "Global");
            PvlRows::addTrigger(*store, global, old, 101, 1, 3);
            writer.saveAction();
        }
        // The copy as the backup; then the store moves on.
        const QString dir = pivolan.dataHome() + "/Pivolan/";
        QDir().mkpath(dir + "Backups");
        // QFile::copy creates no folders and fails without a source, so this also proves the first
        // writer saved its store where expected. That writer's scope has ended by now.
        ASSERT_TRUE(QFile::copy(storePath, dir + backupName));
        {
            PivolanAppDelegate writer;
            pvl::ObjectContext* store = writer.managedObjectContext();
            ASSERT_NE(store, nullptr);
            // "Later" exists only in the live store, which is what tells it from the backup
            // afterwards.
            PvlRows::addPreset(*store, "Later", 1);
            writer.saveAction();
        }
        settings.setString("PVLBackupToRestore", backupName);
        settings.synchronize();
        // settings is local to this lambda, so the shared pointer to it is withdrawn before it
        // goes.
        pvl::UserDefaults::setStandard(nullptr);
    });
    ASSERT_EQ(query("SELECT name FROM Preset ORDER BY name;"), "From Backup\nLater");

    QProcess* running = pivolan.start();
    ASSERT_TRUE(waitForLaunch(running));
    // Ended before the queries, so they read a store nobody is writing to.
    pivolan.endAll();
    EXPECT_EQ(query("PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(query("SELECT name FROM Preset ORDER BY name;"), "From Backup");
    // The one trigger written before the backup came back along with its preset.
    EXPECT_EQ(query("SELECT count(*) FROM Gesture;"), "1");
    // The store it replaced was moved aside, whole as well.
    const QStringList aside =
        QDir(pivolan.dataHome() + "/Pivolan")
            .entryList({QFileInfo(storePath).fileName() + "?*"}, QDir::Files)
            .filter(QRegularExpression("^" + QRegularExpression::escape(QFileInfo(storePath).fileName()) +
                                       "[0-9A-F-]{36}$"));
    ASSERT_EQ(aside.size(), 1) << aside.join(", ").toStdString();
    EXPECT_EQ(query("SELECT name FROM Preset ORDER BY name;", pivolan.dataHome() + "/Pivolan/" + aside.first()),
              "From Backup\nLater");
}

} // namespace

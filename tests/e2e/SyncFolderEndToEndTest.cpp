// Two real program processes keep one configuration through a shared folder. Each runs
// with its own home and data folders and on its own session bus (a second copy on one
// bus would end the first). A starts with a store the test wrote and leeches; B starts
// empty and receives A's triggers; the test then edits B's store with sqlite3 while B is
// stopped, and after both run again sqlite3 prints the same trigger rows, presets and
// apps for both stores.

#include "ProgramUnderTest.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>

namespace {

class SyncFolderEndToEndTest : public ::testing::Test
{
protected:
    struct Side
    {
        ProgramUnderTest program;
        QString storePath;
        QProcess* running = nullptr;
    };

    void SetUp() override
    {
        sqlite3 = QStandardPaths::findExecutable("sqlite3");
        ASSERT_FALSE(sqlite3.isEmpty()) << "sqlite3 is listed in scripts/common.sh";
        ASSERT_FALSE(QStandardPaths::findExecutable("dbus-run-session").isEmpty());
        ASSERT_TRUE(shared.isValid());
        for (Side* s : {&a, &b}) {
            ASSERT_FALSE(s->program.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
            s->program.arguments = {"--", s->program.program};
            s->program.program = QStandardPaths::findExecutable("dbus-run-session");
        }
        ASSERT_NO_FATAL_FAILURE(inFoldersOf(a, [&] { writeStoreOfA(); }));
        ASSERT_NO_FATAL_FAILURE(inFoldersOf(b, [] {}));
    }
    void TearDown() override
    {
        for (Side* s : {&a, &b})
            stop(*s);
        for (Side* s : {&a, &b})
            s->program.endAll();
    }

    // Runs fn with the side's folders as this process's own and the program's settings
    // as the standard ones: the sync folder is chosen and sync is on.
    void inFoldersOf(Side& side, const std::function<void()>& fn)
    {
        side.program.inProgramFolders([&] {
            QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
            QDir().mkpath(pvl::Paths::configDirectory());
            pvl::UserDefaults settings;
            pvl::UserDefaults::setStandard(&settings);
            settings.setBool("PVLDropboxSyncActive", true);
            settings.setString("PVLSyncFolder", shared.path());
            {
                PivolanAppDelegate names;
                side.storePath = names.applicationSupportDirectory() + "/" + names.storeFileName();
            }
            fn(); // a failed assertion ends only fn: what follows still runs
            settings.synchronize();
            pvl::UserDefaults::setStandard(nullptr);
        });
    }
    // A's store, with its master preset of that name.
    void writeStoreOfA(const QString& masterName = QStringLiteral("Master"))
    {
        PivolanAppDelegate writer;
        pvl::ObjectContext* store = writer.managedObjectContext();
        ASSERT_NE(store, nullptr);
        Preset* master = PvlRows::addPreset(*store, masterName, 2);
        APP* global = PvlRows::addApp(*store, "PV.G", {master}, "Global");
        PvlRows::addTrigger(*store, global, master, 101, 1, 3);
        PvlRows::addTrigger(*store, global, master, 102, 1, 4);
        PvlRows::addNamedTrigger(*store, global, master, 607, "PivolanE2E.Sync", 265);
        writer.saveAction();
        ASSERT_FALSE(store->hasChanges());
    }

    // What sqlite3 prints for the query, or an error text.
    QString query(const Side& side, const QString& sql) const
    {
        QProcess p;
        p.start(sqlite3, {"-readonly", side.storePath, sql});
        if (!p.waitForFinished(ProgramUnderTest::kTimeoutMs) || p.exitCode() != 0)
            return "sqlite3 failed: " + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The trigger rows.
    QString rows(const Side& side) const
    {
        return query(side, "SELECT uniqueIdentifier, gestureType, action FROM Gesture ORDER BY uniqueIdentifier;");
    }
    // The presets and apps, with the number of triggers each holds.
    QString presetsAndApps(const Side& side) const
    {
        return query(side,
                     "SELECT 'preset', name, activated, (SELECT count(*) FROM Gesture g WHERE g.belongsToPreset = p.id)"
                     " FROM Preset p ORDER BY name;"
                     "SELECT 'app', bundleIdentifier, name, uniqueIdentifier FROM APP ORDER BY bundleIdentifier;");
    }
    void edit(const Side& side, const QString& sql)
    {
        QProcess p;
        p.start(sqlite3, {side.storePath, sql});
        ASSERT_TRUE(p.waitForFinished(ProgramUnderTest::kTimeoutMs));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // The change sets of every installation in the shared folder.
    int changeSets() const
    {
        int n = 0;
        const QDir root(shared.path() + "/MainStore.v2");
        for (const QString& inst : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            n += QDir(root.filePath(inst)).entryList({"*.json"}, QDir::Files).size();
        return n;
    }

    void start(Side& side) { side.running = side.program.start(); }
    // Ends the program (not the bus wrapper) the way the system would, and waits until
    // it and its bus have gone.
    void stop(Side& side)
    {
        if (!side.running || side.running->state() == QProcess::NotRunning)
            return;
        const qint64 wrapper = side.running->processId();
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(wrapper));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray& pid : children.readAll().split(' ')) {
                const QString exe =
                    QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(pid.trimmed())));
                if (!pid.trimmed().isEmpty() && exe.endsWith("/pivolan"))
                    ::kill(pid.trimmed().toLongLong(), SIGTERM);
            }
        }
        EXPECT_TRUE(side.running->waitForFinished(ProgramUnderTest::kTimeoutMs)) << "the program did not end";
    }

    QTemporaryDir shared;
    Side a;
    Side b;
    QString sqlite3;
};

TEST_F(SyncFolderEndToEndTest, TwoProgramsShareTheirTriggersThroughOneFolder)
{
    const QString rowsOfA = rows(a);
    ASSERT_EQ(rowsOfA.count('\n'), 2) << rowsOfA.toStdString();

    // A leeches: its baseline appears in the folder.
    start(a);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return changeSets() >= 1; })) << "A never leeched";
    // B starts with no store and receives A's triggers.
    start(b);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return rows(b) == rowsOfA; }))
        << "A:\n"
        << rowsOfA.toStdString() << "\nB:\n"
        << rows(b).toStdString() << "\nlog of B:\n"
        << b.program.logLines().join('\n').toStdString();

    // B began with its own master preset and built-in apps: after the merge both stores
    // hold one master (A's, the first in the folder), B's preset as an additional one, and
    // one copy of each built-in app.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return presetsAndApps(a) == presetsAndApps(b); }))
        << "A:\n"
        << presetsAndApps(a).toStdString() << "\nB:\n"
        << presetsAndApps(b).toStdString();
    const QStringList presetRows = presetsAndApps(b).split('\n').filter(QRegularExpression("^preset"));
    EXPECT_EQ(presetRows, (QStringList{"preset|Default|1|0", "preset|Master|2|3"}));
    const QStringList appRows = presetsAndApps(b).split('\n').filter(QRegularExpression("^app"));
    ASSERT_EQ(appRows.size(), 2) << appRows.join('\n').toStdString();
    EXPECT_TRUE(appRows[0].startsWith("app|PV.G|Global|")) << appRows[0].toStdString();
    EXPECT_TRUE(appRows[1].startsWith("app|com.apple.finder|Finder|")) << appRows[1].toStdString();

    // Both stop; B's store is edited from outside.
    stop(b);
    stop(a);
    const QString edited = rowsOfA.section('\n', 0, 0).section('|', 0, 0);
    edit(b, QStringLiteral("UPDATE Gesture SET action = 99 WHERE uniqueIdentifier = '%1';").arg(edited));
    const QString rowsOfB = rows(b);
    ASSERT_NE(rowsOfB, rowsOfA);
    const QString editedRow = rowsOfA.section('\n', 0, 0);
    ASSERT_TRUE(rowsOfB.contains(editedRow.section('|', 0, 1) + "|99")) << rowsOfB.toStdString();

    // B runs again and records the edit; then A runs again and applies it.
    const int before = changeSets();
    start(b);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return changeSets() > before; })) << "B never recorded the edit";
    start(a);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return rows(a) == rowsOfB; })) << "A:\n"
                                                                                 << rows(a).toStdString() << "\nB:\n"
                                                                                 << rowsOfB.toStdString();
    EXPECT_EQ(rows(b), rows(a));
    EXPECT_EQ(presetsAndApps(b), presetsAndApps(a));
    EXPECT_EQ(a.running->state(), QProcess::Running);
    EXPECT_EQ(b.running->state(), QProcess::Running);
}

TEST_F(SyncFolderEndToEndTest, AfterTheDefaultPresetsFoldNewTriggersGoToTheOneThatStays)
{
    // A began as a fresh installation does, with a master preset "Default"; so does B.
    ASSERT_NO_FATAL_FAILURE(inFoldersOf(a, [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(a.storePath + QLatin1String(suffix));
        writeStoreOfA("Default");
    }));
    // B is driven over its web server (it runs on a bus of its own).
    ASSERT_NO_FATAL_FAILURE(inFoldersOf(b, [] { pvl::UserDefaults::standard().setBool("PVLHTTPServerEnabled", true); }));
    start(a);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return changeSets() >= 1; })) << "A never leeched";
    start(b);
    // B's own "Default" is folded into A's, which entered the folder first.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return presetsAndApps(b) == presetsAndApps(a) &&
            presetsAndApps(b).split('\n').filter(QRegularExpression("^preset")) == QStringList{"preset|Default|2|3"};
    })) << "A:\n"
        << presetsAndApps(a).toStdString() << "\nB:\n"
        << presetsAndApps(b).toStdString();
    quint16 port = 0;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return (port = b.program.loggedWebServerPort()) != 0; }));

    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    auto curl = [&](const QStringList& arguments) {
        return ProgramUnderTest::runTool(env, "curl", QStringList{"-s"} + arguments);
    };
    // A trigger added on B after the fold: "Save selected text to variable selected_text",
    // which without a display sets the variable to the empty text.
    const QString uuid = QStringLiteral("00000000-0000-4000-8000-0000000f01d5");
    const QJsonObject record{{"PVLTriggerType", 643},
                             {"PVLTriggerClass", "PVLTriggerTypeOtherTriggers"},
                             {"PVLTriggerName", "after the fold"},
                             {"PVLPredefinedActionType", 256},
                             {"PVLUUID", uuid}};
    // Sent as a form body (where "+" is a blank, unlike in a query).
    const QString added = curl({"--data-urlencode",
                                "json=" + QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)),
                                base + "/add_new_trigger/"});
    EXPECT_EQ(added, uuid);
    EXPECT_EQ(curl({base + "/set_string_variable/?variableName=selected_text&to=before"}), "success");
    curl({base + "/trigger_named/?trigger_name=after%20the%20fold"});
    EXPECT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return curl({base + "/get_string_variable/?variableName=selected_text"}).isEmpty(); }))
        << "the trigger added after the fold did not run\n"
        << presetsAndApps(b).toStdString();
    // It is stored in the preset that stayed, so it is exported and synchronised too.
    EXPECT_EQ(query(b, QStringLiteral("SELECT p.name, p.activated FROM Gesture g JOIN Preset p ON g.belongsToPreset = "
                                      "p.id WHERE g.uniqueIdentifier = '%1';")
                           .arg(uuid)),
              "Default|2");
}

} // namespace

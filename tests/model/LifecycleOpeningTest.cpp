#include "LifecycleTestSupport.h"

#include "model/Gesture.h"
#include "platform/core/Paths.h"
#include "platform/store/UndoManager.h"

namespace {

QStringList descriptions(ObjectContext* context)
{
    QStringList out;
    if (context)
        for (Gesture* g : context->fetch<Gesture>(Gesture::fetchRequest()))
            out << g->desc();
    return out;
}

void addRow(ObjectContext& c, const QString& desc)
{
    c.insert<Gesture>()->setDesc(desc);
}

} // namespace

class LifecycleOpeningTest : public LifecycleTest
{
};

TEST_F(LifecycleOpeningTest, FirstStartOfNewBuildOpensTheCopiedStore)
{
    seedStore(kPrevious, [](ObjectContext& c) { addRow(c, "from 1200"); });
    auto store = makeStore();
    ASSERT_TRUE(store->persistentStoreCoordinator());
    EXPECT_EQ(store->currentPersistentStore()->path(), dir + "/" + kRunning);
    EXPECT_EQ(descriptions(store->managedObjectContext()), QStringList{"from 1200"});
    EXPECT_TRUE(defaults->boolForKey(kRunning));
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    EXPECT_EQ(store->persistentStoreCoordinator(), store->persistentStoreCoordinator()) << "opened once";

    // The old build's file stays as it was.
    store.reset();
    EXPECT_EQ(sqlite(dir + "/" + kPrevious, "SELECT key FROM pvl_metadata"), QStringList());
    for (const QString& f : {kPrevious, kRunning})
        EXPECT_EQ(sqlite(dir + "/" + f, "PRAGMA integrity_check"), QStringList{"ok"}) << f.toStdString();
}

TEST_F(LifecycleOpeningTest, StoreOfNewerBuildIsNeverOpened)
{
    seedStore("pvl_data_store.version_3_500_build_1300", [](ObjectContext& c) { addRow(c, "newer"); });
    auto store = makeStore();
    EXPECT_TRUE(descriptions(store->managedObjectContext()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + "/" + kRunning));
}

TEST_F(LifecycleOpeningTest, PickedBackupIsOpenedInsteadOfTheCurrentStore)
{
    seedStore(kRunning, [](ObjectContext& c) { addRow(c, "current"); });
    seedStore("Backups/pvl_backup", [](ObjectContext& c) { addRow(c, "backup"); });
    defaults->setString("PVLBackupToRestore", "Backups/pvl_backup");
    auto store = makeStore();
    EXPECT_EQ(descriptions(store->managedObjectContext()), QStringList{"backup"});
    EXPECT_FALSE(defaults->hasKey("PVLBackupToRestore"));
    EXPECT_EQ(filesBelow().filter(QRegularExpression("^" + QRegularExpression::escape(kRunning) + "[0-9A-F-]{36}$")).size(), 1)
        << "the replaced store is kept under its name with a UUID";
}

TEST_F(LifecycleOpeningTest, UnreadableStoreExportsDebugInfoAndAsksToQuit)
{
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        write(kRunning, QByteArray(4096, 'x'));
        events.clear();
        logged.clear();
        desktop.queueAlertResponse({button, false});
        auto store = makeStore();

        PVLPersistentStoreCoordinator* coordinator = store->persistentStoreCoordinator();
        ASSERT_TRUE(coordinator);
        EXPECT_TRUE(coordinator->persistentStores().isEmpty());
        const AlertRequest alert = desktop.alertsShown().last();
        EXPECT_EQ(alert.messageText, "Pivolan version incompatible");
        EXPECT_EQ(alert.informativeText,
                  "The Version of PVL you are currently using isn't compatible with the version of your data "
                  "file!\nOlder copies of the data files are stored in ~/.local/share/Pivolan. ");
        EXPECT_EQ(alert.buttons, QStringList({"Quit PVL", "", ""}));
        const QString debug = homePath() + "/Desktop/PivolanDebug/";
        EXPECT_TRUE(QFileInfo::exists(debug + kRunning));
        EXPECT_TRUE(events.contains("reveal " + debug));
        EXPECT_EQ(events.contains("terminate"), button == 0);
        EXPECT_TRUE(logged.filter(QRegularExpression("^xw\\|error .+")).size() >= 1);

        // Going on: a context without a file; saving is refused.
        ObjectContext* context = store->managedObjectContext();
        ASSERT_TRUE(context);
        addRow(*context, "unsaved");
        store->saveAction();
        EXPECT_TRUE(logged.contains("xw|no persistent stores?!"));
        EXPECT_FALSE(events.contains("caches"));
        EXPECT_EQ(QFile(dir + "/" + kRunning).size(), 4096) << "the unreadable file is left as it was";
    }
}

TEST_F(LifecycleOpeningTest, MissingParentOfSupportDirectoryGivesNoStore)
{
    auto store = makeStore(homePath() + "/gone/Pivolan");
    EXPECT_EQ(store->persistentStoreCoordinator(), nullptr);
    EXPECT_TRUE(logged.filter("xw|Failed to create App Support directory " + homePath() + "/gone/Pivolan : ").size() == 1);
    EXPECT_EQ(store->managedObjectContext(), nullptr);
    EXPECT_TRUE(events.contains("error Failed to initialize the store"));
}

TEST_F(LifecycleOpeningTest, SaveWritesOnlyWithChangesAndThenRebuildsCaches)
{
    auto store = makeStore();
    ObjectContext* context = store->managedObjectContext();
    ASSERT_TRUE(context);
    advance(0.5); // the save queued by the opening finds nothing to write
    events.clear();
    store->saveAction();
    EXPECT_TRUE(events.isEmpty());

    addRow(*context, "edited");
    store->saveAction();
    EXPECT_EQ(events, QStringList{"caches"});
    EXPECT_FALSE(context->hasChanges());
    store.reset();
    EXPECT_EQ(descriptions(makeStore()->managedObjectContext()), QStringList{"edited"});
}

TEST_F(LifecycleOpeningTest, FailedSaveIsPresentedAndLoggedWithTheStoresError)
{
    auto store = makeStore();
    ObjectContext* context = store->managedObjectContext();
    ASSERT_TRUE(context);
    advance(0.5);
    ASSERT_EQ(sqlite(dir + "/" + kRunning,
                     "CREATE TRIGGER refuse BEFORE INSERT ON Gesture BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"),
              QStringList());
    events.clear();
    addRow(*context, "edited");
    store->saveAction();
    EXPECT_EQ(events, (QStringList{"error The configuration could not be saved.", "caches"}));
    EXPECT_EQ(logged.filter(QRegularExpression("^xw\\|.*disk says no")).size(), 1) << logged.join("\n").toStdString();
    EXPECT_TRUE(context->hasChanges());
}

TEST_F(LifecycleOpeningTest, OpeningQueuesASaveHalfASecondLater)
{
    auto store = makeStore();
    ObjectContext* context = store->managedObjectContext();
    addRow(*context, "made during start");
    advance(0.4);
    EXPECT_TRUE(context->hasChanges());
    advance(0.1);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(events, QStringList{"caches"});
}

TEST_F(LifecycleOpeningTest, ContextUndoesTenLevels)
{
    auto store = makeStore();
    ASSERT_TRUE(store->undoManager());
    EXPECT_EQ(store->undoManager()->levelsOfUndo(), 10);
    EXPECT_EQ(store->undoManager(), store->managedObjectContext()->undoManager());
}

// The archive is written on a thread of its own while the program goes on; a store that
// goes (the program quits) first lets the archive in flight finish, whole and in place.
TEST_F(LifecycleOpeningTest, StoreThatGoesWaitsForTheArchiveInFlight)
{
    seedStore(kPrevious, [](ObjectContext& c) { addRow(c, "old"); });
    write("oldVersionBackup/pvl_data_store.v2", "very old");
    auto store = makeStore();
    ASSERT_TRUE(store->managedObjectContext());
    store.reset();

    const QString archive = dir + "/Backups/OldVersionBackups1.zip";
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(dir + "_Backups")) << "the temporary folder is cleared";
    EXPECT_FALSE(exists("oldVersionBackup/pvl_data_store.v2"));
    QProcess unzip;
    unzip.start("unzip", {"-Z1", archive});
    ASSERT_TRUE(unzip.waitForFinished());
    ASSERT_EQ(unzip.exitCode(), 0);
    const QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(names.contains("oldVersionBackup/pvl_data_store.v2")) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains(kRunning)) << names.join(' ').toStdString();
}

TEST_F(LifecycleOpeningTest, FirstOpeningArchivesTheSupportDirectoryOnce)
{
    seedStore(kPrevious, [](ObjectContext& c) { addRow(c, "old"); });
    write("oldVersionBackup/pvl_data_store.v2", "very old");
    {
        auto store = makeStore();
        ASSERT_TRUE(store->managedObjectContext());
        store->archiveWork().waitForFinished();
    }
    const QString archive = dir + "/Backups/OldVersionBackups1.zip";
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_FALSE(exists("oldVersionBackup/pvl_data_store.v2"));
    QProcess unzip;
    unzip.start("unzip", {"-t", archive});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0);

    // A store without the archive flag (an older copy) does not archive again.
    QFile::remove(archive);
    QFile::remove(dir + "/" + kRunning);
    QFile::remove(dir + "/" + kRunning + "-wal");
    QFile::remove(dir + "/" + kRunning + "-shm");
    defaults->removeObjectForKey(kRunning);
    auto second = makeStore();
    ASSERT_TRUE(second->managedObjectContext());
    second->archiveWork().waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(archive));
}

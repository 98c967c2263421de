/*
 * Opens real SQLite stores through the object that makeStore() returns and checks what a start of
 * the program gives. Nothing is opened until the coordinator or the context is first asked for;
 * that request restores a picked backup, asks about newer stores, copies an older one forward,
 * opens the file and starts the archive. seedStore() lays the earlier builds' stores, queued
 * answers press the alert's buttons, and events and logged record the effects. Opening also queues
 * a save, so tests that count events first let it pass with advance(). Resetting the store closes
 * it before its files are read or replaced.
 */
#include "LifecycleTestSupport.h"

#include "model/Gesture.h"
#include "platform/core/Paths.h"
#include "platform/store/UndoManager.h"
#include "PvlRunTool.h"

namespace {

// Reads the rows through the context, so changes not yet saved are included. A null context gives
// the same empty list as an empty store; where the difference matters, a test has to look at the
// context or the file as well.
QStringList descriptions(ObjectContext* context)
{
    QStringList out;
    if (context)
        for (Gesture* g : context->fetch<Gesture>(Gesture::fetchRequest()))
            out << g->desc();
    return out;
}

// Only inserts. The row is an unsaved change of the context until something saves it, and the save
// tests rely on that.
void addRow(ObjectContext& c, const QString& desc)
{
    c.insert<Gesture>()->setDesc(desc);
}

} // namespace

class LifecycleOpeningTest : public LifecycleTest
{ };

// Joins the two halves of a first start: the copy to the new name and the opening of that copy.
// The row seeded under the old name must be readable, and the path must be the new one.
TEST_F(LifecycleOpeningTest, FirstStartOfNewBuildOpensTheCopiedStore)
{
    seedStore(kPrevious, [](ObjectContext& c) { addRow(c, "from 1200"); });
    auto store = makeStore();
    ASSERT_TRUE(store->persistentStoreCoordinator());
    EXPECT_EQ(store->currentPersistentStore()->path(), dir + "/" + kRunning);
    EXPECT_EQ(descriptions(store->managedObjectContext()), QStringList{"from 1200"});
    EXPECT_TRUE(defaults->boolForKey(kRunning));
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    // Both calls must return the same object; a second opening would give two coordinators on one
    // file.
    EXPECT_EQ(store->persistentStoreCoordinator(), store->persistentStoreCoordinator()) << "opened once";

    // The old build's file stays as it was.
    store.reset();
    // Opening the copy stores metadata of its own, and none of it may end up in the file of the
    // earlier build.
    EXPECT_EQ(sqlite(dir + "/" + kPrevious, "SELECT key FROM pvl_metadata"), QStringList());
    for (const QString& f : {kPrevious, kRunning})
        EXPECT_EQ(sqlite(dir + "/" + f, "PRAGMA integrity_check"), QStringList{"ok"}) << f.toStdString();
}

// Build 1300 is above the running 1234. With no older store to copy, this build begins with an
// empty one of its own, and the alert is the only sign of why.
TEST_F(LifecycleOpeningTest, StoreOfNewerBuildIsNeverOpened)
{
    const QString newer = "pvl_data_store.version_3_500_build_1300";
    seedStore(newer, [](ObjectContext& c) { addRow(c, "newer"); });
    auto store = makeStore();
    EXPECT_TRUE(descriptions(store->managedObjectContext()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + "/" + kRunning));
    // The user learns why the settings are gone, and where the newer ones are.
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    const AlertRequest alert = desktop.alertsShown().first();
    EXPECT_EQ(alert.messageText, "Settings of a newer Pivolan");
    EXPECT_EQ(
        alert.informativeText,
        "The settings file ~/.local/share/Pivolan/" + newer +
            " was written by a newer version of Pivolan "
            "(build 1300), which this version (build 1234) cannot read.\n\nIf you go on, this version starts with "
            "new, empty settings. The newer file is left as it is; the newer version reads it again when it runs.");
    EXPECT_EQ(alert.buttons, QStringList({"Continue", "Quit PVL"}));
    // Once this build has its own store, nothing more is said.
    store.reset();
    // The temporary store lives to the end of this statement, long enough to open. This build's
    // file now exists, so the question is not put again.
    makeStore()->persistentStoreCoordinator();
    EXPECT_EQ(desktop.alertsShown().size(), 1);
}

// With an older store there too: quitting makes no store of this build (the next start
// asks again); going on copies the older one forward.
TEST_F(LifecycleOpeningTest, StoreOfNewerBuildBesideAnOlderOne)
{
    seedStore("pvl_data_store.version_3_500_build_1300", [](ObjectContext& c) { addRow(c, "newer"); });
    seedStore(kPrevious, [](ObjectContext& c) { addRow(c, "from 1200"); });
    // Answers with the second button, Quit PVL. The other tests that queue no answer get the
    // desktop's default.
    desktop.queueAlertResponse({1, false});
    auto quitting = makeStore();
    PVLPersistentStoreCoordinator* coordinator = quitting->persistentStoreCoordinator();
    // Quitting still yields a coordinator, but one without stores. Callers must not take a
    // coordinator that is not null as proof that a file is open.
    ASSERT_TRUE(coordinator);
    EXPECT_TRUE(coordinator->persistentStores().isEmpty());
    EXPECT_TRUE(events.contains("terminate"));
    EXPECT_FALSE(exists(kRunning));
    quitting.reset();

    // No answer is queued this time, and the result shows that the default goes on. The second
    // alert appears because quitting left no store of this build behind.
    auto store = makeStore();
    EXPECT_EQ(descriptions(store->managedObjectContext()), QStringList{"from 1200"});
    ASSERT_EQ(desktop.alertsShown().size(), 2);
    EXPECT_TRUE(desktop.alertsShown().last().informativeText.contains(
        "this version starts with the settings of an earlier version (~/.local/share/Pivolan/" + kPrevious + ")"))
        << desktop.alertsShown().last().informativeText.toStdString();
}

// The desktop whose alert, while it waits for the user, lets the program handle an event
// that asks for the store's context (as the real desktop's modal loop does).
class AskingWhileShownDesktop : public SimDesktop
{
public:
    // Runs once, inside the next alert; empty means that the alert behaves as in the base class.
    std::function<void()> whileShown;
    AlertResponse runModalAlert(const AlertRequest& alert) override
    {
        // The member is emptied before the function is called, so an alert raised from within that
        // call cannot start it again. The base class then records the alert and answers it.
        if (whileShown)
            std::exchange(whileShown, {})();
        return SimDesktop::runModalAlert(alert);
    }
};

// The newer-store question is the only alert: a context asked for while it is open is not
// a failed store, and after the answer the context is there.
TEST_F(LifecycleOpeningTest, ContextAskedForWhileTheNewerStoreQuestionWaitsIsNoFailure)
{
    seedStore("pvl_data_store.version_3_500_build_1300", [](ObjectContext& c) { addRow(c, "newer"); });
    AskingWhileShownDesktop asking;
    setDesktop(&asking);
    auto store = makeStore();
    // A marker that is never dereferenced. It differs from null, so finding null later proves both
    // that the callback ran and that it was given no context.
    ObjectContext* askedWhileShown = reinterpret_cast<ObjectContext*>(1);
    // Set before the first request for the context, because that request is what raises the alert.
    asking.whileShown = [&] { askedWhileShown = store->managedObjectContext(); };
    ObjectContext* context = store->managedObjectContext();
    // Put back before the first ASSERT, which may leave the test early and would then leave a
    // pointer to the local desktop behind.
    setDesktop(&desktop);

    EXPECT_EQ(askedWhileShown, nullptr);
    ASSERT_TRUE(context);
    // The nested request must not have led to a second context.
    EXPECT_EQ(store->managedObjectContext(), context);
    QStringList messages;
    for (const AlertRequest& a : asking.alertsShown())
        messages << a.messageText;
    EXPECT_EQ(messages, QStringList{"Settings of a newer Pivolan"});
    // The nested request got null while the opening was still under way. That is a passing state
    // and must not be reported as a failed start.
    EXPECT_FALSE(events.contains("error Failed to initialize the store")) << events.join(", ").toStdString();
}

// Ties the restore to the opening: the backup has to be in place before the file is opened, or the
// old rows would be shown. The pattern has no part for companions, so it counts the main file
// alone.
TEST_F(LifecycleOpeningTest, PickedBackupIsOpenedInsteadOfTheCurrentStore)
{
    seedStore(kRunning, [](ObjectContext& c) { addRow(c, "current"); });
    seedStore("Backups/pvl_backup", [](ObjectContext& c) { addRow(c, "backup"); });
    defaults->setString("PVLBackupToRestore", "Backups/pvl_backup");
    auto store = makeStore();
    EXPECT_EQ(descriptions(store->managedObjectContext()), QStringList{"backup"});
    EXPECT_FALSE(defaults->hasKey("PVLBackupToRestore"));
    EXPECT_EQ(
        filesBelow().filter(QRegularExpression("^" + QRegularExpression::escape(kRunning) + "[0-9A-F-]{36}$")).size(),
        1)
        << "the replaced store is kept under its name with a UUID";
}

// The alert names the fault as it is: a file that is no store is damaged; a store file
// out of reach cannot be opened. Both name the file.
TEST_F(LifecycleOpeningTest, UnreadableStoreExportsDebugInfoAndAsksToQuit)
{
    struct Case
    {
        const char* name;
        // Puts the unreadable store in place; it is run anew for each pass, after the clean-up.
        std::function<void()> lay;
        const char* message;
        const char* fault;
    };
    const Case cases[] = {
        {"damaged", [this] { write(kRunning, QByteArray(4096, 'x')); }, "Pivolan's settings file is damaged",
         "is damaged and cannot be read."},
        {"out of reach", [this] { QDir().mkpath(dir + "/" + kRunning); }, "Pivolan cannot open its settings file",
         "cannot be opened."},
    };
    for (int run = 0; run < 4; ++run) {
        // Four passes cover two cases with two buttons each: runs 0 and 1 take the damaged file, 2
        // and 3 the folder, and the remainder picks the button. Run 2, for example, is the folder
        // with Quit PVL.
        const Case& c = cases[run / 2];
        const int button = run % 2;
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(button);
        // The pass before left either a file or a folder under this name, and each needs its own
        // way of removal.
        QFile::remove(dir + "/" + kRunning);
        QDir(dir + "/" + kRunning).removeRecursively();
        QDir(homePath() + "/Desktop").removeRecursively();
        c.lay();
        events.clear();
        logged.clear();
        desktop.queueAlertResponse({button, false});
        auto store = makeStore();

        PVLPersistentStoreCoordinator* coordinator = store->persistentStoreCoordinator();
        ASSERT_TRUE(coordinator);
        EXPECT_TRUE(coordinator->persistentStores().isEmpty());
        // Alerts pile up over the passes, so only the last belongs to this one.
        const AlertRequest alert = desktop.alertsShown().last();
        EXPECT_EQ(alert.messageText, c.message);
        EXPECT_TRUE(alert.informativeText.startsWith("The settings file ~/.local/share/Pivolan/" + kRunning + " " +
                                                     c.fault + "\n\n"))
            << alert.informativeText.toStdString();
        EXPECT_TRUE(alert.informativeText.endsWith(
            "\n\nOlder copies of the settings files are stored in ~/.local/share/Pivolan. Pivolan can go on without "
            "settings; nothing it does is saved then."))
            << alert.informativeText.toStdString();
        // The text says the program can go on without settings: its second button does.
        EXPECT_EQ(alert.buttons, QStringList({"Quit PVL", "Continue Without Settings"}));
        const QString debug = homePath() + "/Desktop/PivolanDebug/";
        EXPECT_TRUE(events.contains("reveal " + debug));
        // The simulated quit only records an event and the test runs on, so the checks below hold
        // for both buttons.
        EXPECT_EQ(events.contains("terminate"), button == 0);
        EXPECT_TRUE(logged.filter(QRegularExpression("^xw\\|error .+")).size() >= 1);

        // Going on: a context without a file; saving is refused.
        ObjectContext* context = store->managedObjectContext();
        // Here the context exists without a file behind it. Edits are accepted, but saveAction()
        // logs the lack of a store and does not reach the rebuilding of the caches.
        ASSERT_TRUE(context);
        addRow(*context, "unsaved");
        store->saveAction();
        EXPECT_TRUE(logged.contains("xw|no persistent stores?!"));
        EXPECT_FALSE(events.contains("caches"));
    }
}

// The damaged file may be all the user has left, so going on must not replace or alter it. A copy
// is also put into the debug folder.
TEST_F(LifecycleOpeningTest, DamagedStoreFileIsLeftAsItWas)
{
    write(kRunning, QByteArray(4096, 'x'));
    desktop.queueAlertResponse({1, false});
    auto store = makeStore();
    ASSERT_TRUE(store->managedObjectContext());
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Pivolan's settings file is damaged");
    EXPECT_TRUE(QFileInfo::exists(homePath() + "/Desktop/PivolanDebug/" + kRunning));
    EXPECT_EQ(read(kRunning), QByteArray(4096, 'x'));
}

// Only the support directory itself can be created, not the folder above it. Unlike an unreadable
// store, this gives no coordinator at all, hence no context and an error event.
TEST_F(LifecycleOpeningTest, MissingParentOfSupportDirectoryGivesNoStore)
{
    auto store = makeStore(homePath() + "/gone/Pivolan");
    EXPECT_EQ(store->persistentStoreCoordinator(), nullptr);
    EXPECT_TRUE(logged.filter("xw|Failed to create App Support directory " + homePath() + "/gone/Pivolan : ").size() ==
                1);
    EXPECT_EQ(store->managedObjectContext(), nullptr);
    EXPECT_TRUE(events.contains("error Failed to initialize the store"));
}

TEST_F(LifecycleOpeningTest, SaveWritesOnlyWithChangesAndThenRebuildsCaches)
{
    auto store = makeStore();
    ObjectContext* context = store->managedObjectContext();
    ASSERT_TRUE(context);
    // Gets that save out of the way before the events are cleared, so that what follows is the
    // doing of saveAction() alone.
    advance(0.5); // the save queued by the opening finds nothing to write
    events.clear();
    store->saveAction();
    EXPECT_TRUE(events.isEmpty());

    addRow(*context, "edited");
    store->saveAction();
    EXPECT_EQ(events, QStringList{"caches"});
    EXPECT_FALSE(context->hasChanges());
    store.reset();
    // A fresh store object reads the row from the file, which shows that it was written and not
    // merely held in memory.
    EXPECT_EQ(descriptions(makeStore()->managedObjectContext()), QStringList{"edited"});
}

TEST_F(LifecycleOpeningTest, FailedSaveIsPresentedAndLoggedWithTheStoresError)
{
    auto store = makeStore();
    ObjectContext* context = store->managedObjectContext();
    ASSERT_TRUE(context);
    advance(0.5);
    // A second connection adds a trigger that aborts each insert into Gesture. Opening still works
    // and only the save fails, with a text that can be found again in the log.
    ASSERT_EQ(sqlite(dir + "/" + kRunning,
                     "CREATE TRIGGER refuse BEFORE INSERT ON Gesture BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"),
              QStringList());
    events.clear();
    addRow(*context, "edited");
    store->saveAction();
    // The error is presented first, and the caches are rebuilt even though the save failed.
    EXPECT_EQ(events, (QStringList{"error The configuration could not be saved.", "caches"}));
    EXPECT_EQ(logged.filter(QRegularExpression("^xw\\|.*disk says no")).size(), 1) << logged.join("\n").toStdString();
    // The edit stays pending in the context and is not dropped with the failed save.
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
    // The store hands out the context's own undo manager, so the limit of ten applies to edits
    // made through the context.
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
    // Nothing else here waits for the archive. If destruction did not, the checks below would meet
    // a half-written archive or none.
    store.reset();

    const QString archive = dir + "/Backups/OldVersionBackups1.zip";
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(dir + "_Backups")) << "the temporary folder is cleared";
    // The old backup may be missing from its place only because the archive, checked below, now
    // holds it.
    EXPECT_FALSE(exists("oldVersionBackup/pvl_data_store.v2"));
    const PvlToolRun unzip = pvlRunTool("unzip", {"-Z1", archive});
    ASSERT_TRUE(unzip.ok()) << unzip.describe();
    const QStringList names = unzip.output().split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(names.contains("oldVersionBackup/pvl_data_store.v2")) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains(kRunning)) << names.join(' ').toStdString();
}

TEST_F(LifecycleOpeningTest, FirstOpeningArchivesTheSupportDirectoryOnce)
{
    seedStore(kPrevious, [](ObjectContext& c) { addRow(c, "old"); });
    write("oldVersionBackup/pvl_data_store.v2", "very old");
    {
        // The inner block closes this store before its files are deleted further down.
        auto store = makeStore();
        ASSERT_TRUE(store->managedObjectContext());
        store->archiveWork().waitForFinished();
    }
    const QString archive = dir + "/Backups/OldVersionBackups1.zip";
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_FALSE(exists("oldVersionBackup/pvl_data_store.v2"));
    const PvlToolRun unzip = pvlRunTool("unzip", {"-t", archive});
    EXPECT_TRUE(unzip.ok()) << unzip.describe();

    // A store without the archive flag (an older copy) does not archive again.
    QFile::remove(archive);
    // The main file goes together with its companions, as a log left behind would be applied to
    // the next copy.
    QFile::remove(dir + "/" + kRunning);
    QFile::remove(dir + "/" + kRunning + "-wal");
    QFile::remove(dir + "/" + kRunning + "-shm");
    // With the key and the files gone, the next opening is again a first start that copies
    // kPrevious. That the archive is still not made again rests on what the user's defaults keep.
    defaults->removeObjectForKey(kRunning);
    auto second = makeStore();
    ASSERT_TRUE(second->managedObjectContext());
    // Waits even though no archive is expected; otherwise one still being written could escape the
    // check.
    second->archiveWork().waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(archive));
}

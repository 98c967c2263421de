#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/lifecycle/PVLConfigurationStore.h"
#include "platform/core/Paths.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/UndoManager.h"
#include "PvlRunTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The name follows from the version and build given to the delegate in SetUp: "3.400" becomes
// 3_400, followed by build 1234. If one changes, so must the other.
const QString kRunning = "pvl_data_store.version_3_400_build_1234";

// Every engine the store operations call, writing each call into one list so the
// order across engines shows.
class RecordingEngines : public PVLTriggerCacheUpdater,
                         public PVLHotKeyRegistration,
                         public PVLContextRefresh,
                         public PVLTouchBarRefresh,
                         public PVLSnapAreaRefresh
{
public:
    // The event handler and the trackpad share one interface with a single method, so one class
    // cannot implement it separately for both. Each gets its own object, whose name prefix tells
    // the two apart in the list.
    struct Reset : PVLInputEngineReset
    {
        Reset(QStringList& calls, QString name) : calls(calls), name(std::move(name)) { }
        void resetAfterSleep() override { calls << name + ".resetAfterSleep"; }
        // A reference to the recorder's list, not a copy, so resets land among the other engines'
        // calls in true order.
        QStringList& calls;
        QString name;
    };

    void updateActivatedGestures() override { calls << "caches.updateActivatedGestures"; }
    void unregisterAll() override { calls << "hotKeys.unregisterAll"; }
    void registerAllHotKeys() override { calls << "hotKeys.registerAllHotKeys"; }
    void unregisterAllNotNeeded() override { calls << "hotKeys.unregisterAllNotNeeded"; }
    void changedApp(int reason) override { calls << QString("context.changedApp %1").arg(reason); }
    void updateActivationGroups() override { calls << "context.updateActivationGroups"; }
    void resetTouchBar() override { calls << "touchBar.resetTouchBar"; }
    void showTouchbarForCurrentApp() override { calls << "touchBar.showTouchbarForCurrentApp"; }
    void showTouchbarForCurrentAppForceUpdate(bool force) override
    {
        calls << QString("touchBar.showTouchbarForCurrentAppForceUpdate %1").arg(force);
    }
    void forceUpdate() override { calls << "touchBar.forceUpdate"; }
    void finishAddingOrDeleting() override { calls << "snapAreas.finishAddingOrDeleting"; }
    void checkIfSnapAreasAreUsed() override { calls << "snapAreas.checkIfSnapAreasAreUsed"; }

    // The slots receive plain pointers into this object, so it must be alive whenever the delegate
    // calls an engine. One object fills five slots and its two members fill the others.
    void registerWith(PivolanAppDelegate& d)
    {
        PVLStoreEngines& e = d.storeEngines();
        e.triggerCaches = this;
        e.hotKeys = this;
        e.contextTracker = this;
        e.touchBar = this;
        e.eventHandler = &eventHandler;
        e.trackpad = &trackpad;
        e.snapAreas = this;
    }

    QStringList calls;
    // Both resets bind to the list declared just above, which must therefore keep its place before
    // them.
    Reset eventHandler{calls, "eventHandler"};
    Reset trackpad{calls, "trackpad"};
};

} // namespace

class DelegateStoreTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        delegate = std::make_unique<PivolanAppDelegate>();
        // Fixed values make the store file name predictable; it must match kRunning.
        delegate->setBundleVersion("3.400", 1234);
        // The handlers note what was asked for, so a test can provoke a quit or restart without
        // ending the test process.
        delegate->terminateHandler = [this] { handled << "terminate"; };
        delegate->restartAppHandler = [this] { handled << "restart"; };
        delegate->revealFolderHandler = [this](const QString& f) { handled << "reveal " + f; };
    }
    void TearDown() override
    {
        // The delegate goes first, while everything the base fixture has set up is still in place.
        delegate.reset();
        PvlTest::TearDown();
    }

public:
    // Public because the lambdas in the alert cases reach these members through a
    // DelegateStoreTest reference, which protected access would not allow from a test's derived
    // class.
    QString dir() const { return homePath() + "/.local/share/Pivolan"; }
    void write(const QString& name, const QByteArray& content)
    {
        // Cases write their files before the delegate has opened anything, so the folder may not
        // exist yet.
        QDir().mkpath(dir());
        QFile f(dir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    std::unique_ptr<PivolanAppDelegate> delegate;
    QStringList handled;
};

TEST_F(DelegateStoreTest, StoreFileOfTheRunningBuildIsOpenedAndReadableBySqlite)
{
    EXPECT_EQ(delegate->applicationSupportDirectory(), dir());
    EXPECT_EQ(delegate->storeFileName(), kRunning);
    // Asking for the context is what opens the store, so the coordinator and undo manager are
    // looked at after it.
    pvl::ObjectContext* context = delegate->managedObjectContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(delegate->currentPersistentStore()->path(), dir() + "/" + kRunning);
    EXPECT_EQ(delegate->windowWillReturnUndoManager(), context->undoManager());
    EXPECT_EQ(delegate->windowWillReturnUndoManager()->levelsOfUndo(), 10);

    context->insert<Gesture>()->setDesc("saved");
    delegate->saveAction();
    // An independent program reads the file while the delegate still has it open, which shows that
    // the saved data is a valid SQLite database on disk and not just in memory.
    const PvlToolRun sqlite = pvlRunTool("sqlite3", {dir() + "/" + kRunning, "PRAGMA integrity_check"});
    ASSERT_TRUE(sqlite.ok()) << sqlite.describe();
    EXPECT_EQ(sqlite.output(), "ok");
}

TEST_F(DelegateStoreTest, StoreLogsAndFilesShareOneApplicationSupportFolder)
{
    // A data folder that cannot be made (its parent is a file): the store reports that
    // it cannot open, and no other file of the program goes anywhere else either.
    QFile blocker(homePath() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The delegate was already created in SetUp, so this works only because the folder is looked
    // up when asked for and not remembered from construction.
    qputenv("XDG_DATA_HOME", (homePath() + "/blocked/share").toLocal8Bit());
    const QString expected = homePath() + "/blocked/share/Pivolan";

    EXPECT_EQ(delegate->applicationSupportDirectory(), expected);
    EXPECT_EQ(pvl::Paths::applicationSupportDirectory(), expected);
    EXPECT_EQ(delegate->configurationStore().applicationSupportDirectory(), expected);
    EXPECT_EQ(delegate->managedObjectContext(), nullptr);
    // A failed opening must not fall back to the temporary folder, where the user's data could be
    // lost.
    EXPECT_FALSE(QFileInfo::exists(pvl::Paths::temporaryDirectory() + "/Pivolan"));
}

TEST_F(DelegateStoreTest, SaveRebuildsTriggerCachesOnlyWhenSomethingWasSaved)
{
    RecordingEngines engines;
    engines.registerWith(*delegate);
    pvl::ObjectContext* context = delegate->managedObjectContext();
    advance(0.5);
    // Nothing was changed since the opening, so the save has nothing to write and the caches stay
    // as they are.
    delegate->saveAction();
    EXPECT_TRUE(engines.calls.isEmpty());

    context->insert<Gesture>();
    delegate->saveAction();
    EXPECT_EQ(engines.calls, QStringList{"caches.updateActivatedGestures"});
}

TEST_F(DelegateStoreTest, ChangeStoreBringsEnginesInLineThenAgainASecondLater)
{
    RecordingEngines engines;
    engines.registerWith(*delegate);
    pvl::ObjectContext* context = delegate->managedObjectContext();
    advance(0.5);
    context->insert<Gesture>(); // the switch's own save writes it
    // Marks a preset as removed, so the test can see the switch clear that mark.
    delegate->setRemovedPreset();

    delegate->changeStore();

    // These calls are made before changeStore returns. Hot keys are all dropped first and again
    // just before they are registered anew, and the context tracker is told twice, with reason 8
    // at the start and 9 at the end.
    EXPECT_EQ(engines.calls,
              QStringList({
                  "hotKeys.unregisterAll",
                  "context.changedApp 8",
                  "touchBar.resetTouchBar",
                  "touchBar.showTouchbarForCurrentApp",
                  "eventHandler.resetAfterSleep",
                  "trackpad.resetAfterSleep",
                  "snapAreas.finishAddingOrDeleting",
                  "hotKeys.unregisterAll",
                  "hotKeys.registerAllHotKeys",
                  "touchBar.forceUpdate",
                  "caches.updateActivatedGestures",
                  "context.updateActivationGroups",
                  "context.changedApp 9",
              }));
    EXPECT_FALSE(delegate->removedPreset());
    EXPECT_FALSE(context->hasChanges());

    engines.calls.clear();
    // Just short of the second, nothing may have run yet; the next 0.1 completes it and starts the
    // second round.
    advance(0.9);
    EXPECT_TRUE(engines.calls.isEmpty());
    advance(0.1);
    // The trailing 1 is the force argument, true, and reason 10 marks this later round for the
    // context tracker.
    EXPECT_EQ(engines.calls,
              QStringList({
                  "touchBar.showTouchbarForCurrentAppForceUpdate 1",
                  "touchBar.forceUpdate",
                  "hotKeys.unregisterAll",
                  "hotKeys.registerAllHotKeys",
                  "context.changedApp 10",
              }));
    // The snap areas are checked again a further half second later.
    engines.calls.clear();
    // 0.4 and then 0.1 after the second round, so the snap area check falls 1.5 seconds after the
    // switch.
    advance(0.4);
    EXPECT_TRUE(engines.calls.isEmpty());
    advance(0.1);
    EXPECT_EQ(engines.calls, QStringList{"snapAreas.checkIfSnapAreasAreUsed"});
}

TEST_F(DelegateStoreTest, ChangeStoreWithoutEnginesStillSavesAndClearsRemovedPreset)
{
    pvl::ObjectContext* context = delegate->managedObjectContext();
    context->insert<Gesture>();
    delegate->setRemovedPreset();
    delegate->changeStore();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(delegate->removedPreset());
    // Lets the delayed round run as well, so it too has to cope with empty slots.
    advance(1.0);
}

TEST_F(DelegateStoreTest, AlertsOfTheOpeningActThroughTheDelegatesHandlers)
{
    // One way the opening can go wrong, with the answers to give and what should follow from them.
    struct Case
    {
        const char* what;
        std::function<void(DelegateStoreTest&)> prepare;
        // The button to press for each alert, in the order they appear, so there are as many
        // entries as messages.
        QList<int> buttons;
        QStringList messages;
        QStringList handled;
    };
    // Button 0 of the damaged-file alert terminates. In the second case button 0 answers the
    // migration error and button 1 of the next alert asks for a restart, so the handler shows
    // which button was taken.
    const std::vector<Case> cases = {
        {"unreadable store",
         [](DelegateStoreTest& t) { t.write(kRunning, QByteArray(4096, 'x')); },
         {0},
         {"Pivolan's settings file is damaged"},
         {"terminate"}},
        {"failed copy of the log, then an unusable store",
         [](DelegateStoreTest& t) {
             // A store of an older build with its write-ahead log, which the opening tries to
             // carry over to the running build's name.
             t.write("pvl_data_store.version_3_300_build_1200", "old");
             t.write("pvl_data_store.version_3_300_build_1200-wal", "old");
             QDir().mkpath(t.dir() + "/" + kRunning + "-wal"); // the copy cannot replace a folder
         },
         {0, 1},
         {"Error migrating data file.", "Pivolan cannot open its settings file"},
         {"restart"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files, the stored setting under this name and the delegate are all replaced, so no case
        // sees a store or a migration left by the one before.
        QDir(dir()).removeRecursively();
        defaults->removeObjectForKey(kRunning);
        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->setBundleVersion("3.400", 1234);
        delegate->terminateHandler = [this] { handled << "terminate"; };
        delegate->restartAppHandler = [this] { handled << "restart"; };
        handled.clear();
        // The list of alerts grows over the whole test, so only those after this position belong
        // to the current case.
        const int before = desktop.alertsShown().size();
        for (int b : c.buttons)
            desktop.queueAlertResponse({b, false});
        // Runs before the coordinator is asked for, because that request opens the store and has
        // to find the prepared files.
        c.prepare(*this);

        delegate->persistentStoreCoordinator();

        QStringList messages;
        for (const pvl::AlertRequest& a : desktop.alertsShown().mid(before))
            messages << a.messageText;
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(handled, c.handled);
    }
}

TEST_F(DelegateStoreTest, StoreThatCannotBeKeptPresentsTheError)
{
    // A data folder that cannot be made: its parent is a file.
    QFile blocker(homePath() + "/missing");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", (homePath() + "/missing/share").toLocal8Bit());
    // A new delegate, so the opening starts from nothing under the changed data folder.
    delegate = std::make_unique<PivolanAppDelegate>();
    EXPECT_EQ(delegate->managedObjectContext(), nullptr);
    // A single alert and a null context: the caller learns of the failure from the return value,
    // the user from the message.
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].messageText, "Failed to initialize the store");
    EXPECT_EQ(desktop.alertsShown()[0].informativeText, "There was an error building up the data file.");
}

TEST_F(DelegateStoreTest, DebugExportGoesToTheDesktopFolderAndIsShown)
{
    // The store has to be open and on disk first, because the export copies its file.
    ASSERT_TRUE(delegate->managedObjectContext());
    delegate->exportDebugInfo();
    const QString folder = homePath() + "/Desktop/PivolanDebug/";
    EXPECT_TRUE(QFile::exists(folder + kRunning));
    // The folder shown is the one written to, with its trailing slash, and nothing else was asked
    // of the handlers.
    EXPECT_EQ(handled, QStringList{"reveal " + folder});
}

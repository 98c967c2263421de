// The sync manager on the virtual clock with a scripted engine: when it synchronises,
// what it counts and announces, set-up per provider, reset, quit, and the
// authorisation redirect.

#include "PvlTest.h"
#include "ScriptedSyncEngine.h"

#include "app/PivolanAppDelegate.h"
#include "model/Preset.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/core/MainThread.h"
#include "platform/store/ObjectContext.h"
#include "presets/sync/PVLSyncSwitch.h"
#include "presets/sync/ZODSyncManager.h"

#include <QUrl>

#include <string>
#include <vector>

namespace {

// Fixture whose events list collects engine calls, notifications and completions in one sequence.
// The engine and the link are shared with the manager, so a test that wants fresh ones must
// replace them before makeManager.
class SyncManagerTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        engine = std::make_shared<ScriptedSyncEngine>();
        engine->record = [this](const QString& call) { trace(call); };
        link = std::make_shared<ScriptedAccountLink>();
        // Begin and end go into the same list as the engine calls, so their order relative to
        // "merge" or "leech" is checked too.
        for (const char* name :
             {ZODSyncManager::activityDidBeginNotification, ZODSyncManager::activityDidEndNotification})
            observers.emplace_back(center, center.addObserver(name, nullptr, [this](const pvl::Notification& n) {
                trace(n.name == ZODSyncManager::activityDidBeginNotification ? "begin" : "end");
            }));
        t0 = clock.now();
    }
    void TearDown() override
    {
        // The manager goes first, while the observers and the base fixture still exist.
        manager.reset();
        observers.clear();
        PvlTest::TearDown();
    }

    // The folder is stored before the manager is constructed. Passing false does not remove a
    // folder stored earlier; the tables delete the key themselves.
    void makeManager(bool withFolder = true)
    {
        if (withFolder)
            defaults->setString(ZODSyncManager::syncFolderKey, homePath() + "/Sync");
        manager = std::make_unique<ZODSyncManager>(engine, link);
    }
    // Times count from t0 and whole seconds print without decimals, so a merge 1.8 s in reads "1.8
    // merge" and an end at 2.0 s reads "2 end".
    void trace(const QString& event) { events << QStringLiteral("%1 %2").arg(clock.now() - t0).arg(event); }
    ZODSyncManager::Completion completion(int n)
    {
        // Completion 2 called with an error on the main thread gives "done:2!". A call on another
        // thread adds "@bg", which no expected list contains, so it fails the row.
        return [this, n](const ZODSyncError& e) {
            trace(QStringLiteral("done:%1%2%3")
                      .arg(n)
                      .arg(e ? "!" : "")
                      .arg(pvl::MainThread::isMainThread() ? "" : "@bg"));
        };
    }

    std::shared_ptr<ScriptedSyncEngine> engine;
    std::shared_ptr<ScriptedAccountLink> link;
    std::unique_ptr<ZODSyncManager> manager;
    std::vector<pvl::ScopedObserver> observers;
    QStringList events;
    // Moved forward for each timing row, because the clock runs on between rows.
    double t0 = 0;
};

// One row: the manager is set up at 0 s (its own request is the first), then the steps
// run at their times; the trace lists, with their times, the engine's operations, the
// two notifications and the completions ("done:N", "!" with an error).
struct TimingCase
{
    const char* name;
    bool leeched; // the store was leeched before
    bool folder; // a sync folder is chosen
    bool online; // the network is reachable
    // Times are seconds since set-up, not gaps between steps, and must not decrease.
    std::vector<std::pair<double, std::string>> steps;
    std::vector<std::string> expected;
};

const TimingCase kTimingCases[] = {
    {"three saves within one second make one merge with the last completion",
     true,
     true,
     true,
     {{0.0, "save:1"}, {0.4, "save:2"}, {0.8, "save:3"}, {2.0, "answer"}},
     {"1.8 begin", "1.8 merge", "2 end", "2 done:3"}},
    {"requests every half second postpone the merge until one second after the last",
     true,
     true,
     true,
     {{0.0, "req:1"}, {0.5, "req:2"}, {1.0, "req:3"}, {1.5, "req:4"}, {3.0, "answer"}},
     {"2.5 begin", "2.5 merge", "3 end", "3 done:4"}},
    {"the first synchronisation leeches, 2 s later a request merges 1 s after it",
     false,
     true,
     true,
     {{0.0, "req:1"}, {1.5, "answer"}, {5.0, "answer"}},
     {"1 begin", "1 leech", "1.5 end", "1.5 done:1", "4.5 begin", "4.5 merge", "5 end"}},
    {"a failed leech deleeches and resets; it and the request kept meanwhile complete with its error",
     false,
     true,
     true,
     {{0.0, "req:1"}, {1.2, "req:2"}, {1.5, "fail"}, {5.0, "req:3"}},
     {"1 begin", "1 leech", "1.5 end", "1.5 deleech", "1.5 dismantle", "1.5 done:1!", "1.5 done:2!", "5 done:3!"}},
    {"a failed merge completes with its error and keeps the ensemble",
     true,
     true,
     true,
     {{0.0, "req:1"}, {1.5, "fail"}, {2.0, "req:2"}, {3.5, "answer"}},
     {"1 begin", "1 merge", "1.5 end", "1.5 done:1!", "3 begin", "3 merge", "3.5 end", "3.5 done:2"}},
    {"requests while a merge runs are kept and run once after it",
     true,
     true,
     true,
     {{0.0, "req:1"}, {1.2, "req:2"}, {1.4, "req:3"}, {2.0, "answer"}, {3.5, "answer"}},
     {"1 begin", "1 merge", "2 end", "2 done:1", "3 begin", "3 merge", "3.5 end", "3.5 done:2", "3.5 done:3"}},
    {"a reset during a merge answers the requests kept meanwhile; the merge still ends",
     true,
     true,
     true,
     {{0.0, "req:1"}, {1.2, "req:2"}, {1.4, "reset"}, {2.0, "answer"}},
     {"1 begin", "1 merge", "1.4 dismantle", "1.4 done:2!", "2 end", "2 done:1"}},
    {"without a sync folder a request completes at once with an error and counts nothing",
     false,
     false,
     true,
     {{0.0, "req:1"}},
     {"0 done:1!"}},
    {"with the network down nothing is attempted and nothing completes",
     true,
     true,
     false,
     {{0.0, "req:1"}, {3.0, "req:2"}},
     {}},
    {"an answer from the engine's own thread is handled on the main thread",
     true,
     true,
     true,
     {{0.0, "req:1"}, {1.5, "answer-from-thread"}},
     {"1 begin", "1 merge", "1.5 end", "1.5 done:1"}},
    {"a download notification requests a synchronisation without a completion",
     true,
     true,
     true,
     {{0.0, "download"}, {1.5, "answer"}},
     {"1 begin", "1 merge", "1.5 end"}},
};

// Plays each row against a new engine and manager, then compares the complete trace, so a surplus,
// missing or reordered event fails as much as a wrong time.
TEST_F(SyncManagerTest, RequestTimingTable)
{
    for (const TimingCase& row : kTimingCases) {
        SCOPED_TRACE(row.name);
        // A new engine starts with last at null, so no ensemble of the previous row can be
        // answered by mistake.
        engine = std::make_shared<ScriptedSyncEngine>();
        engine->record = [this](const QString& call) { trace(call); };
        // Needed because makeManager(false) would otherwise find the folder stored by the row
        // before.
        defaults->removeObjectForKey(ZODSyncManager::syncFolderKey);
        makeManager(row.folder);
        t0 = clock.now();
        const bool online = row.online;
        manager->networkReachable = [online] { return online; };
        manager->setup();
        // Without a folder no ensemble is made and last stays null. The flag can be set only now
        // that the ensemble exists, and still in time, since the first operation waits a second.
        if (engine->last)
            engine->last->leeched = row.leeched;
        // Drops whatever set-up itself traced, so the list holds only what happens from the first
        // step on.
        events.clear();
        double at = 0;
        for (const auto& [time, action] : row.steps) {
            // Turns absolute times into gaps: steps at 0.4 and 0.8 s advance the clock by 0.4 s
            // each.
            advance(time - at);
            at = time;
            const QString a = QString::fromStdString(action);
            // The number after the prefix names the completion, so "req:2" is traced as "done:2".
            // The thread of a "save" is joined, so its request has been made before the clock
            // moves to the next step.
            if (a.startsWith("req:"))
                manager->synchronizeWithCompletion(completion(a.mid(4).toInt()));
            else if (a.startsWith("save:"))
                // A save reported by the engine: its request comes from a background queue.
                std::thread([&] { manager->synchronizeWithCompletion(completion(a.mid(5).toInt())); }).join();
            else if (a == "reset")
                manager->reset();
            else if (a == "download")
                center.post(ZODSync::filesDidDownloadNotification);
            else if (a == "answer" || a == "fail" || a == "answer-from-thread")
                engine->last->answer(a == "fail" ? ZODSyncError(ZODSync::error(1, "scripted")) : std::nullopt,
                                     a == "answer-from-thread");
        }
        // Ten more seconds bring out any late merge or completion, which would then break the
        // comparison.
        advance(10);
        QStringList expected;
        for (const std::string& e : row.expected)
            expected << QString::fromStdString(e);
        EXPECT_EQ(events, expected);
        manager.reset();
    }
}

// The notifications belong to the changes from 0 to 1 and from 1 to 0; the steps to 2 and back to
// 1 in between post nothing.
TEST_F(SyncManagerTest, OverlappingActivityPostsOneBeginAndOneEnd)
{
    makeManager();
    manager->incrementMergeCount();
    manager->incrementMergeCount();
    manager->decrementMergeCount();
    EXPECT_EQ(manager->activeMergeCount(), 1u);
    manager->decrementMergeCount();
    manager->decrementMergeCount(); // never below zero, never a second end
    EXPECT_EQ(events, (QStringList{"0 begin", "0 end"}));
}

// Provider values: every one uses the chosen folder; without a folder set-up stops with
// the alert.
TEST_F(SyncManagerTest, ProviderTable)
{
    struct Row
    {
        QVariant provider;
        bool folder;
    };
    // An invalid variant, 0, 1, 2 and 7 must all lead to the same ensemble and folder; only the
    // missing folder changes the result.
    const Row rows[] = {{QVariant(), true}, {0, true},           {1, true}, {2, true},
                        {7, true},          {QVariant(), false}, {2, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.provider.toString().toStdString() + (row.folder ? " with folder" : " without folder"));
        // Starts ensemblesMade at 0 again, which the rows without a folder rely on.
        engine = std::make_shared<ScriptedSyncEngine>();
        defaults->setObject(ZODSyncManager::cloudProviderKey, row.provider);
        defaults->removeObjectForKey(ZODSyncManager::syncFolderKey);
        makeManager(row.folder);
        // Alerts pile up over the rows, so each row compares with the count before its own set-up.
        const qsizetype alertsBefore = desktop.alertsShown().size();
        manager->setup();
        // Runs queued events and due timers, so an alert that is not shown inside setup itself is
        // counted as well.
        processEvents();
        clock.runDue();
        if (row.folder) {
            ASSERT_NE(manager->ensemble(), nullptr);
            EXPECT_EQ(engine->lastEnsembleIdentifier, "MainStore.v2");
            EXPECT_EQ(manager->cloudFileSystem()->description(), homePath() + "/Sync");
            EXPECT_EQ(desktop.alertsShown().size(), alertsBefore);
            // The same key forms the scheme of the redirects in RedirectTable, after "db-".
            EXPECT_EQ(link->appKey, "k7rpw2ufx9bqna4");
        } else {
            EXPECT_EQ(manager->ensemble(), nullptr);
            EXPECT_EQ(engine->ensemblesMade, 0);
            ASSERT_EQ(desktop.alertsShown().size(), alertsBefore + 1);
            EXPECT_EQ(desktop.alertsShown().last().messageText, "Choose a sync folder");
            EXPECT_EQ(desktop.alertsShown().last().buttons, QStringList{"Ok"});
        }
        manager.reset();
    }
}

// Contrast with the deleech test below: a full reset also unlinks the account and removes the
// service and share owner settings, while the folder chosen by the user survives.
TEST_F(SyncManagerTest, FullResetForgetsTheLinkAndServiceButKeepsTheFolder)
{
    makeManager();
    link->authorized = true;
    // Also creates the ensemble that is read from engine->last below.
    manager->connectToSyncService("folder-service", nullptr);
    EXPECT_EQ(defaults->stringForKey(ZODSyncManager::cloudServiceKey), "folder-service");
    defaults->setString(ZODSyncManager::shareOwnerKey, "someone");
    auto ensemble = engine->last;
    manager->reset();
    EXPECT_TRUE(ensemble->dismantled);
    // The test still holds the ensemble, so the delegate has to be cleared or it could call back
    // into a manager that has let go of it.
    EXPECT_EQ(ensemble->delegate, nullptr);
    EXPECT_EQ(manager->ensemble(), nullptr);
    EXPECT_EQ(link->unlinks, 1);
    EXPECT_FALSE(defaults->hasKey(ZODSyncManager::cloudServiceKey));
    EXPECT_FALSE(defaults->hasKey(ZODSyncManager::shareOwnerKey));
    EXPECT_EQ(defaults->stringForKey(ZODSyncManager::syncFolderKey), homePath() + "/Sync");
    // The pending request of the connection finds no ensemble when it runs.
    advance(2);
    // Two seconds is past the one-second delay. A merge started then would never be answered here
    // and would leave the count at 1.
    EXPECT_EQ(manager->activeMergeCount(), 0u);
}

TEST_F(SyncManagerTest, DeleechWithAnErrorDismantlesWithoutForgettingTheLink)
{
    makeManager();
    link->authorized = true;
    manager->setup();
    auto ensemble = engine->last;
    // Without an error the deleech is an expected one and the ensemble stays; only the call with
    // an error below takes it away.
    ensemble->delegate->persistentStoreEnsembleDidDeleech(std::nullopt);
    EXPECT_NE(manager->ensemble(), nullptr);
    ensemble->delegate->persistentStoreEnsembleDidDeleech(ZODSync::error(ZODSync::CloudDataRemovedError, "gone"));
    EXPECT_EQ(manager->ensemble(), nullptr);
    EXPECT_TRUE(ensemble->dismantled);
    // No unlink shows that this path is not the full reset.
    EXPECT_EQ(link->unlinks, 0);
}

// The return value tells the caller whether to wait for the callback: false before set-up, true
// once there is an ensemble. The scripted ensemble answers processing inside the call, so done is
// set without advancing the clock and the trace reads "0 process".
TEST_F(SyncManagerTest, QuitWaitsForTheEngineOnlyWithAnEnsemble)
{
    makeManager();
    bool done = false;
    EXPECT_FALSE(manager->processPendingChanges([&] { done = true; }));
    manager->setup();
    EXPECT_TRUE(manager->processPendingChanges([&] { done = true; }));
    EXPECT_TRUE(done);
    EXPECT_TRUE(events.contains("0 process"));
}

TEST_F(SyncManagerTest, RetrieveReportsWhetherItTookLongerThanFiveSeconds)
{
    makeManager();
    manager->setup();
    // Makes the set-up's request a merge instead of a first leech.
    engine->last->leeched = true;
    // 1.5 s passes the one-second delay, so the merge is pending and can be answered; it has to be
    // finished before the retrievals start.
    advance(1.5); // the set-up's synchronisation
    engine->last->answer();
    // Moves no time but lets work that is already due run.
    advance(0);
    for (double seconds : {2.0, 6.0}) {
        // Empty until the completion runs, so a completion that never came is not mistaken for
        // "not long".
        std::optional<bool> tookLong;
        manager->retrieveCloudDataWithCompletion([&](bool l, const ZODSyncError&) { tookLong = l; });
        // Seen before the clock moves: a retrieval skips the one-second delay and merges with
        // options 4.
        EXPECT_TRUE(events.last().endsWith("merge:4"));
        advance(seconds);
        engine->last->answer();
        processEvents();
        clock.runDue();
        ASSERT_TRUE(tookLong.has_value());
        // An answer after 2 s must report false and one after 6 s true.
        EXPECT_EQ(*tookLong, seconds > 5);
    }
}

// Removal works without a prior set-up: the manager names the ensemble and builds the folder's
// file system itself, and makes no ensemble in doing so.
TEST_F(SyncManagerTest, RemoveCloudDataRemovesTheEnsembleFolderOrAsksForAFolder)
{
    makeManager();
    manager->removeCloudData();
    EXPECT_TRUE(events.contains("0 remove MainStore.v2 from " + homePath() + "/Sync"));
    EXPECT_EQ(manager->ensemble(), nullptr); // nothing is reset

    defaults->removeObjectForKey(ZODSyncManager::syncFolderKey);
    // Built after the key is gone, with the same engine, so a removal that went ahead regardless
    // would show up in events.
    auto other = std::make_unique<ZODSyncManager>(engine, link);
    events.clear();
    other->removeCloudData();
    clock.runDue();
    EXPECT_TRUE(events.isEmpty());
    ASSERT_FALSE(desktop.alertsShown().isEmpty());
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Choose a sync folder");
}

// The authorisation redirect: only a redirect on the app key's scheme that carries the
// state this program sent completes the pending link.
TEST_F(SyncManagerTest, RedirectTable)
{
    struct Row
    {
        const char* name;
        bool pending; // an authorisation was started
        const char* url; // "STATE" stands for the state that was sent
        // Follows the scheme alone: a redirect on the app key's scheme counts as handled even when
        // it is refused and the outcome stays "none".
        bool handled;
        const char* outcome; // "none", "ok", "error 1003"
    };
    // The successful redirect carries its values after "#", the declined one after "?", so both
    // parts of the address have to be read. A forged, absent or unexpected state must neither link
    // the account nor call the pending completion.
    const Row rows[] = {
        {"another scheme is no redirect", true, "pvl://trigger_named?trigger_name=x", false, "none"},
        {"a success with the state links", true, "db-k7rpw2ufx9bqna4://2/token#access_token=T0K&state=STATE", true,
         "ok"},
        {"a declined authorisation fails with 1003", true,
         "db-k7rpw2ufx9bqna4://1/cancel?error=access_denied&state=STATE", true, "error 1003"},
        {"a redirect with another state is refused", true, "db-k7rpw2ufx9bqna4://2/token#access_token=T0K&state=forged",
         true, "none"},
        {"a redirect without a state is refused", true, "db-k7rpw2ufx9bqna4://2/token#access_token=T0K", true, "none"},
        {"a redirect with nothing pending is refused", false,
         "db-k7rpw2ufx9bqna4://2/token#access_token=T0K&state=", true, "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new link has no states, no token and no authorisation left from the previous row.
        link = std::make_shared<ScriptedAccountLink>();
        makeManager();
        QString outcome = "none";
        if (row.pending) {
            manager->linkSessionForFileSystem([&](const ZODSyncError& e) {
                outcome = e ? QStringLiteral("error %1").arg(e->code) : QStringLiteral("ok");
            });
            // Stops the test here if no state was sent, since the next line indexes the list.
            ASSERT_EQ(link->states.size(), 1);
            EXPECT_FALSE(link->states[0].isEmpty());
            ASSERT_FALSE(desktop.openedURLs().isEmpty());
        }
        // value(0) yields an empty string when no authorisation was started, where indexing would
        // need an existing entry.
        const QString state = link->states.value(0);
        const QUrl url(QString::fromLatin1(row.url).replace("STATE", state));
        EXPECT_EQ(manager->handleOpenURL(url), row.handled);
        // Lets a completion that was queued rather than called directly run before the outcome is
        // compared.
        advance(0);
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_EQ(link->authorized, QString(row.outcome) == "ok");
        // The token reaches the link only on success; refused and declined redirects leave it
        // empty.
        EXPECT_EQ(link->token, QString(row.outcome) == "ok" ? "T0K" : "");
        manager.reset();
    }
}

TEST_F(SyncManagerTest, LinkingWithAnAuthorisedClientCompletesAtOnceAndOfflineNotAtAll)
{
    makeManager();
    int calls = 0;
    link->authorized = true;
    // An error would add 100, so a total of 1 proves exactly one call and no error.
    manager->linkSessionForFileSystem([&](const ZODSyncError& e) { calls += e ? 100 : 1; });
    advance(0);
    EXPECT_EQ(calls, 1);
    link->authorized = false;
    manager->networkReachable = [] { return false; };
    manager->linkSessionForFileSystem([&](const ZODSyncError&) { ++calls; });
    advance(5);
    // Still 1 after five seconds: offline, the completion gets neither a success nor an error.
    EXPECT_EQ(calls, 1);
    // Neither case started an authorisation, the first because the client was already authorised.
    EXPECT_TRUE(link->states.isEmpty());
}

// The application delegate's switch: on hands the store to the manager once, off resets
// it fully; merged changes rebuild the trigger caches and refresh the program.
TEST_F(SyncManagerTest, SwitchingOnTwiceSetsUpOnceAndOffResetsFully)
{
    struct CountingCaches : PVLTriggerCacheUpdater
    {
        int updates = 0;
        void updateActivatedGestures() override { ++updates; }
    } caches;
    defaults->setString(ZODSyncManager::syncFolderKey, homePath() + "/Sync");
    PivolanAppDelegate delegate;
    delegate.storeEngines().triggerCaches = &caches;
    // Creates the manager on first use and returns the same one afterwards. The fixture owns it,
    // so it outlives the switch and can be examined after switching off.
    PVLSyncSwitch sync(delegate, [this]() -> ZODSyncManager& {
        if (!manager)
            manager = std::make_unique<ZODSyncManager>(engine, link);
        return *manager;
    });
    bool done = false;
    EXPECT_FALSE(sync.processPendingSyncChanges([&] { done = true; }));
    sync.enableSync(true);
    sync.enableSync(true);
    // The second switch-on found sync running and made no second ensemble.
    EXPECT_EQ(engine->ensemblesMade, 1);
    ASSERT_NE(sync.syncManager(), nullptr);
    EXPECT_EQ(manager->managedObjectContext(), delegate.managedObjectContext());
    EXPECT_EQ(manager->storePath(), delegate.applicationSupportDirectory() + "/" + delegate.storeFileName());

    // An empty change set is enough: the caches are rebuilt once for the callback itself.
    engine->last->delegate->persistentStoreEnsembleDidSaveMergeChanges(pvl::SaveChanges{});
    EXPECT_EQ(caches.updates, 1);

    EXPECT_TRUE(sync.processPendingSyncChanges([&] { done = true; }));
    EXPECT_TRUE(done);

    link->authorized = true;
    sync.enableSync(false);
    // The switch no longer offers a manager although the object still exists; the reset shows in
    // its missing ensemble and in the unlink.
    EXPECT_EQ(sync.syncManager(), nullptr);
    EXPECT_EQ(manager->ensemble(), nullptr);
    EXPECT_EQ(link->unlinks, 1);
    // Switching off twice must not block the next switch-on, which sets up again and makes the
    // second ensemble.
    sync.enableSync(false);
    sync.enableSync(true);
    EXPECT_EQ(engine->ensemblesMade, 2);
    // The delegate's engines hold only a pointer to the local caches, so it is cleared before the
    // test ends.
    delegate.storeEngines().triggerCaches = nullptr;
}

// A merge that folded this installation's master preset into its twin, or left another
// preset as the master: the program's master preset follows at once, so that what is
// added next belongs to the preset that stays.
TEST_F(SyncManagerTest, TheMasterPresetFollowsAMerge)
{
    defaults->setString(ZODSyncManager::syncFolderKey, homePath() + "/Sync");
    PivolanAppDelegate delegate;
    pvl::ObjectContext* store = delegate.managedObjectContext();
    ASSERT_NE(store, nullptr);
    PVLSyncSwitch sync(delegate, [this]() -> ZODSyncManager& {
        if (!manager)
            manager = std::make_unique<ZODSyncManager>(engine, link);
        return *manager;
    });
    sync.enableSync(true);
    // The rows below call through this ensemble's delegate, so the test cannot go on without it.
    ASSERT_NE(engine->last, nullptr);
    const struct
    {
        const char* what;
        bool deleteOwn; // folded away, else only no longer the master
    } rows[] = {{"folded into the twin", true}, {"another preset became the master", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* own = store->insert<Preset>();
        own->setName(QStringLiteral("Default"));
        // In this test 2 goes with the master preset; lowering own to 1 later is how it stops
        // being the master.
        own->setActivated(2);
        delegate.setMasterPreset(own);
        delegate.saveAction();
        // What the merge left: the twin is the master now.
        auto* twin = store->insert<Preset>();
        twin->setName(QStringLiteral("Default"));
        twin->setActivated(2);
        if (row.deleteOwn)
            store->deleteObject(own);
        else
            own->setActivated(1);
        // Saved before the callback, so the merge's result is already in the store when the
        // delegate looks for its master preset.
        delegate.saveAction();
        engine->last->delegate->persistentStoreEnsembleDidSaveMergeChanges(pvl::SaveChanges{});
        // Compares the objects because both presets are named "Default" and the name could not
        // tell them apart.
        EXPECT_EQ(delegate.masterPreset(), twin);
        EXPECT_EQ(delegate.masterPresetName(), "Default");
        // Leaves no preset at 2, so the next row's twin has no rival from this one.
        twin->setActivated(0);
        // In the first row own has been deleted and must not be touched again.
        if (!row.deleteOwn)
            own->setActivated(0);
        delegate.saveAction();
    }
}

} // namespace

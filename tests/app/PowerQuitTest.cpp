/*
 * Drives the application delegate through a quit against simulated processes, alerts and time, and
 * compares the recorded calls with the expected sequence. A quit runs its cleanup steps, then
 * deals with unsaved changes in the store, and may wait for sync or ask the user before the
 * program terminates. The tests also cover a restart and an event loop that ends without a quit
 * request. Changes, sync hooks and alert answers have to be in place before the quit is requested.
 */
#include "PowerTestSupport.h"

#include <QFile>

// Quitting: the fixed order of its steps and the store's answers.
class PowerQuitTest : public PowerTest
{
protected:
    void SetUp() override
    {
        PowerTest::SetUp();
        openStore();
        // Simulates a running relaunch helper; its pid is kept so that tests can tell whether the
        // quit ended it.
        helperPid = processes->addApplication("com.diduzuro.PVLRelaunch");
        // Gives the first test a variable to persist, whose file it looks for after the quit.
        delegate->setPersistentVariable("counter", 7);
    }

    // An unsaved change in the store.
    void changeSomething() { context->insert<Preset>()->setName("New"); }

    // Searches the recorded process ends for the helper's pid, so the end of another process does
    // not count.
    bool helperEnded() const
    {
        for (const auto& end : processes->ends())
            if (end.pid == helperPid)
                return true;
        return false;
    }

    qint64 helperPid = 0;
};

TEST_F(PowerQuitTest, StepsRunInOrderThenTheStoreIsSavedAndTheProgramEnds)
{
    // Both flags are looked up in the settings after the quit.
    touchBar->visible = true;
    touchBar->hidden = false;
    changeSomething();

    delegate->actionQuit();

    // Compares the whole list, so an extra, missing or reordered step fails. Taking the calls also
    // empties the record, which the second request below relies on.
    EXPECT_EQ(takeCalls(),
              (QStringList{"touchBar removeControlStripIcon", "saveUsageData", "touch enableSystemResponse",
                           "touch stopWacom", "saveWindowList", "remote1 resetCursor", "terminated"}));
    EXPECT_TRUE(defaults->boolForKey("PVLTouchBarVisible"));
    EXPECT_FALSE(defaults->boolForKey("PVLForcedHidden"));
    EXPECT_TRUE(QFile::exists(PivolanAppDelegate::variablesFilePath()));
    EXPECT_TRUE(helperEnded());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(logLinesTagged("TERMINATE").contains("SHOULDTERMINATE"));
    // Once ending, a second request changes nothing.
    delegate->actionQuit();
    EXPECT_EQ(takeCalls(), QStringList{});
}

TEST_F(PowerQuitTest, StoreAnswers)
{
    struct Case
    {
        const char* name;
        bool change;
        bool removedPreset;
        bool syncOn;
        // Whether the program has terminated before sync has answered.
        bool ends;
        int saves;
    };
    // Sync is asked for after an actual save, so the fourth row ends without a request even though
    // sync is on.
    const Case cases[] = {
        {"nothing to save", false, false, false, true, 0},
        {"changes saved", true, false, false, true, 1},
        {"a removed preset is not saved", true, true, false, true, 0},
        {"sync on, nothing saved: ends at once", false, false, true, true, 0},
        {"sync on, changes saved: waits for sync", true, false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts over for each row, since the save count and recorded calls are checked per row.
        freshStart();
        int syncRequests = 0;
        std::function<void()> syncDone;
        if (c.syncOn)
            delegate->engineRegistry().services.processPendingSyncChanges = [&](std::function<void()> done) {
                // The hook keeps the callback without calling it, so the test decides when sync
                // finishes; returning true makes the quit wait. It refers to locals of this loop
                // pass and must not be called after it.
                ++syncRequests;
                syncDone = std::move(done);
                return true;
            };
        if (c.change)
            changeSomething();
        if (c.removedPreset)
            delegate->setRemovedPreset();

        delegate->actionQuit();
        processEvents();
        EXPECT_EQ(calls.list.contains("terminated"), c.ends);
        EXPECT_EQ(saves, c.saves);
        // A row that ends at once must not have asked for sync; the waiting row must have asked
        // exactly once.
        EXPECT_EQ(syncRequests, c.ends ? 0 : 1);
        if (!c.ends) {
            syncDone(); // the sync engine is done
            processEvents();
            EXPECT_TRUE(calls.list.contains("terminated"));
        }
    }
}

TEST_F(PowerQuitTest, SyncThatNeverAnswersHoldsTheQuitForTenSecondsAtMost)
{
    // Accepts the request but drops the callback, so the time limit alone can end the wait.
    delegate->engineRegistry().services.processPendingSyncChanges = [](std::function<void()>) { return true; };
    changeSomething();
    delegate->actionQuit();
    advance(9.9);
    EXPECT_FALSE(calls.list.contains("terminated"));
    // The second request must not restart the ten seconds either: the next 0.1 brings the total to
    // 10.0, and the program has to end there.
    delegate->actionQuit(); // asked again while waiting: still one quit
    advance(0.1);
    EXPECT_EQ(calls.list.count("terminated"), 1);
    EXPECT_TRUE(logLinesTagged("TERMINATE").last().startsWith("sync did not finish in 10 seconds"));
}

TEST_F(PowerQuitTest, FailedSaveAsksAndCancelKeepsTheProgramWithItsChanges)
{
    changeSomething();
    breakTheStoreFile();
    // Queued beforehand because the alert is answered during actionQuit. The number is an index
    // into the buttons: 0 is "Quit anyway", 1 is "Cancel".
    desktop.queueAlertResponse({1}); // "Cancel"
    delegate->actionQuit();
    // Every step ran, but the program stays.
    EXPECT_EQ(takeCalls(),
              (QStringList{"touchBar removeControlStripIcon", "saveUsageData", "touch enableSystemResponse",
                           "touch stopWacom", "saveWindowList", "remote1 resetCursor"}));
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    const auto alert = desktop.alertsShown().first();
    EXPECT_EQ(alert.messageText, "Could not save changes while quitting.  Quit anyway?");
    EXPECT_EQ(alert.informativeText, "Quitting now will lose any changes you have made since the last successful save");
    EXPECT_EQ(alert.buttons, (QStringList{"Quit anyway", "Cancel"}));
    EXPECT_TRUE(context->hasChanges());

    // Asked again, "Quit anyway" ends it.
    desktop.queueAlertResponse({0});
    // The cancelled quit must leave the program able to quit again. The store file is still
    // broken, so the question appears a second time.
    delegate->actionQuit();
    EXPECT_EQ(takeCalls().last(), "terminated");
    EXPECT_EQ(desktop.alertsShown().size(), 2);
}

TEST_F(PowerQuitTest, QuittingForARestartLeavesTheHelper)
{
    // The helper has to outlive this process to start the program again, so this quit must spare
    // it, unlike actionQuit.
    delegate->relaunchNow();
    advance(0.01);
    EXPECT_TRUE(calls.list.contains("terminated"));
    EXPECT_FALSE(helperEnded());
}

TEST_F(PowerQuitTest, EventLoopEndingWithoutARequestRunsTheStepsAndSaves)
{
    changeSomething();
    // Emits the signal directly instead of going through actionQuit. The steps and the save must
    // be finished when the call returns, and "terminated" is absent because nothing asked the
    // program to terminate.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(takeCalls(),
              (QStringList{"touchBar removeControlStripIcon", "saveUsageData", "touch enableSystemResponse",
                           "touch stopWacom", "saveWindowList", "remote1 resetCursor"}));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(helperEnded()); // it ends by itself once the program is gone
}

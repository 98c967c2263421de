#include "PowerTestSupport.h"

// Sleep and wake as the session reports them, and the switches of the user session.
class PowerSleepWakeTest : public PowerTest
{
protected:
    // The relaunch helper runs beside the program.
    qint64 startHelper() { return helperPid = processes->addApplication("com.diduzuro.PVLRelaunch"); }
    qint64 helperPid = 0;
};

TEST_F(PowerSleepWakeTest, SleepRunsTheSleepTriggersBeforeTheEnginesSleep)
{
    ASSERT_NE(delegate->remoteServer(), nullptr); // started by the launch
    bool sleepingWhenTriggered = false;
    dispatcherEngine->onPerform = [&](qint64) { sleepingWhenTriggered = delegate->sleeping(); };
    ASSERT_TRUE(delegate->clamshellTimer().isValid());
    calls.list.clear();
    const qsizetype logged = logLinesTagged("SLEEP").size();

    session.goToSleep();

    EXPECT_EQ(takeCalls(),
              (QStringList{"setRestartAfterAppChange 1", "touch enableSystemResponse", "perform 605",
                           "remote1 disconnectAllClients", "remoteControllerStopListening", "remote1 disconnectClient",
                           "eventHandler sleepNow"}));
    EXPECT_TRUE(sleepingWhenTriggered);
    EXPECT_FALSE(delegate->clamshellTimer().isValid());
    EXPECT_EQ(delegate->remoteServer(), nullptr);
    EXPECT_EQ(logLinesTagged("SLEEP").mid(logged), QStringList{"WILLSLEEP"});
}

TEST_F(PowerSleepWakeTest, WakeWithoutRestartRunsTheWakeTriggersNowAndNotAtTheNextStart)
{
    ASSERT_TRUE(defaults->boolForKey("PVLDontRestartAfterSleep")); // the registered default
    startHelper();
    session.goToSleep();
    calls.list.clear();

    session.wake();
    EXPECT_FALSE(delegate->sleeping());
    // What the sleep stopped starts again: the lid check and the phone remote server.
    EXPECT_EQ(takeCalls(),
              (QStringList{"changedApp 7", "eventHandler resetAfterSleep", "touch resetAfterSleep", "create remote2",
                           "perform 606", "updater checkForUpdatesInBackground"}));
    EXPECT_TRUE(delegate->clamshellTimer().isValid());
    EXPECT_NE(delegate->remoteServer(), nullptr);
    EXPECT_EQ(logLinesTagged("WAKE"), (QStringList{"DIDWAKE", "DIDWAKE2", "NO RESTART"}));
    EXPECT_FALSE(defaults->boolForKey("PVLPerformWakeAction"));
    EXPECT_FALSE(defaults->boolForKey("PVLLastClamshellState"));
    EXPECT_EQ(updaterEngine->feed.toString(), "https://updates.pivolan.app/keldora_new.xml");

    advance(10);
    EXPECT_EQ(restartRequests(), 0);
    EXPECT_FALSE(calls.list.contains("terminated"));

    // The next start of the program does not run them again.
    calls.list.clear();
    delegate->performAfterWakeActions();
    advance(0.2);
    EXPECT_FALSE(takeCalls().contains("perform 606"));
}

TEST_F(PowerSleepWakeTest, WakeWithRestartEndsThisProcessAndTheNextStartRunsTheWakeTriggers)
{
    defaults->setBool("PVLDontRestartAfterSleep", false);
    startHelper();
    session.goToSleep();
    calls.list.clear();

    session.wake();
    EXPECT_EQ(takeCalls(),
              (QStringList{"changedApp 7", "eventHandler disable 1", "touch disable 1", "remoteControllerStopListening",
                           "unregisterAll"}));
    EXPECT_TRUE(defaults->boolForKey("PVLPerformWakeAction"));
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("PVLLastWakeRestartTime"), clock.absoluteTime());
    EXPECT_TRUE(logLinesTagged("WAKE").contains("DIDWAKE FRONTMOST: com.example.editor"));

    advance(0.3);
    EXPECT_EQ(restartRequests(), 1);
    EXPECT_TRUE(delegate->willRestart());
    advance(0.01);
    const QStringList quit = takeCalls();
    EXPECT_TRUE(quit.contains("terminated"));
    EXPECT_FALSE(quit.contains("perform 606"));
    // A restart leaves the helper running.
    for (const auto& end : processes->ends())
        EXPECT_NE(end.pid, helperPid);

    // The new process runs the wake triggers shortly after its start, once.
    delegate->performAfterWakeActions();
    advance(0.1);
    EXPECT_TRUE(takeCalls().contains("perform 606"));
    EXPECT_FALSE(defaults->boolForKey("PVLPerformWakeAction"));
}

TEST_F(PowerSleepWakeTest, WakeToTheLoginWindowStaysDisabledUntilTheLogin)
{
    defaults->setBool("PVLDontRestartAfterSleep", false);
    tracker->front = "com.apple.loginwindow";
    session.goToSleep();
    calls.list.clear();
    session.wake();
    EXPECT_EQ(takeCalls().last(), "startLoginWindowTimer");
    EXPECT_TRUE(delegate->pvlCurrentlyDisabled());
    EXPECT_TRUE(logLinesTagged("SLEEP").contains("RETURN FROM LOGINWINDOW"));
    advance(6);
    EXPECT_EQ(restartRequests(), 0);
    EXPECT_TRUE(desktop.alertsShown().isEmpty()); // no restart attempted at all
}

TEST_F(PowerSleepWakeTest, SessionSwitchAwayAndBack)
{
    struct Case
    {
        const char* name;
        bool globallyDisabledBefore;
        bool unlockActionUsed;
        bool restartAfterSleep;
        bool disabledAfterSwitch;
        bool globalAfterReturn;
        QString lastLog;
    };
    const Case cases[] = {
        {"plain", false, false, false, true, false, "RELAUNCH AFTER SESSION BEGIN"},
        {"unlock action keeps the engines on", false, true, false, false, false, "RELAUNCH AFTER SESSION BEGIN"},
        {"already off for all apps stays off", true, false, false, true, true, "RELAUNCH AFTER SESSION BEGIN"},
        {"no restart: engines reset", false, false, true, true, false, "CONTINUESESSION"},
    };
    openStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* s : global->specificAppSettings())
            context->deleteObject(s);
        addSettings(global, master, c.globallyDisabledBefore);
        ASSERT_TRUE(context->save());
        delegate->setPvlCurrentlyDisabled(false);
        tracker->disabledGlobally = c.globallyDisabledBefore;
        dispatcherEngine->usedActions = c.unlockActionUsed ? QList<qint64>{159} : QList<qint64>{};
        defaults->setBool("PVLDontRestartAfterSleep", c.restartAfterSleep);
        calls.list.clear();

        session.resignSession();
        EXPECT_TRUE(masterRows(global)[0]->disablePVL());
        const QStringList away = takeCalls();
        EXPECT_TRUE(away.contains("touch enableSystemResponse"));
        EXPECT_TRUE(away.contains("unregisterAll"));
        EXPECT_EQ(delegate->pvlCurrentlyDisabled(), c.disabledAfterSwitch);

        const qsizetype before = logLinesTagged("SLEEP").size();
        session.activateSession();
        EXPECT_EQ(masterRows(global)[0]->disablePVL(), c.globalAfterReturn);
        EXPECT_EQ(logLinesTagged("SLEEP").mid(before).last(), c.lastLog);
        const QStringList back = takeCalls();
        EXPECT_EQ(back.contains("eventHandler resetAfterSleep"), c.restartAfterSleep);
        EXPECT_TRUE(back.contains("forceShowAfterSleep 0"));
        advance(2);
        takeCalls();
    }
}

TEST_F(PowerSleepWakeTest, ProgramEndingWhileAnotherSessionIsInFrontStartsEnabled)
{
    openStore();
    addSettings(global, master, false);
    ASSERT_TRUE(context->save());
    session.resignSession();
    EXPECT_TRUE(masterRows(global)[0]->disablePVL()); // off while the other session is in front
    delegate->actionQuit();
    ASSERT_TRUE(calls.list.contains("terminated"));

    launchAnew();
    context = delegate->managedObjectContext();
    const QList<APP*> globals = appsWithIdentifier("PV.G");
    ASSERT_EQ(globals.size(), 1);
    ASSERT_EQ(masterRows(globals[0]).size(), 1);
    EXPECT_FALSE(masterRows(globals[0])[0]->disablePVL());
}

TEST_F(PowerSleepWakeTest, AnotherUsersSessionOnlyLogs)
{
    session.resignSession();
    processes->setCurrentUserId(1001);
    calls.list.clear();
    session.activateSession();
    EXPECT_EQ(logLinesTagged("SLEEP").last(), "USER_CHANGED 1001");
    EXPECT_FALSE(takeCalls().contains("registerAllHotKeys"));
    EXPECT_TRUE(delegate->sessionDidEnd());
}

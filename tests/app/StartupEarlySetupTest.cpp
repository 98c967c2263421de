/*
 * Checks what the delegate's previouslyInInit() sets going: the liveness post, the notification
 * handlers, the first default values and the battery and lid timers. A test puts its settings in
 * place, makes that call, then posts notifications or moves time with advance(). Results are read
 * from the recorded calls, the bus log, the defaults and the tagged log lines. takeCalls() also
 * empties its record, so each reading covers only what happened since the last one, and
 * freshStart() begins a second scenario within a test.
 */
#include "StartupTestSupport.h"

#include "platform/core/DarwinResponder.h"
#include "platform/desktop/SessionNotifications.h"

#include <QThreadPool>

// The early set-up: liveness, observers, timers and the lid check.
class StartupEarlySetupTest : public StartupTest
{
protected:
    // Counts over the whole bus log, which is not emptied between checks, so the expected numbers
    // add up.
    int darwinPosts(const QString& name) const
    {
        int n = 0;
        for (const auto& p : bus.log())
            n += p.darwin && p.name == name;
        return n;
    }
    // One tick of the lid timer with its reading finished.
    void tick()
    {
        // The order matters: the timer fires first, then work it put on the global thread pool
        // ends, and only then are events processed, so that results queued for this thread are in
        // place before the caller checks them.
        advance(1.0);
        QThreadPool::globalInstance()->waitForDone();
        processEvents();
    }
};

TEST_F(StartupEarlySetupTest, AnnouncesLivenessAndAnswersEveryQuestionOnce)
{
    delegate->previouslyInInit();
    EXPECT_EQ(darwinPosts("com.diduzuro.Pivolan.isStillAlive"), 1);
    // Answered at once, without a turn of the main thread's event loop.
    for (int i = 0; i < 3; ++i)
        distributed->postDarwin("com.diduzuro.Pivolan.stillAlive");
    // One post from the set-up and one for each of the three questions make 4.
    EXPECT_EQ(darwinPosts("com.diduzuro.Pivolan.isStillAlive"), 4);
    // Gone with the delegate.
    delegate.reset();
    distributed->postDarwin("com.diduzuro.Pivolan.stillAlive");
    EXPECT_EQ(darwinPosts("com.diduzuro.Pivolan.isStillAlive"), 4);
}

TEST_F(StartupEarlySetupTest, NotificationsReachTheirHandlers)
{
    delegate->previouslyInInit();
    // Drops the calls recorded during the set-up, as the comparison below expects an exact list.
    takeCalls();
    distributed->post("showpvlprefs", "com.diduzuro.pvlprefs");
    // The right name from the wrong sender: "showWindow" appears only once in the expected list.
    distributed->post("showpvlprefs", "someone.else");
    distributed->post("com.apple.accessibility.api", "com.apple.accessibility.api");
    center.post(pvl::SessionNotifications::willSleep);
    center.post(pvl::SessionNotifications::didWake);
    center.post(pvl::SessionNotifications::sessionDidResignActive);
    center.post(pvl::SessionNotifications::sessionDidBecomeActive);
    EXPECT_EQ(takeCalls(),
              (QStringList{"showWindow", "accessibilityChanged", "workspaceWillSleep", "workspaceDidWake", "sessionEnd",
                           "sessionBegin"}));
    // Gone with the delegate.
    delegate.reset();
    center.post(pvl::SessionNotifications::didWake);
    distributed->post("showpvlprefs", "com.diduzuro.pvlprefs");
    EXPECT_EQ(takeCalls(), QStringList{});
}

TEST_F(StartupEarlySetupTest, EarlyValuesAndRegisteredDefaults)
{
    // Set to the opposite of the expected value, so the check shows that the set-up really resets
    // it.
    delegate->setTrackpadThreeFingerHorizSwipeGesture(true);
    delegate->previouslyInInit();
    EXPECT_FALSE(delegate->trackpadThreeFingerHorizSwipeGesture());
    EXPECT_TRUE(defaults->boolForKey("v054DefaultsChanged"));
    EXPECT_EQ(defaults->objectForKey("PVLStartTime").toDateTime(), clock.currentDateTime());
    EXPECT_TRUE(defaults->boolForKey("PVLTouchBarSupportEnabled")); // registered
    EXPECT_TRUE(delegate->runningOnCatalina());

    freshStart();
    // With this stored version the flag must stay unwritten; hasKey() tells that apart from a flag
    // stored as false.
    defaults->setString("version", "4.1");
    delegate->previouslyInInit();
    EXPECT_FALSE(defaults->hasKey("v054DefaultsChanged"));
}

TEST_F(StartupEarlySetupTest, BatteryTimerOnlyWithTheWarningOn)
{
    delegate->previouslyInInit();
    EXPECT_FALSE(delegate->batteryTimer().isValid());
    // Two full periods of the 200 second timer, so a timer started by mistake would show up.
    advance(400);
    EXPECT_FALSE(takeCalls().contains("getCurrentBatteryState"));

    freshStart();
    defaults->setBool("batteryWarning", true);
    delegate->previouslyInInit();
    EXPECT_TRUE(delegate->batteryTimer().isValid());
    // The first reading comes with the set-up itself. Later ones follow every 200 seconds: none at
    // 199, one at 200, and two more, at 400 and 600, by the end of the test.
    EXPECT_EQ(takeCalls().count("getCurrentBatteryState"), 1);
    advance(199);
    EXPECT_EQ(takeCalls().count("getCurrentBatteryState"), 0);
    advance(1);
    EXPECT_EQ(takeCalls().count("getCurrentBatteryState"), 1);
    advance(400);
    EXPECT_EQ(takeCalls().count("getCurrentBatteryState"), 2);
}

TEST_F(StartupEarlySetupTest, LidCheckFollowsTheLidAndLogsEachChangeOnce)
{
    delegate->setHasBuiltInTrackpad(true);
    delegate->previouslyInInit();
    power->setLidClosed(false);
    tick();
    EXPECT_FALSE(defaults->boolForKey("PVLLastClamshellState"));

    power->setLidClosed(true);
    tick();
    EXPECT_TRUE(defaults->boolForKey("PVLLastClamshellState"));
    // Two more ticks with the lid still closed. They must not log again: the list below holds one
    // line for closing and one for opening.
    tick();
    tick();
    power->setLidClosed(false);
    tick();
    EXPECT_FALSE(defaults->boolForKey("PVLLastClamshellState"));
    tick();
    EXPECT_EQ(logLinesTagged("xw"),
              (QStringList{"disabling touch for internal trackpad (clamshell)",
                           "enabling touch for internal trackpad (after clamshell)"}));

    // Switching the check off while the lid is closed clears the state at the next tick.
    power->setLidClosed(true);
    tick();
    ASSERT_TRUE(defaults->boolForKey("PVLLastClamshellState"));
    // Changed after the set-up and still obeyed, so the setting has to be looked up while the
    // timer is running. The stored state turns false although the lid stays closed.
    defaults->setBool("PVLClamshellCheckDisabled", true);
    tick();
    EXPECT_FALSE(defaults->boolForKey("PVLLastClamshellState"));
    // With the check off, even a new closing of the lid must leave the stored state alone.
    power->setLidClosed(false);
    power->setLidClosed(true);
    tick();
    EXPECT_FALSE(defaults->boolForKey("PVLLastClamshellState"));
}

TEST_F(StartupEarlySetupTest, LidIsNeverReadWithoutABuiltInTrackpadOrALid)
{
    delegate->previouslyInInit();
    power->setLidClosed(true);
    tick();
    EXPECT_FALSE(defaults->boolForKey("PVLLastClamshellState"));

    delegate->setHasBuiltInTrackpad(true);
    // No value means there is no lid to read, which differs from false, an open lid.
    power->setLidClosed(std::nullopt);
    tick();
    EXPECT_FALSE(defaults->boolForKey("PVLLastClamshellState"));
    EXPECT_TRUE(logLinesTagged("xw").isEmpty());
}

TEST_F(StartupEarlySetupTest, LidTimerStopsWithItsHandleAndWithTheDelegate)
{
    delegate->setHasBuiltInTrackpad(true);
    delegate->previouslyInInit();
    EXPECT_TRUE(delegate->clamshellTimer().isValid());
    // A copy of the handle that outlives the delegate. It turning invalid shows that the
    // delegate's end stops the timer itself and does not merely drop a handle.
    pvl::Timer timer = delegate->clamshellTimer();
    delegate.reset();
    EXPECT_FALSE(timer.isValid());
}

TEST(SystemPowerSourcesTest, ReadsTheAcpiLidState)
{
    QTemporaryDir dir;
    // Opening with WriteOnly empties an existing file, so each call replaces the earlier state. A
    // failed ASSERT_TRUE leaves only this lambda, not the test.
    auto write = [&](const QString& lid, const QByteArray& text) {
        QDir(dir.path()).mkpath(lid);
        QFile f(dir.path() + "/" + lid + "/state");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // One object serves all the readings while the file changes beneath it, so lidClosed() has to
    // read afresh each time. An empty folder, unknown text and a folder that does not exist all
    // give no value.
    pvl::SystemPowerSources sources(dir.path());
    EXPECT_EQ(sources.lidClosed(), std::nullopt);
    write("LID0", "state:      open\n");
    EXPECT_EQ(sources.lidClosed(), false);
    write("LID0", "state:      closed\n");
    EXPECT_EQ(sources.lidClosed(), true);
    write("LID0", "garbage\n");
    EXPECT_EQ(sources.lidClosed(), std::nullopt);
    EXPECT_EQ(pvl::SystemPowerSources(dir.path() + "/missing").lidClosed(), std::nullopt);
}

#include "TouchFixture.h"

#include "platform/core/UserDefaults.h"
#include "platform/desktop/SessionNotifications.h"

namespace {

QString dValues()
{
    return pvl::UserDefaults::standard().stringForKey(QStringLiteral("dValues"));
}

} // namespace

// Which devices of each family are registered and started, with which callbacks, and
// the family string the start stores.
TEST_F(TouchTest, familyTableDecidesRegistrationStartAndFamilyString)
{
    struct Device
    {
        const char* name;
        bool force;
    };
    const Device all[] = {{"sim-0xa1", false}, {"sim-0x81", false}, {"sim-0x69", true}, {"sim-0x80", false},
                          {"sim-0x70", false}, {"", false},         {"pad-0x42", true}};
    struct Case
    {
        const char* what;
        bool touchpadUsed, magicMouseUsed, rotate;
        const char* family;
        // Per device above: frame callbacks, button callbacks (-1: not started).
        int frame[7], button[7];
    };
    const Case cases[] = {
        {"trackpad triggers", true, false, false, "a181698042", {0, 1, 1, 1, -1, 1, 1}, {0, 0, 0, 1, -1, 1, 0}},
        {"nothing used: only the remote surface",
         false,
         false,
         false,
         "a1",
         {0, -1, -1, -1, -1, -1, -1},
         {0, -1, -1, -1, -1, -1, -1}},
        {"rotation alone starts the Magic Trackpads",
         false,
         true,
         true,
         "a1818070",
         {0, 1, -1, 1, 0, -1, -1},
         {0, 0, -1, 1, 0, -1, -1}},
    };
    for (const Device& d : all)
        addDevice(QString::fromLatin1(d.name), d.force);
    pvl::UserDefaults::standard().setBool(QStringLiteral("PVLRotateTrackpad"), false);
    create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pvl::UserDefaults::standard().setBool(QStringLiteral("PVLRotateTrackpad"), c.rotate);
        touch->userDefaultsChangedForce(true);
        touch->setTouchpadUsed(c.touchpadUsed);
        touch->setMagicMouseUsed(c.magicMouseUsed);
        touch->checkMouseConnected(true);
        advanceSettled(0.1);
        EXPECT_EQ(dValues(), QString::fromLatin1(c.family));
        for (size_t i = 0; i < devices.size(); ++i) {
            SCOPED_TRACE(all[i].name);
            EXPECT_EQ(devices[i]->isStarted(), c.frame[i] >= 0);
            EXPECT_EQ(devices[i]->contactFrameCallbackCount(), std::max(0, c.frame[i]));
            EXPECT_EQ(devices[i]->buttonStateCallbackCount(), std::max(0, c.button[i]));
        }
        // Stops unregister everything they registered.
        touch->mt_stop(false);
        settle();
        for (const auto& d : devices) {
            EXPECT_EQ(d->contactFrameCallbackCount(), 0);
            EXPECT_FALSE(d->isStarted());
        }
        touch->setTouchpadUsed(false);
        touch->setMagicMouseUsed(false);
    }
    EXPECT_TRUE(env.trackpadConnected);
    EXPECT_TRUE(env.builtInTrackpad);
    EXPECT_TRUE(env.macbook2016);
    EXPECT_TRUE(env.magicMouseConnected);
    EXPECT_TRUE(env.siriRemoteConnected);
    EXPECT_TRUE(touch->magicTrackpad());
    // Force-capable devices get the system's force response at every start.
    EXPECT_TRUE(devices[2]->systemForceResponseEnabled());
    EXPECT_FALSE(devices[1]->systemForceResponseEnabled());
    // Rotation turned both Magic Trackpad generations by half a turn.
    EXPECT_EQ(devices[1]->orientations().value(0), 2);
    EXPECT_EQ(devices[3]->orientations().value(0), 2);
}

TEST_F(TouchTest, firstStartFollowsCreationAndFeedsTheSettingsReader)
{
    auto pad = addDevice(QString());
    pvl::UserDefaults::standard().setBool(QStringLiteral("trackpadConnected"), true);
    create();
    touch->setTouchpadUsed(true);
    settle();
    // Switching trackpad triggers on started the devices at once.
    EXPECT_TRUE(pad->isStarted());
    EXPECT_TRUE(touch->currentlyActiveTouch());
    EXPECT_FALSE(pvl::UserDefaults::standard().boolForKey(QStringLiteral("trackpadConnected")));
    const int reads = env.trackpadSettingsReads;
    EXPECT_GE(reads, 1);
    advanceSettled(70);
    EXPECT_GT(env.trackpadSettingsReads, reads);
    // A stop requested before any start, without restart, does nothing.
    PVLTouch idle(env, recognizers, &framework);
    idle.mt_stop(false);
    idle.waitForBackgroundQueue();
    EXPECT_FALSE(idle.deviceList());
}

// With nothing to start and an earlier family string, the start is tried again 6 and
// 12 seconds later; the third start gives up and stores the empty family string.
TEST_F(TouchTest, emptyStartRetriesTwiceThenStoresEmptyFamilyString)
{
    addDevice(QStringLiteral("sim-0x81")); // not started: trackpad triggers unused
    pvl::UserDefaults::standard().setString(QStringLiteral("dValues"), QStringLiteral("81"));
    create();
    advanceSettled(1.0);
    EXPECT_EQ(touch->triedStartTimes(), 1);
    advanceSettled(5.9);
    EXPECT_EQ(touch->triedStartTimes(), 1);
    advanceSettled(0.1);
    EXPECT_EQ(touch->triedStartTimes(), 2);
    EXPECT_EQ(dValues(), QStringLiteral("81"));
    advanceSettled(6.0);
    EXPECT_EQ(touch->triedStartTimes(), 3);
    EXPECT_EQ(dValues(), QString());
    EXPECT_TRUE(pvl::UserDefaults::standard().hasKey(QStringLiteral("dValues")));
    // The empty family string ends the retries.
    advanceSettled(30);
    EXPECT_EQ(touch->triedStartTimes(), 3);
}

// A stop that hangs: the watchdog on the main thread restarts the program after two
// seconds, while the main thread goes on; a stop that finishes disarms it.
TEST_F(TouchTest, hangingStopRestartsProgramAfterTwoSeconds)
{
    auto pad = addDevice(QString());
    create();
    touch->setTouchpadUsed(true);
    settle();
    ASSERT_TRUE(pad->isStarted());

    touch->mt_stop(false);
    settle();
    advanceSettled(2.5);
    EXPECT_EQ(env.restarts, 0);

    touch->mt_stop(true);
    settle();
    pad->setStopHangs(true);
    touch->mt_stop(false);
    while (!pad->stopIsHanging())
        std::this_thread::yield();
    EXPECT_TRUE(touch->inMTStop());
    clock.advance(1.9);
    processEvents();
    EXPECT_EQ(env.restarts, 0);
    clock.advance(0.1);
    processEvents();
    EXPECT_EQ(env.restarts, 1);
    pad->releaseStop();
    settle();
    EXPECT_FALSE(touch->inMTStop());
    EXPECT_FALSE(touch->currentlyActiveTouch());
}

// Device checks asked for within 0.1 seconds of each other make one chain; a check
// that finds the same devices is repeated after 2, 3 and 5 more seconds.
TEST_F(TouchTest, repeatedDeviceChecksAreDeduplicatedAndChained)
{
    struct Case
    {
        double gap;
        bool force;
        int listsAfterFirstCheck;
    };
    // Each check makes one list of its own and one for the start it causes.
    const Case cases[] = {{0.05, true, 2}, {0.2, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        addDevice(QString());
        create();
        touch->setTouchpadUsed(true);
        advanceSettled(30); // the creation's own chain is over
        const int before = framework.deviceListsCreated();
        touch->checkMouseConnectedMultipleTimes(c.force);
        advanceSettled(c.gap);
        touch->checkMouseConnectedMultipleTimes(c.force);
        advanceSettled(1.0);
        EXPECT_EQ(framework.deviceListsCreated() - before, c.listsAfterFirstCheck);
        touch.reset();
        framework.removeAllDevices();
    }
    // Unforced, with nothing new: checks at 1, 3, 6 and 11 seconds, then no more.
    addDevice(QString());
    create();
    touch->setTouchpadUsed(true);
    advanceSettled(30);
    touch->checkMouseConnectedMultipleTimes(false);
    std::vector<int> lists;
    for (double step : {1.0, 2.0, 3.0, 5.0, 20.0}) {
        const int before = framework.deviceListsCreated();
        advanceSettled(step);
        lists.push_back(framework.deviceListsCreated() - before);
    }
    // The first check sees the device count for the first time in this chain only when
    // it changed; here the count is known, so each check goes on to the next.
    EXPECT_EQ(lists, (std::vector<int>{2, 2, 2, 2, 0}));
}

// Twenty-six USB events in one 30-second window, the last a connect, warn once per run.
TEST_F(TouchTest, constantlyDisconnectingUSBDeviceWarnsOnce)
{
    create();
    for (int burst = 0; burst < 2; ++burst) {
        for (int i = 0; i < 13; ++i) {
            framework.usbDeviceRemoved();
            framework.usbDeviceAdded();
        }
        processEvents();
        EXPECT_EQ(touch->usbConnectCount(), 26);
        advanceSettled(31);
        EXPECT_EQ(touch->usbConnectCount(), 0);
    }
    const auto shown = desktop.userNotificationsShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().title, QStringLiteral("USB Device Constantly Disconnecting"));
    EXPECT_TRUE(shown.first().actionButtonTitle.isEmpty());
    EXPECT_TRUE(shown.first().playsDefaultSound);

    // Events while asleep count nothing.
    env.asleep = true;
    framework.usbDeviceAdded();
    EXPECT_EQ(touch->usbConnectCount(), 0);
}

TEST_F(TouchTest, sessionSwitchStopsAndRestarts)
{
    auto pad = addDevice(QString());
    create();
    touch->setTouchpadUsed(true);
    settle();
    ASSERT_TRUE(pad->isStarted());
    center.post(QString::fromLatin1(pvl::SessionNotifications::sessionDidResignActive));
    settle();
    EXPECT_FALSE(pad->isStarted());
    EXPECT_FALSE(touch->currentlyActiveTouch());
    center.post(QString::fromLatin1(pvl::SessionNotifications::sessionDidBecomeActive));
    settle();
    EXPECT_TRUE(pad->isStarted());
    EXPECT_TRUE(touch->currentlyActiveTouch());
    // Switched off: recognition stops and the system force response comes back.
    touch->disable(true);
    EXPECT_FALSE(touch->currentlyActiveTouch());
    touch->disable(false);
    EXPECT_TRUE(touch->currentlyActiveTouch());
}

// The infrared remote's buttons as plug-in notifications, and tablet support over a
// simulated tablet layer.

#include "../../common/PvlTest.h"

#include "input/devices/PVLRemoteController.h"
#include "input/devices/PVLWacomSupport.h"
#include "platform/infrared/InfraredRemote.h"

#include "platform/multitouch/SimMultitouch.h"

#include <QCoreApplication>

namespace {

// Simulated hardware stands in for the infrared receiver, the display and the tablets, and the
// tests check what the controllers do with it. The remote tests install a controller over the
// simulated reader, press button codes and read the resulting plug-in ids back from the
// notification bus. The tablet tests add and remove devices on a simulated layer and check which
// of them are started and carry the contact callback. The feature switches live in the defaults,
// so a test sets them before the start or lookup that depends on them.
class RemoteControllerTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        defaults->setBool("useAppleRemotePlugin", true);
        PVLRemoteController::install({&reader, &display, [this] { ++driverAlerts; }});
    }
    void TearDown() override
    {
        // Reset here because the controller was given pointers to reader and display and a lambda
        // that captures this fixture; all of them still exist at this point.
        PVLRemoteController::reset();
        PvlTest::TearDown();
    }
    // The plug-in ids posted since the last call.
    QStringList posted()
    {
        QStringList ids;
        const auto log = bus.log();
        for (size_t i = m_seen; i < log.size(); ++i)
            if (log[i].name == "PVLPluginNotification")
                ids << log[i].userInfo.value("Apple Remote Plugin").toString();
        // The mark moves past the whole log, including entries with other names, so the next call
        // looks at new entries only.
        m_seen = log.size();
        return ids;
    }
    PVLRemoteController* started()
    {
        PVLRemoteController* r = PVLRemoteController::sharedPVLRemoteController();
        // A null controller is passed on to the caller, whose ASSERT_NE then ends the test.
        if (r) {
            r->startListening();
            processEvents();
        }
        return r;
    }

    pvl::SimInfraredRemoteReader reader;
    pvl::SimDisplayPower display;
    int driverAlerts = 0;
    size_t m_seen = 0;
};

TEST_F(RemoteControllerTest, RegistersAsPluginWithFourteenTriggers)
{
    ASSERT_NE(PVLRemoteController::sharedPVLRemoteController(), nullptr);
    const auto log = bus.log();
    // One entry in all: the lookup registers the plug-in and posts nothing else.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].name, "PVLPluginRegistration");
    const QVariantMap names = log[0].userInfo.value("Apple Remote Plugin").toMap();
    EXPECT_EQ(names.size(), 14);
    EXPECT_EQ(names.value("1").toString(), "Up");
    EXPECT_EQ(names.value("9").toString(), "Play/Pause (only on aluminum remote)");
    EXPECT_EQ(names.value("14").toString(), "Center, Holding");
}

TEST_F(RemoteControllerTest, ButtonEdgesAndTheFirstButtonAfterDisplaySleep)
{
    ASSERT_NE(started(), nullptr);
    EXPECT_EQ(reader.openMode(), pvl::InfraredRemoteReader::Exclusive);
    struct Row
    {
        int code;
        bool pressed;
        QStringList ids;
    };
    // The rows run in order on one controller. In this table a hold code is the button code plus
    // 65536: 1 becomes 65537 and 5 becomes 65541. A held Up therefore goes 1 pressed (nothing),
    // 65537 pressed ("2"), 65537 released (nothing).
    const Row rows[] = {
        {1, true, {}},         {1, false, {"1"}}, // Up: on release
        {1, true, {}},         {65537, true, {"2"}}, // Up held: the hold code when pressed
        {65537, false, {}},    {5, true, {"13"}}, // Center: on press
        {5, false, {}},        {65541, true, {"14"}}, {7, false, {"9"}}, {6, false, {"11"}},
        {65542, true, {"12"}}, {4, false, {"7"}},     {2, false, {"3"}}, {3, false, {"5"}},
        {8, false, {}},        {65544, true, {}}, // unknown codes
    };
    // The comma operator finishes the press before posted() reads the log, so a row is compared
    // with its own ids only.
    for (const Row& r : rows)
        EXPECT_EQ((reader.press(r.code, r.pressed), posted()), r.ids) << r.code << " " << r.pressed;

    display.sleepDisplay();
    reader.press(5, true); // only wakes the display
    EXPECT_TRUE(posted().isEmpty());
    EXPECT_EQ(display.wakes, 1);
    // The same code and edge as before now posts "13", because the display is awake again.
    reader.press(5, true);
    EXPECT_EQ(posted(), QStringList{"13"});
}

TEST_F(RemoteControllerTest, ModesDriverAlertAndSwitchedOff)
{
    PVLRemoteController* r = started();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reader.starts, 1);
    r->startListening(); // same mode: not restarted
    processEvents();
    EXPECT_EQ(reader.starts, 1);
    // The reader is already running exclusively; the next startListening finds a different mode
    // and restarts it, taking starts from 1 to 2.
    defaults->setBool("PVLDontUseExclusiveRemoteMode", true);
    r->startListening();
    processEvents();
    EXPECT_EQ(reader.starts, 2);
    EXPECT_EQ(reader.openMode(), pvl::InfraredRemoteReader::Shared);
    r->stopListening();
    EXPECT_FALSE(reader.isStarted());

    // The reader now reports a missing driver for the mode about to be used, so the start ends in
    // one alert and a stopped reader.
    reader.driverNeededMode = pvl::InfraredRemoteReader::Shared;
    r->startListening();
    processEvents();
    EXPECT_EQ(driverAlerts, 1);
    EXPECT_FALSE(reader.isStarted());

    PVLRemoteController::reset();
    defaults->setBool("useAppleRemotePlugin", false);
    PVLRemoteController::install({&reader, &display, {}});
    EXPECT_EQ(PVLRemoteController::sharedPVLRemoteController(), nullptr);
}

TEST_F(RemoteControllerTest, NoReceiverOnThisSystem)
{
    pvl::UnavailableInfraredReader none;
    PVLRemoteController::reset();
    PVLRemoteController::install({&none, nullptr, {}});
    PVLRemoteController* r = started();
    ASSERT_NE(r, nullptr);
    r->startListening();
    processEvents();
    EXPECT_FALSE(none.isStarted());
}

// Tablet support over a simulated tablet layer.
class TabletTest : public PvlTest
{
protected:
    PVLWacomSupport::Neighbours neighbours()
    {
        return {[this] { ++connected; }, &tablets};
    }
    static int frame(pvl::MultitouchDevice*, const MultitouchContact*, int, double, int, void*) { return 0; }
    // The fixture is the callback's context pointer. Only registrations are counted, so frame
    // ignores its arguments.
    const pvl::ContactFrameCallback finger{&TabletTest::frame, this};

    pvl::SimMultitouchFramework tablets;
    int connected = 0;
};

TEST_F(TabletTest, StartedOnceWhenSwitchedOnAndTabletsFollowTheLayer)
{
    PVLWacomSupport support(neighbours());
    support.setFingerCallback(finger);
    auto first = tablets.addDevice("tablet-1");
    auto second = tablets.addDevice("tablet-2");

    support.startWacom(); // switched off: nothing started
    EXPECT_FALSE(support.wacomActivated());
    EXPECT_FALSE(first->isStarted());

    defaults->setBool("PVLWacomEnabled", true);
    support.startWacomIfNecessary();
    // The second call must find the support active; another start would raise the device list
    // count and connected to 2.
    support.startWacomIfNecessary();
    processEvents();
    EXPECT_TRUE(support.wacomActivated());
    EXPECT_EQ(tablets.deviceListsCreated(), 1);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(support.attachedTablets(), 2);
    for (const auto& t : {first, second}) {
        EXPECT_EQ(t->startCount(), 1);
        EXPECT_EQ(t->contactFrameCallbackCount(), 1);
    }

    // A tablet plugged in, one unplugged: the layer reports it.
    auto third = tablets.addDevice("tablet-3");
    tablets.removeDevice(first);
    tablets.multitouchDeviceFound();
    // The count is 2 before and after the change, so it proves nothing alone; the checks on the
    // single devices show that third replaced first.
    EXPECT_EQ(support.attachedTablets(), 2);
    EXPECT_EQ(third->startCount(), 1);
    EXPECT_EQ(third->contactFrameCallbackCount(), 1);
    EXPECT_EQ(second->startCount(), 1); // kept running
    EXPECT_FALSE(first->isStarted());
    EXPECT_EQ(first->contactFrameCallbackCount(), 0);

    // The end of the program: no frame reaches the callback any more.
    support.stopWacom();
    for (const auto& t : {second, third}) {
        EXPECT_FALSE(t->isStarted());
        EXPECT_EQ(t->contactFrameCallbackCount(), 0);
    }
    // A device report after the stop must not start the tablets again.
    tablets.multitouchDeviceFound();
    EXPECT_FALSE(third->isStarted());
}

TEST_F(TabletTest, MoreTabletsThanTheBufferRegistersNone)
{
    PVLWacomSupport support(neighbours());
    support.setFingerCallback(finger);
    std::vector<std::shared_ptr<pvl::SimMultitouchDevice>> all;
    // The <= adds kMaxTablets + 1 devices, one more than the limit.
    for (int i = 0; i <= PVLWacomSupport::kMaxTablets; ++i)
        all.push_back(tablets.addDevice(QString("tablet-%1").arg(i)));
    defaults->setBool("PVLWacomEnabled", true);
    support.startWacom();
    // Too many tablets is not a failed start: the support counts as active with nothing attached.
    EXPECT_TRUE(support.wacomActivated());
    EXPECT_EQ(support.attachedTablets(), 0);
    EXPECT_EQ(all.front()->contactFrameCallbackCount(), 0);
    EXPECT_FALSE(all.back()->isStarted());
}

TEST_F(TabletTest, WithoutATabletLayerTheStartFailsAndIsTriedAgain)
{
    PVLWacomSupport support({{}, nullptr});
    defaults->setBool("PVLWacomEnabled", true);
    support.startWacom();
    EXPECT_FALSE(support.wacomActivated());
    // The setting is on, yet this is false after the failure, which lets the same object start
    // once it has a layer.
    EXPECT_FALSE(support.wacomSupportEnabled()); // the next settings change tries again
    support.setNeighbours(neighbours());
    support.startWacom();
    EXPECT_TRUE(support.wacomActivated());
}

} // namespace

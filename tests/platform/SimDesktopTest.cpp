#include "PvlTest.h"

using namespace pvl;

class SimDesktopTest : public PvlTest
{
};

TEST_F(SimDesktopTest, FrontmostAppFollowsActivationAndTermination)
{
    desktop.launchApplication({"com.example.editor", "Editor", 100, {}, false});
    desktop.launchApplication({"com.example.browser", "Browser", 200, {}, false});
    EXPECT_FALSE(pvl::desktop().frontmostApplication());
    EXPECT_TRUE(desktop.activateApplication(200));
    EXPECT_EQ(pvl::desktop().frontmostApplication()->bundleIdentifier, "com.example.browser");
    EXPECT_FALSE(desktop.activateApplication(999));
    desktop.terminateApplication(200);
    EXPECT_FALSE(pvl::desktop().frontmostApplication());
    EXPECT_EQ(pvl::desktop().runningApplications().size(), 1);
}

TEST_F(SimDesktopTest, AlertsAreRecordedAndAnsweredInOrder)
{
    desktop.queueAlertResponse({1, true});
    const auto first = pvl::desktop().runModalAlert({"Title", "Info", {"OK", "Cancel"}, true});
    const auto second = pvl::desktop().runModalAlert({"Again", "", {"OK"}, false});
    EXPECT_EQ(first.buttonIndex, 1);
    EXPECT_TRUE(first.suppressionChecked);
    EXPECT_EQ(second.buttonIndex, 0);
    ASSERT_EQ(desktop.alertsShown().size(), 2);
    EXPECT_EQ(desktop.alertsShown()[0].messageText, "Title");
}

TEST_F(SimDesktopTest, MainScreenIsTheFirstScreen)
{
    desktop.setScreens({{QRectF(0, 0, 2560, 1440), QRectF(0, 30, 2560, 1410), "A"},
                        {QRectF(2560, 0, 1920, 1080), QRectF(2560, 0, 1920, 1080), "B"}});
    EXPECT_EQ(pvl::desktop().mainScreen().name, "A");
    EXPECT_EQ(pvl::desktop().screens().size(), 2);
}

/*
 * Drives the simulated desktop through the fixture's desktop object and checks two results: the
 * notifications it posts, and the answers read back through pvl::desktop(). The fixture appends
 * each notification it observes to one list, in order of arrival, so a test can compare the names
 * first and then look into userInfo by index. Several calls are repeated or use unknown ids, to
 * show that they add nothing to the list.
 */
#include "PvlTest.h"

#include "platform/desktop/WorkspaceNotifications.h"

using namespace pvl;
namespace WN = pvl::WorkspaceNotifications;

// The workspace and input context of the simulated desktop: what it posts and what it
// answers, as the context tracker relies on.
class SimDesktopContextTest : public PvlTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the observer is attached, so anything posted during it stays
        // out of the list.
        PvlTest::SetUp();
        m_observer = ScopedObserver(
            center, center.addObserver({}, nullptr, [this](const Notification& n) { posted.append(n); }));
    }
    QStringList postedNames() const
    {
        QStringList names;
        for (const auto& n : posted)
            names << n.name;
        return names;
    }

    QList<Notification> posted;

private:
    // Declared after posted and so destroyed before it: the list the callback appends to outlives
    // the observer.
    ScopedObserver m_observer;
};

TEST_F(SimDesktopContextTest, AppLifecyclePostsNotificationsWithTheApplication)
{
    desktop.launchApplication(
        {"com.example.editor", "Editor", 100, "/opt/editor/bin/editor", false, "/opt/editor", "editor"});
    desktop.launchApplication({"com.example.browser", "Browser", 200, {}, false});
    ASSERT_TRUE(desktop.activateApplication(100));
    ASSERT_TRUE(desktop.activateApplication(100)); // already frontmost: no second post
    ASSERT_TRUE(desktop.activateApplication(200, /*notify=*/false));
    desktop.terminateApplication(100);
    desktop.terminateApplication(999); // not running: nothing

    // Seven calls give four posts: two launches, one activation and one termination.
    EXPECT_EQ(postedNames(),
              (QStringList{WN::didLaunchApplication, WN::didLaunchApplication, WN::didActivateApplication,
                           WN::didTerminateApplication}));
    const auto activated = applicationFromUserInfo(posted[2].userInfo);
    ASSERT_TRUE(activated);
    EXPECT_EQ(activated->bundleIdentifier, "com.example.editor");
    EXPECT_EQ(activated->bundlePath, "/opt/editor");
    EXPECT_EQ(activated->processName, "editor");
    EXPECT_EQ(pvl::desktop().frontmostApplication()->pid, 200); // switched without a post
    EXPECT_FALSE(applicationFromUserInfo({}));
}

TEST_F(SimDesktopContextTest, WindowsFocusAndTitles)
{
    desktop.launchApplication({"com.example.editor", "Editor", 100, {}, false});
    desktop.addWindow({1, 100, "Untitled", QRectF(0, 0, 800, 600)});
    desktop.addWindow({2, 100, "Notes.txt", QRectF(50, 50, 800, 600)});
    EXPECT_FALSE(pvl::desktop().focusedWindow(100));
    // Drops what was posted so far, so that index 0 below is the focus change and index 1 the new
    // title.
    posted.clear();

    ASSERT_TRUE(desktop.focusWindow(1));
    EXPECT_EQ(pvl::desktop().focusedWindow(100)->title, "Untitled");
    EXPECT_EQ(pvl::desktop().windowList().first().windowNumber, 1); // focused comes to the front
    ASSERT_TRUE(desktop.setWindowTitle(1, "Report.txt"));
    EXPECT_EQ(pvl::desktop().focusedWindow(100)->title, "Report.txt");
    EXPECT_FALSE(desktop.setWindowTitle(42, "none"));
    EXPECT_FALSE(desktop.focusWindow(42));

    // The two calls for window 42 returned false and posted nothing.
    ASSERT_EQ(postedNames(), (QStringList{WN::focusedWindowDidChange, WN::windowTitleDidChange}));
    EXPECT_EQ(posted[1].userInfo.value(WN::kTitleKey).toString(), "Report.txt");
    EXPECT_EQ(posted[1].userInfo.value(WN::kPidKey).toLongLong(), 100);

    // Ending the process also removes both its windows and its focus.
    desktop.terminateApplication(100);
    EXPECT_TRUE(pvl::desktop().windowList().isEmpty());
    EXPECT_FALSE(pvl::desktop().focusedWindow(100));
}

TEST_F(SimDesktopContextTest, WifiAndKeyboardLayoutPostOnlyOnChange)
{
    EXPECT_EQ(pvl::desktop().wifiNetworkName(), "");
    desktop.setWifiNetworkName("Office");
    desktop.setWifiNetworkName("Office");
    desktop.setKeyboardLayout("de");
    desktop.setKeyboardLayout("de");
    // Clearing the name counts as a change: five calls give three posts, for Office, de and the
    // empty name.
    desktop.setWifiNetworkName("");
    EXPECT_EQ(postedNames(),
              (QStringList{WN::wifiNetworkDidChange, WN::keyboardLayoutDidChange, WN::wifiNetworkDidChange}));
    EXPECT_EQ(posted[0].userInfo.value(WN::kSSIDKey).toString(), "Office");
    EXPECT_EQ(pvl::desktop().keyboardLayout(), "de");
}

TEST_F(SimDesktopContextTest, IdleTimeFollowsTheProgramsClock)
{
    EXPECT_EQ(pvl::desktop().secondsSinceLastInputEvent(), 0); // no input recorded yet
    desktop.noteUserInput();
    // Idle time is measured on the clock that advance moves, so 25 seconds pass without waiting,
    // and the next input brings the count back to 0.
    advance(25);
    EXPECT_DOUBLE_EQ(pvl::desktop().secondsSinceLastInputEvent(), 25);
    desktop.noteUserInput();
    EXPECT_DOUBLE_EQ(pvl::desktop().secondsSinceLastInputEvent(), 0);
}

TEST_F(SimDesktopContextTest, SecureInputAndUserNotifications)
{
    // The answer is -1 while no process has been set.
    EXPECT_EQ(pvl::desktop().secureInputProcessId(), -1);
    desktop.setSecureInputProcessId(321);
    EXPECT_EQ(pvl::desktop().secureInputProcessId(), 321);
    pvl::desktop().deliverUserNotification({"Title", "Text", "More Info...", true});
    ASSERT_EQ(desktop.userNotificationsShown().size(), 1);
    EXPECT_EQ(desktop.userNotificationsShown()[0].actionButtonTitle, "More Info...");
}

// The system actions on a real X server (Xvfb with openbox): desktop switches, the
// desktop overview and an added desktop as wmctrl and xprop see them, media keys as the
// keysyms xev reports, and the X server's screen saver where no session service runs.

#include "../actions/SystemActionsTest.h"
#include "PvlXDisplayFixture.h"

#include "actions/PVLAppActions.h"
#include "platform/x11/LinuxSystemControls.h"
#include "platform/x11/LinuxSystemServices.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11EventPoster.h"

#include <QRegularExpression>

#include <xcb/screensaver.h>

namespace {

class X11SystemActionsTest : public systemtest::SystemActionsTest
{
protected:
    static void SetUpTestSuite()
    {
        display = new PvlXDisplay;
        ASSERT_TRUE(display->start()) << display->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
    }
    void SetUp() override
    {
        SystemActionsTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        x11Desktop = std::make_unique<pvl::X11Desktop>(*x);
        realPoster = std::make_unique<pvl::X11EventPoster>(*x, own);
        ASSERT_TRUE(realPoster->isAvailable());
        linux =
            std::make_unique<pvl::LinuxSystemServices>(x.get(), QDBusConnection(QString()), QDBusConnection(QString()));
        pvl::setDesktop(x11Desktop.get());
        pvl::setEventPoster(realPoster.get());
        pvl::setSystemServices(linux.get());
        makeSystem();
    }
    void TearDown() override
    {
        system.reset();
        pvl::setSystemServices(&services);
        pvl::setEventPoster(&poster);
        pvl::setDesktop(&desktop);
        linux.reset();
        realPoster.reset();
        x11Desktop.reset();
        x.reset();
        SystemActionsTest::TearDown();
    }

    // wmctrl's desktop list: the number of desktops and the current one (from 0).
    std::pair<int, int> desktopsAsWmctrlSeesThem()
    {
        const QStringList lines = display->run("wmctrl", {"-d"}).value_or(QString()).split('\n', Qt::SkipEmptyParts);
        int current = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].section(' ', 0, 0, QString::SectionSkipEmpty) == QString::number(i) &&
                lines[i].section(' ', 1, 1, QString::SectionSkipEmpty) == "*")
                current = i;
        return {int(lines.size()), current};
    }
    bool wmctrlShows(int count, int current)
    {
        return pvlWaitUntil([&] { return desktopsAsWmctrlSeesThem() == std::pair(count, current); },
                            PvlXDisplay::kTimeoutMs);
    }
    std::optional<int> showingDesktop()
    {
        static const QRegularExpression re(R"(= (\d+))");
        const auto m = re.match(display->run("xprop", {"-root", "_NET_SHOWING_DESKTOP"}).value_or(QString()));
        if (!m.hasMatch())
            return std::nullopt;
        return m.captured(1).toInt();
    }

    static PvlXDisplay* display;
    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11Desktop> x11Desktop;
    pvl::OwnEventTable own;
    std::unique_ptr<pvl::X11EventPoster> realPoster;
    std::unique_ptr<pvl::LinuxSystemServices> linux;
};
PvlXDisplay* X11SystemActionsTest::display = nullptr;

TEST_F(X11SystemActionsTest, DesktopSwitchesOverviewAndAnAddedDesktopShowInTheWindowManager)
{
    // openbox's four desktops, once its event loop runs: it announces its desktops before
    // it reads requests, and a switch asked for meanwhile can be undone by its own start.
    // wmctrl's switches show when it answers.
    ASSERT_TRUE(pvlWaitUntil([&] { return desktopsAsWmctrlSeesThem().first == 4; }, PvlXDisplay::kTimeoutMs))
        << desktopsAsWmctrlSeesThem().first;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            display->run("wmctrl", {"-s", "1"});
            return desktopsAsWmctrlSeesThem() == std::pair(4, 1);
        },
        PvlXDisplay::kTimeoutMs));
    ASSERT_TRUE(display->run("wmctrl", {"-s", "0"}));
    ASSERT_TRUE(wmctrlShows(4, 0));
    const int count = 4;
    perform(209); // desktop 3
    EXPECT_TRUE(wmctrlShows(count, 2));
    perform(207); // desktop 1
    EXPECT_TRUE(wmctrlShows(count, 0));
    // A desktop the window manager does not have: nothing changes.
    perform(232);
    EXPECT_EQ(desktopsAsWmctrlSeesThem(), std::pair(count, 0));

    // Show Desktop is a toggle the program remembers.
    perform(45);
    EXPECT_TRUE(pvlWaitUntil([&] { return showingDesktop() == 1; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(actions->lastPerformedAction(), 3);
    perform(45);
    EXPECT_TRUE(pvlWaitUntil([&] { return showingDesktop() == 0; }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(actions->lastPerformedAction(), -1);

    // Mission Control does not exist here: adding a desktop asks the window manager.
    perform(196);
    EXPECT_TRUE(wmctrlShows(count + 1, 0));
    EXPECT_EQ(actions->lastPerformedAction(), -1);
    perform(5);
    EXPECT_EQ(actions->lastPerformedAction(), -1);
    EXPECT_TRUE(logged("ACT").contains("MissionControl not available on this system"));
}

TEST_F(X11SystemActionsTest, MediaKeysReachTheFocusedWindowAsTheirKeysyms)
{
    QProcess* xev = display->startClient("stdbuf", {"-oL", "xev", "-event", "keyboard", "-geometry", "300x200+50+50"});
    ASSERT_TRUE(xev);
    const auto found = display->run("xdotool", {"search", "--sync", "--name", "^Event Tester$"});
    ASSERT_TRUE(found && !found->isEmpty());
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", found->section('\n', 0, 0)}));
    ASSERT_TRUE(pvlWaitUntil([&] { return x11Desktop->frontmostApplication().has_value(); }, PvlXDisplay::kTimeoutMs));

    QString output;
    auto keysyms = [&](int count) {
        static const QRegularExpression press(R"(KeyPress event.*?keysym 0x[0-9a-f]+, (\w+)\))",
                                              QRegularExpression::DotMatchesEverythingOption);
        QStringList names;
        pvlWaitUntil(
            [&] {
                output += QString::fromUtf8(xev->readAllStandardOutput());
                names.clear();
                for (auto it = press.globalMatch(output); it.hasNext();)
                    names << it.next().captured(1);
                return names.size() >= count;
            },
            PvlXDisplay::kTimeoutMs);
        output.clear();
        return names;
    };
    perform(23); // play
    EXPECT_EQ(keysyms(1), QStringList{"XF86AudioPlay"});
    perform(27); // next
    EXPECT_EQ(keysyms(1), QStringList{"XF86AudioNext"});
    perform(28); // brightness up
    EXPECT_EQ(keysyms(1), QStringList{"XF86MonBrightnessUp"});
    perform(31); // keyboard light up
    EXPECT_EQ(keysyms(1), QStringList{"XF86KbdBrightnessUp"});
}

TEST_F(X11SystemActionsTest, ApplicationSwitcherIsTheWindowManagersAltTab)
{
    // Two windows; the switcher moves the focus from the front one to the other.
    std::vector<QString> windows;
    for (const char* title : {"switch-a", "switch-b"}) {
        ASSERT_TRUE(display->startClient("xterm", {"-T", title, "-geometry", "40x10"}));
        const auto found = display->run("xdotool", {"search", "--sync", "--name", QStringLiteral("^%1$").arg(title)});
        ASSERT_TRUE(found && !found->isEmpty());
        windows.push_back(found->section('\n', 0, 0));
    }
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", windows[1]}));
    auto active = [&] { return display->run("xdotool", {"getactivewindow"}).value_or(QString()).trimmed(); };
    ASSERT_EQ(active(), windows[1]);

    pvl::LinuxSystemControls controls(x.get(), QDBusConnection(QString()));
    pvl::setSystemControls(&controls);
    PVLAppActions apps(*actions, neighbours, {});
    apps.applicationSwitcherSpecial(false, true);
    EXPECT_TRUE(pvlWaitUntil([&] { return active() == windows[0]; }, PvlXDisplay::kTimeoutMs))
        << active().toStdString();
    // Alt is up again: typing goes on as before.
    EXPECT_EQ(pvl::eventPoster().heldModifierFlags(), 0u);
    pvl::setSystemControls(nullptr);
    display->run("xdotool", {"windowkill", windows[0]});
    display->run("xdotool", {"windowkill", windows[1]});
}

// No org.freedesktop.ScreenSaver on the session bus (the fixture gives the services no
// bus at all): the X server's own screen saver starts, as its extension reports.
TEST_F(X11SystemActionsTest, WithoutTheSessionsServiceTheXServersScreenSaverStarts)
{
    const auto state = [&]() -> int {
        xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(
            x->connection(), xcb_screensaver_query_info(x->connection(), x->root()), nullptr);
        const int s = reply ? reply->state : -1;
        free(reply);
        return s;
    };
    ASSERT_EQ(state(), XCB_SCREENSAVER_STATE_OFF);
    perform(202);
    EXPECT_TRUE(pvlWaitUntil([&] { return state() == XCB_SCREENSAVER_STATE_ON; }, PvlXDisplay::kTimeoutMs)) << state();
    EXPECT_TRUE(logged("ACT").filter("not available").isEmpty());
    // Woken again for the tests that follow on the same display.
    xcb_force_screen_saver(x->connection(), XCB_SCREEN_SAVER_RESET);
    xcb_flush(x->connection());
    EXPECT_TRUE(pvlWaitUntil([&] { return state() == XCB_SCREENSAVER_STATE_OFF; }, PvlXDisplay::kTimeoutMs));
}

} // namespace

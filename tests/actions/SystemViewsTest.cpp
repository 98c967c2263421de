// The overview memory as a table of action sequences, desktop switches and window moves
// by action number, and adding a desktop.

#include "SystemActionsTest.h"

namespace {

using systemtest::SystemActionsTest;

// Checks how the actions remember an open overview, and how they switch desktops, move windows to
// spaces and add a desktop. The memory is the engine's last performed action together with a note
// of clicks: an action that finds an overview open closes it by asking for the same overview
// again, and does nothing else. The table test runs sequences on a new system object per case,
// since each step depends on the ones before. Delayed steps are checked by advancing the simulated
// time in small amounts.
class SystemViewsTest : public SystemActionsTest
{ };

struct Step
{
    // An action number, or 0 with a word: "click", "switcher" (the application switcher
    // opened), "keyboardLightUp".
    qint64 action;
    const char* word;
    // The services' calls the step made, joined by "; ".
    const char* calls;
    // The last performed action after the step. In the table 1 is Mission Control, 2 application
    // windows, 3 the desktop, 5 Spaces, 6 the switcher, 7 Launchpad, 8 Mission Control with
    // previews, and -1 nothing to close.
    qint64 lastAfter;
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
    // Service calls the system refuses in this case; most rows leave it out.
    QStringList unavailable = {};
};

TEST_F(SystemViewsTest, OverviewMemoryTable)
{
    // A click leaves the number at 1, yet the following 45 opens the desktop at once, so the click
    // is remembered apart from the number. A refused overview still shows as a call but leaves -1,
    // so the next one opens.
    const Case cases[] = {
        {"Mission Control thrice: opens, closes, opens",
         {{5, "", "overview MissionControl", 1},
          {5, "", "overview MissionControl", -1},
          {5, "", "overview MissionControl", 1}}},
        {"a click ends the memory: Show Desktop opens at once",
         {{5, "", "overview MissionControl", 1}, {0, "click", "", 1}, {45, "", "overview Desktop", 3}}},
        {"Launchpad after Mission Control only closes it",
         {{5, "", "overview MissionControl", 1},
          {115, "", "overview MissionControl", -1},
          {115, "", "overview Launchpad", 7}}},
        {"Dashboard with an overview open closes it and shows nothing",
         {{6, "", "overview ApplicationWindows", 2}, {8, "", "overview ApplicationWindows", -1}}},
        {"Dashboard alone", {{8, "", "overview Dashboard", -1}}},
        {"the application switcher is not closed first",
         {{0, "switcher", "", 6}, {5, "", "overview MissionControl", 1}}},
        {"Spaces then Show Desktop then Show Desktop",
         {{7, "", "overview Spaces", 5},
          {45, "", "overview Spaces", -1},
          {45, "", "overview Desktop", 3},
          {45, "", "overview Desktop", -1}}},
        {"Mission Control with previews, closed by sort",
         {{165, "", "overview MissionControl", 8},
          {103, "", "overview MissionControl", -1},
          {103, "", "overview MissionControl", 1}}},
        {"a media key clears the memory: the next overview opens",
         {{5, "", "overview MissionControl", 1}, {27, "", "", -1}, {45, "", "overview Desktop", 3}}},
        {"the keyboard light up keeps it: the next overview closes",
         {{5, "", "overview MissionControl", 1}, {31, "", "", 1}, {45, "", "overview MissionControl", -1}}},
        {"the file manager while an overview is open only closes it",
         {{45, "", "overview Desktop", 3}, {10, "", "overview Desktop", -1}}},
        {"sleep while an overview is open only closes it",
         {{45, "", "overview Desktop", 3}, {14, "", "overview Desktop", -1}, {14, "", "suspend", -1}}},
        {"a click with no overview open changes nothing",
         {{0, "click", "", -1}, {5, "", "overview MissionControl", 1}}},
        {"an overview the system lacks is not remembered",
         {{5, "", "overview MissionControl", -1}, {45, "", "overview Desktop", 3}},
         {"overview MissionControl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.reset();
        // Set for each case, an empty list included, so a refusal does not last into the next one.
        services.setUnavailable(c.unavailable);
        makeSystem();
        int i = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(i++);
            const QString word = QLatin1String(s.word);
            if (word == "click")
                system->clicked();
            else if (word == "switcher")
                actions->setLastPerformedAction(6);
            else
                perform(s.action);
            const QStringList calls = services.takeCalls();
            EXPECT_EQ(calls.join("; "), QLatin1String(s.calls));
            EXPECT_EQ(actions->lastPerformedAction(), s.lastAfter);
        }
        // Lets delayed work finish while its object still exists, such as the key that action 103
        // posts a moment later, so that it does not land in the next case.
        advance(1);
    }
}

TEST_F(SystemViewsTest, SortShortcutFollowsMissionControl)
{
    makeSystem();
    perform(103);
    // The shortcut must wait for Mission Control: nothing is posted at once, and key 18 with
    // command comes within the next 0.1 seconds.
    EXPECT_FALSE(take().join(';').contains("post:keyDown"));
    advance(0.1);
    const QStringList after = take();
    EXPECT_TRUE(after.contains("post:keyDown 18 cmd kbd session")) << after.join('\n').toStdString();
}

TEST_F(SystemViewsTest, DesktopSwitchesByActionNumber)
{
    desktop.setNumberOfDesktops(16);
    makeSystem();
    // Desktops 1-9 from 207, 10-16 from 226.
    for (qint64 action = 207; action <= 232; ++action) {
        // The numbers 216 to 225 do not switch desktops; the window moves use most of them.
        if (action > 215 && action < 226)
            continue;
        // Desktops count from 0 here: 207 gives 0, 215 gives 8, 226 gives 9 and 232 gives 15, the
        // last of the sixteen.
        const int desk = action <= 215 ? int(action - 207) : int(action - 226 + 9);
        // Starts from a different desktop, so that an action which does nothing cannot pass.
        desktop.switchToDesktop(desk == 0 ? 1 : 0);
        perform(action);
        EXPECT_EQ(desktop.currentDesktop(), desk) << action;
    }
    // A desktop the system does not have: nothing changes.
    desktop.setNumberOfDesktops(4);
    desktop.switchToDesktop(2);
    // 213 means index 6, the seventh desktop, which the message counts from one. Only four exist,
    // so desktop 2 stays current.
    perform(213);
    EXPECT_EQ(desktop.currentDesktop(), 2);
    EXPECT_TRUE(logged("ACT").contains("no desktop 7 to switch to"));
}

TEST_F(SystemViewsTest, WindowMovesToSpacesThroughTheWindowManager)
{
    desktop.setSupportsSplitView(true);
    makeSystem();
    // The ids follow the order of the actions but not their distance: 220 gives 2018 and 222 gives
    // 2019, as 221 has no space.
    const std::pair<qint64, qint64> cases[] = {
        {216, 2014}, {217, 2015}, {218, 2016}, {219, 2017}, {220, 2018}, {222, 2019}, {223, 2020},
        {224, 2021}, {225, 2022}, {236, 2023}, {237, 2024}, {238, 2025}, {239, 2026}, {240, 2027},
        {241, 2028}, {242, 2029}, {151, 2010}, {152, 2011}, {163, 2012}, {164, 2013},
    };
    for (const auto& [action, id] : cases) {
        perform(action);
        EXPECT_EQ(takeWithoutTail(), QStringList{QStringLiteral("windows:moveWindow:(%1)").arg(id)}) << action;
    }
    for (qint64 none : {221, 226, 233, 235, 243}) {
        // Called directly, because performing 226 would switch to a desktop. No action sequence
        // runs, so even the usual reset line must be absent.
        system->moveWindowToSpace(none);
        EXPECT_EQ(take(), QStringList()) << none;
        EXPECT_EQ(PVLSystemActions::spaceIdForAction(none), 0);
    }
    // Without split view the window stays.
    desktop.setSupportsSplitView(false);
    perform(163);
    EXPECT_EQ(takeWithoutTail(), QStringList());
    EXPECT_TRUE(logged("ACT").contains("split view not available on this system"));
}

TEST_F(SystemViewsTest, AddingADesktopThroughTheOverview)
{
    makeSystem();
    // Opens Mission Control, moves the pointer to the corner where a desktop is added, wiggles it,
    // clicks, sends key 53 and puts the pointer back. The steps are spread over 0.9 seconds.
    perform(196);
    EXPECT_EQ(services.takeCalls(), QStringList{"overview MissionControl"});
    EXPECT_EQ(actions->lastPerformedAction(), 8);
    EXPECT_EQ(takeWithoutTail(), QStringList());
    advance(0.5);
    // Five in from the right edge of the 1920 wide screen and four down from its top. The full
    // frame is used, not the available area that starts at 25.
    EXPECT_EQ(desktop.pointerLocation(), QPointF(1915, 4));
    // The position is saved before the moves, and the four deltas add up to zero, so the wiggle
    // ends where it began.
    EXPECT_EQ(takeWithoutTail(),
              (QStringList{"pointer:saveCurrentMousePosition()",
                           "pointer:moveMouseWithAccelerationAndWithDeltaX:deltaY:(1,2)",
                           "pointer:moveMouseWithAccelerationAndWithDeltaX:deltaY:(-1,-2)",
                           "pointer:moveMouseWithAccelerationAndWithDeltaX:deltaY:(1,0)",
                           "pointer:moveMouseWithAccelerationAndWithDeltaX:deltaY:(-1,0)"}));
    advance(0.1);
    EXPECT_EQ(take().size(), 2); // the wiggle again
    advance(0.15);
    EXPECT_EQ(take(), QStringList{"pointer:leftclick()"});
    advance(0.15);
    const QStringList last = take();
    EXPECT_TRUE(last.contains("post:keyDown 53 kbd session")) << last.join('\n').toStdString();
    // Restoring comes last, after the click and the key have been sent.
    EXPECT_EQ(last.last(), "pointer:restoreSavedMousePosition()");
}

TEST_F(SystemViewsTest, AddingADesktopWithoutOverviewsOrScreen)
{
    services.setUnavailable({"overview"});
    makeSystem();
    perform(196);
    // The overview is tried first and its refusal leads to a direct request for a desktop; nothing
    // is remembered as open.
    EXPECT_EQ(services.takeCalls(), (QStringList{"overview MissionControl", "addDesktop"}));
    EXPECT_EQ(actions->lastPerformedAction(), -1);

    // With the pointer on no screen nothing is asked of the system.
    desktop.setPointerLocation(QPointF(-50, -50));
    perform(196);
    // Longer than the 0.9 seconds of the full sequence, so a late step would be caught.
    advance(1);
    EXPECT_EQ(services.takeCalls(), QStringList());
    EXPECT_EQ(takeWithoutTail(), QStringList());
}

} // namespace

namespace {

// A click the mouse input reports to the dispatcher's action engine reaches the memory.
TEST_F(SystemViewsTest, ClicksReachTheMemoryThroughTheActionEngine)
{
    makeSystem();
    perform(5);
    // Goes through the engine's base type, where the table test calls the system object itself.
    static_cast<PVLActionEngine*>(actions.get())->clicked();
    EXPECT_TRUE(system->clickedWhileSpecial());
    services.takeCalls();
    perform(45);
    // Without the click this would be "overview MissionControl", the request that closes it.
    EXPECT_EQ(services.takeCalls(), QStringList{"overview Desktop"});
}

} // namespace

// Relative and tablet moves, scrolling, the pointer's visibility and the synthetic
// modifier keys.

#include "PointerActionsTest.h"

#include "model/PVLModifierFlags.h"

#include <thread>

using namespace pointertest;
using pvl::SyntheticEvent;
namespace Flags = PVLModifierFlags;

namespace {

// The speeds sit in the standard defaults, not in the pointer object, and the tests here set them
// before they call makePointer().
void setSpeeds(pvl::SimDesktop& desktop, double mouse, double scroll)
{
    pvl::UserDefaults::standard().setDouble("PVRMouseSpeed", mouse);
    pvl::UserDefaults::standard().setDouble("PVRScrollSpeed", scroll);
    desktop.noteUserInput();
}

} // namespace

TEST_F(PointerActionsTest, AcceleratedAndPlainMovesScaleTheMotion)
{
    struct Case
    {
        bool accelerated;
        double dx, dy, speed;
        // The motion posted; none when nothing is posted.
        std::optional<QPointF> motion;
    };
    // The factor f is the length of the motion divided by 5: (3,4) is 5 long and gives 1, (30,40)
    // is 50 long and would give 10. The speed multiplies after the cap, so 30 * 9 * 0.5 = 135.
    // 1e12 is held at the largest int, which a plain conversion would overflow. Plain moves use
    // the speed alone, and (0.7,-0.7) truncates to a zero motion that is still posted, unlike the
    // accelerated move by nothing.
    const Case cases[] = {
        {true, 3, 4, 1, QPointF(3, 4)},
        {true, 3, 4, 2, QPointF(6, 8)},
        // f = 10, capped at 9.
        {true, 30, 40, 1, QPointF(270, 360)},
        {true, 30, 40, 0.5, QPointF(135, 180)},
        // f = 1.2; truncated towards zero.
        {true, -6, 0, 1, QPointF(-7, 0)},
        {true, 0, 0, 1, std::nullopt},
        {true, 1e12, 0, 1, QPointF(2147483647, 0)},
        {false, 30, 40, 2, QPointF(60, 80)},
        {false, 0.7, -0.7, 1, QPointF(0, 0)},
    };
    for (const Case& c : cases) {
        setSpeeds(desktop, c.speed, 1);
        makePointer();
        if (c.accelerated)
            pointer->moveMouseWithAccelerationAndWithDeltaX(c.dx, c.dy);
        else
            pointer->moveMouseRelativeX(c.dx, c.dy);
        const QList<SyntheticEvent> posted = poster.takePostedEvents();
        SCOPED_TRACE(
            QStringLiteral("%1 (%2,%3) x%4").arg(c.accelerated).arg(c.dx).arg(c.dy).arg(c.speed).toStdString());
        if (!c.motion) {
            EXPECT_TRUE(posted.isEmpty());
            continue;
        }
        // Ends the test before posted[0] is read from an empty list.
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].type, SyntheticEvent::Type::MouseMoved);
        EXPECT_EQ(posted[0].tap, pvl::EventTap::HID);
        EXPECT_EQ(posted[0].delta, *c.motion);
        // Where the pointer lands: from the pointer's HID position.
        EXPECT_EQ(posted[0].location, QPointF(500, 400) + *c.motion);
    }
}

TEST_F(PointerActionsTest, ScrollOffsetsScaleIntoPixelsLinesAndWholeClicks)
{
    struct Case
    {
        QPointF offset;
        double speed;
        bool posted;
        int pixelsX, pixelsY;
        double linesY;
        int clicksY;
    };
    // The factor is again the length divided by 5, but not below 1: (0,-30) gives 6 and so -180
    // pixels, while (0,0.5) stays at 1. Half a pixel truncates to none and posts nothing; at speed
    // 2 it is one pixel and is posted. The whole clicks are the lines cut towards zero, so -0.4
    // lines give 0.
    const Case cases[] = {
        // f = 2: 20 pixels, two lines of ten pixels.
        {{0, 10}, 1, true, 0, 20, 2.0, 2},  {{0, 0.5}, 1, false, 0, 0, 0, 0},         {{0, 0.5}, 2, true, 0, 1, 0.1, 0},
        {{3, -4}, 1, true, 3, -4, -0.4, 0}, {{0, -30}, 1, true, 0, -180, -18.0, -18},
    };
    for (const Case& c : cases) {
        setSpeeds(desktop, 1, c.speed);
        // What is left of a line is carried to the next scroll, so the pointer is made again for
        // each row; the rows expect no remainder from the one before.
        makePointer();
        pointer->postScrollWheelEventWithOffset(c.offset);
        const QList<SyntheticEvent> posted = poster.takePostedEvents();
        SCOPED_TRACE(QStringLiteral("(%1,%2) x%3").arg(c.offset.x()).arg(c.offset.y()).arg(c.speed).toStdString());
        if (!c.posted) {
            EXPECT_TRUE(posted.isEmpty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1);
        const SyntheticEvent& e = posted[0];
        EXPECT_EQ(e.type, SyntheticEvent::Type::ScrollWheel);
        EXPECT_EQ(e.marker, PVLEventSource::kPointerMarker);
        EXPECT_TRUE(e.continuous);
        EXPECT_EQ(e.pixelDeltaX, c.pixelsX);
        EXPECT_EQ(e.pixelDeltaY, c.pixelsY);
        // Fractions such as 0.1 and -0.4 have no exact double, hence the tolerant comparison; the
        // pixels and whole clicks are integers.
        EXPECT_DOUBLE_EQ(e.lineDeltaY, c.linesY);
        EXPECT_EQ(e.scrollY, c.clicksY);
    }
}

TEST_F(PointerActionsTest, WhatIsLeftOfALineWaitsForTheNextScroll)
{
    setSpeeds(desktop, 1, 1);
    makePointer();
    QList<int> clicksPosted;
    for (int i = 0; i < 5; ++i) {
        pointer->postScrollWheelEventWithOffset({0, 3}); // 3 pixels: 0.3 lines each
        // value(0) gives a default event when nothing was posted, where an index would run past
        // the end of the list.
        clicksPosted << poster.takePostedEvents().value(0).scrollY;
    }
    // The sum runs 0.3, 0.6, 0.9, 1.2: the fourth scroll completes a line, posts 1 and keeps 0.2,
    // and the fifth reaches 0.5. Without the carried remainder, slow scrolling would not add up to
    // a whole click.
    EXPECT_EQ(clicksPosted, (QList<int>{0, 0, 0, 1, 0}));
}

TEST_F(PointerActionsTest, EndScrollPostsTheEndPhaseToBothTaps)
{
    makePointer();
    pointer->endScroll();
    const QList<SyntheticEvent> posted = poster.takePostedEvents();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].tap, pvl::EventTap::HID);
    EXPECT_EQ(posted[1].tap, pvl::EventTap::Session);
    // Both copies carry the same phases and no amount, so the end is announced without scrolling
    // any further.
    for (const SyntheticEvent& e : posted) {
        EXPECT_EQ(e.momentumPhase, 3);
        EXPECT_EQ(e.scrollPhase, 8);
        EXPECT_EQ(e.scrollY, 0);
        EXPECT_EQ(e.pixelDeltaY, 0);
        EXPECT_EQ(e.marker, PVLEventSource::kPointerMarker);
    }
}

TEST_F(PointerActionsTest, TabletMovesStopAtTheEdgeOfThePointersDisplay)
{
    // The displays touch at x = 1920 and differ in height, so a move can cross from one to the
    // other or run past the bottom of either.
    desktop.setScreens(
        {pvl::Screen{QRectF(0, 0, 1920, 1080), {}, "main"}, pvl::Screen{QRectF(1920, 0, 1280, 1024), {}, "right"}});
    struct Case
    {
        QPointF pointer;
        double fx, fy;
        QPointF target;
    };
    // fx and fy are fractions of the size of the display under the pointer: 0.1 of 1920 and of
    // 1080 is 192 and 108, so (100,100) goes to (292,208). A target on another display stands:
    // 1800 + 192 = 1992. One on no display is pulled back to the pointer's own: 100 + 2 * 1920 =
    // 3940 lies beyond 3200 and becomes 1919, because x = 1920 already belongs to the neighbour.
    const Case cases[] = {
        {{100, 100}, 0.1, 0.1, {292, 208}},
        // Onto the second display: kept.
        {{1800, 100}, 0.1, 0, {1992, 100}},
        // Off the left edge: the first column of the pointer's display.
        {{100, 100}, -0.2, 0, {0, 100}},
        // Below the second display: its last row.
        {{2000, 500}, 0, 1, {2000, 1023}},
        // Beyond both displays to the right: the last column of the first.
        {{100, 100}, 2, 0, {1919, 100}},
    };
    makePointer();
    for (const Case& c : cases) {
        desktop.setPointerLocation(c.pointer);
        // Empties the request list, so that the comparison below sees the warp of this move alone.
        system.takeRequests();
        pointer->tabletMoveToX(c.fx, c.fy);
        const QList<SyntheticEvent> posted = poster.takePostedEvents();
        SCOPED_TRACE(QStringLiteral("(%1,%2)").arg(c.fx).arg(c.fy).toStdString());
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].location, c.target);
        // The event is not enough: the pointer itself has to be warped to the same point.
        EXPECT_EQ(system.takeRequests(), QStringList(QStringLiteral("warp %1,%2").arg(c.target.x()).arg(c.target.y())));
    }
}

TEST_F(PointerActionsTest, CursorIsShownOnlyAfterTheProgramHidIt)
{
    makePointer();
    pointer->showCursor();
    // This object has hidden nothing yet, so there is nothing to undo and no request may go out.
    EXPECT_TRUE(system.takeRequests().isEmpty());
    pointer->toggleMouseCursorHidden();
    pointer->toggleMouseCursorHidden();
    pointer->toggleMouseCursorHidden();
    // The toggle goes by what it did last: the first and third calls hide, the second shows.
    EXPECT_EQ(system.takeRequests(), (QStringList{"cursor hidden", "cursor shown", "cursor hidden"}));
    EXPECT_TRUE(system.cursorHidden());
}

// Each step: an operation, then the flags-changed (or legacy key) events it posts.
TEST_F(PointerActionsTest, ModifierHoldsFollowTheirStateMachine)
{
    using M = PVLPointerActions::Modifier;
    // The steps are one sequence, not separate cases: each starts from the state the step before
    // it left, so moving or removing one changes what the later ones must expect.
    struct Step
    {
        std::function<void(PVLPointerActions&)> op;
        quint64 userHolds;
        QStringList posted;
        // The modifiers the program itself holds. Keys the user holds are not part of it: the
        // first legacy step runs with cmd held by the user and still expects 0.
        quint64 stateAfter;
    };
    // The third argument of setModifierState() sets the flags of the event but not the state: fn
    // held with fn+shift posts both and records fn alone. disableFlags() posts nothing for shift,
    // which was let go earlier. The legacy release goes by the user's keys: with none held it
    // posts nothing and keeps cmd in the state; once cmd is reported as held it posts keyUp 55 and
    // clears it.
    const Step steps[] = {
        {[](auto& p) { p.setModifierState(M::Shift, true); }, 0, {"flagsChanged 56 shift"}, Flags::kShift},
        // Already held: nothing.
        {[](auto& p) { p.setModifierState(M::Shift, true); }, 0, {}, Flags::kShift},
        {[](auto& p) { p.setModifierState(M::Cmd, true); },
         0,
         {"flagsChanged 55 cmd"},
         Flags::kShift | Flags::kCommand},
        // Letting go through the plain call keeps the other held modifier in the flags.
        {[](auto& p) { p.setModifierState(M::Shift, false); }, 0, {"flagsChanged 56 cmd"}, Flags::kCommand},
        {[](auto& p) { p.setModifierState(M::Shift, false); }, 0, {}, Flags::kCommand},
        {[](auto& p) { p.setModifierState(M::Opt, true); },
         0,
         {"flagsChanged 58 opt"},
         Flags::kCommand | Flags::kOption},
        // disableFlags lets go with no flags, cmd before opt.
        {[](auto& p) { p.disableFlags(Flags::kOption | Flags::kCommand | Flags::kShift); },
         0,
         {"flagsChanged 55", "flagsChanged 58"},
         0},
        {[](auto& p) { p.setModifierState(M::Function, true, Flags::kFn | Flags::kShift); },
         0,
         {"flagsChanged 63 fn+shift"},
         Flags::kFn},
        {[](auto& p) { p.setModifierState(M::Function, false, 0); }, 0, {"flagsChanged 63"}, 0},
        // The legacy holds compare with the keys the user holds.
        {[](auto& p) { p.setModifierStateOld(M::Cmd, true); }, Flags::kCommand, {}, 0},
        {[](auto& p) { p.setModifierStateOld(M::Cmd, true); }, 0, {"keyDown 55"}, Flags::kCommand},
        {[](auto& p) { p.setModifierStateOld(M::Cmd, false); }, 0, {}, Flags::kCommand},
        {[](auto& p) { p.setModifierStateOld(M::Cmd, false); }, Flags::kCommand, {"keyUp 55"}, 0},
    };
    makePointer();
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        poster.setHeldModifierFlags(s.userHolds);
        s.op(*pointer);
        QStringList posted;
        for (const SyntheticEvent& e : poster.takePostedEvents()) {
            // Cuts the delivery words, so the rows compare the key and the flags, and the tap is
            // left unchecked.
            QString d =
                actionstest::describe(e).remove(" unmarked").remove(" nosource").remove(" hid").remove(" session");
            posted << d;
        }
        EXPECT_EQ(posted, s.posted);
        EXPECT_EQ(pointer->currFlagState(), s.stateAfter);
    }
}

TEST_F(PointerActionsTest, ModifierStateStaysWholeUnderTwoThreads)
{
    using M = PVLPointerActions::Modifier;
    makePointer();
    // Both threads make the same 2000 calls, a press for even i and a release for odd i. A call
    // that asks for the current state posts nothing, so the events must alternate however the
    // threads interleave. If the check and the change were not one step, both could find shift up
    // and post two presses in a row.
    std::thread remote([&] {
        for (int i = 0; i < 2000; ++i)
            pointer->setModifierState(M::Shift, i % 2 == 0);
    });
    for (int i = 0; i < 2000; ++i)
        pointer->setModifierState(M::Shift, i % 2 == 0);
    // The events are read after the join, because until then the other thread may still be
    // posting.
    remote.join();
    // Every press is followed by one release: the events alternate.
    bool down = false;
    for (const SyntheticEvent& e : poster.takePostedEvents()) {
        const bool press = e.flags & Flags::kShift;
        // down starts as false, so the first event has to be a press.
        ASSERT_NE(press, down);
        down = press;
    }
    // The recorded state has to agree with the last event posted, whichever thread posted it.
    EXPECT_EQ(pointer->currFlagState(), down ? quint64(Flags::kShift) : 0);
}

TEST_F(PointerActionsTest, EscapeCarriesTheHeldModifiersInPrefixOrder)
{
    struct Case
    {
        quint64 held;
        qint64 sentModifiers;
        const char* keyDown;
    };
    // The held modifiers go to two places: into the flags of the key-down event and into what the
    // context records as sent.
    const Case cases[] = {
        {0, 0, "keyDown 53 kbd session"},
        // The binding 56,55,53.
        {Flags::kCommand | Flags::kShift, Flags::kShift | Flags::kCommand, "keyDown 53 shift+cmd kbd session"},
        {Flags::kFn | Flags::kControl, Flags::kFn | Flags::kControl, "keyDown 53 fn+ctrl kbd session"},
    };
    makePointer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyDown);
        poster.setHeldModifierFlags(c.held);
        pointer->esc();
        EXPECT_EQ(context.lastKeyCode, 53);
        EXPECT_EQ(qint64(context.lastModifiers), c.sentModifiers);
        QStringList keyDowns;
        // Looks at key-down events alone, so other events that esc() posts do not affect the
        // result.
        for (const SyntheticEvent& e : poster.takePostedEvents())
            if (e.type == SyntheticEvent::Type::KeyDown)
                keyDowns << actionstest::describe(e);
        EXPECT_EQ(keyDowns, QStringList(c.keyDown));
    }
}

TEST_F(PointerActionsTest, HIDShortcutLetsTheUsersModifiersGoThenPressesInOrder)
{
    makePointer();
    poster.setHeldModifierFlags(Flags::kOption | Flags::kFn);
    const double start = clock.now();
    std::vector<double> times;
    // Replaces the observer, not the poster's own list, so takePostedEvents() below still returns
    // the events.
    poster.setObserver([&](const SyntheticEvent&) { times.push_back(clock.now() - start); });
    pointer->sendIOHIDShortcutComplete(Flags::kCommand | Flags::kShift, 8);
    QStringList posted;
    for (const SyntheticEvent& e : poster.takePostedEvents())
        posted << actionstest::describe(e).remove(" unmarked").remove(" nosource");
    // The flags build up: the change for 56 has shift, the one for 55 has shift+cmd, and key 8
    // goes down with both. The key comes up before the modifiers do. The user's opt and fn are let
    // go but not pressed again.
    EXPECT_EQ(posted,
              (QStringList{
                  "keyUp 58 hid",
                  "keyUp 63 hid", // the user's opt, fn
                  "keyDown 56 hid",
                  "flagsChanged 56 shift hid", // shift
                  "keyDown 55 hid",
                  "flagsChanged 55 shift+cmd hid", // cmd
                  "keyDown 8 shift+cmd hid",
                  "keyUp 8 hid", // the key
                  "keyUp 56 hid",
                  "keyUp 55 hid",
                  "flagsChanged 8 hid",
                  "appDefined",
              }));
    // One time for each event in the list above; the two indexes below depend on it.
    ASSERT_EQ(times.size(), 12u);
    // The user's two keys are let go at the same moment, and 0.1 s passes before the first key of
    // the shortcut goes down.
    EXPECT_DOUBLE_EQ(times[1], 0);
    EXPECT_NEAR(times[2], 0.1, 1e-6);
}

TEST_F(PointerActionsTest, TableOperationsReachThePrimitivesAndBadPointsDoNothing)
{
    setSpeeds(desktop, 1, 1);
    makePointer();
    struct Case
    {
        qint64 action;
        const char* launchPath;
        int events;
    };
    // The launch path is the point as text. 1e999 is too large for a double, so it counts as a bad
    // point just like the words do.
    const Case cases[] = {
        {272, "{0, 10}", 1},   {272, "{zero, ten}", 0}, {272, "{1e999, 3}", 0},
        {153, "{nonsense", 0}, {153, "{10, 20}", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Gesture* g = row(c.action);
        g->setLaunchPath(c.launchPath);
        actions->performActionReal(c.action, g, {}, {});
        int count = 0;
        // ApplicationDefined events are left out of the count, so 0 means that no scroll or move
        // was posted. The comparison adds 0 or 1.
        for (const SyntheticEvent& e : poster.takePostedEvents())
            count += e.type != SyntheticEvent::Type::ApplicationDefined;
        EXPECT_EQ(count, c.events);
    }
}

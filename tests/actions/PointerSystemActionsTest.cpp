// Pointer moves relative to elements, the saved pointer position, HID-level posts,
// context-menu items, drawing recording, caps lock, night colours, mirroring, layouts.

#include "PointerActionsTest.h"

#include "model/PVLModifierFlags.h"

#include <cfloat>

using namespace pointertest;
using pvl::SyntheticEvent;

TEST_F(PointerActionsTest, MovesWithNothingToBeRelativeToLeaveThePointerAlone)
{
    makePointer();
    const QPointF offset(10, 10);
    for (qint64 mode = 0; mode <= 19; ++mode) {
        SCOPED_TRACE(mode);
        // Mode 6 measures from the pointer, and mode 0 moves it, so it is put back each time;
        // otherwise the result would depend on the modes that ran before.
        desktop.setPointerLocation({500, 400});
        system.takeRequests();
        pointer->moveMouseToPosition(offset, mode);
        const QList<SyntheticEvent> posted = poster.takePostedEvents();
        std::optional<QPointF> expected;
        // From 500,400 the offset is added to x and taken from y, which gives 510,390. Modes 0 and
        // 19 take the offset as the target itself.
        if (mode == 6)
            expected = QPointF(510, 390); // a positive offset moves up
        else if (mode == 0 || mode == 19)
            expected = offset;
        // Leaving the pointer alone means neither an event nor a warp.
        if (!expected) {
            EXPECT_TRUE(posted.isEmpty());
            EXPECT_TRUE(system.takeRequests().isEmpty());
            continue;
        }
        // A move has two halves that must agree: the event at the session tap, which tells
        // applications, and the warp, which places the pointer.
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(actionstest::describe(posted[0]),
                  QStringLiteral("moved b0 c0 @%1,%2 ptr session").arg(expected->x()).arg(expected->y()));
        EXPECT_EQ(system.takeRequests(),
                  QStringList(QStringLiteral("warp %1,%2").arg(expected->x()).arg(expected->y())));
    }
}

TEST_F(PointerActionsTest, MovesRelativeToTheActiveWindowAndDialogButtons)
{
    // A dialog in front with a default button.
    desktop.launchApplication(pvl::RunningApplication{"org.example.dialog", "Dialog", kAppPid, {}});
    // The order follows what depends on what: the application runs before it comes to the front,
    // and its window exists before it gets the focus.
    desktop.activateApplication(kAppPid);
    desktop.addWindow(pvl::WindowInfo{7, kAppPid, "Save", QRectF(300, 200, 600, 400)});
    desktop.focusWindow(7);
    const pvl::AXElement button = desktop.addAXChild(7, "AXButton", QRectF(600, 300, 80, 20));
    // Names the button as the default button of the window. The expected points of mode 17 come
    // from the frame of this button.
    desktop.setWindowAttributeOverride(7, "AXDefaultButton", QVariant::fromValue(button));
    // This differs from the frame of window 7, so the results show which of the two a mode uses:
    // mode 5 gives 300,350, the centre of this rectangle, where the centre of window 7 would be
    // 600,400.
    fake.activeWindow = QRectF(100, 200, 400, 300);
    struct Case
    {
        qint64 mode;
        QPointF offset;
        std::optional<QPointF> target;
    };
    // Modes 1 to 4 are the corners top left, top right, bottom left and bottom right, with the
    // offset added; here a positive y moves down, unlike in mode 6. Mode 2 gives 100 + 400 + 10 =
    // 510 and 200 + 20 = 220. Mode 17 is the centre of the default button, 600 + 40 and 300 + 10,
    // plus the offset.
    const Case cases[] = {
        {1, {10, 20}, QPointF(110, 220)},
        {2, {10, 20}, QPointF(510, 220)},
        {3, {10, 20}, QPointF(110, 520)},
        {4, {10, 20}, QPointF(510, 520)},
        {5, {0, 0}, QPointF(300, 350)},
        {17, {0, 0}, QPointF(640, 310)},
        {17, {-5, 5}, QPointF(635, 315)},
        // No cancel button, no focused element with a frame, no selection.
        {18, {0, 0}, std::nullopt},
        {11, {0, 0}, std::nullopt},
        {16, {0, 0}, std::nullopt},
    };
    makePointer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        pointer->moveMouseToPosition(c.offset, c.mode);
        const QList<SyntheticEvent> posted = poster.takePostedEvents();
        if (!c.target) {
            EXPECT_TRUE(posted.isEmpty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].location, *c.target);
        // The pointer has to arrive there too; an event alone would leave it where it was.
        EXPECT_EQ(desktop.pointerLocation(), *c.target);
    }
    // A fractional target: the event keeps it, the pointer lands on whole pixels.
    fake.activeWindow = QRectF(0, 0, 201.8, 100);
    // The centre is 201.8 / 2 = 100.9. The pointer is cut to 100, not rounded to 101.
    pointer->moveMouseToPosition({0, 0}, 5);
    EXPECT_EQ(poster.takePostedEvents().value(0).location, QPointF(100.9, 50));
    EXPECT_EQ(desktop.pointerLocation(), QPointF(100, 50));
    // The same frame whose centre mode 17 uses; the change of the active window above does not
    // touch it.
    EXPECT_EQ(pointer->getDefaultButtonRect(), QRectF(600, 300, 80, 20));
}

TEST_F(PointerActionsTest, SavedPointerPositionIsRestoredOnlyWhenThereIsOne)
{
    makePointer();
    // Nothing saved, or a saved text that is no point: the pointer stays.
    for (const char* saved : {"", "{left, top}"}) {
        pvl::UserDefaults::standard().setString("PVLSavedMousePosition", saved);
        pointer->restoreSavedMousePosition();
        // A text that is no point must not be read as 0,0, which would throw the pointer into the
        // corner of the screen.
        EXPECT_TRUE(system.takeRequests().isEmpty()) << saved;
        EXPECT_EQ(desktop.pointerLocation(), QPointF(500, 400));
    }
    desktop.setPointerLocation({300.5, 400});
    actions->performActionReal(154, row(154), {}, {});
    // The saved text keeps the half pixel; the cut to whole pixels comes with the restore, which
    // warps to 300.
    EXPECT_EQ(pvl::UserDefaults::standard().stringForKey("PVLSavedMousePosition"), "{300.5, 400}");
    // Moves the pointer away, so that its return can come from the saved position alone.
    desktop.setPointerLocation({10, 10});
    actions->performActionReal(155, row(155), {}, {});
    EXPECT_EQ(system.takeRequests(), QStringList("warp 300,400"));
    EXPECT_EQ(desktop.pointerLocation(), QPointF(300, 400));
}

TEST_F(PointerActionsTest, HIDLevelPosts)
{
    makePointer();
    // Shift is held while the events are posted. In the list below it shows on the systemDefined
    // and moved events, but not on the button or key events.
    poster.setHeldModifierFlags(PVLModifierFlags::kShift);
    pointer->postMouseButtonEvent(true);
    pointer->postMouseButtonEvent(false);
    pointer->moveMouseALittle();
    pointer->postKeyCodeXTimes(36);
    pointer->postKeyCodeEvent(0, true, true);
    const QList<SyntheticEvent> posted = poster.takePostedEvents();
    QStringList described;
    for (const SyntheticEvent& e : posted)
        described << actionstest::describe(e);
    // The press is followed by a systemDefined event, while the release has no such companion.
    // postKeyCodeXTimes(36) gives one marked press and release at the session tap;
    // postKeyCodeEvent() with true posts an unmarked key-down at the HID tap and no key-up.
    EXPECT_EQ(
        described,
        (QStringList{"leftDown b0 c1 @500,400 unmarked nosource hid", "systemDefined 0 shift unmarked nosource hid",
                     "leftUp b0 c0 @500,400 unmarked nosource hid", "moved b0 c0 @500,400 shift unmarked nosource hid",
                     "keyDown 36 ptr session", "keyUp 36 ptr session", "keyDown 0 unmarked nosource hid"}));
    // The indexes follow the list above: 0 is the press, 1 its systemDefined event, 2 the release
    // and 6 the repeated key.
    EXPECT_EQ(posted[0].pressure, 255);
    EXPECT_EQ(posted[1].subtype, 7);
    EXPECT_EQ(posted[1].data1, 1);
    EXPECT_EQ(posted[2].pressure, 0);
    EXPECT_TRUE(posted[6].repeat);
    // The result is not 0 here, and the event is still expected in systemProcessEvents(), so being
    // listed does not depend on a result of 0.
    EXPECT_NE(pointer->sendAppleEventToSystemProcess(0x736c6570), 0);
    EXPECT_EQ(pointer->systemProcessEvents(), QList<quint32>{0x736c6570});
}

TEST_F(PointerActionsTest, ContextMenuItemsArePressedLevelByLevel)
{
    struct Case
    {
        const char* name;
        // Where the menu item lies, from the pointer; none: no menu opens.
        std::optional<QPointF> itemAt;
        QStringList pressed;
    };
    // From 500,400 the item lies at 520,410 or at 480,410. A menu near the edge of the screen
    // opens to the left, so a search on the right side alone would miss it.
    const Case cases[] = {
        {"right",
         QPointF(20, 10),
         {"text:clickMenuItem:inMenu:(Open With,)", "text:clickMenuItem:inMenu:(Open With+Editor,)"}},
        {"left at the screen edge",
         QPointF(-20, 10),
         {"text:clickMenuItem:inMenu:(Open With,)", "text:clickMenuItem:inMenu:(Open With+Editor,)"}},
        {"no menu", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The menu window of the case before must go, or the case without a menu would find it.
        desktop.removeWindow(3);
        if (c.itemAt) {
            // A window of 10 by 10 centred on the spot: for the first case it runs from 515 to 525
            // and from 405 to 415. The item inside has the frame of the whole screen, so it is the
            // place of the window that sets the cases apart.
            desktop.addWindow(pvl::WindowInfo{3, kAppPid, "menu",
                                              QRectF(QPointF(500, 400) + *c.itemAt - QPointF(5, 5), QSizeF(10, 10))});
            desktop.addAXChild(3, "AXMenuItem", QRectF(0, 0, 1920, 1080));
        }
        makePointer();
        // Drops the accessibility calls made so far, so the count of looks below belongs to this
        // action alone.
        desktop.clearAXCalls();
        const double start = clock.now();
        Gesture* g = row(162);
        // The text is split at the semicolons, the spaces around a name are trimmed and the empty
        // last part is dropped, which leaves two levels. Each press names the path so far: first
        // "Open With", then "Open With+Editor".
        g->setLaunchPath("Open With ; Editor;");
        actions->performActionReal(162, g, {}, {});
        QStringList pressed;
        for (const QString& line : takeWithoutTail())
            if (line.startsWith("text:clickMenuItem"))
                pressed << line;
        EXPECT_EQ(pressed, c.pressed);
        int looks = 0;
        // Counts the calls that look up the element at a point; the comparison adds 0 or 1.
        for (const auto& call : desktop.axCalls())
            looks += call.op == "at";
        if (!c.itemAt) {
            // Five attempts, on both sides, the last 210 ms after the click.
            EXPECT_EQ(looks, 10);
            EXPECT_NEAR(clock.now() - start, 0.21, 1e-6);
        }
    }
}

TEST_F(PointerActionsTest, CapsLockNightShiftAndMirroringToggle)
{
    makePointer();
    for (int i = 0; i < 2; ++i)
        actions->performActionReal(194, row(194), {}, {});
    // The second call has to undo the first, so the action goes by the current state of the key
    // and does not just switch it on.
    EXPECT_EQ(system.takeRequests(), (QStringList{"caps on", "caps off"}));
    system.setHasCapsLock(false);
    actions->performActionReal(194, row(194), {}, {});
    EXPECT_TRUE(system.takeRequests().isEmpty());

    // Without a night colour filter nothing changes, not even the program's state.
    pvl::UserDefaults::standard().setDouble("PVLNightShiftFactor", 0.5);
    pointer->toggleNightShift();
    EXPECT_TRUE(system.takeRequests().isEmpty());
    // The state must not be recorded when nothing was switched on, or the next toggle would begin
    // by switching off.
    EXPECT_FALSE(delegate->tempVariables().contains("PVLInternalNightShiftState"));
    system.setNightShiftAvailable(true);
    pointer->toggleNightShift();
    EXPECT_EQ(delegate->tempVariables().value("PVLInternalNightShiftState"), 1);
    pointer->toggleNightShift();
    EXPECT_EQ(delegate->tempVariables().value("PVLInternalNightShiftState"), 0);
    // Switching off asks for FLT_MIN, the smallest normal positive float, and not for 0. The
    // expected text is built with the same number, because its printed digits are part of the
    // request.
    EXPECT_EQ(system.takeRequests(), (QStringList{"night 0.5", QStringLiteral("night %1").arg(double(FLT_MIN))}));

    // One display: nothing to mirror. Three: the others mirror the main one, then stop.
    system.setDisplays({{1, true, false}});
    actions->performActionReal(266, row(266), {}, {});
    EXPECT_TRUE(system.takeRequests().isEmpty());
    // Display 1 is the main one, so 2 and 3 are mirrored to it. The second toggle ends this with 0
    // as the target, which is the id of none of the three displays.
    system.setDisplays({{1, true, false}, {2, false, false}, {3, false, false}});
    actions->performActionReal(266, row(266), {}, {});
    actions->performActionReal(266, row(266), {}, {});
    EXPECT_EQ(system.takeRequests(), (QStringList{"mirror 2,3 to 1", "mirror 2,3 to 0"}));
}

TEST_F(PointerActionsTest, LayoutTextReachesTheWindowManagerParsedAndLater)
{
    makePointer();
    Gesture* g = row(268);
    g->setAdditionalActionString(R"({"name":"work"})");
    actions->performActionReal(268, g, {}, {});
    // Nothing has happened yet: the layout is restored later, after the action has returned.
    EXPECT_EQ(takeWithoutTail(), QStringList());
    advance(0.01);
    EXPECT_EQ(takeWithoutTail(), QStringList("windows:restoreLayout:(name=work)"));
    g->setAdditionalActionString("not json");
    actions->performActionReal(268, g, {}, {});
    // A full second, much longer than the 0.01 s that was enough above, so a late call for the bad
    // text would have shown up in the log.
    advance(1);
    EXPECT_EQ(takeWithoutTail(), QStringList());
}

TEST_F(PointerActionsTest, DrawingRecordingShowsAndEndsTheWindowAndRestoresThePointer)
{
    makePointer();
    int stopped = 0;
    // Declared after the counter it writes to, so at the end of the test the observer is removed
    // before the counter goes.
    const pvl::ScopedObserver observer(
        center,
        center.addObserver("PVLStopRecordingMouseGesture", nullptr, [&](const pvl::Notification&) { ++stopped; }));
    pvl::UserDefaults::standard().setBool("PVLDrawingsRestoreMousePosition", true);
    actions->performActionReal(160, row(160), {}, {});
    EXPECT_EQ(takeWithoutTail(), QStringList());
    // Runs the work that is due without letting time pass. The window is shown then, not within
    // the action itself.
    advance(0);
    EXPECT_EQ(takeWithoutTail(), QStringList("drawing:show 1"));
    // Moves the pointer as a drawing would. The position to come back to is the one from the start
    // of the recording, 500,400.
    desktop.setPointerLocation({50, 60});
    actions->performActionReal(161, row(161), {}, {});
    advance(0);
    // The window goes first, then the move tap and the timer are switched off, and the pointer is
    // put back last, so the tap does not see that move as part of the drawing.
    EXPECT_EQ(takeWithoutTail(),
              (QStringList{"drawing:hide", "handler:mouseMovedTap off", "handler:drawingTimer off",
                           "post:moved b0 c0 @500,400 unmarked nosource hid"}));
    EXPECT_EQ(desktop.pointerLocation(), QPointF(500, 400));
    // Stopping again: the window is gone, only the notification.
    actions->performActionReal(161, row(161), {}, {});
    advance(0);
    EXPECT_EQ(takeWithoutTail(), QStringList());
    // Both stops send the notification, even the second one, which found no window to hide.
    EXPECT_EQ(stopped, 2);
}

TEST_F(PointerActionsTest, DockItemsUnderThePointerArePressed)
{
    desktop.addWindow(pvl::WindowInfo{5, kAppPid, "dock", QRectF(0, 1000, 1920, 80)});
    const pvl::AXElement item = desktop.addAXChild(5, "AXDockItem", QRectF(480, 1010, 60, 60));
    // A button in the same window, next to the dock item: it shows that the role decides about the
    // press, not the window.
    desktop.addAXChild(5, "AXButton", QRectF(600, 1010, 60, 60));
    makePointer();
    struct Case
    {
        QPointF at;
        bool pressed;
    };
    // The first point lies in the dock item, 480 to 540 by 1010 to 1070, the second in the button,
    // and the third above the window.
    for (const Case& c : {Case{{500, 1040}, true}, Case{{630, 1040}, false}, Case{{500, 400}, false}}) {
        desktop.clearAXCalls();
        desktop.setPointerLocation(c.at);
        actions->performActionReal(150, row(150), {}, {});
        QStringList presses;
        for (const auto& call : desktop.axCalls())
            if (call.op == "action")
                presses << call.attribute;
        EXPECT_EQ(presses, c.pressed ? QStringList("AXPress") : QStringList()) << c.at.x();
        // Checked only where a press is expected: it has to be the last accessibility call and to
        // go to the dock item itself.
        if (c.pressed) {
            EXPECT_EQ(desktop.axCalls().last().element, item);
        }
    }
}

TEST_F(PointerActionsTest, WindowMovingModeSwitchesItsNeighbours)
{
    makePointer();
    actions->performActionReal(69, row(69), {}, {});
    // Three neighbours are told, in this order: the window manager, the trackpad and the handler.
    EXPECT_EQ(takeWithoutTail(),
              (QStringList{"wm:startRelativeWindowMoving", "trackpad:moving 1", "handler:windowMoving 1"}));
    EXPECT_TRUE(pointer->windowMoving());
    // The move-mode toggle leaves the trackpad alone.
    pointer->setMoving(false, true);
    // With true as the second argument "trackpad:moving 0" is missing from the log, while the
    // window manager and the handler are still told.
    EXPECT_EQ(takeWithoutTail(), (QStringList{"wm:stopRelativeWindowMoving", "handler:windowMoving 0"}));
    // Without accessibility access nothing changes.
    fake.apiActivated = false;
    actions->performActionReal(69, row(69), {}, {});
    EXPECT_EQ(takeWithoutTail(), QStringList());
    // The mode has to stay off as well; if it were set here, the pointer would believe in a move
    // that none of its neighbours had been told about.
    EXPECT_FALSE(pointer->windowMoving());
}

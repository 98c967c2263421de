// The window under the pointer: the fetch for a move (reference cursor, drag or not,
// focus mismatch, full screen), the operations under the pointer and on all windows,
// split view and workspace moves, on the simulated desktop.

#include "WindowsTestSupport.h"

#include "platform/events/PointerSystem.h"
#include "platform/sim/SimPointerSystem.h"

#include <optional>

namespace {

using pvl::AXElement;

// These are process numbers. The windows have their own numbers, 1 for "Doc" and 2 for "Other",
// and the tests compare both kinds.
constexpr qint64 kEditor = 10;
constexpr qint64 kViewer = 20;
// The two frames do not overlap: "Doc" covers x from 100 to 900 and "Other" from 1000 to 1400. So
// (200, 200) is over "Doc" alone, (1100, 200) over "Other" alone and (1700, 900) over neither.
const QRectF kDocFrame(100, 100, 800, 600);
const QRectF kOtherFrame(1000, 100, 400, 300);

class UnderPointerTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // The simulated pointer works on the same desktop the windows are on, and is installed for
        // the whole program through a raw pointer that the fixture keeps alive.
        pointer = std::make_unique<pvl::SimPointerSystem>(&desktop);
        pvl::setPointerSystem(pointer.get());
        desktop.setScreens(layouts::one());
    }
    void TearDown() override
    {
        // Uninstalled first, because the object is freed with the fixture and the program-wide
        // pointer would otherwise be left dangling.
        pvl::setPointerSystem(nullptr);
        WindowsTest::TearDown();
    }
    // The editor's "Doc" and the viewer's "Other"; the editor is frontmost.
    void openBoth()
    {
        // The editor's window is opened second so that it ends up frontmost.
        other = openWindow(kViewer, 2, kOtherFrame, "Other", "org.example.viewer");
        doc = openWindow(kEditor, 1, kDocFrame, "Doc", "org.example.editor");
    }
    std::unique_ptr<pvl::SimPointerSystem> pointer;
    AXElement doc, other;
};

// Each row gets the desktop into one state, makes a new handler and calls one of the three
// fetches, then checks both the answer and the window the handler holds afterwards.
TEST_F(UnderPointerTest, FetchDecisionTable)
{
    enum class Start
    {
        NotByDrag,
        ByDrag,
        BySynthDrag
    };
    // For the cursor rows, position and size must both match the reference (9, 9, 20, 20), at
    // single or double scale, and a match refuses the fetch. (18, 18, 40, 40) is the reference
    // doubled throughout. (4, 4, 20, 20) has the right size only, and (9, 18, 20, 20) doubles just
    // one coordinate, so both count as other cursors and the fetch goes ahead.
    const struct
    {
        const char* name;
        Start start;
        QPointF pointer;
        // Decides the result when it disagrees with the pointer. With the viewer frontmost and the
        // pointer over "Doc", a drag of either sort takes the viewer's window 2, while a fetch
        // without a drag takes window 1 under the pointer.
        qint64 frontmost;
        std::optional<QRectF> cursor;
        bool fullScreen;
        bool snappingDisabled;
        bool expected;
        qint64 window; // the moving window's number afterwards (0: none)
    } rows[] = {
        {"over a window", Start::NotByDrag, {200, 200}, kEditor, {}, false, false, true, 1},
        {"reference cursor", Start::NotByDrag, {200, 200}, kEditor, QRectF(9, 9, 20, 20), false, false, false, 0},
        {"reference cursor at double scale",
         Start::ByDrag,
         {200, 200},
         kEditor,
         QRectF(18, 18, 40, 40),
         false,
         false,
         false,
         0},
        {"another cursor", Start::NotByDrag, {200, 200}, kEditor, QRectF(4, 4, 20, 20), false, false, true, 1},
        {"half the reference hot spot",
         Start::NotByDrag,
         {200, 200},
         kEditor,
         QRectF(9, 18, 20, 20),
         false,
         false,
         true,
         1},
        {"background window, no drag", Start::NotByDrag, {200, 200}, kViewer, {}, false, false, true, 1},
        {"drag over another app than the focused one", Start::ByDrag, {200, 200}, kViewer, {}, false, false, true, 2},
        {"synthetic drag over another app", Start::BySynthDrag, {200, 200}, kViewer, {}, false, false, true, 2},
        {"drag over nothing takes the focused window", Start::ByDrag, {1700, 900}, kEditor, {}, false, false, true, 1},
        {"no drag over nothing", Start::NotByDrag, {1700, 900}, kEditor, {}, false, false, false, 0},
        {"full screen without a drag", Start::NotByDrag, {200, 200}, kEditor, {}, true, false, false, 0},
        {"full screen by drag", Start::ByDrag, {200, 200}, kEditor, {}, true, false, true, 1},
        {"snapping off for the app", Start::NotByDrag, {200, 200}, kEditor, {}, false, true, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        openBoth();
        // Has to follow openBoth(), which leaves the editor frontmost whatever the row asks for.
        desktop.activateApplication(r.frontmost);
        desktop.setPointerLocation(r.pointer);
        desktop.setCurrentCursorImage(r.cursor);
        // Written in every row, also when nothing is full screen, so that the flag from an earlier
        // row does not carry over.
        pvl::SimDesktop::WindowBehaviour b;
        b.fullScreen = r.fullScreen;
        desktop.setWindowBehaviour(1, b);
        VXWindowNeighbours n;
        n.windowSnappingDisabled = [&r] { return r.snappingDisabled; };
        auto& h = makeHandler(n);
        const bool fetched = r.start == Start::NotByDrag ? h.fetchWindowUnderCursorNOTStartedByDrag()
            : r.start == Start::ByDrag                   ? h.fetchWindowUnderCursorStartedByDrag()
                                                         : h.fetchWindowUnderCursorStartedBySynthDrag();
        EXPECT_EQ(fetched, r.expected);
        // 0 can stand for "no window" because the windows here are numbered 1 and 2. A refused
        // fetch must leave no moving window behind.
        EXPECT_EQ(h.theMovingWindow() ? h.theMovingWindow()->id : 0, r.window);
        if (r.window) {
            EXPECT_EQ(h.movingWindowTitle(), r.window == 1 ? "Doc" : "Other");
            // Despite its name, the rectangle is expected to be that of the fetched window, so in
            // the row with the viewer frontmost and no drag it is the frame of "Doc".
            EXPECT_EQ(h.getWindowLiveRectForFocusedWindow(), r.window == 1 ? kDocFrame : kOtherFrame);
        }
    }
}

// The desktop has the editor frontmost while the callback names the viewer. The pointer is over
// "Doc", as in the first row of the table, so the disagreement is what refuses the fetch.
TEST_F(UnderPointerTest, FetchRefusesWhenTheTrackerSeesAnotherFrontmostApp)
{
    openBoth();
    desktop.setPointerLocation({200, 200});
    VXWindowNeighbours n;
    n.frontmostApp = [] { return QStringLiteral("org.example.viewer"); };
    EXPECT_FALSE(makeHandler(n).fetchWindowUnderCursorNOTStartedByDrag());
}

TEST_F(UnderPointerTest, FetchDropsAStaleSnapRecordAndNoticesTheWindowMoving)
{
    openBoth();
    desktop.setPointerLocation({200, 200});
    auto& h = makeHandler();
    APIWindow stale = APIWindow::initWithWindowNumber(1);
    // "Doc" is 800 by 600, so a record of 960 by 1058 no longer describes it and the fetch removes
    // it. The second record matches its window's size and belongs to a window that is not fetched,
    // so it has to survive.
    stale.newSize = QSizeF(960, 1058); // the window was resized since
    h.addWindowToList(stale);
    APIWindow kept = APIWindow::initWithWindowNumber(2);
    kept.newSize = kOtherFrame.size();
    h.addWindowToList(kept);

    ASSERT_TRUE(h.fetchWindowUnderCursorStartedByDrag());
    EXPECT_EQ(h.windowList(), QList<APIWindow>{kept});
    EXPECT_FALSE(h.moveState().allowSnap);
    // The check 20 milliseconds later sees the window where it was...
    advance(0.02);
    EXPECT_FALSE(h.moveState().allowSnap);
    // ...and a later one sees it moved.
    desktop.axSetAttributeValue(doc, pvl::AX::position, QPointF(150, 100));
    // Called directly, so the test does not depend on when the next timed check falls. The window
    // now stands at x = 150 against 100 at the start, which is what allows snapping.
    h.checkIfMoved();
    EXPECT_TRUE(h.moveState().allowSnap);
}

// The window manager moves a window whose title bar is dragged as soon as the press
// and the first move reach it; the program may handle them later, with the pointer (and
// the window) far from where the press was. The move is measured from the window's frame
// at the press, so the drag counts as moving the window at once.
TEST_F(UnderPointerTest, ADragFetchedAfterTheWindowManagerMovedTheWindowSeesItMoved)
{
    const struct
    {
        const char* name;
        bool pressNoted; // the desktop can tell the frames at the press
        QPointF movedTo;
        bool allowSnap;
    } rows[] = {
        // (First: the desktop cannot forget a press.)
        {"a desktop that cannot tell the frames at the press", false, {-78, 430}, false},
        {"moved to the left edge before the drag was handled", true, {-78, 430}, true},
        {"not moved yet", true, kDocFrame.topLeft(), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        openBoth();
        // The press is 80 to the right of and 10 below the top left of "Doc". Adding the same
        // offset after the move keeps the pointer on the same spot of the title bar: (-78, 430)
        // gives (2, 440).
        desktop.setPointerLocation({180, 110});
        if (r.pressNoted)
            desktop.notePointerPress();
        // The window moves after the press was noted and before the handler exists. That order
        // makes the frame at the press, at (100, 100), differ from the frame at the fetch.
        ASSERT_EQ(desktop.axSetAttributeValue(doc, pvl::AX::position, r.movedTo), pvl::AXError::Success);
        desktop.setPointerLocation(r.movedTo + QPointF(80, 10));
        auto& h = makeHandler();
        ASSERT_TRUE(h.fetchWindowUnderCursorStartedByDrag());
        EXPECT_EQ(h.theMovingWindow(), std::optional<AXElement>(doc));
        h.checkIfMoved();
        // Without a noted press, the only starting frame is the one seen at the fetch, already at
        // (-78, 430), so the window seems not to have moved. With one, the start is (100, 100) and
        // the same position counts as a move.
        EXPECT_EQ(h.moveState().allowSnap, r.allowSnap);
    }
}

TEST_F(UnderPointerTest, OperationsUnderThePointer)
{
    openBoth();
    desktop.addAXChild(1, "AXButton", QRectF(105, 105, 12, 12), "AXCloseButton");
    desktop.addAXChild(1, "AXButton", QRectF(125, 105, 12, 12), "AXMinimizeButton");
    // The element is kept because the call log is later searched for a press on exactly this
    // button.
    const AXElement zoom = desktop.addAXChild(2, "AXButton", QRectF(1045, 105, 12, 12), "AXZoomButton");
    auto& h = makeHandler();

    desktop.setPointerLocation({1100, 200});
    EXPECT_EQ(h.getAttributeNameAtMousePosition(), "AXWindow");
    h.bringToFrontWindowUnderCursor();
    EXPECT_EQ(desktop.windowList().first().windowNumber, 2);
    EXPECT_TRUE(h.moveState().raised);
    // Empties the log after raising the window, so that the press found below can only come from
    // the zoom.
    desktop.clearAXCalls();
    h.zoomWindowUnderCursor();
    const auto calls = desktop.axCalls();
    // Looks for the press anywhere in the log, so other calls made on the way to the button do not
    // matter.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const auto& c) {
        return c.op == "action" && c.element == zoom && c.attribute == "AXPress";
    }));

    desktop.setPointerLocation({1700, 900});
    EXPECT_EQ(h.getAttributeNameAtMousePosition(), "");
    h.closeWindowUnderCursor(); // nothing there: nothing happens
    h.quitAppUnderCursor();
    EXPECT_TRUE(desktop.terminatedByRequest().isEmpty());

    // Inside the minimise button, which spans 125 to 137 across and 105 to 117 down, so the
    // innermost element is reported and not the window around it.
    desktop.setPointerLocation({127, 107});
    EXPECT_EQ(h.getAttributeNameAtMousePosition(), "AXButton");
    // Inside "Doc" but away from its buttons: the operations act on the window under the pointer,
    // wherever in it the pointer is.
    desktop.setPointerLocation({300, 300});
    h.minimizeWindowUnderCursor();
    EXPECT_TRUE(desktop.isWindowMinimized(1));
    desktop.setWindowBehaviour(1, {});
    h.closeWindowUnderCursor();
    EXPECT_TRUE(desktop.windowFrame(1).isEmpty());

    desktop.setPointerLocation({1100, 200});
    h.quitAppUnderCursor();
    // The list holds the viewer alone, which also confirms that the earlier request over empty
    // desktop asked nobody to quit.
    EXPECT_EQ(desktop.terminatedByRequest(), QList<qint64>{kViewer});
}

TEST_F(UnderPointerTest, OperationsOnGivenAndAllWindows)
{
    openBoth();
    desktop.addWindow(pvl::WindowInfo{3, kEditor, "Doc 2", QRectF(200, 200, 300, 300)});
    desktop.addAXChild(3, "AXButton", QRectF(205, 205, 12, 12), "AXCloseButton");
    QList<QPair<QVariantMap, AXElement>> gathered;
    VXWindowNeighbours n;
    // Collects the requests in place of moving anything, so the windows keep their frames for the
    // queries further down.
    n.customMoveAndResize = [&](const QVariantMap& p, const AXElement& w) { gathered.append({p, w}); };
    auto& h = makeHandler(n);

    // Two on-screen windows of the editor: its windows are listed once.
    const QList<AXElement> all = h.getAllVisibleWindows();
    EXPECT_EQ(all,
              (QList<AXElement>{{AXElement::Kind::Window, kEditor, 3},
                                {AXElement::Kind::Window, kEditor, 1},
                                {AXElement::Kind::Window, kViewer, 2}}));
    h.moveAllWindowsToMouseMonitor();
    // Asserted because the next lines index into the list. The requests follow the order of
    // getAllVisibleWindows(), so the viewer's window is last.
    ASSERT_EQ(gathered.size(), 3);
    EXPECT_EQ(gathered[2].second, other);
    EXPECT_EQ(gathered[0].first.value("PVLOriginDisplay"), 3);
    EXPECT_EQ(gathered[0].first.value("PVLNewWindowWidthRelative"), 100);
    // Pins the number of parameters, so adding or dropping one in the code that builds the map
    // means changing this count as well.
    EXPECT_EQ(gathered[0].first.size(), 21);

    // Focused-window queries.
    EXPECT_EQ(h.getWindowRectForCurrentlyFocusedWindow(), kDocFrame);
    // Asked by process, the answer is the viewer's window even though the editor is frontmost.
    EXPECT_EQ(h.getWindowRectForCurrentlyFocusedWindowWithProcessID(kViewer), kOtherFrame);
    EXPECT_EQ(h.windowRectForCurrentlyActiveWindowViaCGS(), kDocFrame);

    // The call is a toggle: the first one sets the attribute and the second clears it.
    h.makeFullScreen();
    EXPECT_TRUE(desktop.axAttributeValue(doc, pvl::AX::fullScreen).toBool());
    h.makeFullScreen();
    EXPECT_FALSE(desktop.axAttributeValue(doc, pvl::AX::fullScreen).toBool());

    h.closeWindow(AXElement{AXElement::Kind::Window, kEditor, 3});
    EXPECT_TRUE(desktop.windowFrame(3).isEmpty());
    h.hideAllApplications();
    for (const auto& a : desktop.runningApplications())
        EXPECT_TRUE(a.hidden) << a.name.toStdString();

    // Without trust, the operations that need it do nothing.
    permissions.setProcessTrusted(false);
    h.minimizeWindow(doc);
    EXPECT_FALSE(desktop.isWindowMinimized(1));
}

TEST_F(UnderPointerTest, WorkspaceMovesGiveTheWindowTheDesktopAndFollowIt)
{
    openBoth();
    desktop.setNumberOfDesktops(4);
    auto& h = makeHandler();
    // The ids are tested at the edges of each range. 2010 and 2011 have actions of their own, 2014
    // to 2022 map to the id less 1807 (2014 gives 207, 2022 gives 215), and 2023 to 2031 to the id
    // less 1797 (2023 gives 226). 2032 is past the end and gives 0, meaning no action.
    EXPECT_EQ(VXMacWinHandler::spaceActionForId(2010), 113);
    EXPECT_EQ(VXMacWinHandler::spaceActionForId(2011), 114);
    EXPECT_EQ(VXMacWinHandler::spaceActionForId(2014), 207);
    EXPECT_EQ(VXMacWinHandler::spaceActionForId(2022), 215);
    EXPECT_EQ(VXMacWinHandler::spaceActionForId(2023), 226);
    EXPECT_EQ(VXMacWinHandler::spaceActionForId(2031), 234);
    EXPECT_EQ(VXMacWinHandler::spaceActionForId(2032), 0);

    h.moveWindow(2015); // desktop 2: the focused window
    // Desktops are counted from 0 here, so the second desktop reads as 1. The current desktop
    // changes along with the window.
    EXPECT_EQ(desktop.desktopOfWindow(1), 1);
    EXPECT_EQ(desktop.currentDesktop(), 1);
    h.moveWindowToSpace(other, 2011); // one to the right
    EXPECT_EQ(desktop.desktopOfWindow(2), 2);
    EXPECT_EQ(desktop.currentDesktop(), 2);
    h.moveWindowToSpace(other, 2022); // desktop 9 does not exist here
    EXPECT_EQ(desktop.desktopOfWindow(2), 2);
    EXPECT_EQ(desktop.currentDesktop(), 2);
    // The refused move must not leave the guard set, or every later move would be ignored.
    EXPECT_FALSE(h.moveState().alreadyMovingSpace);
}

TEST_F(UnderPointerTest, SpaceMoveByDragIgnoresASecondRequestUntilItsLastStep)
{
    openBoth();
    desktop.addAXChild(1, "AXButton", QRectF(105, 105, 12, 12), "AXCloseButton");
    desktop.setPointerLocation({500, 500});
    QStringList steps;
    // The callbacks have to be handed over before the handler exists, so they reach it through
    // this pointer. It is filled in right after makeHandler() and before any move can run them.
    VXMacWinHandler* self = nullptr;
    VXWindowNeighbours n;
    n.pauseEventTaps = [&] { steps << "pause"; };
    n.resumeEventTaps = [&] { steps << "resume"; };
    n.leftMouseDownForSpaceSwitch = [&] { steps << "down"; };
    n.leftMouseUp = [&] { steps << "up"; };
    n.upThemAll = [&](quint64) { steps << "modifiers up"; };
    n.setDisableUpping = [&](bool on) { steps << (on ? "upping off" : "upping on"); };
    // Plays the part of a second request arriving in the middle of the move. Had it not been
    // ignored, its own steps would appear between "215" and "guarded" in the list below.
    n.performAction = [&](int action) {
        steps << QString::number(action);
        self->moveWindowToSpace(doc, 2016); // ignored: the first move is not done
        steps << (self->moveState().alreadyMovingSpace ? "guarded" : "open");
    };
    auto& h = makeHandler(n);
    self = &h;
    const double before = clock.now();
    h.moveWindowToSpace(doc, 2022);
    // The order matters as well as the steps: the taps are paused before any synthetic input and
    // resumed after the button is up, and the desktop switch happens while the button is held,
    // which is what carries the window along.
    EXPECT_EQ(steps,
              QStringList({"pause", "modifiers up", "down", "upping off", "215", "guarded", "upping on", "modifiers up",
                           "up", "resume"}));
    // The test does not advance the clock itself, so the half second passes inside the call and
    // the whole move is over when it returns.
    EXPECT_DOUBLE_EQ(clock.now() - before, 0.5);
    // The pointer goes to a grab point on the title bar, 70 across and 5 down from the corner of
    // "Doc", and then back to where it was.
    EXPECT_EQ(pointer->takeRequests(), QStringList({"warp 170,105", "warp 500,500"}));
    EXPECT_FALSE(h.moveState().alreadyMovingSpace);

    // A window too small to grab is not carried (unless titles cannot be read).
    steps.clear();
    h.setCanRecordScreen(true);
    desktop.addWindow(pvl::WindowInfo{4, kEditor, "Strip", QRectF(0, 300, 15, 300)});
    desktop.addAXChild(4, "AXButton", QRectF(2, 302, 10, 10), "AXCloseButton");
    h.moveWindowToSpace(AXElement{AXElement::Kind::Window, kEditor, 4}, 2015);
    // Not even "pause" is recorded, so the refusal comes before the taps or the mouse button are
    // touched.
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(UnderPointerTest, SplitViewTestsThePressPointOnTheScreensItIsOn)
{
    desktop.setScreens(layouts::stacked());
    // A window on the lower screen with its full-screen button at its top left.
    const AXElement w = openWindow(kEditor, 5, QRectF(1000, 1200, 600, 400), "Low");
    desktop.addAXChild(5, "AXButton", QRectF(1005, 1205, 12, 12), "AXCloseButton");
    // Makes the window report this button as its full-screen button, which is the element the
    // split gesture presses.
    desktop.setWindowAttributeOverride(
        5, "AXFullScreenButton",
        QVariant::fromValue(desktop.addAXChild(5, "AXButton", QRectF(1040, 1205, 12, 12), "AXFullScreenButton")));
    desktop.setPointerLocation({50, 50});
    QStringList steps;
    VXWindowNeighbours n;
    n.leftMouseDownForSpaceSwitch = [&] { steps << "down"; };
    n.leftMouseUp = [&] { steps << "up"; };
    n.moveMouseALittle = [&] { steps << "nudge"; };
    auto& h = makeHandler(n);

    // Not offered by the desktop: nothing happens.
    h.splitScreenForWindow(w, true);
    // Neither a press nor a warp may happen, so support is checked before the pointer is moved.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(pointer->takeRequests().isEmpty());

    desktop.setSupportsSplitView(true);
    h.splitScreenForWindow(w, true); // the button is right of the lower screen's centre
    h.splitScreenForWindow(w, false); // ignored until the first one is released
    // There is no "up" yet, because the release waits for a timer. Only one "down" shows that the
    // second request was ignored in the meantime.
    EXPECT_EQ(steps, QStringList({"down", "nudge"}));
    // The press lands 4 in and 4 down from the button's corner at (1040, 1205). The pointer then
    // goes to x = 480 in the left half at the same height, so the drag is purely sideways.
    EXPECT_EQ(pointer->takeRequests(), QStringList({"warp 1044,1209", "warp 480,1209"}));
    advance(0.6);
    EXPECT_EQ(steps, QStringList({"down", "nudge", "up"}));
    // After the release the pointer returns to where the user had it.
    EXPECT_EQ(pointer->takeRequests(), QStringList({"warp 50,50"}));

    // Already on the requested half: pressed and released without moving in between.
    steps.clear();
    // The button at x = 1044 is already in the right half, which false asks for, so no sideways
    // drag or nudge is needed. That it works at all shows that the first request's guard was
    // lifted by its release.
    h.splitScreenForWindow(w, false);
    advance(0.6);
    EXPECT_EQ(steps, QStringList({"down", "up"}));
}

} // namespace

// Pointer-driven moving and resizing (threshold, whole-point accumulation, first-move
// restore, raising once, the trackpad mode's end, the snap to the previewed zone on
// release) and the title-bar double click (distance x role x frontmost app).

#include "WindowsTestSupport.h"

#include "model/PVLModifierFlags.h"
#include "platform/events/RawInputEvent.h"

namespace {

using pvl::AXElement;

constexpr qint64 kPid = 40;
constexpr qint64 kWindow = 7;
const QRectF kStart(100, 100, 800, 600);

class RelativeMoveTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        desktop.setScreens(layouts::one());
    }
    // A window under the pointer, with a move started and its first step taken (which
    // only fetches the window).
    AXElement startMove(VXMacWinHandler& h)
    {
        const AXElement w = openWindow(kPid, kWindow, kStart);
        desktop.setPointerLocation({300, 300});
        h.startRelativeWindowMoving();
        h.changeWindowPositionRelativeToX(0, 0);
        return w;
    }
    QRectF frame() const { return desktop.windowFrame(kWindow); }
    // A standard window (it has a close button) at kStart, titled by its number.
    AXElement openTitledWindow(qint64 number, const QString& bundle = "org.example.editor")
    {
        const AXElement w = openWindow(kPid, number, kStart, QString("Win %1").arg(number), bundle);
        desktop.addAXChild(number, "AXButton", QRectF(kStart.right() - 20, 102, 12, 12), "AXCloseButton");
        return w;
    }
    // Neighbours that note the triggers run into `fired`, with the system's
    // minimise-on-double-click setting as given.
    static VXWindowNeighbours recordingTriggers(QList<int>& fired, bool minimizeOnDoubleClick)
    {
        VXWindowNeighbours n;
        n.performShortcutOrActionForGestureID = [&fired](int type) {
            fired << type;
            return true;
        };
        n.minimizeOnDoubleClickSetting = [minimizeOnDoubleClick] { return minimizeOnDoubleClick; };
        return n;
    }
    // A handler whose title-bar double clicks note their triggers into `fired`.
    VXMacWinHandler& titlebarHandler(QList<int>& fired)
    {
        VXWindowNeighbours n = recordingTriggers(fired, false);
        return makeHandler(n);
    }
    int count(const QString& op, const QString& attribute) const
    {
        const auto calls = desktop.axCalls();
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const auto& c) { return c.op == op && c.attribute == attribute; }));
    }
};

TEST_F(RelativeMoveTest, StepsApplyTheThresholdAndWholePoints)
{
    const struct
    {
        const char* name;
        double threshold;
        QList<QPointF> steps;
        QPointF moved;
    } rows[] = {
        {"first step below the threshold", 2, {{1, 1}}, {0, 0}},
        {"threshold passed in x applies both", 2, {{1, 1}, {1, 0}}, {2, 1}},
        {"threshold passed backwards", 2, {{-1.5, 0}, {-1, 0.5}}, {-2, 0}},
        {"fractions wait for a whole point", 0, {{0.4, 0}, {0.4, 0}}, {0, 0}},
        {"fractions add up", 0, {{0.4, 0}, {0.4, 0}, {0.4, 0}}, {1, 0}},
        // The first applied move starts the count afresh; later ones keep the fractions.
        {"the remainder is kept after the first move",
         0,
         {{0.4, 0.7}, {0.4, 0.7}, {0.4, 0.7}, {0.4, 0.7}, {0.4, 0.7}},
         {1, 3}},
        {"fractions that add up to a whole point exactly", 0, {{1, 0}, {0.2, 0}, {0.4, 0}, {0.4, 0}}, {2, 0}},
        {"after the threshold every point counts", 2, {{3, 0}, {1, 0}, {0, -1}}, {4, -1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        defaults->setDouble("HLVMoveTreshold", r.threshold);
        auto& h = makeHandler();
        startMove(h);
        EXPECT_EQ(frame(), kStart) << "the first step only fetches";
        for (const QPointF& s : r.steps)
            h.changeWindowPositionRelativeToX(s.x(), s.y());
        EXPECT_EQ(frame(), kStart.translated(r.moved));
    }
}

TEST_F(RelativeMoveTest, AStepAfterTheFirstReadsAndWritesThePositionOnce)
{
    defaults->setBool("bringMovingWindowToFront", true);
    auto& h = makeHandler();
    const AXElement w = startMove(h);
    h.changeWindowPositionRelativeToX(5, 5); // the first applied move raises
    desktop.clearAXCalls();
    h.changeWindowPositionRelativeToX(3, 0);
    EXPECT_EQ(count("set", "AXPosition"), 1);
    EXPECT_EQ(count("get", "AXPosition"), 1);
    EXPECT_EQ(desktop.axCalls().size(), 2u) << "no element look-up, no raise again, no other call";
    EXPECT_EQ(frame(), kStart.translated(8, 5));

    // Raised exactly once in the operation; the stop re-arms the fetch.
    h.stopRelativeWindowMoving();
    EXPECT_FALSE(h.theMovingWindow());
    desktop.clearAXCalls();
    h.startRelativeWindowMoving();
    h.changeWindowPositionRelativeToX(0, 0);
    h.changeWindowPositionRelativeToX(5, 0);
    h.changeWindowPositionRelativeToX(5, 0);
    EXPECT_EQ(count("action", "AXRaise"), 1);
    EXPECT_EQ(h.theMovingWindow(), w);
}

TEST_F(RelativeMoveTest, NothingUnderThePointerIsRetriedAndUntrustedMovesNeverStart)
{
    auto& h = makeHandler();
    openWindow(kPid, kWindow, kStart);
    desktop.setPointerLocation({1500, 900});
    h.startRelativeWindowMoving();
    h.changeWindowPositionRelativeToX(0, 0);
    EXPECT_FALSE(h.theMovingWindow());
    desktop.setPointerLocation({300, 300});
    h.changeWindowPositionRelativeToX(0, 0); // fetches now
    h.changeWindowPositionRelativeToX(4, 0);
    EXPECT_EQ(frame(), kStart.translated(4, 0));

    h.stopRelativeWindowMoving();
    permissions.setProcessTrusted(false);
    h.startRelativeWindowMovingSynth(true);
    EXPECT_FALSE(h.moveState().movingActive);
}

TEST_F(RelativeMoveTest, TheFirstMoveOfASnappedWindowRestoresItsOldSize)
{
    defaults->setBool("snapBack", true);
    auto& h = makeHandler();
    const AXElement w = openWindow(kPid, kWindow, QRectF(0, 22, 960, 1058));
    APIWindow r = APIWindow::initWithWindowNumber(kWindow);
    r.oldSize = QSizeF(800, 600);
    r.newSize = QSizeF(960, 1058);
    h.addWindowToList(r);
    desktop.setPointerLocation({300, 300});
    h.startRelativeWindowMoving();
    h.changeWindowPositionRelativeToX(0, 0);
    advance(0.02); // the fetch's own restore finds the window not moved yet
    h.changeWindowPositionRelativeToX(10, 0);
    EXPECT_EQ(frame().size(), QSizeF(800, 600));
    // Under the pointer, kept on the screen (x 0), then moved on by the step.
    EXPECT_EQ(frame().topLeft(), QPointF(10, 292));
    EXPECT_TRUE(h.windowList().isEmpty());
    EXPECT_EQ(h.theMovingWindow(), w);
}

TEST_F(RelativeMoveTest, ReleaseOverAPreviewedZoneSnapsToItsPosition)
{
    const QRectF V(0, 22, 1920, 1000); // the usable area of the one screen
    const struct
    {
        int zone;
        qint64 id;
        QRectF frame;
    } rows[] = {
        {1, 2, {0, 22, 960, 1000}},   {2, 4, {960, 22, 960, 1000}},  {3, 0, V},
        {4, 13, {0, 522, 960, 500}},  {5, 14, {960, 522, 960, 500}}, {6, 11, {0, 22, 960, 500}},
        {7, 12, {960, 22, 960, 500}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.zone);
        EXPECT_EQ(VXMacWinHandler::positionIdForZone(r.zone), r.id);
        auto& h = makeHandler();
        startMove(h);
        h.changeWindowPositionRelativeToX(40, 0);
        int closed = 0;
        // The preview over the screen (bottom-left coordinates).
        h.setHighlightWindow(VXPreviewWindow{QRectF(0, 58, 960, 1000), QRectF(0, 58, 960, 1000), [&] { ++closed; }});
        h.setPosition(r.zone);
        h.stopRelativeWindowMoving();
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(frame(), r.frame);
        EXPECT_FALSE(h.highlightWindow());
        EXPECT_EQ(h.moveState().position, 0);
    }
    EXPECT_EQ(VXMacWinHandler::positionIdForZone(0), -1);
    EXPECT_EQ(VXMacWinHandler::positionIdForZone(8), -1);
}

TEST_F(RelativeMoveTest, TheTrackpadMoveModeEndsWhenItsKeyIsReleased)
{
    bool moving = true;
    QList<int> actions;
    VXWindowNeighbours n;
    n.trackpad.isTrackpad = [] { return true; };
    n.trackpad.getMoving = [&] { return moving; };
    n.trackpad.setMoving = [&](bool on) { moving = on; };
    n.trackpad.moveStartedByGesture = [] { return false; };
    n.performAction = [&](int a) { actions << a; };
    auto& h = makeHandler(n);
    openWindow(kPid, kWindow, kStart);
    desktop.setPointerLocation({300, 300});
    h.startRelativeWindowMoving();

    // Control held: the mode goes on.
    pvl::RawInputEvent control;
    control.flags = quint64(PVLModifierFlags::kControl);
    pvl::rawInputEvents().publish(control);
    h.changeWindowPositionRelativeToX(0, 0);
    h.changeWindowPositionRelativeToX(5, 0);
    EXPECT_EQ(frame(), kStart.translated(5, 0));
    EXPECT_TRUE(actions.isEmpty());

    pvl::rawInputEvents().publish(pvl::RawInputEvent{});
    h.changeWindowPositionRelativeToX(5, 0);
    EXPECT_EQ(frame(), kStart.translated(5, 0));
    EXPECT_FALSE(moving);
    EXPECT_EQ(actions, QList<int>{70});
}

TEST_F(RelativeMoveTest, ResizeStepsTakeTheWindowUnderThePointerAtOnce)
{
    auto& h = makeHandler();
    const AXElement w = openWindow(kPid, kWindow, kStart);
    desktop.addAXChild(kWindow, "AXButton", QRectF(290, 290, 20, 20));
    desktop.setPointerLocation({300, 300});
    h.changeWindowSizeRelativeToX(3, 4);
    EXPECT_EQ(h.theResizingWindow(), w) << "the element's window";
    EXPECT_EQ(frame(), QRectF(kStart.topLeft(), kStart.size() + QSizeF(3, 4)));
    h.changeWindowSizeRelativeToX(-1.5, 0);
    h.changeWindowSizeRelativeToX(0.5, 0);
    EXPECT_EQ(frame().size(), kStart.size() + QSizeF(2, 4));
    h.stopRelativeWindowResizing();
    EXPECT_TRUE(h.moveState().getNewWindowForResizing);
}

// ---- title bar

TEST_F(RelativeMoveTest, TitlebarDoubleClickAcceptance)
{
    const struct
    {
        const char* name;
        double distance;
        const char* role; // of the element under the pointer; nullptr: the window itself
        const char* frontmost;
        bool fires;
    } rows[] = {
        {"title bar", 10, nullptr, "org.example.editor", true},
        {"window background below the title bar", 30, nullptr, "org.example.editor", true},
        {"toolbar", 30, "AXToolbar", "org.example.editor", true},
        {"deeper toolbar", 50, "AXToolbar", "org.example.editor", true},
        {"deeper tab group", 50, "AXTabGroup", "org.example.editor", true},
        {"deeper window background", 50, nullptr, "org.example.editor", false},
        {"deeper window background of a system app", 50, nullptr, "com.apple.finder", true},
        {"toolbar of the excluded IDE", 50, "AXToolbar", "org.eclipse.eclipse", false},
        {"a button in the title bar", 10, "AXButton", "org.example.editor", false},
        {"a text field in the title bar", 10, "AXTextField", "org.example.editor", false},
        {"a group deep in the window", 50, "AXGroup", "org.example.editor", false},
        {"exactly the title bar's height", 22, nullptr, "org.example.editor", false},
        {"too far down", 85, "AXToolbar", "org.example.editor", false},
    };
    qint64 number = 100;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QList<int> fired;
        VXWindowNeighbours n = recordingTriggers(fired, false);
        auto& h = makeHandler(n);
        openTitledWindow(++number, r.frontmost);
        if (r.role)
            desktop.addAXChild(number, r.role, QRectF(200, kStart.y() + r.distance - 2, 100, 4));
        desktop.setPointerLocation({250, kStart.y() + r.distance});
        EXPECT_EQ(h.checkTitlebarAndPerformAction(), r.fires);
        EXPECT_EQ(fired, r.fires ? QList<int>{600} : QList<int>{});
    }
}

TEST_F(RelativeMoveTest, TitlebarChecksOnTheDesktopsOwnTitleBarAndWithoutAnElement)
{
    QList<int> fired;
    VXWindowNeighbours n = recordingTriggers(fired, false);
    auto& h = makeHandler(n);
    openWindow(kPid, kWindow, kStart);
    desktop.addAXChild(kWindow, "AXButton", QRectF(880, 102, 12, 12), "AXCloseButton");
    // A desktop whose title bars are 30 high: 25 below the top is on it.
    desktop.setTitleBarHeight(30);
    desktop.setPointerLocation({250, 125});
    EXPECT_TRUE(h.checkTitlebarAndPerformAction());
    EXPECT_EQ(fired, QList<int>{600});
    // Nothing under the pointer is no title bar.
    EXPECT_FALSE(h.titlebarAtPosition({1500, 900}));
    EXPECT_FALSE(h.draggableAtPosition({1500, 900}, 10));
    // Without a close button it is no standard window.
    openWindow(kPid, 8, QRectF(1000, 100, 400, 300), "Panel");
    desktop.setPointerLocation({1100, 110});
    EXPECT_FALSE(h.checkTitlebarAndPerformAction());
}

// A window manager that acts on a double click's second press (maximising the window)
// has moved the title bar away by the release: the title bar the first click hit counts,
// when the pointer stayed where it was and the click was recent.
TEST_F(RelativeMoveTest, TitlebarOfTheFirstClickCountsAfterTheWindowMoved)
{
    const struct
    {
        const char* name;
        double firstClickY; // 0: no first click noted
        QPointF pointerAtRelease;
        double secondsBetween;
        bool fires;
    } rows[] = {
        {"first click on the title bar, pointer still", 110, {250, 110}, 0.3, true},
        {"no first click", 0, {250, 110}, 0.3, false},
        {"first click in the window's content", 400, {250, 400}, 0.3, false},
        {"the pointer moved away", 110, {270, 110}, 0.3, false},
        {"the first click long ago", 110, {250, 110}, 1.5, false},
    };
    qint64 number = 200;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QList<int> fired;
        auto& h = titlebarHandler(fired);
        const pvl::AXElement w = openTitledWindow(++number);
        if (r.firstClickY > 0) {
            desktop.setPointerLocation({250, r.firstClickY});
            h.noteTitlebarClick();
        }
        advance(r.secondsBetween);
        // The window manager maximises the window at the second press.
        ASSERT_EQ(desktop.axSetAttributeValue(w, pvl::AX::position, QPointF(0, 0)), pvl::AXError::Success);
        desktop.setPointerLocation(r.pointerAtRelease);
        EXPECT_EQ(h.checkTitlebarAndPerformAction(), r.fires);
        EXPECT_EQ(fired, r.fires ? QList<int>{600} : QList<int>{});
        // One double click uses its first click once.
        fired.clear();
        EXPECT_FALSE(h.checkTitlebarAndPerformAction());
    }
}

// On a busy machine the clicks of a double click are handled late: by the time even the
// first release is, the window manager may have maximised the window at the second
// press. The clicks are measured against the windows as they were at that press.
TEST_F(RelativeMoveTest, TitlebarDoubleClickHandledAfterTheWindowManagerMaximised)
{
    const struct
    {
        const char* name;
        QPointF pointer;
        bool movedBeforeThePress; // the window was maximised before the press already
        bool fires;
    } rows[] = {
        {"the press on the title bar", {250, 110}, false, true},
        {"the press in the window's content", {250, 400}, false, false},
        {"the press where the title bar was before the window moved", {250, 110}, true, false},
    };
    qint64 number = 300;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QList<int> fired;
        auto& h = titlebarHandler(fired);
        const pvl::AXElement w = openTitledWindow(++number);
        desktop.setPointerLocation(r.pointer);
        const auto maximise = [&] {
            ASSERT_EQ(desktop.axSetAttributeValue(w, pvl::AX::position, QPointF(0, 0)), pvl::AXError::Success);
            ASSERT_EQ(desktop.axSetAttributeValue(w, pvl::AX::size, QSizeF(1440, 878)), pvl::AXError::Success);
        };
        if (r.movedBeforeThePress)
            maximise();
        desktop.notePointerPress();
        if (!r.movedBeforeThePress)
            maximise();
        // The first click's release, then the second's, both handled now.
        h.noteTitlebarClick();
        advance(0.1);
        EXPECT_EQ(h.checkTitlebarAndPerformAction(), r.fires);
        EXPECT_EQ(fired, r.fires ? QList<int>{600} : QList<int>{});
    }
}

TEST_F(RelativeMoveTest, MinimiseOnDoubleClickWarnsOnceAndFiresNothing)
{
    QList<int> fired;
    VXWindowNeighbours n = recordingTriggers(fired, true);
    auto& h = makeHandler(n);
    openWindow(kPid, kWindow, kStart);
    desktop.addAXChild(kWindow, "AXButton", QRectF(880, 102, 12, 12), "AXCloseButton");
    desktop.setPointerLocation({250, 110});
    EXPECT_TRUE(h.checkTitlebarAndPerformAction());
    EXPECT_TRUE(h.checkTitlebarAndPerformAction());
    advance(0);
    EXPECT_TRUE(fired.isEmpty());
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().first().messageText, "Doubleclick to minimize enabled");

    // A system without the setting: never a warning.
    auto& plain = makeHandler();
    EXPECT_FALSE(plain.getMinimizeOnDoubleclick());
    EXPECT_FALSE(plain.getMinimizeOnDoubleclick());
}

} // namespace

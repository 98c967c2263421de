// Window moving and resizing by pointer, against a recording window manager: modifier
// moves with their deltas, the disable combination, title-bar drags with their retry and
// release, synthetic drags, the top-edge guard and the re-grab press.

#include "EventHandlerFixture.h"

#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"

namespace {

using pvl::TapEvent;
using pvl::TapEventType;
namespace Flags = pvl::EventFlags;

class RecordingWindowMover : public PVLWindowMover
{
public:
    void startRelativeWindowMovingSynth(bool synth) override { calls << QStringLiteral("start %1").arg(synth); }
    void stopRelativeWindowMoving() override { calls << QStringLiteral("stop"); }
    void changeWindowPositionRelativeToX(double dx, double dy) override
    {
        calls << QStringLiteral("move %1 %2").arg(dx).arg(dy);
    }
    void changeWindowSizeRelativeToX(double dx, double dy) override
    {
        calls << QStringLiteral("size %1 %2").arg(dx).arg(dy);
    }
    bool resizeWindowToOldSizeIfNecessary() override
    {
        calls << QStringLiteral("restore");
        return restores;
    }
    bool resizeWindowUnderCursorToOldSizeIfNecessary() override
    {
        calls << QStringLiteral("restore under cursor");
        return false;
    }
    bool fetchWindowUnderCursorStartedByDrag() override
    {
        calls << QStringLiteral("fetch drag");
        return windowUnderPointer;
    }
    void setDragPress(const std::optional<QPointF>& at) override
    {
        calls << (at ? QStringLiteral("press %1,%2").arg(at->x()).arg(at->y()) : QStringLiteral("press none"));
    }
    bool fetchWindowUnderCursorStartedBySynthDrag() override
    {
        calls << QStringLiteral("fetch synth");
        return windowUnderPointer;
    }
    void checkMousePositionAndCreateHighlightWindowIfNecessary() override { calls << QStringLiteral("check"); }
    QRectF getWindowLiveRectForFocusedWindow() override { return focusedWindow; }
    double menubarHeight() override { return 22; }

    QStringList take() { return std::exchange(calls, {}); }

    QStringList calls;
    bool windowUnderPointer = true;
    bool restores = false;
    QRectF focusedWindow;
};

class RecordingSnapAreas : public PVLSnapAreaControl
{
public:
    void flagsChanged() override { ++flagChanges; }
    bool hasSnapAreas() override { return areas; }
    void checkInsideView() override { ++insideChecks; }
    bool areas = false;
    int flagChanges = 0;
    int insideChecks = 0;
};

class MovingEnvironment : public RecordingEventHandlerEnvironment
{
public:
    PVLWindowMover* windowMover() override { return &mover; }
    PVLSnapAreaControl* snapAreaControl() override { return &snapAreas; }
    QPointF pointerLocation() const override { return pointer; }
    void warpPointer(const QPointF& p) override { warps.append(p); }
    bool pvlDisabled() const override { return disabledForApp; }
    void disableByModifier() override
    {
        ++disables;
        offByModifier = true;
    }
    void enableByModifier() override
    {
        ++enables;
        offByModifier = false;
    }
    bool disabledByModifier() const override { return offByModifier; }

    RecordingWindowMover mover;
    RecordingSnapAreas snapAreas;
    QPointF pointer{500, 500};
    QList<QPointF> warps;
    bool disabledForApp = false;
    bool offByModifier = false;
    int disables = 0;
    int enables = 0;
};

class WindowMovingTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        defaults->registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));
        // One 1920 x 1080 screen (top-left coordinates).
        desktop.setScreens({pvl::Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 22, 1920, 1000), QString()}});
    }
    void TearDown() override
    {
        handler.reset();
        PvlTest::TearDown();
    }
    PVLEventHandler& start()
    {
        handler = std::make_unique<PVLEventHandler>(env, chain);
        return *handler;
    }
    std::optional<TapEvent> send(TapEventType type, QPointF at = {500, 500}, quint64 flags = 0)
    {
        TapEvent e(type);
        e.setLocation(at);
        e.setFlags(flags);
        return source.inject(e);
    }
    std::optional<TapEvent> flagsChanged(quint64 flags) { return send(TapEventType::FlagsChanged, env.pointer, flags); }
    // The pointer moves there and the desktop reports it.
    std::optional<TapEvent> moveTo(QPointF p)
    {
        env.pointer = p;
        return send(TapEventType::MouseMoved, p);
    }
    std::optional<TapEvent> dragTo(QPointF p)
    {
        env.pointer = p;
        return send(TapEventType::LeftMouseDragged, p);
    }

    pvl::EventTapChain chain;
    pvl::SimEventTapSource source{chain};
    MovingEnvironment env;
    std::unique_ptr<PVLEventHandler> handler;
};

} // namespace

TEST_F(WindowMovingTest, ModifierMoveFollowsThePointerUntilTheCombinationChanges)
{
    defaults->setBool("controlMove", true);
    defaults->setBool("optMove", true);
    auto& h = start();
    flagsChanged(Flags::kControl); // not the whole combination
    EXPECT_TRUE(env.mover.take().isEmpty());
    EXPECT_FALSE(h.tapOn(PVLEventHandler::MouseMovedTap));

    flagsChanged(Flags::kControl | Flags::kOption);
    EXPECT_EQ(env.mover.take(), QStringList{"start 1"});
    EXPECT_TRUE(h.windowMovingE());
    EXPECT_TRUE(h.tapOn(PVLEventHandler::MouseMovedTap));

    // dx = new x - stored x; dy = stored y - new y bottom-left, that is 10 down here.
    moveTo({510, 510});
    moveTo({507, 530});
    EXPECT_EQ(env.mover.take(), (QStringList{"restore under cursor", "move 10 10", "move -3 20"}));

    // Another modifier ends the move.
    flagsChanged(Flags::kControl | Flags::kOption | Flags::kShift);
    EXPECT_EQ(env.mover.take(), QStringList{"stop"});
    EXPECT_FALSE(h.windowMovingE());
    EXPECT_FALSE(h.tapOn(PVLEventHandler::MouseMovedTap));
    moveTo({600, 600});
    EXPECT_TRUE(env.mover.take().isEmpty());
}

TEST_F(WindowMovingTest, ModifierResizeAndTheFunctionKeyOfArrowKeys)
{
    defaults->setBool("functionResize", true);
    auto& h = start();
    // Arrow keys carry the function flag with the numeric-pad flag: no function key.
    flagsChanged(Flags::kFn | Flags::kNumericPad);
    EXPECT_FALSE(h.windowResizingE());
    flagsChanged(Flags::kFn);
    EXPECT_TRUE(h.windowResizingE());
    moveTo({520, 490});
    EXPECT_EQ(env.mover.take(), (QStringList{"start 1", "size 20 -10"}));
    flagsChanged(0);
    EXPECT_EQ(env.mover.take(), QStringList{"stop"});
}

TEST_F(WindowMovingTest, TheDisableCombinationOnlyUndoesItsOwnSwitchOff)
{
    defaults->setBool("ctrlDisables", true);
    defaults->setBool("shiftDisables", true);
    start();
    // Switched off from the menu (not by the combination): modifier changes leave it off.
    flagsChanged(Flags::kShift);
    flagsChanged(0);
    EXPECT_EQ(env.enables, 0);
    flagsChanged(Flags::kControl | Flags::kShift);
    EXPECT_EQ(env.disables, 1);
    flagsChanged(Flags::kControl);
    EXPECT_EQ(env.enables, 1);
    flagsChanged(0);
    EXPECT_EQ(env.enables, 1);
    // Disabled for the frontmost app: the combination changes nothing.
    env.disabledForApp = true;
    flagsChanged(Flags::kControl | Flags::kShift);
    EXPECT_EQ(env.disables, 1);
    EXPECT_EQ(env.snapAreas.flagChanges, 6);
}

TEST_F(WindowMovingTest, ActionMovesAndSyntheticDrags)
{
    auto& h = start();
    env.pointer = {100, 100};
    h.setWindowMoving(true);
    moveTo({104, 97});
    EXPECT_EQ(env.mover.take(), QStringList{"move 4 -3"});
    h.setWindowMoving(false);
    EXPECT_FALSE(h.tapOn(PVLEventHandler::MouseMovedTap));

    // A synthetic drag turns moves into drags of its kind and asks for the old size at
    // the 3rd, 6th and 16th move until one restores it.
    h.enableSynthDrag(27);
    EXPECT_EQ(env.mover.take(), (QStringList{"fetch synth", "start 1"}));
    env.mover.restores = false;
    QList<TapEventType> types;
    for (int i = 1; i <= 16; ++i) {
        if (i == 6)
            env.mover.restores = true;
        types << moveTo({200.0 + i, 300})->type();
    }
    EXPECT_EQ(types.first(), TapEventType::OtherMouseDragged);
    EXPECT_EQ(env.mover.take().count("restore"), 2) << "3rd and 6th, not 16th";
    h.disableSynthDrag();
    EXPECT_TRUE(env.mover.take().isEmpty());
    advance(0.03);
    EXPECT_EQ(env.mover.take(), QStringList{"stop"});
    EXPECT_FALSE(h.synthDrag());
}

TEST_F(WindowMovingTest, TitleBarDragTakesItsWindowRetriesOnceAndReleases)
{
    env.snapAreas.areas = true;
    auto& h = start();
    ASSERT_TRUE(h.tapOn(PVLEventHandler::DragNonInterceptingTap));
    // The press tells the mover where the drag may start. No window at the first drag
    // event: one more try 0.1 s later.
    env.mover.windowUnderPointer = false;
    send(TapEventType::LeftMouseDown);
    dragTo({510, 500});
    EXPECT_EQ(env.mover.take(), (QStringList{"press 500,500", "fetch drag"}));
    dragTo({520, 500});
    EXPECT_TRUE(env.mover.take().isEmpty());
    env.mover.windowUnderPointer = true;
    advance(0.1);
    EXPECT_EQ(env.mover.take(), (QStringList{"fetch drag", "start 0"}));
    advance(0.03);
    EXPECT_EQ(env.mover.take(), QStringList{"check"});
    // Each drag event checks the edges; the 3rd and 10th ask for the old size.
    for (int i = 0; i < 10; ++i)
        dragTo({530.0 + i, 500});
    const QStringList calls = env.mover.take();
    EXPECT_EQ(calls.count("check"), 10);
    EXPECT_EQ(calls.count("restore"), 2) << "at the counts 3 and 10";
    EXPECT_TRUE(h.isStopDraggingActive());

    // The release ends the press at once and the move a moment later.
    send(TapEventType::LeftMouseUp);
    EXPECT_EQ(env.mover.take(), QStringList{"press none"});
    advance(0.03);
    EXPECT_EQ(env.mover.take(), QStringList{"stop"});
    EXPECT_EQ(env.snapAreas.insideChecks, 1);
    EXPECT_FALSE(h.isStopDraggingActive());
}

TEST_F(WindowMovingTest, TopEdgeGuardWarpsSixTimesThenLetsThrough)
{
    auto& h = start();
    send(TapEventType::LeftMouseDown, {960, 300});
    dragTo({960, 300}); // takes the window
    env.mover.take();
    ASSERT_TRUE(h.moveState().stopDragging);

    // At the top: six warps to (L.x, T + 8) per activation, two counts each.
    dragTo({900, 3});
    EXPECT_EQ(env.warps, QList<QPointF>(6, QPointF(900, 8)));
    EXPECT_EQ(h.moveState().dragCounter, 2);
    // Ten activations (counter 20) and 0.3 s later the pointer goes through.
    for (int i = 0; i < 9; ++i)
        dragTo({900, 3});
    EXPECT_EQ(h.moveState().dragCounter, 20);
    env.warps.clear();
    dragTo({900, 4});
    EXPECT_EQ(env.warps.size(), 6) << "within 0.3 s it still holds";
    advance(0.31);
    env.warps.clear();
    dragTo({900, 3});
    EXPECT_TRUE(env.warps.isEmpty());
    // More than 10 points below the top resets the run.
    dragTo({900, 11});
    EXPECT_EQ(h.moveState().dragCounter, 0);
    dragTo({900, 2});
    EXPECT_EQ(env.warps.size(), 6);
    // In the middle, with both half blocks on, only a pointer that moved in y counts.
    env.warps.clear();
    dragTo({960, 2});
    EXPECT_TRUE(env.warps.isEmpty());
    dragTo({960, 1});
    EXPECT_EQ(env.warps.size(), 6);

    // Near the left or right 7 % the guard does nothing.
    env.warps.clear();
    dragTo({100, 2});
    dragTo({1850, 2});
    EXPECT_TRUE(env.warps.isEmpty());
    // Nor without a screen under the pointer.
    desktop.setScreens({});
    dragTo({960, 2});
    EXPECT_TRUE(env.warps.isEmpty());
}

TEST_F(WindowMovingTest, TheRegrabPressArrivesAtTheWindowsGrabPoint)
{
    auto& h = start();
    env.mover.focusedWindow = QRectF(300, 200, 800, 600);
    TapEvent press(TapEventType::LeftMouseDown);
    press.setLocation({900, 700});
    press.setIntegerValueField(pvl::TapEventField::EventSourceUserData, pvl::EventMarkers::kRestoreDrag);
    const auto passed = source.inject(press);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->location(), QPointF(367, 210));
    EXPECT_TRUE(h.buttonState().startDragging);
    EXPECT_FALSE(h.buttonState().checkedForWindow);
}

TEST_F(WindowMovingTest, ForcedMiddleClickTurnsMovesIntoMiddleDrags)
{
    auto& h = start();
    h.setWindowMoving(true);
    const_cast<PVLMouseButtonState&>(h.buttonState()).lastClickTwoFinger = true;
    const auto passed = moveTo({10, 10});
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->type(), TapEventType::OtherMouseDragged);
    EXPECT_EQ(passed->integerValueField(pvl::TapEventField::MouseEventButtonNumber), 2);
    EXPECT_TRUE(env.mover.take().isEmpty());
}

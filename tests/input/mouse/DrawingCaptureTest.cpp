// The drawing overlay: a right-button drawing through the event handler ends in trigger
// 620 with the drawing's name; the minimum score of the stored drawing; which drawings
// are registered for the frontmost app; degenerate strokes; closing the overlay.

#include "DrawingFixture.h"
#include "EventHandlerFixture.h"

#include "input/mouse/HLVStrokeController.h"
#include "input/mouse/PVLGestureDrawView.h"
#include "input/mouse/PVLStrokeWindow.h"
#include "platform/events/PointerTrail.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegularExpression>

namespace {

// The handler's neighbours with drawings in use, wired to the overlay as the program
// wires them: the right button starts the overlay, action 161 hides it.
class DrawingHandlerEnvironment : public RecordingEventHandlerEnvironment
{
public:
    bool mouseFamilyUsed(PVLFamilyFlag flag) const override { return flag == PVLFamilyFlag::drawingsUsed; }
    void startRecordingMouseGesture() override
    {
        ++starts;
        if (controller)
            controller->startRecordingMouseGesture();
    }
    void performMouseAction(qint64 action) override
    {
        actions.append(action);
        if (action == 161 && controller)
            controller->hideWindow();
    }
    void rightClick() override { rightClicks.append(pvl::clock().now()); }

    HLVStrokeController* controller = nullptr;
    int starts = 0;
    QList<qint64> actions;
    QList<double> rightClicks;
};

class DrawingCaptureTest : public DrawingFixture
{
protected:
    void SetUp() override
    {
        DrawingFixture::SetUp();
        controller = std::make_unique<HLVStrokeController>(neighbours);
    }
    void TearDown() override
    {
        handler.reset();
        controller.reset();
        DrawingFixture::TearDown();
    }

    // Starts the event handler on its own tap chain, feeding the overlay.
    void startHandler()
    {
        env.controller = controller.get();
        handler = std::make_unique<PVLEventHandler>(env, chain);
        neighbours.onDelegate = [this](PVLDrawViewDelegate* v) { handler->setDrawViewDelegate(v); };
    }
    std::optional<pvl::TapEvent> inject(pvl::TapEventType type)
    {
        pvl::TapEvent e(type);
        e.setLocation(desktop.pointerLocation());
        return source.inject(e);
    }
    // Records a stroke straight into the overlay's view, as the event handler's timer
    // feeds it, and ends it the way action 161 does.
    void drawInOverlay(const QList<QPointF>& stroke)
    {
        drawWithoutEnding(stroke);
        controller->hideWindow();
        processEvents();
    }
    // The overlay shown and the stroke drawn in it, not yet ended.
    void drawWithoutEnding(const QList<QPointF>& stroke)
    {
        desktop.setPointerLocation(stroke.first());
        controller->showWindow();
        processEvents();
        for (const QPointF& p : stroke)
            controller->drawView()->mouseMovedToGlobalPosition(p);
    }
    // A circle and a zigzag of the global app registered, the handler started; a circle
    // stroke to draw.
    QList<QPointF> startWithACircleAndAZigzag()
    {
        addDrawing(global, QStringLiteral("circle"), {PvlShapes::pathOf(PvlShapes::circle({200, 200}, 80))});
        addDrawing(global, QStringLiteral("zigzag"), {PvlShapes::pathOf(PvlShapes::zigzag({100, 100}, 200))});
        controller->window();
        processEvents();
        startHandler();
        return PvlShapes::circle({600, 400}, 120, 60);
    }
    // The right button let go of after a circle: the circle fires once, no right click
    // follows, the overlay is gone.
    void releaseAndExpectTheCircle()
    {
        inject(pvl::TapEventType::RightMouseUp);
        advance(0.05);
        EXPECT_EQ(neighbours.fired, QStringList{QStringLiteral("circle")});
        EXPECT_TRUE(env.rightClicks.isEmpty()) << "a drawing is no right click";
        EXPECT_FALSE(controller->windowVisible());
        EXPECT_FALSE(handler->hasDrawView());
        neighbours.fired.clear();
        env.rightClicks.clear();
    }
    QStringList recognitionLines()
    {
        return logMessages().filter(QRegularExpression(QStringLiteral("recognized|not recognized")));
    }

    std::unique_ptr<HLVStrokeController> controller;
    DrawingHandlerEnvironment env;
    pvl::EventTapChain chain;
    pvl::SimEventTapSource source{chain};
    std::unique_ptr<PVLEventHandler> handler;
};

} // namespace

TEST_F(DrawingCaptureTest, aRightButtonDrawingFiresTheDrawingTriggerWithItsNameAndLogsTheScore)
{
    addDrawing(global, QStringLiteral("circle"), {PvlShapes::pathOf(PvlShapes::circle({200, 200}, 80))});
    addDrawing(global, QStringLiteral("zigzag"), {PvlShapes::pathOf(PvlShapes::zigzag({100, 100}, 200))});
    startHandler();
    const QList<QPointF> stroke = PvlShapes::circle({600, 400}, 120, 60);
    desktop.setPointerLocation(stroke.first());

    // The press is swallowed; the overlay comes once the pointer moved.
    EXPECT_FALSE(inject(pvl::TapEventType::RightMouseDown));
    advance(0.005);
    for (const QPointF& p : stroke) {
        desktop.setPointerLocation(p);
        advance(0.005);
    }
    EXPECT_TRUE(controller->windowVisible());
    EXPECT_EQ(env.starts >= 1, true);
    const QRect frame = controller->window()->geometry();
    EXPECT_EQ(frame.size(), QSize(915, 626));
    EXPECT_NEAR(frame.center().x(), stroke.at(1).x(), 2);
    EXPECT_NEAR(frame.center().y(), stroke.at(1).y(), 2);
    EXPECT_FALSE(controller->drawView()->highlighted() && controller->drawView()->currentPath()->isEmpty());

    inject(pvl::TapEventType::RightMouseUp);
    advance(0.05);
    ASSERT_FALSE(env.actions.isEmpty());
    EXPECT_EQ(env.actions.count(161), env.actions.size());
    EXPECT_EQ(neighbours.fired, QStringList{QStringLiteral("circle")});
    EXPECT_FALSE(controller->windowVisible());
    EXPECT_TRUE(env.rightClicks.isEmpty()) << "a drawing is no right click";
    EXPECT_EQ(neighbours.delegate, nullptr);
    EXPECT_FALSE(handler->hasDrawView());
    const QStringList lines = recognitionLines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^recognized circle score 0\.9\d{5}  $)")).match(lines.first()).hasMatch())
        << lines.first().toStdString();
    EXPECT_EQ(logMessages().filter(QStringLiteral("start recording")).size(), 1);
}

// The main queue may run behind the pointer (a busy machine, the overlay's window made on
// its first use): the stroke still runs from the press to the release, however late the
// queue gets to it, and the drawing is no right click.
TEST_F(DrawingCaptureTest, aDrawingKeepsItsWholeStrokeWhenTheMainQueueRunsBehindThePointer)
{
    const QList<QPointF> stroke = startWithACircleAndAZigzag();
    struct Case
    {
        const char* what;
        // The ticks up to this point of the stroke run while the queue waits.
        qsizetype queueWaitsUntil;
    };
    for (const Case& c : {Case{"the queue waits until after the release", stroke.size()},
                          Case{"the queue waits for half the stroke", stroke.size() / 2},
                          Case{"the queue waits for a quarter of the stroke", stroke.size() / 4}}) {
        SCOPED_TRACE(c.what);
        desktop.setPointerLocation(stroke.first());
        EXPECT_FALSE(inject(pvl::TapEventType::RightMouseDown));
        for (qsizetype i = 0; i < stroke.size(); ++i) {
            desktop.setPointerLocation(stroke.at(i));
            clock.advance(0.005);
            if (i >= c.queueWaitsUntil)
                processEvents();
        }
        releaseAndExpectTheCircle();
    }
    EXPECT_EQ(logMessages().filter(QStringLiteral("start recording")).size(), 3);
}

// Where the platform keeps the pointer's way while its grab of the button holds, the
// drawing is that way, whatever the pointer's place when the program looks: the pointer
// may have waited for the program's answer to the press and made its moves at once after
// it, or the main thread may not have looked at all before the release.
TEST_F(DrawingCaptureTest, aDrawingFollowsThePointersWayThePlatformKeptForTheGrab)
{
    const QList<QPointF> stroke = startWithACircleAndAZigzag();
    struct Case
    {
        const char* what;
        // Ticks of the drawing timer between the press and the release.
        int ticks;
    };
    for (const Case& c : {Case{"the ticks come after the way", 3}, Case{"no tick before the release", 0}}) {
        SCOPED_TRACE(c.what);
        // The pointer is back where it started (a circle) whenever the program looks.
        desktop.setPointerLocation(stroke.first());
        pvl::pointerTrail().begin(stroke.first());
        EXPECT_FALSE(inject(pvl::TapEventType::RightMouseDown));
        for (const QPointF& p : stroke)
            pvl::pointerTrail().add(p);
        for (int i = 0; i < c.ticks; ++i)
            advance(0.005);
        pvl::pointerTrail().end();
        releaseAndExpectTheCircle();
        EXPECT_FALSE(pvl::pointerTrail().take()) << "the way is taken whole";
    }
}

TEST_F(DrawingCaptureTest, aRightClickWithoutMovementShowsNoOverlayAndIsReplayedAfterTheRelease)
{
    addDrawing(global, QStringLiteral("circle"), {PvlShapes::pathOf(PvlShapes::circle({200, 200}, 80))});
    startHandler();
    desktop.setPointerLocation({300, 300});
    EXPECT_FALSE(inject(pvl::TapEventType::RightMouseDown));
    advance(0.005);
    desktop.setPointerLocation({301, 300});
    advance(0.05);
    inject(pvl::TapEventType::RightMouseUp);
    const double released = clock.now();
    advance(0.1);
    EXPECT_FALSE(controller->windowVisible());
    EXPECT_EQ(env.starts, 0);
    EXPECT_TRUE(neighbours.fired.isEmpty());
    ASSERT_EQ(env.rightClicks.size(), 1);
    EXPECT_NEAR(env.rightClicks.first() - released, 0.02, 0.0001);
}

// The score of a circle drawn against a registered arc, and what the stored minimum
// makes of it: below 0.2 (or missing, or no number) it is 0.7.
TEST_F(DrawingCaptureTest, theStoredMinimumScoreDecidesAndValuesBelowPointTwoBecomePointSeven)
{
    const QString name = QStringLiteral(R"(it's "odd" == 'x' OR 1)");
    QList<QPointF> arc;
    for (int i = 0; i <= 40; ++i) {
        const double a = -M_PI / 2 + 1.45 * M_PI * i / 40;
        arc.append(QPointF(200 + 80 * std::cos(a), 200 + 80 * std::sin(a)));
    }
    Gesture* row = addDrawing(global, name, {PvlShapes::pathOf(arc)}, QStringLiteral("0.600000"));
    // The matcher's own minimum is the stored one; the capture checks the stored value
    // again with its own floor, so register the template low and vary the stored text.
    controller->window();
    processEvents();
    ASSERT_EQ(controller->drawView()->templateCount(), 1);
    controller->drawView()->unregisterAll();
    controller->drawView()->registerUnistrokeWithName(name, PvlShapes::pathOf(arc), 0.0);

    struct Case
    {
        const char* stored;
        bool fires;
    };
    const QList<QPointF> stroke = PvlShapes::circle({500, 300}, 100, 60);
    for (const Case& c : {Case{"0.600000", true}, Case{"0.100000", false}, Case{"0.199999", false}, Case{"", false},
                          Case{"none", false}, Case{"0.200000", true}, Case{"0.9", false}}) {
        SCOPED_TRACE(c.stored);
        row->trait()->setLeaveRSSI(QString::fromLatin1(c.stored));
        neighbours.fired.clear();
        drawInOverlay(stroke);
        EXPECT_EQ(neighbours.fired, c.fires ? QStringList{name} : QStringList());
    }
    const QStringList lines = recognitionLines();
    ASSERT_FALSE(lines.isEmpty());
    const QRegularExpression score(QStringLiteral(R"(^recognized .* score (0\.\d{6})  $)"));
    const auto m = score.match(lines.first());
    ASSERT_TRUE(m.hasMatch()) << lines.first().toStdString();
    // The fixture's stroke scores between the two minimums it is checked against.
    EXPECT_GT(m.captured(1).toDouble(), 0.6);
    EXPECT_LT(m.captured(1).toDouble(), 0.7);
    EXPECT_EQ(lines.filter(QStringLiteral("not recognized")).size(), 5);
}

TEST_F(DrawingCaptureTest, onlyEnabledDrawingsWithAnActionOfTheGlobalAndTheFrontmostAppAreRegistered)
{
    const QPainterPath circle = PvlShapes::pathOf(PvlShapes::circle({200, 200}, 80));
    const QPainterPath zigzag = PvlShapes::pathOf(PvlShapes::zigzag({100, 100}, 200));
    addDrawing(global, QStringLiteral("global two"), {circle, zigzag});
    addDrawing(global, QStringLiteral("global both ways"), {zigzag}, QStringLiteral("0.7"), true);
    addDrawing(editor, QStringLiteral("editor"), {circle});
    addDrawing(other, QStringLiteral("other"), {circle});
    addDrawing(global, QStringLiteral("no action"), {circle}, QStringLiteral("0.7"), false, 0);
    addDrawing(global, QStringLiteral("off"), {circle})->setIsEnabled(false);
    // As the preferences windows make a drawing row: its switch never stored.
    addDrawing(global, QStringLiteral("never switched"), {circle})->setIsEnabled(std::nullopt);
    addDrawing(global, QStringLiteral("broken"), {})->trait()->setBezierPath(QByteArray("garbage"));
    Gesture* grouped = addDrawing(global, QStringLiteral("in a group"), {circle});
    Gesture* group = PvlRows::addTrigger(*store, global, master, 630, 12, 0);
    grouped->setParent(group);
    Gesture* nested = addDrawing(global, QStringLiteral("in a row"), {circle});
    nested->setParent(PvlRows::addTrigger(*store, global, master, 5, 1, 0));
    PvlRows::addPreset(*store, QStringLiteral("Off"), 0);

    struct Case
    {
        const char* what;
        QString front;
        bool disabled;
        int templates;
    };
    // global two: 2, both ways: 2, never switched: 1, in a group: 1, the editor's: 1.
    for (const Case& c : {Case{"editor in front", QStringLiteral("org.example.editor"), false, 7},
                          Case{"other in front", QStringLiteral("org.example.other"), false, 7},
                          Case{"no front app", QString(), false, 6},
                          Case{"an app without drawings", QStringLiteral("org.example.none"), false, 6},
                          Case{"program disabled for the app", QStringLiteral("org.example.editor"), true, 0}}) {
        SCOPED_TRACE(c.what);
        neighbours.front = c.front;
        neighbours.disabled = c.disabled;
        controller->window();
        controller->unregisterAllNotNeededForCurrentApp();
        EXPECT_EQ(controller->drawView()->templateCount(), 0) << "dropped at once";
        processEvents();
        EXPECT_EQ(controller->drawView()->templateCount(), c.templates);
    }
    EXPECT_FALSE(logLines().filter(QStringLiteral("drawing broken skipped: drawing data does not decode")).isEmpty());
}

TEST_F(DrawingCaptureTest, aDrawingWhoseDirectionDoesNotMatterMatchesAStrokeDrawnBackwards)
{
    QList<QPointF> zig = PvlShapes::zigzag({100, 100}, 200);
    QList<QPointF> backwards(zig.rbegin(), zig.rend());
    for (bool both : {true, false}) {
        SCOPED_TRACE(both);
        store->deleteObject(editor);
        editor = PvlRows::addApp(*store, QStringLiteral("org.example.editor"), {master});
        addDrawing(editor, QStringLiteral("zig"), {PvlShapes::pathOf(zig)}, QStringLiteral("0.8"), both);
        controller->window();
        controller->unregisterAllNotNeededForCurrentApp();
        processEvents();
        neighbours.fired.clear();
        drawInOverlay(PvlShapes::zigzag({300, 300}, 150));
        EXPECT_EQ(neighbours.fired, QStringList{QStringLiteral("zig")});
        neighbours.fired.clear();
        QList<QPointF> back = PvlShapes::zigzag({300, 300}, 150);
        std::reverse(back.begin(), back.end());
        drawInOverlay(back);
        EXPECT_EQ(neighbours.fired, both ? QStringList{QStringLiteral("zig")} : QStringList());
    }
}

// A save drops the drawings and registers them again on the main queue; a stroke that
// ends before that registration still meets every drawing.
TEST_F(DrawingCaptureTest, aStrokeEndedJustBeforeASaveStillMeetsTheDrawings)
{
    addDrawing(global, QStringLiteral("circle"), {PvlShapes::pathOf(PvlShapes::circle({200, 200}, 80))});
    controller->window();
    processEvents();
    drawWithoutEnding(PvlShapes::circle({600, 400}, 120, 60));
    // The stroke's end is queued, then a save drops the drawings and queues their
    // registration behind it.
    controller->drawView()->stopRecording();
    controller->unregisterAllNotNeededForCurrentApp();
    processEvents();
    EXPECT_EQ(neighbours.fired, QStringList{QStringLiteral("circle")}) << logLines().join('\n').toStdString();
    EXPECT_EQ(controller->drawView()->templateCount(), 1) << "registered once";
}

// A recording that ends after its first sample (or draws a flat line) leaves a stroke
// the matcher cannot normalise: no trigger, at once.
TEST_F(DrawingCaptureTest, degenerateStrokesEndTheRecordingWithoutATrigger)
{
    addDrawing(global, QStringLiteral("circle"), {PvlShapes::pathOf(PvlShapes::circle({200, 200}, 80))},
               QStringLiteral("0.0"));
    controller->window();
    processEvents();
    for (const QList<QPointF>& stroke : {QList<QPointF>{{10, 10}}, QList<QPointF>{{10, 10}, {20, 10}},
                                         QList<QPointF>{{10, 10}, {20, 10}, {30, 10}, {60, 10}, {90, 10}, {99, 10}},
                                         QList<QPointF>{{10, 10}, {10, 10}, {10, 10}}}) {
        drawInOverlay(stroke);
        EXPECT_TRUE(neighbours.fired.isEmpty());
        EXPECT_FALSE(controller->drawView()->started());
        EXPECT_FALSE(neighbours.recording);
    }
}

TEST_F(DrawingCaptureTest, theOverlayHighlightsAtOnceOnlyWhenAskedAndEscapeOrTheCloseShortcutsEndItWithoutATrigger)
{
    addDrawing(global, QStringLiteral("circle"), {PvlShapes::pathOf(PvlShapes::circle({200, 200}, 80))});
    PVLStrokeWindow* w = controller->window();
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));

    controller->showWindowAndImmediatelyHighlight();
    EXPECT_TRUE(controller->drawView()->highlighted());
    controller->hideWindow();
    processEvents();
    defaults->setBool(QStringLiteral("PVLDrawingsNeverHighlightWithoutMoving"), true);
    controller->showWindowAndImmediatelyHighlight();
    EXPECT_FALSE(controller->drawView()->highlighted());
    controller->hideWindow();
    processEvents();

    struct Key
    {
        int key;
        Qt::KeyboardModifiers mods;
        bool closes;
    };
    for (const Key& k : {Key{Qt::Key_Escape, Qt::NoModifier, true}, Key{Qt::Key_W, Qt::ControlModifier, true},
                         Key{Qt::Key_H, Qt::ControlModifier, true}, Key{Qt::Key_W, Qt::NoModifier, false}}) {
        SCOPED_TRACE(k.key);
        desktop.setPointerLocation({500, 400});
        controller->showWindow();
        processEvents();
        for (const QPointF& p : PvlShapes::circle({500, 400}, 100))
            controller->drawView()->mouseMovedToGlobalPosition(p);
        processEvents();
        QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
        QCoreApplication::sendEvent(w, &press);
        EXPECT_EQ(controller->windowVisible(), !k.closes);
        EXPECT_EQ(controller->drawView()->started(), !k.closes);
        controller->hideWindow();
        processEvents();
        EXPECT_EQ(neighbours.fired.size(), k.closes ? 0 : 1);
        neighbours.fired.clear();
    }
}

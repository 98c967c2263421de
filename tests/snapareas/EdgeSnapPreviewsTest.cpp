// The edge previews of a window move on a simulated desktop: shown on the main queue,
// replaced, left, delayed, withheld over a snap area and consumed by the release.

#include "../windows/WindowsTestSupport.h"

#include "app/ui/DBOverlayWindowBkgrnd.h"
#include "app/ui/HighlightWindowController.h"
#include "snapareas/HLVEdgeSnapPreviews.h"

namespace {

using pvl::AXElement;

constexpr qint64 kPid = 40;
constexpr qint64 kWindow = 7;
const QRectF kStart(600, 300, 500, 400);

// One 1920 x 1080 screen with a 22-point menu bar and a 58-point Dock: in bottom-left
// coordinates its usable area is (0, 58, 1920, 1000).
class EdgeSnapPreviewsTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        defaults->setBool("windowSnappingEnabled", true);
        for (const char* key : {"dragMaxLeft", "dragMaxRight", "dragMaxTop", "maxLeft", "maxRight", "maxTop",
                                "cornerSnap", "cornerSnapViaGesture", "HLVIncreaseSnappingArea"})
            defaults->setBool(key, true);
        defaults->setDouble("cornerArea", 30);
        defaults->setDouble("previewWindowAnimationDuration", 0);
        desktop.setScreens(layouts::one());
    }
    void TearDown() override
    {
        previews.reset();
        WindowsTest::TearDown();
    }
    VXMacWinHandler& make()
    {
        // The previews refer to their handler: let them go before a new handler replaces it.
        previews.reset();
        auto& h = makeHandler();
        h.userDefaultsChanged();
        previews = std::make_unique<HLVEdgeSnapPreviews>(h, neighbours);
        return h;
    }
    // A modifier move of the window under the pointer, its window fetched.
    AXElement startRelativeMove(VXMacWinHandler& h)
    {
        const AXElement w = openWindow(kPid, kWindow, kStart);
        desktop.setPointerLocation(kStart.center());
        h.startRelativeWindowMoving();
        h.changeWindowPositionRelativeToX(0, 0);
        return w;
    }
    // One move step with the pointer at p (top-left), then the main queue.
    void stepTo(VXMacWinHandler& h, QPointF p)
    {
        desktop.setPointerLocation(p);
        h.changeWindowPositionRelativeToX(0, 0);
        processEvents();
    }
    QRectF shownTarget() const
    {
        return handler->highlightWindow() ? handler->highlightWindow()->finalFrame : QRectF();
    }

    HLVEdgeSnapNeighbours neighbours;
    std::unique_ptr<HLVEdgeSnapPreviews> previews;
};

} // namespace

TEST_F(EdgeSnapPreviewsTest, ReleaseOverEachZoneSnapsToItsPosition)
{
    // Pointer (top-left), zone, preview (bottom-left), the window's frame after the
    // release (top-left): left half, right half, maximised and the four quarters.
    const struct
    {
        QPointF pointer;
        int zone;
        QRectF preview;
        QRectF snapped;
    } rows[] = {
        {{1, 540}, 1, {0, 58, 960, 1000}, {0, 22, 960, 1000}},
        {{1919, 540}, 2, {960, 58, 960, 1000}, {960, 22, 960, 1000}},
        {{960, 2}, 3, {0, 58, 1920, 1000}, {0, 22, 1920, 1000}},
        {{5, 1075}, 4, {0, 58, 960, 500}, {0, 522, 960, 500}},
        {{1915, 1075}, 5, {960, 58, 960, 500}, {960, 522, 960, 500}},
        {{5, 5}, 6, {0, 558, 960, 500}, {0, 22, 960, 500}},
        {{1915, 5}, 7, {960, 558, 960, 500}, {960, 22, 960, 500}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.zone);
        auto& h = make();
        startRelativeMove(h);
        desktop.axSetAttributeValue(AXElement{AXElement::Kind::Window, kPid, kWindow}, "AXPosition", kStart.topLeft());
        stepTo(h, r.pointer);
        ASSERT_TRUE(previews->highlightWindow());
        EXPECT_EQ(h.moveState().position, r.zone);
        EXPECT_EQ(shownTarget(), r.preview);
        EXPECT_TRUE(previews->highlightWindow()->testAttribute(Qt::WA_TransparentForMouseEvents));
        h.stopRelativeWindowMoving();
        advance(2);
        EXPECT_FALSE(previews->highlightWindow());
        EXPECT_EQ(h.moveState().position, 0);
        EXPECT_EQ(desktop.windowFrame(kWindow), r.snapped);
        desktop.terminateApplication(kPid);
    }
}

TEST_F(EdgeSnapPreviewsTest, AnotherZoneReplacesOnTheNextCheckAndLeavingCloses)
{
    auto& h = make();
    startRelativeMove(h);
    stepTo(h, {1, 540});
    EXPECT_EQ(h.moveState().position, 1);
    // Straight into the top-left corner: the first check closes the half...
    stepTo(h, {1, 3});
    EXPECT_FALSE(previews->highlightWindow());
    // ...the next one shows the quarter.
    stepTo(h, {1, 3});
    EXPECT_EQ(h.moveState().position, 6);
    EXPECT_EQ(shownTarget(), QRectF(0, 558, 960, 500));
    // The same kind again replaces nothing.
    stepTo(h, {2, 4});
    EXPECT_EQ(h.moveState().position, 6);

    // The quarter stays within corner + band + 11 of the left edge, and goes beyond.
    stepTo(h, {42, 300});
    EXPECT_TRUE(previews->highlightWindow());
    stepTo(h, {43, 300});
    EXPECT_FALSE(previews->highlightWindow());
    EXPECT_EQ(h.moveState().position, 0);
    h.stopRelativeWindowMoving();
    advance(2);
    EXPECT_EQ(desktop.windowFrame(kWindow), kStart) << "no preview, no snap";
}

TEST_F(EdgeSnapPreviewsTest, TheDelayShowsTheFirstPreviewWhenItsTimerFires)
{
    defaults->setBool("HLVDelayEnabled", true);
    defaults->setDouble("HLVDelayTime", 0.1);
    auto& h = make();
    startRelativeMove(h);
    stepTo(h, {1, 540});
    EXPECT_TRUE(previews->delayRunning());
    EXPECT_FALSE(previews->highlightWindow());
    stepTo(h, {1919, 540}); // changes nothing while the timer runs
    advance(0.09);
    EXPECT_FALSE(previews->highlightWindow());
    advance(0.02);
    // At the pointer position of that moment: the right edge.
    ASSERT_TRUE(previews->highlightWindow());
    EXPECT_EQ(h.moveState().position, 2);
    EXPECT_FALSE(previews->delayRunning());
    // Once a preview exists every step is checked again at once.
    stepTo(h, {1, 3});
    EXPECT_FALSE(previews->highlightWindow());
}

TEST_F(EdgeSnapPreviewsTest, NoPreviewOverASnapArea)
{
    bool insideArea = true;
    neighbours.justCheckInside = [&](const QPointF&) { return insideArea; };
    auto& h = make();
    startRelativeMove(h);
    stepTo(h, {1, 540});
    EXPECT_FALSE(previews->highlightWindow());
    h.stopRelativeWindowMoving();
    advance(2);
    EXPECT_EQ(desktop.windowFrame(kWindow), kStart);

    insideArea = false;
    startRelativeMove(h);
    stepTo(h, {1, 540});
    EXPECT_TRUE(previews->highlightWindow());
}

TEST_F(EdgeSnapPreviewsTest, DragEdgeSwitchHoldsForDragsOnly)
{
    defaults->setBool("dragMaxLeft", false);
    auto& h = make();
    const AXElement w = openWindow(kPid, kWindow, kStart);
    // A title-bar drag: the window must have left its place before anything shows.
    desktop.setPointerLocation(kStart.center());
    ASSERT_TRUE(h.fetchWindowUnderCursorStartedByDrag());
    h.startRelativeWindowMovingSynth(false);
    desktop.setPointerLocation({1, 540});
    previews->checkMousePositionAndCreateHighlightWindowIfNecessary();
    processEvents();
    EXPECT_FALSE(previews->currentlyCreating()) << "not moved yet";
    desktop.axSetAttributeValue(w, "AXPosition", QPointF(10, 300));
    previews->checkMousePositionAndCreateHighlightWindowIfNecessary();
    processEvents();
    EXPECT_FALSE(previews->highlightWindow()) << "\"dragMaxLeft\" is off";
    // The right edge is on for drags.
    desktop.setPointerLocation({1919, 540});
    previews->checkMousePositionAndCreateHighlightWindowIfNecessary();
    processEvents();
    EXPECT_TRUE(previews->highlightWindow());
    h.stopRelativeWindowMoving();

    // A modifier move into the left band: "maxLeft" is enough.
    startRelativeMove(h);
    stepTo(h, {1, 540});
    EXPECT_EQ(h.moveState().position, 1);
}

TEST_F(EdgeSnapPreviewsTest, ACreationAfterTheMoveEndedDoesNothing)
{
    auto& h = make();
    startRelativeMove(h);
    desktop.setPointerLocation({1, 540});
    h.changeWindowPositionRelativeToX(0, 0);
    EXPECT_TRUE(previews->currentlyCreating());
    h.stopRelativeWindowMoving();
    processEvents();
    EXPECT_FALSE(previews->highlightWindow());
}

TEST_F(EdgeSnapPreviewsTest, HighPerformanceModeKeepsOneWindowPerScreen)
{
    defaults->setBool("PVLWindowSnappingHighPerformanceMode", true);
    auto& h = make();
    startRelativeMove(h);
    stepTo(h, {1, 540});
    DBOverlayWindowBkgrnd* first = previews->highlightWindow();
    ASSERT_TRUE(first);
    stepTo(h, {600, 540}); // leaves
    EXPECT_FALSE(previews->highlightWindow());
    stepTo(h, {1919, 540});
    EXPECT_EQ(previews->highlightWindow(), first) << "the screen's window is re-initialised";
    EXPECT_EQ(previews->cachedWindowCount(), 1);
    EXPECT_EQ(first->finalFrame(), QRectF(960, 22, 960, 1000)) << "top-left coordinates";
    EXPECT_EQ(first->overlayViewFrame(), QRectF(960, 22, 960, 1000));
}

TEST(OverlayWindowTest, ViewsAreReusedByStartRectangleAndTheCacheIsCapped)
{
    const QRectF screen(0, 0, 1920, 1080);
    DBOverlayWindowBkgrnd w(Qt::blue, Qt::white, QRectF(10, 10, 4, 4), 4, false, false, QRectF(0, 0, 960, 1080),
                            screen);
    EXPECT_EQ(w.overlayView()->cornerRadius(), 0) << "square corners";
    EXPECT_EQ(w.cachedViewCount(), 0) << "the first view is not kept";
    w.reinitialize(Qt::red, Qt::black, QRectF(20, 20, 4, 4), 2, false, true, QRectF(0, 0, 960, 1080), screen);
    PVLOverlayView* kept = w.overlayView();
    EXPECT_EQ(w.overlayViewFrame(), QRectF(20, 20, 4, 4));
    w.reinitialize(Qt::red, Qt::black, QRectF(30, 30, 4, 4), 2, false, true, QRectF(0, 0, 960, 1080), screen);
    w.reinitialize(Qt::green, Qt::black, QRectF(20, 20, 4, 4), 3, false, true, QRectF(0, 0, 960, 1080), screen);
    EXPECT_EQ(w.overlayView(), kept) << "the same start rectangle shows its view again";
    EXPECT_EQ(w.cachedViewCount(), 2);
    // Start points that follow the pointer no longer grow the cache for the whole run.
    for (int i = 0; i < 100; ++i)
        w.reinitialize(Qt::red, Qt::black, QRectF(100 + i, 100, 4, 4), 2, false, true, QRectF(), screen);
    EXPECT_EQ(w.cachedViewCount(), DBOverlayWindowBkgrnd::kMaxCachedViews);
    w.reinitialize(Qt::red, Qt::black, QRectF(20, 20, 4, 4), 2, false, true, QRectF(), screen);
    EXPECT_NE(w.overlayView(), kept) << "the least recently shown view was dropped";
    // Animation shorter than 0.05 s: the view jumps to the target.
    w.animateOverlayViewTo(QRectF(0, 0, 960, 1080), 0.01);
    EXPECT_EQ(w.overlayViewFrame(), QRectF(0, 0, 960, 1080));
}

TEST(HighlightWindowTest, OutlinesARectangleWithoutTakingClicksOrFocus)
{
    HighlightWindowController controller;
    QWidget* w = controller.window();
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w->geometry(), QRect(0, 0, 100, 100));
    controller.setHighlightFrame(QRectF(40, 60, 300, 200), false);
    EXPECT_EQ(w->geometry(), QRect(40, 60, 300, 200));
    controller.showWindow();
    EXPECT_TRUE(w->isVisible());
    // It draws its outline into its whole area.
    QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    w->render(&picture);
    EXPECT_NE(picture.pixelColor(150, 100).alpha(), 0);
    controller.hideWindow();
    EXPECT_FALSE(w->isVisible());
}

// Snap areas during a window drag: which areas a display shows, hovering through the
// pointer poller, the release that snaps the window (or runs a named trigger, or gives
// a position), the "Trigger Snap Area" action, modifier changes and the bookkeeping.

#include "SnapAreaTestSupport.h"

#include "model/PVLModifierFlags.h"

#include <functional>

namespace {

namespace M = PVLModifierFlags;

// The areas of the two 1920 x 1080 monitors side by side (top-left (0, 0) and
// (1920, 0)); an area's local frame (100, 100, 200, 200) on the first lies at
// top-left (100, 780, 200, 200).
class SnapAreaDragTest : public SnapAreaTest
{
protected:
    // The order matters: the base fixture comes first, make() then builds the centre with its
    // controllers, and only after that can recordOf() tell which stored record belongs to which
    // monitor.
    void SetUp() override
    {
        SnapAreaTest::SetUp();
        make();
        left = recordOf(0);
        right = recordOf(1);
    }
    // Lists the uuids in the order of the controller's views, so comparing with a list checks the
    // order as well as the selection. It reads the views as last loaded; a changed filter shows up
    // only after a reload.
    QStringList shownAreas(int display = 0)
    {
        QStringList out;
        for (HLVDragPointView* v : controller(display).dragPointViews())
            out << v->representedDragPoint()->uuid();
        return out;
    }
    // The area both sits on and snaps to the left display. Both rectangles are in that display's
    // own coordinates, with y up.
    HLVDragPoint* areaAt(const QRectF& frame, const QRectF& preview, const QString& custom2 = {})
    {
        return addArea(left, left, frame, preview, custom2);
    }

    HLVCDisplay* left = nullptr;
    HLVCDisplay* right = nullptr;
    // Local to the display with y up, whereas the two points below are pointer positions with y
    // down. The frame's top is at 1080 - 100 - 200 = 780, which makes (200, 880) its centre.
    const QRectF kFrame{100, 100, 200, 200};
    const QPointF kOutside{1000, 500};
    const QPointF kInside{200, 880};
};

} // namespace

TEST_F(SnapAreaDragTest, ADisplayShowsTheAreasOfItsPresetsTitleAppAndModifiers)
{
    // The last argument is the preset's state; 0 makes it a preset that is switched off.
    Preset* off = PvlRows::addPreset(*store, "Off", 0);
    // Inserted after make() ran, so no controller stands for this record and it counts as a
    // display that is not connected.
    auto* gone = store->insert<HLVCDisplay>();
    const struct
    {
        const char* name;
        std::function<void(HLVDragPoint*)> set;
        quint64 held;
        bool shown;
        // Editing lifts the title, app, modifier and readable-frame conditions, so that a filtered
        // area can still be changed. A switched-off preset and a missing target display hide the
        // area even then.
        bool shownWhileEditing;
    } rows[] = {
        {"no filter", [](HLVDragPoint*) {}, 0, true, true},
        {"title contains the text, case aside", [](HLVDragPoint* a) { a->setCustom1("quarterly"); }, 0, true, true},
        {"title lacks the text", [](HLVDragPoint* a) { a->setCustom1("Invoice"); }, 0, false, true},
        {"frontmost app's bundle path",
         [this](HLVDragPoint* a) {
             auto* app = store->insert<HLVDragPointApp>();
             app->setBundleIdentifier("/opt/apps/Editor");
             a->addBelongsToAppsObject(app);
         },
         0, true, true},
        {"another spelling of the bundle path",
         [this](HLVDragPoint* a) {
             // Differs from the frontmost app's path only in the case of one letter. Paths are
             // compared exactly, unlike titles, where case is ignored.
             auto* app = store->insert<HLVDragPointApp>();
             app->setBundleIdentifier("/opt/apps/editor");
             a->addBelongsToAppsObject(app);
         },
         0, false, true},
        {"command needed and held", [](HLVDragPoint* a) { a->setNeedsCmd(true); }, M::kCommand, true, true},
        {"command needed, command and shift held", [](HLVDragPoint* a) { a->setNeedsCmd(true); },
         M::kCommand | M::kShift, false, true},
        {"command needed and held with caps lock", [](HLVDragPoint* a) { a->setNeedsCmd(true); }, M::kCommand | 0x10000,
         true, true},
        {"command needed, nothing held", [](HLVDragPoint* a) { a->setNeedsCmd(true); }, 0, false, true},
        {"nothing needed, control and shift held", [](HLVDragPoint*) {}, M::kControl | M::kShift, true, true},
        {"preset switched off", [off](HLVDragPoint* a) { a->setBelongsToPreset(off); }, 0, false, false},
        {"target display not connected", [gone](HLVDragPoint* a) { a->setSnapsToDisplay(gone); }, 0, false, false},
        {"unreadable frame: left out, but editable",
         [](HLVDragPoint* a) { a->setDragPointFrame("{{1, 2}, {three, 4}}"); }, 0, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        HLVDragPoint* area = areaAt(kFrame, {0, 0, 960, 1080});
        r.set(area);
        // Has to be set before the load below, which filters by the modifiers held at that moment.
        // An area that needs a modifier wants exactly that set, so an added Shift hides it; an
        // area that needs none accepts whatever is held.
        poster.setHeldModifierFlags(r.held);
        controller(0).setCurrentlyEditing(false);
        controller(0).loadDragPointViewsForCurrentApplication();
        EXPECT_EQ(shownAreas(), r.shown ? QStringList{area->uuid()} : QStringList{});
        controller(0).setCurrentlyEditing(true);
        // Changing the editing state alone is not relied on to rebuild the views, so the load is
        // repeated.
        controller(0).loadDragPointViewsForCurrentApplication();
        EXPECT_EQ(shownAreas(), r.shownWhileEditing ? QStringList{area->uuid()} : QStringList{});
        // Each row must leave no area behind, since the next one expects its own uuid alone in the
        // list.
        store->deleteObject(area);
    }
    // Without a known title every title filter passes.
    controller(0).setCurrentlyEditing(false);
    // Put back explicitly, so that this part does not depend on what the last row held.
    poster.setHeldModifierFlags(0);
    windowTitle.clear();
    HLVDragPoint* area = areaAt(kFrame, {0, 0, 960, 1080});
    area->setCustom1("Invoice");
    controller(0).loadDragPointViewsForCurrentApplication();
    EXPECT_EQ(shownAreas(), QStringList{area->uuid()});
    // The area sits on the left display, so the right one lists nothing.
    EXPECT_EQ(shownAreas(1), QStringList{});
}

TEST_F(SnapAreaDragTest, HoveringPreviewsAndTheReleaseSnapsTheWindowWhereOverlappingAreasLetTheLastDecide)
{
    HLVDragPoint* first = areaAt(kFrame, {0, 0, 960, 1080});
    // Overlaps the first area: on screen they cover x 100 to 300, y 780 to 980 and x 150 to 350, y
    // 730 to 930. The point (260, 830) used below lies in both.
    HLVDragPoint* second = areaAt({150, 150, 200, 200}, {960, 0, 960, 540});
    showAt(kOutside);
    ASSERT_TRUE(controller(0).windowVisible());
    EXPECT_TRUE(centre->currentlyShowingDragpoints());
    EXPECT_FALSE(controller(1).windowVisible()) << "the pointer's display only";
    EXPECT_EQ(shownAreas(), (QStringList{first->uuid(), second->uuid()}));
    HLVDragPointView* view = controller(0).dragPointViews().first();
    // The view's geometry counts from the top left: the stored y of 100 becomes 1080 - 100 - 200 =
    // 780.
    EXPECT_EQ(view->geometry(), QRect(100, 780, 200, 200));
    EXPECT_EQ(view->currentFill(), view->backgroundColor());

    // Over both areas: the edge preview closes, each area shows its preview copy.
    moveTo({260, 830});
    EXPECT_TRUE(centre->justCheckInside());
    EXPECT_TRUE(view->inside());
    EXPECT_EQ(view->currentFill(), view->highlightedColor());
    EXPECT_EQ(edgePreviewsClosed, 2);
    ASSERT_TRUE(view->doubleView());
    EXPECT_TRUE(view->doubleView()->isVisible());
    EXPECT_EQ(view->doubleView()->geometry(), QRect(0, 0, 960, 1080));

    // Stands for the release of the button. It snaps for each area under the pointer in list
    // order, then hides the windows and stops the poller.
    centre->checkInsideView(nullptr);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].rect, QRectF(0, 0, 960, 1080));
    // The target's local y of 0 is flipped: 1080 - 0 - 540 = 540. Both snaps are made, and the
    // later one leaves the window in its place.
    EXPECT_EQ(calls[1].rect, QRectF(960, 540, 960, 540)) << "the last area decides";
    EXPECT_FALSE(calls[1].useActiveWindow) << "the dragged window, not the active one";
    EXPECT_FALSE(controller(0).windowVisible());
    EXPECT_FALSE(centre->currentlyShowingDragpoints());
    EXPECT_FALSE(poller.isPolling());
    EXPECT_FALSE(centre->justCheckInside());

    // A release away from the areas snaps nothing.
    calls.clear();
    // Both areas are still in the store, so an empty list of calls below comes from the pointer's
    // position and not from a lack of areas.
    showAt(kOutside);
    moveTo({1500, 300});
    centre->checkInsideView(nullptr);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SnapAreaDragTest, AnAreaUnderThePointerWhenShownWaitsUntilThePointerLeftItOnce)
{
    areaAt(kFrame, {0, 0, 960, 1080});
    showAt(kInside);
    // Polling time alone does not arm the area; the pointer has to go out and come back, as the
    // two moves below do.
    advance(0.5);
    EXPECT_FALSE(centre->justCheckInside());
    moveTo(kOutside);
    moveTo(kInside);
    EXPECT_TRUE(centre->justCheckInside());
    // Ends this drag, so that the next showAt() starts a new one with the changed default already
    // set.
    centre->checkInsideView(nullptr);

    // "HLVAllowInsideDragSnap" lets it react at once.
    defaults->setBool("HLVAllowInsideDragSnap", true);
    showAt(kInside);
    EXPECT_TRUE(centre->justCheckInside());
}

TEST_F(SnapAreaDragTest, TheReleaseRunsANamedTriggerGivesAPositionOrTheAreasOwnRectangle)
{
    const struct
    {
        // One text field holds three choices: "2001" followed by a name runs that trigger, a
        // positive number is a position id, and the rest of the rows fall back to the area's
        // rectangle.
        const char* custom2;
        SnapCall::Kind kind;
        QString trigger;
        qint64 position;
    } rows[] = {
        {"2001Show Notes", SnapCall::Kind::Trigger, "Show Notes", 0},
        {"7", SnapCall::Kind::Position, {}, 7},
        {"", SnapCall::Kind::Rectangle, {}, 0},
        {"-10", SnapCall::Kind::Rectangle, {}, 0},
        // "2001" alone names no trigger: the area's own rectangle, as for the action.
        {"2001", SnapCall::Kind::Rectangle, {}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.custom2);
        calls.clear();
        HLVDragPoint* area = areaAt(kFrame, {0, 0, 960, 1080}, r.custom2);
        showAt(kOutside);
        moveTo(kInside);
        // Only areas that keep their own rectangle preview it.
        EXPECT_EQ(controller(0).dragPointViews().first()->doubleView()->isVisible(),
                  r.kind == SnapCall::Kind::Rectangle);
        centre->checkInsideView(nullptr);
        if (r.kind == SnapCall::Kind::Trigger) {
            EXPECT_TRUE(calls.isEmpty()) << "the trigger runs 50 ms later";
            // Moves the test's clock exactly to the 50 ms at which the delayed trigger is due.
            advance(0.05);
        }
        // Exactly one call: after a drag a named trigger replaces the rectangle snap, while the
        // "Trigger Snap Area" action in the next test makes both.
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].kind, r.kind);
        EXPECT_EQ(calls[0].trigger, r.trigger);
        if (r.kind == SnapCall::Kind::Position) {
            EXPECT_EQ(calls[0].positionId, r.position);
            // The position is handed over with a point 10 points in from the top left of the
            // display the area sits on, here the one at (0, 0).
            EXPECT_EQ(calls[0].point, QPointF(10, 10));
            EXPECT_TRUE(calls[0].mouseSnapped);
        }
        if (r.kind == SnapCall::Kind::Rectangle) {
            EXPECT_EQ(calls[0].rect, QRectF(0, 0, 960, 1080));
        }
        // Later rows reuse the same frame. An area left behind would also lie under the pointer
        // and add its own call.
        store->deleteObject(area);
    }
}

TEST_F(SnapAreaDragTest, TheTriggerSnapAreaActionMovesTheActiveWindow)
{
    const struct
    {
        const char* name;
        const char* custom2;
        bool disconnected;
        // The calls in the order they are expected. The trigger comes last because it is delayed,
        // while the rectangle is applied at once.
        QList<SnapCall::Kind> kinds;
    } rows[] = {
        {"named trigger, then the area's rectangle",
         "2001Show Notes",
         false,
         {SnapCall::Kind::Rectangle, SnapCall::Kind::Trigger}},
        {"position id", "4", false, {SnapCall::Kind::Position}},
        {"own rectangle", "", false, {SnapCall::Kind::Rectangle}},
        {"2001 alone", "2001", false, {SnapCall::Kind::Rectangle}},
        {"target display not connected", "", true, {}},
    };
    auto* gone = store->insert<HLVCDisplay>();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        HLVDragPoint* area =
            addArea(right, r.disconnected ? gone : right, {0, 0, 100, 100}, {0, 0, 960, 540}, r.custom2);
        // The action reaches the centre by object id; scripting by the area's URI.
        calls.clear();
        // The cast selects the version that takes an object id; the call further down passes the
        // area's URI as text. Both must lead to the same calls.
        static_cast<VXSnapAreaTrigger&>(*centre).snapWithDraggingArea(area->objectID());
        // Goes past the 50 ms delay, so a pending trigger has run before the calls are collected
        // and cannot spill into the second half of the row.
        advance(0.06);
        QList<SnapCall::Kind> byId;
        for (const SnapCall& c : calls)
            byId << c.kind;
        EXPECT_EQ(byId, r.kinds);
        calls.clear();
        centre->snapWithDraggingArea(store->uriForObject(area).toString());
        advance(0.04);
        // Taken at 40 ms, when only the rectangle can have been recorded. The next 20 ms bring the
        // clock to 60 and let the trigger run, so a count of 1 here proves the delay.
        const int beforeTrigger = int(calls.size());
        advance(0.02);
        QList<SnapCall::Kind> kinds;
        for (const SnapCall& c : calls)
            kinds << c.kind;
        EXPECT_EQ(kinds, r.kinds);
        for (const SnapCall& c : calls) {
            if (c.kind == SnapCall::Kind::Trigger) {
                EXPECT_EQ(beforeTrigger, 1) << "the trigger runs after 50 ms";
                EXPECT_EQ(c.trigger, "Show Notes");
                continue;
            }
            // There is no dragged window in this case, so the snap has to address the active one.
            // The right display starts at x 1920, which turns the local target into (1920, 540,
            // 960, 540) and the point into (1930, 10).
            EXPECT_TRUE(c.useActiveWindow);
            if (c.kind == SnapCall::Kind::Rectangle)
                EXPECT_EQ(c.rect, QRectF(1920, 540, 960, 540));
            else
                EXPECT_EQ(c.point, QPointF(1930, 10)) << "the display the area sits on";
        }
    }
}

TEST_F(SnapAreaDragTest, AnAreaThatSnapsToAnotherDisplayPreviewsThere)
{
    HLVDragPoint* area = addArea(left, right, kFrame, {0, 0, 960, 1080});
    showAt(kOutside);
    moveTo(kInside);
    ASSERT_TRUE(controller(1).externalDoubleView());
    // The preview belongs to the target display's controller and is placed relative to that
    // display's window, hence x 0. The snap below uses coordinates across both displays, hence x
    // 1920.
    EXPECT_EQ(controller(1).externalDoubleView()->geometry(), QRect(0, 0, 960, 1080));
    EXPECT_FALSE(controller(0).dragPointViews().first()->doubleView()->isVisible());
    centre->checkInsideView(nullptr);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].rect, QRectF(1920, 0, 960, 1080));
    // The release must also remove this preview, although it belongs to a controller other than
    // the one whose area was hit.
    EXPECT_FALSE(controller(1).externalDoubleView());
    (void)area;
}

TEST_F(SnapAreaDragTest, AModifierChangeRefiltersTheAreasOrSnapsOverAnAreaWithoutAButton)
{
    HLVDragPoint* plain = areaAt(kFrame, {0, 0, 960, 1080});
    HLVDragPoint* withCommand = areaAt({1000, 100, 200, 200}, {960, 0, 960, 1080});
    withCommand->setNeedsCmd(true);
    // Set before the areas are shown, since flagsChanged() looks at the button to tell a running
    // drag from a finished one.
    pointer.setPressedMouseButtons(pvl::PointerSystem::kLeftButtonMask);
    showAt(kOutside);
    EXPECT_EQ(shownAreas(), QStringList{plain->uuid()});
    poster.setHeldModifierFlags(M::kCommand);
    // Carries no flags itself; the held ones come from the poster and have to be set first. The
    // plain area stays listed because it needs no modifier.
    centre->flagsChanged();
    EXPECT_EQ(shownAreas(), (QStringList{plain->uuid(), withCommand->uuid()}));

    // Inside an area, a change with the button still down keeps the drag going...
    moveTo(kOutside);
    // Coming in from outside matters: an area that is already under the pointer when it is shown
    // would not react yet.
    moveTo(kInside);
    centre->flagsChanged();
    EXPECT_TRUE(calls.isEmpty());
    // ...and one after the button came up snaps and closes.
    pointer.setPressedMouseButtons(0);
    // The modifiers are the same as before; the released button alone turns this call into a snap.
    // It uses the plain area's rectangle, the one under the pointer.
    centre->flagsChanged();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].rect, QRectF(0, 0, 960, 1080));
    EXPECT_FALSE(controller(0).windowVisible());
}

TEST_F(SnapAreaDragTest, FramesAreRoundedHalfAwayFromZeroAndSavedSo)
{
    const struct
    {
        // Each of the four numbers is rounded by itself, and halves move away from zero: 0.5
        // becomes 1, -0.5 becomes -1 and -2.5 becomes -3, while 2.49 drops to 2.
        QRectF in, out;
    } rows[] = {
        {{0.5, -0.5, 10.5, 2.49}, {1, -1, 11, 2}},
        {{99.4, 100.6, 200.5, 199.5}, {99, 101, 201, 200}},
        {{-1.5, -2.5, 0.49, 3.5}, {-2, -3, 0, 4}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(HLVDragPointView::roundedFrame(r.in), r.out);

    HLVDragPoint* area = areaAt({100.5, 99.5, 200.25, 150.75}, {0.5, 0, 960, 1080});
    controller(0).loadDragPointViewsForCurrentApplication();
    HLVDragPointView* view = controller(0).dragPointViews().first();
    // Rounding already happens when the view is loaded: 100.5 gives 101, 99.5 gives 100, 200.25
    // gives 200 and 150.75 gives 151.
    EXPECT_EQ(view->frame(), QRectF(101, 100, 200, 151));
    view->saveToCoreData();
    EXPECT_EQ(area->dragPointFrame(), "{{101, 100}, {200, 151}}");
    // Saving the view writes back the rounded area frame only; the preview keeps its fraction of
    // 0.5.
    EXPECT_EQ(area->previewFrame(), "{{0.5, 0}, {960, 1080}}");
}

TEST_F(SnapAreaDragTest, TheCentreKnowsOfSnapAreasOnceOneExistsAndUntilTheNextLaunch)
{
    // Lets the centre's own check, half a second after its start, pass with an empty store. What
    // turns the answer to true later is then the call below.
    advance(1);
    EXPECT_FALSE(centre->hasSnapAreas());
    HLVDragPoint* area = areaAt(kFrame, {0, 0, 960, 1080});
    centre->finishAddingOrDeleting();
    EXPECT_FALSE(centre->hasSnapAreas()) << "on the main queue";
    // Moves no time forward but runs what is queued, which is where the check was put.
    advance(0);
    EXPECT_TRUE(centre->hasSnapAreas());
    store->deleteObject(area);
    centre->checkIfSnapAreasAreUsed();
    advance(1);
    // Once true, the answer stays true for this centre, even though a new check finds no area
    // left.
    EXPECT_TRUE(centre->hasSnapAreas());

    // A new centre looks half a second after it starts.
    areaAt(kFrame, {0, 0, 960, 1080});
    make();
    // 0.45 is just short of the half second, and the 0.1 that follows brings it to 0.55. The two
    // answers enclose the moment of the check.
    advance(0.45);
    EXPECT_FALSE(centre->hasSnapAreas());
    advance(0.1);
    EXPECT_TRUE(centre->hasSnapAreas());
}

TEST_F(SnapAreaDragTest, ANewAreaStartsFromTheActiveWindowsFrameOrExplainsWhyNot)
{
    QStringList alerts;
    centre->neighbours().showAlert = [&](const QString& title, const QString&) { alerts << title; };
    QRectF focused;
    // Captures the variable by reference, so assigning to focused later changes what the centre is
    // told. While it is still empty, it means there is no frame to take.
    centre->neighbours().focusedWindowRect = [&](qint64) { return focused; };

    // No frame to take: the error, on the main queue.
    centre->createDragPointFromCurrentlyActiveWindow();
    EXPECT_TRUE(alerts.isEmpty());
    advance(0);
    EXPECT_EQ(alerts, QStringList{"An Error Occured"});
    EXPECT_FALSE(centre->highlightWC());

    // A frame: outlined (top-left, as given), and every display's window takes clicks.
    focused = QRectF(200, 150, 640, 480);
    for (const auto& c : centre->dragPointWCs()) {
        // The window must exist before its mouse setting can be read. It starts out letting clicks
        // through, which gives the check after the call something to change.
        c->createWindow();
        EXPECT_TRUE(c->window()->ignoresMouseEvents());
    }
    centre->createDragPointFromCurrentlyActiveWindow();
    ASSERT_TRUE(centre->highlightWC());
    EXPECT_TRUE(centre->highlightWC()->window()->isVisible());
    for (const auto& c : centre->dragPointWCs())
        EXPECT_FALSE(c->window()->ignoresMouseEvents());

    // The outline never grows beyond the largest screen.
    centre->setHighlightFrame({100, 100, 5000, 3000}, false);
    // Width and height are both cut to the largest screen, 5000 to 1920 and 3000 to 1080. Only the
    // size is checked here, not the position.
    EXPECT_EQ(centre->highlightWC()->window()->geometry().size(), QSize(1920, 1080));
    // A size that fits is taken unchanged, so the earlier cut leaves no trace.
    centre->setHighlightFrame({300, 200, 640, 480}, false);
    EXPECT_EQ(centre->highlightWC()->window()->geometry(), QRect(300, 200, 640, 480));
}

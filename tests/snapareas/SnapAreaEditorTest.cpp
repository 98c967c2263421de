// The snap-area editor over two simulated displays (1920 x 1080 each, side by side):
// a new area from the active window through the add panel and the editing rectangle,
// opening, finishing and deleting areas, the colour panel's routing, the rectangle's
// mouse and keys with their undo names, and what the settings panel writes.

#include "SnapAreaTestSupport.h"

#include "app/PVLRegisteredDefaults.h"
#include "app/ui/ThinButtonBar.h"
#include "snapareas/HLVDragPointViewController.h"
#include "snapareas/HLVMainDragPointView.h"
#include "snapareas/HLVSharedPanels.h"
#include "snapareas/RubberBandView.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

namespace {

// Each test starts with the base fixture's two 1920 x 1080 displays and a centre already built.
// Coordinates in the tests are local to a display with y growing upwards, except the active
// window, which is given from the top left.
class SnapAreaEditorTest : public SnapAreaTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it creates the store, the displays and the defaults that
        // the next steps use. The defaults are registered before the centre is built, so that
        // everything the centre reads already has its registered value.
        SnapAreaTest::SetUp();
        defaults->registerDefaults(PVLRegisteredDefaults::registrationDictionary(false));
        make();
        // The lambda reads the member when it is called, so a test may change activeWindow after
        // SetUp. The process argument is ignored: whichever application is asked about, the same
        // rectangle comes back.
        centre->neighbours().focusedWindowRect = [this](qint64) { return activeWindow; };
    }

    // Reads the store instead of the centre's views, so a test sees what was really recorded. The
    // store owns the returned objects, and the pointers must not be used after TearDown.
    QList<HLVDragPoint*> areas() const { return store->fetch<HLVDragPoint>(HLVDragPoint::fetchRequest()); }

    // The active window on the first display, then the user releases on display i's
    // add panel.
    void createOn(int display)
    {
        // This puts the add panel on both displays; the release that follows picks the one that
        // gets the rectangle. Nothing is stored yet: a test still has to call finishAdding on that
        // controller.
        centre->createDragPointFromCurrentlyActiveWindow();
        QTest::mouseRelease(controller(display).addView(), Qt::LeftButton);
    }
    // Dereferences without a check, so the controller must already have its rectangle view.
    RubberBandView& band(int i) const { return *controller(i).rubberBand(); }

    // A press, moves and a release on the rectangle (points in its bottom-left form).
    void drag(RubberBandView& view, const QPointF& from, const QList<QPointF>& to,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Turns the bottom-left point into widget coordinates and delivers the event with
        // sendEvent, which returns only after the view has handled it. The expectations after a
        // drag therefore need no event loop.
        const auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held) {
            const QPointF w = view.toWidget(at);
            QMouseEvent e(type, w, view.mapToGlobal(w), button, held, modifiers);
            QCoreApplication::sendEvent(&view, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // As in real Qt move events, no button caused the move, but the left one is listed as
        // held. A view that tells a drag from a hover by the held buttons depends on this.
        for (const QPointF& p : to)
            send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        // With an empty list the release lands on the press point, which makes the call a plain
        // click. On a release the held buttons no longer include the left one.
        send(QEvent::MouseButtonRelease, to.isEmpty() ? from : to.last(), Qt::LeftButton, Qt::NoButton);
    }

    // Top-left desktop coordinates on the first display. Seen from the bottom left, the lower edge
    // is at 1080 - (150 + 480) = 450, the y that a stored preview frame must show.
    QRectF activeWindow{200, 150, 640, 480};
};

} // namespace

TEST_F(SnapAreaEditorTest, ANewAreaIsDefinedOnTheDisplayOfTheReleaseAndSnapsToTheActiveWindowsFrame)
{
    // Only the adding state starts here. Until the user releases on a panel, each display holds a
    // temporary area view of its own and continuedAdding stays false.
    centre->createDragPointFromCurrentlyActiveWindow();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        HLVDragPointWindowController& c = controller(i);
        EXPECT_TRUE(c.currentlyAdding());
        EXPECT_TRUE(c.window()->isVisible());
        EXPECT_TRUE(c.addView()->isVisible()) << "the add panel on every display";
        EXPECT_FALSE(c.mainDragpointView()->isVisible());
        ASSERT_TRUE(c.lastCreatedDragpointView());
        // The look of a new area comes from the registered defaults.
        HLVDragPointView* v = c.lastCreatedDragpointView();
        EXPECT_TRUE(v->isCurrentlyBeingAdded());
        EXPECT_EQ(v->borderWidth(), 3);
        EXPECT_EQ(v->cornerRadius(), 20);
        // The float literal matters: 0.3f widened to double is not the double 0.3, and
        // EXPECT_DOUBLE_EQ would notice the difference if the expected value were written as 0.3.
        EXPECT_DOUBLE_EQ(v->animationDuration(), 0.3f);
        EXPECT_FALSE(v->showPictogram());
        EXPECT_FALSE(v->dashedBorder());
        EXPECT_FALSE(v->invisible());
    }
    EXPECT_FALSE(centre->continuedAdding());

    // Released on the second display's panel: the rectangle there, editing on the first.
    QTest::mouseRelease(controller(1).addView(), Qt::LeftButton);
    EXPECT_TRUE(centre->continuedAdding());
    EXPECT_TRUE(band(1).isVisible());
    // The start rectangle is placed from the middle of the display, (960, 540): 960 - 150 = 810
    // and 540 + 200 = 740. The x is local, since in desktop coordinates the second display begins
    // at 1920.
    EXPECT_EQ(band(1).getRubberRect(), QRectF(960 - 150, 540 + 200, 400, 170));
    EXPECT_TRUE(controller(1).currentlyAdding());
    EXPECT_FALSE(controller(0).currentlyAdding());
    EXPECT_TRUE(controller(0).currentlyEditing());
    EXPECT_FALSE(controller(0).addView()->isVisible());
    EXPECT_FALSE(controller(0).lastCreatedDragpointView()) << "the other display's temporary area is dropped";

    // Finished: stored in the master preset, on display 2, snapping to display 1 with
    // the window's frame local to display 1, and open in the rectangle.
    controller(1).finishAdding();
    // Fetched only after finishAdding, which turns the temporary view's rectangle into a stored
    // area.
    const QList<HLVDragPoint*> stored = areas();
    ASSERT_EQ(stored.size(), 1);
    HLVDragPoint* area = stored.first();
    EXPECT_EQ(area->belongsToPreset(), master);
    EXPECT_EQ(area->sitsOnDisplay(), recordOf(1));
    EXPECT_EQ(area->snapsToDisplay(), recordOf(0));
    EXPECT_EQ(area->dragPointFrame(), "{{810, 740}, {400, 170}}");
    // The window's top-left y of 150 is flipped within the first display: 1080 - 150 - 480 = 450.
    // The x stays 200 because that display starts at 0.
    EXPECT_EQ(area->previewFrame(), "{{200, 450}, {640, 480}}");
    // A UUID in text form without braces has 32 hex digits and 4 hyphens, 36 characters together.
    EXPECT_EQ(area->uuid().size(), 36);
    EXPECT_FALSE(store->hasChanges()) << "saved at once while adding continues";
    ASSERT_TRUE(controller(1).lastCreatedDragpointView());
    EXPECT_EQ(controller(1).lastCreatedDragpointView()->representedDragPoint(), area);
    EXPECT_FALSE(controller(1).lastCreatedDragpointView()->isVisible()) << "shown as the rectangle";
    EXPECT_TRUE(centre->currentlyEditingOrAdding());

    // A second area gets an identifier of its own.
    centre->forceEndEditing();
    // The previous edit was ended first, so this runs the whole path again from a closed editor,
    // this time on the first display.
    createOn(0);
    controller(0).finishAdding();
    ASSERT_EQ(areas().size(), 2);
    EXPECT_NE(areas().at(0)->uuid(), areas().at(1)->uuid());
}

TEST_F(SnapAreaEditorTest, ARectangleWithoutSizeStoresNothing)
{
    createOn(1);
    // Replaces the start rectangle with one whose width is 0 but whose height is still 170. One
    // side without length is enough for the area to be dropped.
    band(1).addRubberBandRect(QRectF(810, 740, 0, 170));
    controller(1).finishAdding();
    EXPECT_TRUE(areas().isEmpty());
    // Refusing the area must also clean up: the temporary view is gone and the controller is
    // neither adding nor editing, so the next area can start afresh.
    EXPECT_FALSE(controller(1).lastCreatedDragpointView());
    EXPECT_FALSE(controller(1).currentlyAdding());
    EXPECT_FALSE(controller(1).currentlyEditing());
}

TEST_F(SnapAreaEditorTest, OpeningAnotherAreaStoresTheFirstAndOtherDisplaysFinishTheirEdits)
{
    HLVDragPoint* first = addArea(recordOf(0), recordOf(0), {100, 100, 200, 200}, {0, 0, 960, 1080});
    HLVDragPoint* second = addArea(recordOf(0), recordOf(0), {600, 100, 200, 200}, {960, 0, 960, 1080});
    HLVDragPoint* elsewhere = addArea(recordOf(1), recordOf(1), {100, 100, 200, 200}, {0, 0, 960, 1080});
    // Saved before editing starts, so that a later hasChanges check speaks only of what the editor
    // itself left unsaved.
    store->save();
    centre->editSnappingPoints();
    // Finds the view by the area it represents, so the test does not rely on the order of the
    // views. It yields null when the display has no such view, which is why all three are asserted
    // before use.
    const auto viewOf = [this](int display, HLVDragPoint* a) -> HLVDragPointView* {
        for (HLVDragPointView* v : controller(display).dragPointViews())
            if (v->representedDragPoint() == a)
                return v;
        return nullptr;
    };
    ASSERT_TRUE(viewOf(0, first) && viewOf(0, second) && viewOf(1, elsewhere));
    centre->showEditorForView(viewOf(1, elsewhere));
    EXPECT_EQ(controller(1).lastCreatedDragpointView(), viewOf(1, elsewhere));

    // The first area of display 1 opens: display 2 finishes its edit.
    centre->showEditorForView(viewOf(0, first));
    // Only one display edits at a time: opening an area on the first display clears the edited
    // view on the second and hides its rectangle.
    EXPECT_FALSE(controller(1).lastCreatedDragpointView());
    EXPECT_FALSE(band(1).isVisible());
    EXPECT_EQ(band(0).getRubberRect(), QRectF(100, 100, 200, 200));
    EXPECT_TRUE(centre->highlightWC()->window()->isVisible()) << "the target is outlined";

    // Moved with the arrow key, then the second area opens: the first is stored at once,
    // also while adding does not continue.
    centre->setContinuedAdding(false);
    // The key goes to the main view, not to the rectangle, and still moves the rectangle by one
    // point: x goes from 100 to 101, as the stored frame then shows.
    QTest::keyClick(controller(0).mainDragpointView(), Qt::Key_Right);
    centre->showEditorForView(viewOf(0, second));
    EXPECT_EQ(first->dragPointFrame(), "{{101, 100}, {200, 200}}");
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(controller(0).lastCreatedDragpointView(), viewOf(0, second));
    // The edited area is represented by the rectangle, so its own view is hidden. Switching must
    // show the first view again and hide the second.
    EXPECT_TRUE(viewOf(0, first)->isVisible());
    EXPECT_FALSE(viewOf(0, second)->isVisible());
}

TEST_F(SnapAreaEditorTest, TheColourPanelChangesTheColourItWasOpenedForAndNeverWithTheLabelPanel)
{
    HLVDragPoint* area = addArea(recordOf(0), recordOf(0), {100, 100, 200, 200}, {0, 0, 960, 1080});
    store->save();
    centre->editSnappingPoints();
    HLVDragPointView* view = controller(0).dragPointViews().first();
    centre->showEditorForView(view);
    // Both colours are copied before the panel is touched, so that each change can be checked
    // against the colour that should have stayed.
    const QColor before = view->backgroundColor();
    const QColor borderBefore = view->borderColor();

    // The argument selects what the shared panel colours: 1 is the background, 2 the border. The
    // new colour has to reach both the area's view and the rectangle shown in its place.
    controller(0).showColorPicker(1);
    HLVSharedPanels::colorPanel().setCurrentColor(QColor(200, 10, 10));
    EXPECT_EQ(view->backgroundColor(), QColor(200, 10, 10));
    EXPECT_EQ(band(0).backgroundColor(), QColor(200, 10, 10));
    EXPECT_EQ(view->borderColor(), borderBefore);

    controller(0).showColorPicker(2);
    // Opening the panel for the border must load the border's colour first. Otherwise the panel
    // would still hold the red just chosen for the background.
    EXPECT_EQ(HLVSharedPanels::colorPanel().currentColor(), borderBefore) << "the panel shows the border colour";
    HLVSharedPanels::colorPanel().setCurrentColor(QColor(10, 200, 10));
    EXPECT_EQ(view->borderColor(), QColor(10, 200, 10));
    EXPECT_EQ(band(0).borderColor(), QColor(10, 200, 10));
    EXPECT_EQ(view->backgroundColor(), QColor(200, 10, 10));

    // The label panel colours its text only.
    controller(0).toggleLabelEditor();
    // The tag has moved on from 2 to 3, so the next colour is no longer routed to the border, and
    // the two checks below find both colours as they were.
    EXPECT_EQ(controller(0).lastPressedColorButtonTag(), 3);
    ASSERT_TRUE(controller(0).attachedWindow());
    HLVSharedPanels::colorPanel().setCurrentColor(QColor(10, 10, 200));
    EXPECT_EQ(view->borderColor(), QColor(10, 200, 10));
    EXPECT_EQ(view->backgroundColor(), QColor(200, 10, 10));
    // Guards the test itself: if the area had started with the same red, the earlier background
    // check would have passed without any change.
    EXPECT_NE(before, view->backgroundColor());
    (void)area;
}

TEST_F(SnapAreaEditorTest, TheRectangleMovesAndResizesWithTheMouseAndTheKeysUndoably)
{
    HLVDragPoint* area = addArea(recordOf(0), recordOf(0), {100, 100, 200, 200}, {0, 0, 960, 1080});
    store->save();
    centre->editSnappingPoints();
    centre->showEditorForView(controller(0).dragPointViews().first());
    RubberBandView& b = band(0);
    QUndoStack& undo = b.undoStack();

    // A drag inside moves; the right-middle knob resizes; Control (the Command key) snaps
    // to the grid.
    drag(b, {150, 150}, {{170, 160}, {180, 170}});
    // The whole drag counts, from (150, 150) to (180, 170). That is 30 right and 20 up, so the
    // origin goes from (100, 100) to (130, 120) and the size stays.
    EXPECT_EQ(b.getRubberRect(), QRectF(130, 120, 200, 200));
    EXPECT_EQ(undo.undoText(), "Moved rectangle");
    // The knob sits at the right edge, x = 130 + 200 = 330, halfway up, y = 120 + 100 = 220.
    // Pulling it to 342 would give a width of 212; the grid makes it 210.
    drag(b, {330, 220}, {{342, 220}}, Qt::ControlModifier);
    EXPECT_EQ(b.getRubberRect(), QRectF(130, 120, 210, 200));
    EXPECT_EQ(undo.undoText(), "Resized rectangle");
    undo.undo();
    EXPECT_EQ(b.getRubberRect(), QRectF(130, 120, 200, 200));
    undo.redo();
    EXPECT_EQ(b.getRubberRect(), QRectF(130, 120, 210, 200));

    // The arrows nudge by a point, each with its name.
    const struct
    {
        Qt::Key key;
        QPointF by;
        const char* name;
    } keys[] = {{Qt::Key_Down, {0, -1}, "Moved down"},
                {Qt::Key_Up, {0, 1}, "Moved up"},
                {Qt::Key_Left, {-1, 0}, "Moved left"},
                {Qt::Key_Right, {1, 0}, "Moved right"}};
    // Each round ends with a redo, so the nudge stays applied and the next key starts from there.
    // The four steps cancel out, which leaves the rectangle at (130, 120) again for the frame
    // check further down.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        const QRectF before = b.getRubberRect();
        QTest::keyClick(controller(0).mainDragpointView(), k.key);
        EXPECT_EQ(b.getRubberRect(), before.translated(k.by));
        EXPECT_EQ(undo.undoText(), k.name);
        undo.undo();
        EXPECT_EQ(b.getRubberRect(), before);
        undo.redo();
    }

    // Space shows and hides the size text.
    EXPECT_FALSE(b.displayInfo());
    QTest::keyClick(controller(0).mainDragpointView(), Qt::Key_Space);
    EXPECT_TRUE(b.displayInfo());
    QTest::keyClick(controller(0).mainDragpointView(), Qt::Key_Space);
    EXPECT_FALSE(b.displayInfo());

    // A press outside ends the edit of the area, which keeps the rectangle's frame.
    centre->setContinuedAdding(true);
    // With no moves this is a click, far outside the rectangle, which spans 130 to 340 across and
    // 120 to 320 up.
    drag(b, {1500, 900}, {});
    EXPECT_FALSE(b.isVisible());
    EXPECT_FALSE(controller(0).lastCreatedDragpointView());
    EXPECT_EQ(area->dragPointFrame(), "{{130, 120}, {210, 200}}");
    // Only the edit of this one area has ended. The centre is still in editing mode, so another
    // area can be opened without starting over.
    EXPECT_TRUE(centre->currentlyEditing());

    // Any other key ends editing on every display.
    centre->showEditorForView(controller(0).dragPointViews().first());
    QTest::keyClick(controller(0).mainDragpointView(), Qt::Key_A);
    EXPECT_FALSE(centre->currentlyEditing());
    EXPECT_FALSE(controller(0).windowVisible());
    EXPECT_FALSE(controller(1).windowVisible());
}

TEST_F(SnapAreaEditorTest, TheToolbarActsOnItsOwnDisplayOnly)
{
    addArea(recordOf(0), recordOf(0), {100, 100, 200, 200}, {0, 0, 960, 1080});
    store->save();
    centre->editSnappingPoints();
    centre->showEditorForView(controller(0).dragPointViews().first());
    ThinButtonBar* bar = band(0).buttonBar();
    ASSERT_TRUE(bar);
    QList<quint32> tags;
    for (const ThinButton& button : bar->buttons())
        tags << button.tag();
    // The order is part of the check, as the list follows the bar's buttons from first to last.
    EXPECT_EQ(tags, (QList<quint32>{1, 2, 5, 3}));

    // The centre receives only the bar and the tag, so it has to find the controller from the bar.
    // That is why the panel must open on the first display and not on the second.
    centre->clickedAtButton(bar, 1);
    ASSERT_TRUE(controller(0).attachedWindow());
    EXPECT_EQ(controller(0).attachedViewController()->nibName(), "HLVDragPointSettings");
    EXPECT_FALSE(controller(1).attachedWindow());
    // Asked of the class and not of a controller: the monitor is shared by all displays. It exists
    // while a panel is attached and must go when the panel closes.
    EXPECT_TRUE(HLVDragPointWindowController::panelMonitor());

    // A press in the snap-area window closes the panel; one in the colour panel does not.
    EXPECT_FALSE(controller(0).shouldAttachedWindowBeClosedAfterEvent(
        HLVSharedPanels::colorPanelWindow() ? HLVSharedPanels::colorPanelWindow() : &HLVSharedPanels::colorPanel()));
    EXPECT_TRUE(controller(0).shouldAttachedWindowBeClosedAfterEvent(controller(0).window()));
    // A press inside the panel itself must not close it, or its own controls could not be used.
    EXPECT_FALSE(controller(0).shouldAttachedWindowBeClosedAfterEvent(controller(0).attachedWindow()));
    controller(0).closeAttachedWindow();
    EXPECT_FALSE(HLVDragPointWindowController::panelMonitor());

    // Tag 0 closes the editor on every display.
    centre->clickedAtButton(bar, 0);
    EXPECT_FALSE(centre->currentlyEditing());
    EXPECT_FALSE(controller(0).windowVisible());
}

TEST_F(SnapAreaEditorTest, TheSettingsPanelWritesTheSnapTargetAndRefusesNonDigits)
{
    HLVDragPoint* area = addArea(recordOf(0), recordOf(0), {100, 100, 200, 200}, {0, 0, 960, 1080}, "4");
    store->save();
    centre->editSnappingPoints();
    centre->showEditorForView(controller(0).dragPointViews().first());
    controller(0).toggleSettingsEditor();
    HLVDragPointViewController* panel = controller(0).attachedViewController();
    ASSERT_TRUE(panel && panel->predefinedPopupButton && panel->namedTriggerField);
    // The area was created with "4" in custom2, and the popup has to show the entry carrying that
    // number.
    EXPECT_EQ(panel->predefinedPopupButton->currentData().toInt(), 4);
    EXPECT_FALSE(panel->showNamedTriggerField());

    // Named trigger: "2001" alone, then with the name typed, then cleared.
    panel->predefinedPopupButton->setCurrentIndex(panel->predefinedPopupButton->findData(2001));
    // Called directly so that the choice is written at this point. With no name typed yet, custom2
    // holds the number alone.
    panel->changeSnapToPredefinedAction();
    EXPECT_EQ(area->custom2(), "2001");
    EXPECT_TRUE(panel->showNamedTriggerField());
    // Typed key by key through the field, as a user would. The name is appended to the number
    // without a separator: "2001" and "Tile" become "2001Tile".
    QTest::keyClicks(panel->namedTriggerField, "Tile");
    EXPECT_EQ(area->custom2(), "2001Tile");
    panel->namedTriggerField->clear();
    panel->setNamedTriggerName({});
    panel->namedTriggerChanged();
    // Clearing the name empties custom2 altogether; it does not fall back to "2001", so no trigger
    // without a name is left in the area.
    EXPECT_TRUE(area->custom2().isEmpty());

    // The title filter.
    QTest::keyClicks(panel->titleFilterField, "Report");
    EXPECT_EQ(area->custom1(), "Report");

    // Frame fields: digits store the target at once; anything else is refused.
    EXPECT_EQ(panel->widthField->text(), "960");
    panel->widthField->setText("800");
    // setText does not emit textEdited as real typing does, so the handler is called by hand after
    // each change.
    panel->controlTextDidChange(panel->widthField);
    EXPECT_EQ(area->previewFrame(), "{{0, 0}, {800, 1080}}");
    EXPECT_FALSE(store->hasChanges());
    panel->widthField->setText("800x");
    panel->controlTextDidChange(panel->widthField);
    // The refused text is replaced by the last accepted value, 800, and the stored frame keeps
    // that width.
    EXPECT_EQ(panel->widthField->text(), "800");
    EXPECT_EQ(area->previewFrame(), "{{0, 0}, {800, 1080}}");
}

TEST_F(SnapAreaEditorTest, DeletingTheLastAreaRemovesItsShortcutEndsEditingEverywhereAndSaves)
{
    HLVDragPoint* first = addArea(recordOf(0), recordOf(0), {100, 100, 200, 200}, {0, 0, 960, 1080});
    HLVDragPoint* second = addArea(recordOf(1), recordOf(1), {100, 100, 200, 200}, {0, 0, 960, 1080});
    store->save();
    // Taken while the area still exists. This string is the key of the area's entry in
    // registeredHotkeys and is needed after the area has been deleted.
    const QString firstKey = first->objectURI().toString();
    // Command + Shift on the A key, as the dictionary keeps it (Carbon bits).
    defaults->setObject("registeredHotkeys",
                        QVariantMap{{firstKey, QVariantMap{{"keyCode", 0}, {"modifiers", 0x300}}},
                                    {"kept", QVariantMap{{"keyCode", 1}, {"modifiers", 0}}}});
    centre->editSnappingPoints();

    centre->showEditorForView(controller(0).dragPointViews().first());
    controller(0).deleteCurrentSnapArea();
    EXPECT_EQ(areas(), QList<HLVDragPoint*>{second});
    EXPECT_FALSE(store->hasChanges());
    ASSERT_EQ(unregisteredHotKeys.size(), 1);
    // The entry's 0x300 is Carbon's Command 0x100 plus Shift 0x200. The hot key table wants the
    // event flags instead, Command 0x100000 plus Shift 0x20000, which gives 0x120000. The key code
    // before it is passed on as it was.
    EXPECT_EQ(unregisteredHotKeys.first(), (QList<qint64>{0, 0x120000, 0})) << "the table's modifier mask";
    // Only the deleted area's entry goes; an entry under another key must survive.
    EXPECT_EQ(defaults->dictionaryForKey("registeredHotkeys").keys(), QStringList{"kept"});
    EXPECT_TRUE(centre->currentlyEditing()) << "another area is left";
    EXPECT_FALSE(band(0).isVisible());

    // The last one: editing ends on every display, and the deletion is in the store.
    centre->showEditorForView(controller(1).dragPointViews().first());
    controller(1).deleteCurrentSnapArea();
    EXPECT_TRUE(areas().isEmpty());
    // Ending the edit on every display must not skip the save, or the area would return with the
    // next load.
    EXPECT_FALSE(store->hasChanges());
    EXPECT_FALSE(centre->currentlyEditing());
    EXPECT_FALSE(controller(0).windowVisible());
    EXPECT_FALSE(controller(1).windowVisible());
}

TEST_F(SnapAreaEditorTest, SelectingReportsTheClickedAreaAndClosesEveryWindow)
{
    HLVDragPoint* area = addArea(recordOf(1), recordOf(1), {100, 100, 200, 200}, {0, 0, 960, 1080});
    store->save();
    HLVDragPoint* picked = nullptr;
    // The callback writes to a local by reference, so the click has to come before the test
    // returns. The pointer starts as null, which shows whether the callback ran at all.
    centre->selectSnapArea([&](HLVDragPoint* a) { picked = a; });
    EXPECT_TRUE(controller(1).currentlySelecting());
    // The first display has no area of its own and still shows the prompt. The first 21 characters
    // are compared, which is exactly the length of the expected text.
    EXPECT_EQ(controller(0).mainDragpointView()->messageText().left(21), "Select a Snap Area by");
    QTest::mouseClick(controller(1).dragPointViews().first(), Qt::LeftButton);
    EXPECT_EQ(picked, area);
    EXPECT_FALSE(centre->currentlySelecting());
    EXPECT_FALSE(controller(0).windowVisible());
    EXPECT_FALSE(controller(1).windowVisible());

    // The same through the selection the forms ask (with the form service to call back).
    VXSnapAreaSelection& selection = *centre;
    pvl::ManagedObject* chosen = nullptr;
    // Called through the interface, the callback receives the base type ManagedObject, so forms
    // need not know the snap-area class. The same stored object must arrive.
    selection.selectSnapArea([&](pvl::ManagedObject* a) { chosen = a; });
    EXPECT_TRUE(controller(1).currentlySelecting());
    QTest::mouseClick(controller(1).dragPointViews().first(), Qt::LeftButton);
    EXPECT_EQ(chosen, area);
}

TEST_F(SnapAreaEditorTest, AnAreaWhoseFrameDoesNotParseIsEditedFromTheDefaultRectangle)
{
    // As an imported preset may bring it.
    HLVDragPoint* area = addArea(recordOf(0), recordOf(0), {100, 100, 200, 200}, {0, 0, 960, 1080});
    area->setDragPointFrame("{{1, 2}, {three, 4}}");
    store->save();
    centre->editSnappingPoints();
    // The broken frame must not cost the area its view, since without one the user could not open
    // and repair it.
    ASSERT_EQ(controller(0).dragPointViews().size(), 1);
    centre->showEditorForView(controller(0).dragPointViews().first());
    // The fallback is the start rectangle of a new area: 960 - 150 = 810, 540 + 200 = 740, 400
    // wide and 170 high.
    EXPECT_EQ(band(0).getRubberRect(), QRectF(810, 740, 400, 170));
    centre->finishEditingCurrentDragPoint();
    // Finishing without any move still writes the frame, so the unreadable text is replaced by a
    // valid one, while the snap target keeps its own frame.
    EXPECT_EQ(area->dragPointFrame(), "{{810, 740}, {400, 170}}");
    EXPECT_EQ(area->previewFrame(), "{{0, 0}, {960, 1080}}");
}

// Adding, editing, selecting and deleting snap areas in a display's snap-area window.

#include "snapareas/HLVDragPointWindowController.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/ui/HighlightWindowController.h"
#include "app/ui/ThinButtonBar.h"
#include "input/keyboard/PVLKeyboardPredicates.h"
#include "model/HLVDragPoint.h"
#include "platform/core/UserDefaults.h"
#include "platform/displays/TrackingAreaPoller.h"
#include "platform/store/ObjectContext.h"
#include "snapareas/HLVColorButton.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/HLVDragPointView.h"
#include "snapareas/HLVDragPointViewController.h"
#include "snapareas/HLVDragPointWindow.h"
#include "snapareas/HLVMainDragPointView.h"
#include "snapareas/HLVPreviewPictoView.h"
#include "snapareas/HLVSharedPanels.h"
#include "windows/VXCarbonModifiers.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QMouseEvent>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Height the appearance panel needs for its pictogram controls. openPanel adds it and
// showPictogram adds or takes it away again, so both must use this one value or the panel drifts
// in size as the pictogram is switched on and off.
constexpr int kPictogramPanelGrowth = 80;

// The one monitor of the open editor panel, shared by every display's controller: it
// watches mouse presses anywhere in the program and lets them go on unchanged.
class PanelMonitor : public QObject
{
public:
    // Keeps only a reference, so the monitor has to be removed before its controller goes.
    explicit PanelMonitor(HLVDragPointWindowController& owner) : m_owner(owner) { }
    // Returns false on each path, so a press that closes the panel still reaches the widget it was
    // meant for.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        // An application-wide filter also sees events sent to objects that are not widgets, such
        // as native window objects; those are passed over, and the press is judged by its widget.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // The test is made on the top-level window. A press inside the panel itself arrives here
        // too and keeps the panel open, because the panel lies over the snap-area window.
        if (m_owner.shouldAttachedWindowBeClosedAfterEvent(widget->window())) {
            HLVSharedPanels::hideFontPanel();
            HLVSharedPanels::hideColorPanel();
            // This also removes the running monitor. That works from inside eventFilter because
            // removePanelMonitor deletes it with deleteLater, after this call has returned.
            m_owner.closeAttachedWindow();
        }
        return false;
    }

private:
    HLVDragPointWindowController& m_owner;
};

// At most one monitor is installed at a time for the whole program; openPanel removes the previous
// one before it sets its own.
QPointer<QObject> g_panelMonitor;

// Takes the filter off at once but deletes it later, because the monitor's own eventFilter can be
// the caller. Does nothing harmful when no monitor is set.
void removePanelMonitor()
{
    if (g_panelMonitor) {
        qApp->removeEventFilter(g_panelMonitor);
        g_panelMonitor->deleteLater();
    }
    g_panelMonitor = nullptr;
}

// Marks the label panel: openPanel sets it as the window title and changeColorWhenActive compares
// against it, so the two must stay the same text.
const QString kLabelTitle = QStringLiteral("Label");

} // namespace

QObject* HLVDragPointWindowController::panelMonitor()
{
    return g_panelMonitor;
}
QWidget* HLVDragPointWindowController::attachedWindow() const
{
    return m_attachedWindow;
}

// ---- modes --------------------------------------------------------------------------------------

void HLVDragPointWindowController::enableAdding()
{
    m_centre.poller().stopPolling();
    // The lines below use m_mainView, m_addView and m_window without a check and rely on
    // createWindow having set them.
    if (!m_window)
        createWindow();
    m_mainView->setCurrentlyEditing(true);
    m_mainView->update();
    m_currentlyAdding = true;
    m_currentlyEditing = false;
    m_addView->show();
    // The modes are the user's: the window takes clicks and keys (a window made just now
    // starts out ignoring them).
    m_window->setIgnoresMouseEvents(false); // Control+W ends the mode without a click into the window first.
    takeKeys();
}

// Adding and editing exclude each other here, and selecting is switched off as well. A caller that
// wants selecting must therefore set its flag after this call.
void HLVDragPointWindowController::enableEditing()
{
    m_centre.poller().stopPolling();
    if (!m_window)
        createWindow();
    m_mainView->show();
    m_mainView->setCurrentlyEditing(true);
    m_mainView->update();
    m_currentlyAdding = false;
    m_currentlyEditing = true;
    m_currentlySelecting = false;
    m_window->setIgnoresMouseEvents(false);
    takeKeys();
}

void HLVDragPointWindowController::enableSelecting()
{
    // Selecting is editing with one more flag, so m_currentlyEditing is true as well. The order
    // matters: enableEditing clears m_currentlySelecting and would undo an earlier assignment.
    enableEditing();
    m_currentlySelecting = true;
}

void HLVDragPointWindowController::disableAddingAndEditing()
{
    // The modes can be ended on a display whose window was not created yet, so the view is checked
    // here, unlike in the enable methods.
    if (m_mainView) {
        m_mainView->setCurrentlyEditing(false);
        m_mainView->update();
    }
    m_currentlyAdding = false;
    m_currentlyEditing = false;
    m_currentlySelecting = false;
    makeWindowIgnoreMouseEvents(true);
}

void HLVDragPointWindowController::editSnappingPoints()
{
    // finishAdding, finishEditing and finishEditingCurrentDragPoint write a view to the store only
    // while this is set, so edits made from here on are kept.
    m_centre.setContinuedAdding(true);
    enableEditing();
    showDragpointWindow();
}

void HLVDragPointWindowController::selectSnappingPoints()
{
    m_centre.setContinuedAdding(true);
    enableSelecting();
    showDragpointWindow();
}

// ---- defining a new area ------------------------------------------------------------------------

void HLVDragPointWindowController::createDragPointFromCurrentlyActiveWindow(const QRectF& g)
{
    // Off until continueDefiningNewDragPoint turns it on; until then the finishing methods do not
    // save the new view to the store.
    m_centre.setContinuedAdding(false);
    if (!m_window)
        createWindow();
    enableAdding();
    m_centre.poller().stopPolling();
    if (m_centre.neighbours().activateApplication)
        m_centre.neighbours().activateApplication();

    // A view without a parent is not freed by Qt's widget tree, so a leftover from an earlier
    // attempt is deleted here. One with a parent belongs to the main view and is left alone.
    if (m_lastCreated && !m_lastCreated->parent())
        delete m_lastCreated.data();
    // Not in the window until it is stored: the rectangle stands for it meanwhile.
    auto* view = new HLVDragPointView(QRectF(0, 0, 350, 600), *this, nullptr);
    view->setSnappingPreviewFrame(g); // global until the area is stored
    // As long as this is set, the editing, closing and deleting methods call finishAdding first,
    // which turns the view into a stored area.
    view->setIsCurrentlyBeingAdded(true);
    m_lastCreated = view;

    // The defaults go into the view, which carries the area's values. Those the editing rectangle
    // also draws are copied from the view to the rectangle, since the rectangle is what the user
    // sees while the area is defined.
    const pvl::UserDefaults& d = pvl::UserDefaults::standard();
    const auto colour = [&d](const char* key) {
        return PVLColor::colorWithRGBAString(d.objectForKey(QString::fromLatin1(key)));
    };
    // Whole numbers: the fraction of a stored width or radius is dropped.
    const auto whole = [&d](const char* key) { return int(std::trunc(d.floatForKey(QString::fromLatin1(key)))); };
    view->setBackgroundColor(colour("HLVSnapAreaDefaultBackgroundColor"));
    view->setHighlightedColor(colour("HLVSnapAreaDefaultHighlightColor"));
    m_rubberBand->setBackgroundColor(view->backgroundColor());
    // A stored width of 2.7 becomes 2.
    view->setBorderWidth(whole("HLVSnapAreaDefaultBorderWidth"));
    m_rubberBand->setBorderWidth(view->borderWidth());
    view->setBorderColor(colour("HLVSnapAreaDefaultBorderColor"));
    m_rubberBand->setBorderColor(view->borderColor());
    view->setCornerRadius(whole("HLVSnapAreaDefaultCornerRadius"));
    m_rubberBand->setCornerRadius(view->cornerRadius());
    view->setShowPictogram(d.boolForKey(QStringLiteral("HLVSnapAreaDefaultShowPictogram")));
    view->setPictogramDistanceFromLeft(d.floatForKey(QStringLiteral("HLVSnapAreaDefaultPictoDistanceFromLeft")));
    view->setPictogramDistanceFromBottom(d.floatForKey(QStringLiteral("HLVSnapAreaDefaultPictoDistanceFromBottom")));
    view->setPictogramSize(d.floatForKey(QStringLiteral("HLVSnapAreaDefaultPictoSize")));
    view->setAnimationDuration(d.floatForKey(QStringLiteral("HLVSnapAreaDefaultAnimationDuration")));
    view->setDashedBorder(d.boolForKey(QStringLiteral("HLVSnapAreaDefaultDashedBorder")));
    // Clears the label the rectangle may still carry from the area edited before.
    m_rubberBand->setLabel(QString());
    m_rubberBand->setDashedBorder(view->dashedBorder());
    view->setInvisible(d.boolForKey(QStringLiteral("HLVSnapAreaDefaultInvisible")));

    // The list holds the view although it has no stored area yet; killTemporaryDragPoint takes it
    // out again if the user gives up.
    m_dragPointViews.append(view);
    startDefiningNewDragPoint();
}

void HLVDragPointWindowController::startDefiningNewDragPoint()
{
    m_centre.poller().stopPolling();
    if (!m_window)
        createWindow();
    const QSize content = m_window->size();
    // Centred with integer division: in a window 1920 wide, an add view 400 wide goes to x = 760.
    m_addView->move((content.width() - m_addView->width()) / 2, (content.height() - m_addView->height()) / 2);
    m_addView->show();
    m_addView->raise();
    // Hidden while the add view asks its question; continueDefiningNewDragPoint and
    // stopDefiningNewDragPoint show it again.
    m_mainView->hide();
    m_window->setIgnoresMouseEvents(false);
    m_window->show();
    m_window->raise();
    takeKeys();
}

void HLVDragPointWindowController::continueDefiningNewDragPoint(HLVDragPointAddView*)
{
    // From here on the new area is meant to be stored, so finishAdding will save it.
    m_centre.setContinuedAdding(true);
    // This controller is passed so that its own temporary view is spared; the rectangle shown
    // below stands for it.
    m_centre.killAllOtherTemporaryDragPoints(this);
    loadDragPointViewsForCurrentApplication();
    m_mainView->show();
    m_rubberBand->raise();
    const QRectF b(QPointF(0, 0), QSizeF(m_rubberBand->size()));
    // The first rectangle is 400 by 170 and set off from the middle: with a rubber band view of
    // 1920 by 1080 it starts at x = 960 - 150 = 810 and y = 540 + 200 = 740.
    m_rubberBand->addRubberBandRect(QRectF(b.x() + b.width() / 2 - 150, b.y() + b.height() / 2 + 200, 400, 170));
    m_rubberBand->show();
    m_rubberBand->update();
    takeKeys();
    m_centre.dragPointWCStartedDefining(this);
    m_centre.poller().stopPolling();
}

void HLVDragPointWindowController::closeAddorOnNonAddingScreens()
{
    if (m_addView)
        m_addView->hide();
    // A display that is not used for the new area still takes part: its existing areas are loaded
    // and it goes into editing mode.
    loadDragPointViewsForCurrentApplication();
    enableEditing();
}

void HLVDragPointWindowController::killTemporaryDragPoint()
{
    if (!m_lastCreated)
        return;
    // Taken out of the list before the deletion, so the list does not keep a pointer to a deleted
    // view.
    m_dragPointViews.removeAll(m_lastCreated.data());
    // Only a view that was not yet placed in the main view is deleted. One with a parent is owned
    // there and merely stops being the current view.
    if (!m_lastCreated->parent())
        delete m_lastCreated.data();
    m_lastCreated = nullptr;
}

void HLVDragPointWindowController::stopDefiningNewDragPoint()
{
    if (m_addView)
        m_addView->hide();
    if (m_mainView)
        m_mainView->show();
    // The display falls back to editing mode, so the areas that already exist stay editable after
    // the new one is given up.
    enableEditing();
    killTemporaryDragPoint();
}

void HLVDragPointWindowController::discardView(HLVDragPointView* view)
{
    if (!view)
        return;
    // Takes the view out of use at once, while the object itself lives until control returns to
    // the event loop. That allows a call that comes from one of the view's own handlers.
    view->removeTrackingArea();
    m_dragPointViews.removeAll(view);
    view->hide();
    view->deleteLater();
    // Cleared by hand, because the guarded pointer would turn null only when the deferred deletion
    // takes place.
    if (m_lastCreated == view)
        m_lastCreated = nullptr;
}

void HLVDragPointWindowController::finishAdding()
{
    // Turns the temporary view into a stored area: the rectangle gives the frame, a new record is
    // inserted and linked to preset and display, and the view is then opened in the editor.
    // Without a current view only the mode flags are reset.
    m_centre.hideHighlightWindow();
    HLVDragPointView* view = m_lastCreated;
    if (!view) {
        m_currentlyEditing = false;
        m_currentlyAdding = false;
        return;
    }
    // Must be cleared before showEditorForView is called below, which calls finishAdding whenever
    // this is set and would otherwise come back here again.
    view->setIsCurrentlyBeingAdded(false);
    // A missing rubber band gives an empty rectangle, which takes the same way out as one the user
    // has not drawn.
    const QRectF r = m_rubberBand ? m_rubberBand->getRubberRect() : QRectF();
    if (r.width() == 0 || r.height() == 0) {
        // Nothing to store: the area was never given a place.
        discardView(view);
        m_currentlyEditing = false;
        m_currentlyAdding = false;
        return;
    }
    pvl::ObjectContext* ctx = m_centre.context();
    if (!ctx) {
        PVLLog("snar", "no store for the new snap area");
        discardView(view);
        return;
    }
    // From now on the main view owns the view, and killTemporaryDragPoint no longer deletes it.
    // Setting a parent hides a widget, so show is called again further down.
    view->setParent(m_mainView);
    view->setFrame(r);
    // createDragPointFromCurrentlyActiveWindow already appended the view, but the list may have
    // been rebuilt since; the test avoids a second entry.
    if (!m_dragPointViews.contains(view))
        m_dragPointViews.append(view);
    auto* area = ctx->insert<HLVDragPoint>();
    if (m_centre.neighbours().masterPreset)
        area->setBelongsToPreset(m_centre.neighbours().masterPreset());
    area->setSitsOnDisplay(m_coreDataDisplay);
    area->setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Until now the preview frame was the global frame of the user's window. It is converted to
    // the containing screen's terms here, before the view is linked to its area and saved.
    view->setSnappingPreviewFrame(
        m_centre.getWindowDimensionsRelativeToContainingScreenForFrame(view->snappingPreviewFrame(), area));
    // Needed before the editor opens, because showEditorForView hands the represented area to the
    // centre.
    view->setRepresentedDragPoint(area);
    view->show();
    m_mainView->update();
    if (m_centre.continuedAdding())
        view->saveToCoreData();
    // Leaves the new area open in the rectangle as m_lastCreated, which callers such as
    // clickedAtButton go on to work with.
    showEditorForView(view);
    m_centre.finishAddingOrDeleting();
}

// ---- editing ------------------------------------------------------------------------------------

void HLVDragPointWindowController::saveEditedView(HLVDragPointView* view)
{
    // Puts the view back on screen at the rectangle's place. Only the view changes; writing to the
    // store is a separate saveToCoreData call by the caller.
    if (!view || !m_rubberBand)
        return;
    view->raise();
    view->show();
    view->setFrame(m_rubberBand->getRubberRect());
}

// Opens an area in the editing rectangle, which then stands for the hidden view. Whatever was open
// before is finished and stored first. In selecting mode the area is reported instead and nothing
// is opened.
void HLVDragPointWindowController::showEditorForView(HLVDragPointView* view)
{
    if (!view)
        return;
    // A click here is a choice, not an edit: the callback receives the area, then the mode ends,
    // both in the centre and in this controller.
    if (m_currentlySelecting) {
        if (const auto& callback = m_centre.snapareaTriggerCallback())
            callback(view->representedDragPoint());
        m_centre.setCurrentlySelecting(false);
        m_currentlySelecting = false;
        m_centre.closeEditor();
        return;
    }
    if (!m_window)
        createWindow();
    // The second argument reads the rectangle as the previous area left it, so this has to come
    // before the rectangle is moved to the new view.
    m_centre.setHighlightFrame(m_centre.generateAcessibilitySnappingRectFrom(view->representedDragPoint()),
                               m_rubberBand->getRubberRect().width() >= 1);
    m_centre.didBeginEditingDragPoint(this);
    // The pictogram in the rectangle belongs to the area open so far; the new area's own is
    // inserted below once the rectangle has moved.
    removePictogram();
    // finishAdding calls this method again for the area just stored. When it returns, that area is
    // m_lastCreated, and the next step saves it like any other before switching to the requested
    // view.
    if (m_lastCreated && m_lastCreated->isCurrentlyBeingAdded()) {
        finishAdding();
        enableEditing();
    }
    if (m_rubberBand->isVisible() && m_lastCreated && m_lastCreated != view) {
        // The area open so far keeps what the rectangle made of it, in the store at once.
        HLVDragPointView* previous = m_lastCreated;
        saveEditedView(previous);
        previous->saveToCoreData();
    } else if (m_rubberBand->isVisible() && m_lastCreated == view) {
        // The same area is opened again: the rectangle's current frame goes into the view first,
        // or the line that reads view->frame() below would throw the user's last move away.
        saveEditedView(view);
        view->saveToCoreData();
    }
    // Set before insertPictogram, which works on m_lastCreated and not on an argument.
    m_lastCreated = view;
    m_rubberBand->addRubberBandRectNotNormalized(view->frame());
    // The rectangle draws the area from now on; saveEditedView shows the view again when the
    // editing ends.
    view->hide();
    m_rubberBand->setBackgroundColor(view->backgroundColor());
    m_rubberBand->setBorderColor(view->borderColor());
    m_rubberBand->setBorderWidth(view->borderWidth());
    m_rubberBand->setCornerRadius(view->cornerRadius());
    m_rubberBand->setDashedBorder(view->dashedBorder());
    m_rubberBand->setLabel(view->label());
    m_rubberBand->setTextShadow(view->textShadow());
    if (view->showPictogram())
        insertPictogram();
    m_rubberBand->show();
    m_rubberBand->update();
    // Tags 1 and 2 mean the colour panel last served the background or the border, so it follows
    // to the new area's colour.
    if (m_lastPressedColorButtonTag == 1 || m_lastPressedColorButtonTag == 2) {
        QColorDialog& panel = HLVSharedPanels::colorPanel();
        // setCurrentColor emits a change signal; it is blocked so that loading a colour is not
        // mistaken for one the user picked.
        const QSignalBlocker quiet(panel);
        panel.setCurrentColor(m_lastPressedColorButtonTag == 1 ? view->backgroundColor() : view->borderColor());
    }
    m_rubberBand->raise();
    takeKeys();
}

void HLVDragPointWindowController::takeKeys()
{
    // The rectangle's keys reach the main view of the window in front.
    if (m_window) {
        m_window->takeKeyboardFocus();
        m_mainView->setFocus();
    }
}

void HLVDragPointWindowController::finishEditingCurrentDragPoint()
{
    // finishAdding stores the area and opens it in the rectangle, so the code after this block
    // still has to close it. If the rectangle was empty, the view is gone and m_lastCreated is
    // null, hence the checks that follow.
    if (m_lastCreated && m_lastCreated->isCurrentlyBeingAdded()) {
        finishAdding();
        if (m_rubberBand)
            m_rubberBand->hide();
        enableEditing();
        if (m_lastCreated)
            m_lastCreated->raise();
        m_mainView->update();
    }
    if (m_rubberBand)
        m_rubberBand->hide();
    removePictogram();
    if (HLVDragPointView* view = m_lastCreated) {
        saveEditedView(view);
        if (m_mainView)
            m_mainView->update();
        if (m_centre.continuedAdding())
            view->saveToCoreData();
    }
    // Null means that no area is open. The view itself stays in the main view and in the list.
    m_lastCreated = nullptr;
}

void HLVDragPointWindowController::finishEditing()
{
    // Ends the whole mode, not just the current area. It writes the rectangle's frame to the view
    // but neither hides the rectangle nor shows the view again; forceEndEditing does the former
    // itself.
    if (HLVDragPointView* view = m_lastCreated) {
        if (m_rubberBand)
            view->setFrame(m_rubberBand->getRubberRect());
        if (m_centre.continuedAdding())
            view->saveToCoreData();
    }
    m_lastCreated = nullptr;
    m_centre.setCurrentlyEditing(false);
    m_centre.setCurrentlyAdding(false);
    disableAddingAndEditing();
}

void HLVDragPointWindowController::forceEndEditing()
{
    // finishAdding leaves the new area open and the modes on, while finishEditing clears both. The
    // steps below therefore run for either case and mostly repeat what finishEditing has already
    // done.
    if (m_lastCreated && m_lastCreated->isCurrentlyBeingAdded())
        finishAdding();
    else
        finishEditing();
    HLVSharedPanels::hideColorPanel();
    if (m_window)
        m_window->hide();
    m_centre.hideHighlightWindow();
    if (m_rubberBand)
        m_rubberBand->hide();
    removePictogram();
    if (m_mainView)
        m_mainView->show();
    // finishAdding opens the new area; the end leaves nothing open.
    if (m_lastCreated && m_rubberBand)
        saveEditedView(m_lastCreated);
    m_lastCreated = nullptr;
    m_centre.setCurrentlyEditing(false);
    m_centre.setCurrentlyAdding(false);
    disableAddingAndEditing();
    closeAttachedWindow();
    windowClose();
}

void HLVDragPointWindowController::closeEditor()
{
    // First, so that the open area takes over the rectangle's frame before the modes and the
    // window are shut down.
    finishEditingCurrentDragPoint();
    m_centre.setCurrentlyEditing(false);
    m_centre.setCurrentlyAdding(false);
    m_centre.setCurrentlySelecting(false);
    m_centre.hideHighlightWindow();
    if (m_window)
        m_window->hide();
    if (m_rubberBand)
        m_rubberBand->hide();
    if (m_mainView)
        m_mainView->show();
    disableAddingAndEditing();
    closeAttachedWindow();
    windowClose();
}

void HLVDragPointWindowController::closeAddor()
{
    // Stores the new area, or discards it if the rectangle is empty. In the first case it is still
    // open afterwards, so m_lastCreated is put back on screen and released below.
    finishAdding();
    m_centre.setCurrentlyEditing(false);
    m_centre.setCurrentlyAdding(false);
    if (m_window)
        m_window->hide();
    if (m_rubberBand)
        m_rubberBand->hide();
    if (m_mainView) {
        m_mainView->show();
        m_mainView->setRubberBandView(m_rubberBand);
    }
    if (m_lastCreated)
        saveEditedView(m_lastCreated);
    m_lastCreated = nullptr;
    disableAddingAndEditing();
    closeAttachedWindow();
    windowClose();
}

void HLVDragPointWindowController::clickedAtButton(ThinButtonBar* bar, quint32 tag)
{
    // The window of the bar tells which display was clicked, so a controller ignores bars of other
    // displays, and it also ignores clicks outside the two modes.
    if (!bar || !m_window || bar->window() != m_window.get() || !(m_currentlyEditing || m_currentlyAdding))
        return;
    // The panels work on a stored area; setHotkey, for example, does nothing without one. A new
    // area is therefore stored before a panel opens.
    if (m_lastCreated && m_lastCreated->isCurrentlyBeingAdded())
        finishAdding();
    switch (tag) {
    case 2:
        toggleAppearanceEditor();
        break;
    case 0:
        // Goes through the centre and not through this controller's own closeEditor.
        m_centre.closeEditor();
        break;
    case 1:
        toggleSettingsEditor();
        break;
    case 5:
        toggleLabelEditor();
        break;
    case 3:
        toggleDelete();
        break;
    default:
        break;
    }
}

// ---- the editing rectangle's calls --------------------------------------------------------------

void HLVDragPointWindowController::changedFrame()
{
    // The pictogram is placed by fractions of the rectangle, so it is made again after each move
    // or resize. An area that is not stored yet is skipped.
    if (m_lastCreated && m_lastCreated->showPictogram() && m_lastCreated->representedDragPoint()) {
        removePictogram();
        insertPictogram();
    }
}

void HLVDragPointWindowController::changedFrame(const QRectF&)
{
    // The rectangle passed in is not needed, since insertPictogram asks the rubber band for its
    // current one.
    changedFrame();
}

void HLVDragPointWindowController::rubberBandClickedOutside()
{
    m_centre.hideHighlightWindow();
    m_centre.finishEditingCurrentDragPoint();
}

void HLVDragPointWindowController::rubberBandEndsEditing()
{
    m_centre.forceEndEditing();
}

void HLVDragPointWindowController::rubberBandButtonClicked(ThinButtonBar* bar, quint32 tag)
{
    // The click goes by way of the centre; in clickedAtButton the controller whose window holds
    // the bar is the one that acts.
    m_centre.clickedAtButton(bar, tag);
}

// ---- editor panels ------------------------------------------------------------------------------

void HLVDragPointWindowController::toggleAppearanceEditor()
{
    openPanel(QStringLiteral("HLVDragPointAppearanceView"));
}
void HLVDragPointWindowController::toggleSettingsEditor()
{
    openPanel(QStringLiteral("HLVDragPointSettings"));
}
void HLVDragPointWindowController::toggleDelete()
{
    openPanel(QStringLiteral("HLVDragPointDelete"));
}

void HLVDragPointWindowController::toggleLabelEditor()
{
    // Any value other than 1 and 2 would do: with it, changeColorWhenActive leaves background and
    // border alone and showEditorForView does not reload the colour panel.
    m_lastPressedColorButtonTag = 3;
    openPanel(QStringLiteral("HLVDragPointLabel"));
}

void HLVDragPointWindowController::openPanel(const QString& layout)
{
    // One panel at a time: while one is open, a second call does nothing, even for another layout.
    if (m_attachedWindow || !m_window)
        return;
    // Only these two layouts receive the area's colours; the others get invalid ones, as does any
    // layout when no area is open.
    const bool withColours =
        layout == QLatin1String("HLVDragPointAppearanceView") || layout == QLatin1String("HLVDragPointDelete");
    HLVDragPointView* view = m_lastCreated;
    m_panelController = std::make_unique<HLVDragPointViewController>(
        layout, *this, view, withColours && view ? view->backgroundColor() : QColor(),
        withColours && view ? view->borderColor() : QColor());
    // The pointer is read before the panel is built, so the panel lands where the click was even
    // if the pointer moves on meanwhile.
    const QPoint p = m_window->mapFromGlobal(QCursor::pos());

    // The monitor in place may belong to another display's controller, so it is replaced and not
    // reused.
    removePanelMonitor();
    g_panelMonitor = new PanelMonitor(*this);
    qApp->installEventFilter(g_panelMonitor);

    // A tool window of its own, owned by the snap-area window. Being top-level, it is what
    // widget->window() returns for a press inside the panel.
    auto* panel = new QWidget(m_window.get(), Qt::Tool | Qt::FramelessWindowHint);
    panel->setObjectName(layout);
    if (layout == QLatin1String("HLVDragPointLabel"))
        panel->setWindowTitle(kLabelTitle);
    // Lightness runs from 0 to 255, so a window colour of (30, 30, 30) counts as dark and gives a
    // nearly opaque black panel.
    const bool dark = panel->palette().color(QPalette::Window).lightness() < 128;
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, dark ? QColor::fromRgbF(0, 0, 0, 0.94f) : QColor::fromRgbF(1, 1, 1, 0.94f));
    panel->setPalette(palette);
    // The selector uses the object name set above, which limits the border to the panel and keeps
    // it off the controls inside.
    panel->setStyleSheet(QStringLiteral("QWidget#%1 { border: 1px solid rgba(0, 0, 0, 214); }").arg(layout));
    auto* box = new QVBoxLayout(panel);
    box->addWidget(m_panelController->view());
    panel->adjustSize();
    // After adjustSize, which would otherwise set the height back to the size hint.
    if (layout == QLatin1String("HLVDragPointAppearanceView") && view && view->showPictogram())
        panel->resize(panel->width(), panel->height() + kPictogramPanelGrowth);
    // Beside the pointer, inside the window.
    const QPoint global = m_window->mapToGlobal(p);
    const QRect screen = m_window->geometry();
    // Example: with the window spanning 0 to 1919 across, a panel of 300 by 200 and the pointer at
    // (1800, 50), x = 1812 is pulled back to 1619 and y = -50 is raised to 0. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp does not allow; a panel
    // larger than the window starts at its left or top edge.
    QPoint at(global.x() + 12, global.y() - panel->height() / 2);
    at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - panel->width())));
    at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - panel->height())));
    panel->move(at);
    panel->show();
    panel->raise();
    m_attachedWindow = panel;
}

bool HLVDragPointWindowController::shouldAttachedWindowBeClosedAfterEvent(const QWidget* eventWindow) const
{
    // The shared colour and font panels are used together with the editor panel, so a press in
    // them keeps it open.
    if (eventWindow &&
        (eventWindow == HLVSharedPanels::colorPanelWindow() || eventWindow == HLVSharedPanels::fontPanelWindow()))
        return false;
    if (!m_window || eventWindow == m_window.get())
        return true;
    // Any other window closes the panel only if it does not overlap the snap-area window. The
    // panel itself overlaps it and so stays open.
    return !eventWindow || !eventWindow->frameGeometry().intersects(m_window->frameGeometry());
}

void HLVDragPointWindowController::closeAttachedWindow()
{
    if (m_attachedWindow) {
        m_attachedWindow->hide();
        // Later: the panel's own button may be what asked for this.
        m_attachedWindow->deleteLater();
    }
    // Cleared at once, so openPanel can open the next panel before the old one has really been
    // deleted.
    m_attachedWindow = nullptr;
    // Released from the unique_ptr and deleted later, because resetting it would destroy the
    // controller immediately, possibly while one of its own methods is running.
    if (m_panelController)
        m_panelController.release()->deleteLater();
    removePanelMonitor();
}

// ---- colours ------------------------------------------------------------------------------------

void HLVDragPointWindowController::showColorPicker(int tag)
{
    // Remembered because the colour arrives later, in changeColorWhenActive, which picks
    // background or border by this tag.
    m_lastPressedColorButtonTag = tag;
    if (m_centre.neighbours().activateApplication)
        m_centre.neighbours().activateApplication();
    QColorDialog& panel = HLVSharedPanels::colorPanel();
    if (m_rubberBand && m_window) {
        const QPointF o = m_rubberBand->mapToGlobal(m_rubberBand->toWidget(m_rubberBand->getRubberRect().topLeft()));
        // To the left of the rectangle with a gap of 5, but not past the window's left edge: for a
        // panel 400 wide, an x of 500 gives 95, while 200 would give -205 and is held at the edge.
        const double x = std::max(o.x() - (panel.width() + 5), double(m_window->geometry().left()));
        panel.move(int(x), int(o.y()) - panel.height());
    }
    {
        const QSignalBlocker quiet(panel);
        if (m_rubberBand)
            panel.setCurrentColor(tag == 1 ? m_rubberBand->backgroundColor() : m_rubberBand->borderColor());
    }
    panel.show();
    panel.raise();
    panel.activateWindow();
}

void HLVDragPointWindowController::changeColorWhenActive(const QColor& color)
{
    // While the label panel is open, a picked colour is not meant for the background or the
    // border.
    if (m_attachedWindow && m_attachedWindow->windowTitle() == kLabelTitle)
        return;
    HLVDragPointView* view = m_lastCreated;
    if (!view || !m_rubberBand)
        return;
    // Both copies are changed: the view carries the value that is saved, the rectangle is what the
    // user sees.
    if (m_lastPressedColorButtonTag == 1) {
        view->setBackgroundColor(color);
        m_rubberBand->setBackgroundColor(color);
        m_rubberBand->update();
        if (m_panelController && m_panelController->backgroundWell)
            m_panelController->backgroundWell->setInnerBackgroundColor(view->backgroundColor());
    } else if (m_lastPressedColorButtonTag == 2) {
        view->setBorderColor(color);
        m_rubberBand->setBorderColor(color);
        m_rubberBand->update();
        if (m_panelController && m_panelController->borderWell)
            m_panelController->borderWell->setInnerBackgroundColor(view->borderColor());
    } else {
        return;
    }
    view->update();
}

// ---- pictogram and the look ---------------------------------------------------------------------

void HLVDragPointWindowController::insertPictogram()
{
    // Removing the old pictogram first lets the size and position handlers call this as often as
    // they like without stacking several.
    removePictogram();
    HLVDragPointView* view = m_lastCreated;
    if (!view || !m_rubberBand)
        return;
    const QRectF r = m_rubberBand->getRubberRect();
    view->setFrame(r);
    HLVPreviewPictoView* picto = view->generatePictoView();
    if (!picto)
        return;
    // The rectangle becomes the owner, and removePictogram checks for exactly this parent before
    // it deletes.
    picto->setParent(m_rubberBand);
    QRectF f = picto->frame();
    // The distances are fractions of the rectangle: with x = 100, a width of 400 and a distance of
    // 0.25 the pictogram starts at 200.
    f.moveTo(r.x() + view->pictogramDistanceFromLeft() * r.width(),
             r.y() + view->pictogramDistanceFromBottom() * r.height());
    // Keeps the far edges inside: in that rectangle a pictogram 64 wide at 0.9 would span 460 to
    // 524, so it is moved back to 436.
    if (f.right() > r.right())
        f.moveLeft(r.right() - f.width());
    if (f.bottom() > r.bottom())
        f.moveTop(r.bottom() - f.height());
    picto->setFrame(f);
    picto->show();
    m_rubberBand->setPictoView(picto);
    // The pictogram is a newer child and would otherwise cover the buttons.
    m_rubberBand->bringButtonBarToFront();
    m_rubberBand->update();
}

void HLVDragPointWindowController::removePictogram()
{
    if (!m_rubberBand)
        return;
    if (HLVPreviewPictoView* picto = m_rubberBand->pictoView(); picto && picto->parent() == m_rubberBand) {
        // Detached before the deletion, so the rectangle does not keep a pointer to a deleted
        // view.
        m_rubberBand->setPictoView(nullptr);
        delete picto;
        m_rubberBand->update();
    }
}

void HLVDragPointWindowController::showPictogram(bool on)
{
    if (on) {
        // Mirrors the extra height openPanel gives: a panel opened at 300 without a pictogram goes
        // to 380 when it is switched on and back to 300 when it is switched off.
        if (m_attachedWindow)
            m_attachedWindow->resize(m_attachedWindow->width(), m_attachedWindow->height() + kPictogramPanelGrowth);
        insertPictogram();
    } else {
        removePictogram();
        if (m_attachedWindow)
            m_attachedWindow->resize(m_attachedWindow->width(), m_attachedWindow->height() - kPictogramPanelGrowth);
    }
}

void HLVDragPointWindowController::shadowCheckboxChanged(bool on)
{
    if (m_rubberBand) {
        m_rubberBand->setTextShadow(on);
        m_rubberBand->update();
    }
    if (m_lastCreated) {
        m_lastCreated->setTextShadow(on);
        m_lastCreated->update();
    }
}

void HLVDragPointWindowController::changedBorderWidth()
{
    // The new width is already in the view; this and the handlers for label, dash and corner
    // radius only carry the view's value over to the rectangle.
    if (m_lastCreated && m_rubberBand) {
        m_rubberBand->setBorderWidth(m_lastCreated->borderWidth());
        m_rubberBand->update();
    }
}

void HLVDragPointWindowController::changedLabel()
{
    if (m_lastCreated && m_rubberBand) {
        m_rubberBand->setLabel(m_lastCreated->label());
        m_rubberBand->update();
    }
}

void HLVDragPointWindowController::changedDash()
{
    if (m_lastCreated && m_rubberBand) {
        m_rubberBand->setDashedBorder(m_lastCreated->dashedBorder());
        m_rubberBand->update();
    }
}

void HLVDragPointWindowController::changedCornerRadius()
{
    if (m_lastCreated && m_rubberBand) {
        m_rubberBand->setCornerRadius(m_lastCreated->cornerRadius());
        m_rubberBand->update();
    }
}

// ---- deleting and shortcuts ---------------------------------------------------------------------

void HLVDragPointWindowController::deleteCurrentSnapArea()
{
    // Before anything else, because the panel's controller was given the view that is about to be
    // deleted.
    closeAttachedWindow();
    // An area still being added is stored first, so that deletion has one path. If its rectangle
    // was empty, finishAdding has discarded it already and there is nothing left to delete.
    if (m_lastCreated && m_lastCreated->isCurrentlyBeingAdded())
        finishAdding();
    HLVDragPointView* view = m_lastCreated;
    if (!view)
        return;
    // Fetched before the view is discarded, since the view is the link to the stored area.
    HLVDragPoint* area = view->representedDragPoint();
    removePictogram();
    discardView(view);
    if (m_mainView)
        m_mainView->update();

    pvl::ObjectContext* ctx = m_centre.context();
    if (area) {
        // The area's shortcut goes with it. The dictionary keeps the modifiers in the
        // Carbon layout; the table is keyed by the normalised event-flag mask.
        pvl::UserDefaults& d = pvl::UserDefaults::standard();
        // The same key setHotkey writes, read while the area still exists.
        const QString key = area->objectURI().toString();
        QVariantMap hotkeys = d.dictionaryForKey(QStringLiteral("registeredHotkeys"));
        if (hotkeys.contains(key)) {
            const QVariantMap entry = hotkeys.value(key).toMap();
            const quint64 flags =
                VXCarbonModifiers::carbonToEventFlags(entry.value(QStringLiteral("modifiers")).toULongLong());
            if (m_centre.neighbours().unregisterHotKey)
                m_centre.neighbours().unregisterHotKey(entry.value(QStringLiteral("keyCode")).toLongLong(),
                                                       PVLKeyboardPredicates::normalizedModifiers(flags, false, false),
                                                       0);
            // The map is a copy, so the removal counts only once it is written back.
            hotkeys.remove(key);
            d.setObject(QStringLiteral("registeredHotkeys"), hotkeys);
        }
        if (ctx)
            ctx->deleteObject(area);
    }
    if (m_rubberBand)
        m_rubberBand->hide();
    // Starts at 1 so that a missing store or a failed query counts as areas remaining; editing is
    // ended only when the query succeeds and finds none.
    qsizetype left = 1;
    if (ctx) {
        QString error;
        const QList<pvl::ManagedObject*> rows =
            ctx->executeFetchRequest(pvl::FetchRequest(HLVDragPoint::entityName()), &error);
        left = error.isEmpty() ? rows.size() : 1;
    }
    m_lastCreated = nullptr;
    if (m_centre.neighbours().saveAction)
        // Saved at once, also for the last area: a pending deletion would bring the area
        // back after a crash.
        m_centre.neighbours().saveAction();
    // With no area left there is nothing to edit, so the whole mode ends; otherwise the editor
    // stays open for the remaining areas.
    if (left < 1) {
        m_centre.forceEndEditing();
    } else {
        m_centre.hideHighlightWindow();
        m_centre.finishAddingOrDeleting();
    }
}

void HLVDragPointWindowController::setHotkey(qint64 keyCode, quint64 modifiers)
{
    // An area that is not stored yet has no address to file the shortcut under, so the call is
    // ignored.
    HLVDragPoint* area = m_lastCreated ? m_lastCreated->representedDragPoint() : nullptr;
    if (!area)
        return;
    pvl::UserDefaults& d = pvl::UserDefaults::standard();
    QVariantMap hotkeys = d.dictionaryForKey(QStringLiteral("registeredHotkeys"));
    const QString key = area->objectURI().toString();
    // A negative key code, such as -1 for none, removes the entry. Otherwise the modifiers are
    // stored in the Carbon layout, which deleteCurrentSnapArea converts back when it unregisters
    // the shortcut.
    if (keyCode < 0)
        hotkeys.remove(key);
    else
        hotkeys.insert(key,
                       QVariantMap{{QStringLiteral("keyCode"), keyCode},
                                   {QStringLiteral("modifiers"), VXCarbonModifiers::eventFlagsToCarbon(modifiers)}});
    d.setObject(QStringLiteral("registeredHotkeys"), hotkeys);
}

void HLVDragPointWindowController::willShowAlert()
{
    // The alert must be seen: the snap-area window and the outline step down.
    if (m_window)
        m_window->lower();
    if (HighlightWindowController* h = m_centre.highlightWC(); h && h->window())
        h->window()->lower();
}

void HLVDragPointWindowController::didShowAlert()
{
    // The outline is raised first and the window after it, so the window ends up in front of the
    // outline, the same order willShowAlert leaves behind.
    if (HighlightWindowController* h = m_centre.highlightWC(); h && h->window())
        h->window()->raise();
    if (m_window)
        m_window->raise();
}

/*
 * Runs the snap-area window of one display: it converts between coordinate systems, builds the
 * window on demand, fills it with one view per area that may apply, and takes it down after the
 * drag. Showing the window runs eligibleAreas, clears the old views and makes new ones from the
 * stored areas; a modifier change goes the same way again. At the end of a drag each view tests
 * the pointer, then windowClose either keeps the window or destroys it. The adding and editing
 * flags steer nearly every step: they switch off the filters, let the window take clicks and keep
 * the drop test from running.
 */
#include "snapareas/HLVDragPointWindowController.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/ui/HLVRectString.h"
#include "app/ui/HighlightWindowController.h"
#include "app/ui/PVLAttributedString.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "model/PVLModifierFlags.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventPoster.h"
#include "platform/events/PointerSystem.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/HLVDragPointView.h"
#include "snapareas/HLVDragPointViewController.h"
#include "snapareas/HLVDragPointWindow.h"
#include "snapareas/HLVMainDragPointView.h"
#include "snapareas/HLVSharedPanels.h"

#include <cmath>

namespace {

// The five modifiers an area may need, in the order they are tested.
struct ModifierNeed
{
    // Pairs one bit of the held-modifier mask with the getter that tells whether an area needs it,
    // so that both passes of modifiersPass walk the same table.
    qint64 flag;
    bool (HLVDragPoint::*needs)() const;
};
const ModifierNeed kModifierNeeds[] = {
    {PVLModifierFlags::kControl, &HLVDragPoint::needsCtrl}, {PVLModifierFlags::kFn, &HLVDragPoint::needsFn},
    {PVLModifierFlags::kOption, &HLVDragPoint::needsAlt},   {PVLModifierFlags::kCommand, &HLVDragPoint::needsCmd},
    {PVLModifierFlags::kShift, &HLVDragPoint::needsShift},
};

// Whether the held modifiers are exactly those the area needs (an area that needs none
// is shown whatever is held).
bool modifiersPass(const HLVDragPoint& area, quint64 held)
{
    bool needsAny = false;
    for (const ModifierNeed& m : kModifierNeeds)
        needsAny = needsAny || (area.*m.needs)();
    if (!needsAny)
        return true;
    // Each modifier must agree both ways, so an extra key fails as much as a missing one: an area
    // that needs Control alone passes with Control held and fails with Control and Shift. Held
    // bits outside the table do not count.
    for (const ModifierNeed& m : kModifierNeeds)
        if (((held & quint64(m.flag)) != 0) != (area.*m.needs)())
            return false;
    return true;
}

} // namespace

HLVDragPointWindowController::HLVDragPointWindowController(const HLVDisplay& display, HLVDragPointCenter& centre)
    : m_centre(centre), m_display(display)
{
    userDefaultsChanged();
    // The listener captures this controller, so the destructor has to remove it before anything
    // else goes.
    m_colorListener = HLVSharedPanels::addColorListener([this](const QColor& c) { changeColorWhenActive(c); });
}

HLVDragPointWindowController::~HLVDragPointWindowController()
{
    HLVSharedPanels::removeColorListener(m_colorListener);
    closeAttachedWindow();
    if (HighlightWindowController* h = m_centre.highlightWC())
        h->hideWindow();
    clearViews();
    // A view without a parent belongs to no widget tree, so deleting the window would not delete
    // it; one with a parent is left to that parent.
    if (m_lastCreated && !m_lastCreated->parent())
        delete m_lastCreated.data();
    // The window goes while the controller is still whole, because the area views in it were made
    // with a reference to this object.
    m_window.reset();
}

void HLVDragPointWindowController::userDefaultsChanged()
{
    // Both settings are kept as copies, so a changed default takes effect here only when this
    // method runs again.
    const pvl::UserDefaults& d = pvl::UserDefaults::standard();
    m_memorySaver = d.boolForKey(QStringLiteral("HLVMemorySaver"));
    m_refocusAfterDrag = d.boolForKey(QStringLiteral("HLVRefocusAfterDrag"));
}

// ---- geometry -----------------------------------------------------------------------------------

QRectF HLVDragPointWindowController::displayFrameTopLeft() const
{
    return HLVDragPointCenter::flippedScreenBounds(m_display.screenFrame);
}

QRect HLVDragPointWindowController::contentRectForLocal(const QRectF& local) const
{
    // Local rectangles count y upwards from the display's bottom edge, widgets downwards from the
    // top. On a display 1080 high, a local y of 100 with height 200 gives a top of 1080 - 100 -
    // 200 = 780. The result is rounded to whole pixels.
    const double height = m_display.screenFrame.height();
    return QRectF(local.x(), height - local.y() - local.height(), local.width(), local.height()).toRect();
}

QRectF HLVDragPointWindowController::desktopRectForLocal(const QRectF& local) const
{
    return QRectF(contentRectForLocal(local)).translated(displayFrameTopLeft().topLeft());
}

QRectF HLVDragPointWindowController::convertForScreen(const QRectF& global) const
{
    // The flip uses the main screen's height, whichever display this is, because global
    // coordinates hang from the main screen; only then is this display's origin taken off. With a
    // main screen 1080 high and this display at (1920, 0), a global 400 x 170 rectangle at (2000,
    // 100) becomes y = 1080 - 100 - 170 = 810 and, locally, (80, 810).
    const double H = pvl::desktop().mainScreen().frame.height();
    const QPointF bottomLeft(global.x(), H - global.y() - global.height());
    return QRectF(bottomLeft - m_display.screenFrame.topLeft(), global.size());
}

QRectF HLVDragPointWindowController::convertBack(const QRectF& local) const
{
    // Undoes convertForScreen in reverse order: the display's origin is added first, then y is
    // flipped. In the same example (80, 810) becomes (2000, 810) and then (2000, 100).
    const double H = pvl::desktop().mainScreen().frame.height();
    // The main display's window lies at the global origin.
    const QPointF bottomLeft = m_display.isMain ? local.topLeft() : local.topLeft() + m_display.screenFrame.topLeft();
    return QRectF(bottomLeft.x(), H - bottomLeft.y() - local.height(), local.width(), local.height());
}

// ---- the window ---------------------------------------------------------------------------------

HLVDragPointWindow* HLVDragPointWindowController::window() const
{
    return m_window.get();
}
HLVMainDragPointView* HLVDragPointWindowController::mainDragpointView() const
{
    return m_mainView;
}
RubberBandView* HLVDragPointWindowController::rubberBand() const
{
    return m_rubberBand;
}
HLVDragPointView* HLVDragPointWindowController::lastCreatedDragpointView() const
{
    return m_lastCreated;
}
HLVDragPointAddView* HLVDragPointWindowController::addView() const
{
    return m_addView;
}
HLVDragPointViewDouble* HLVDragPointWindowController::externalDoubleView() const
{
    return m_externalDoubleView;
}
bool HLVDragPointWindowController::windowVisible() const
{
    return m_window && m_window->isVisible();
}

// Builds the window with its permanent children and leaves it hidden; the callers fill and show
// it. The add panel hangs on the window itself, not on the main view, so it can be shown while the
// main view is hidden and clearViews does not delete it.
void HLVDragPointWindowController::createWindow()
{
    const QRectF frame = displayFrameTopLeft();
    m_window = std::make_unique<HLVDragPointWindow>(m_centre);
    m_window->setFrameSpecial(frame);
    m_addView = new HLVDragPointAddView(m_window.get());
    m_addView->target = [this](HLVDragPointAddView* panel) { continueDefiningNewDragPoint(panel); };
    m_mainView = new HLVMainDragPointView(m_centre, m_window.get());
    // Children count from the window's own corner, so only the size of the frame matters here, not
    // its position on the desktop.
    m_mainView->setGeometry(0, 0, int(frame.width()), int(frame.height()));
    m_rubberBand = new RubberBandView(m_mainView);
    m_rubberBand->setGeometry(0, 0, int(frame.width()), int(frame.height()));
    m_rubberBand->setBackgroundColor(QColor::fromRgbF(0.444f, 0.743f, 0.863f, 0.41f));
    m_rubberBand->setBorderColor(Qt::black);
    m_rubberBand->setBorderWidth(1);
    m_rubberBand->setCornerRadius(0);
    m_rubberBand->setDeleage(this);
    m_mainView->setRubberBandView(m_rubberBand);
    m_mainView->hide();
    m_addView->hide();
    m_rubberBand->hide();
    m_dragPointViews.clear();
    // Letting input through is the normal state, since the window covers the whole display during
    // a drag; the two modes below turn input on because the user has to click in it.
    m_window->setIgnoresMouseEvents(true);
    if (m_currentlyEditing) {
        m_window->setIgnoresMouseEvents(false);
        m_mainView->setCurrentlyEditing(true);
    }
    if (m_currentlyAdding) {
        m_window->setIgnoresMouseEvents(false);
        // Centres the panel: on a 1920 x 1080 display it lands at (610, 440).
        m_addView->move(int((frame.width() - HLVDragPointAddView::kWidth) / 2),
                        int((frame.height() - HLVDragPointAddView::kHeight) / 2));
        m_addView->show();
    }
    m_window->hide();
}

void HLVDragPointWindowController::makeWindowIgnoreMouseEvents(bool ignore)
{
    // Before the window exists there is nothing to set; createWindow then picks the state from the
    // current mode.
    if (m_window)
        m_window->setIgnoresMouseEvents(ignore);
}

void HLVDragPointWindowController::showDragpointWindowTriggeredByFlagChange(bool byFlags)
{
    if (!m_window) {
        PVLLog("snar", "1");
        createWindow();
    }
    // While an area is being added, the area views are neither loaded nor shown, which leaves the
    // add panel as it is.
    if (!m_currentlyAdding) {
        loadDragPointViewsForCurrentApplication(byFlags);
        m_mainView->show();
        m_rubberBand->hide();
    }
    // Shown in front without taking the focus: the dragged window's drag goes on.
    m_window->show();
    m_window->raise();
}

QList<HLVDragPoint*> HLVDragPointWindowController::eligibleAreas() const
{
    QList<HLVDragPoint*> out;
    // Without a stored display record there are no areas to offer, so the window stays empty.
    if (!m_coreDataDisplay)
        return out;
    const HLVDragPointNeighbours& n = m_centre.neighbours();
    const QSet<Preset*> presets = n.enabledPresetObjects ? n.enabledPresetObjects() : QSet<Preset*>();
    // The title and app filters hold only during a drag; adding and editing work with all areas of
    // the enabled presets, whichever window is in front.
    const bool filter = !m_currentlyAdding && !m_currentlyEditing;
    const QString title = filter && n.movingWindowTitle ? n.movingWindowTitle() : QString();
    const QString appPath = filter && n.frontmostAppPath ? n.frontmostAppPath() : QString();
    for (HLVDragPoint* area : m_coreDataDisplay->displayedDragPoints()) {
        // An area that belongs to no preset is never shown, not even in the editor.
        if (!area->belongsToPreset() || !presets.contains(area->belongsToPreset()))
            continue;
        if (filter) {
            const QString titleFilter = area->custom1();
            // The filter is a case-insensitive part of the title: "mail" matches "Inbox - Mail".
            // An unknown, empty title lets the area through rather than hiding it.
            if (!titleFilter.isEmpty() && !title.isEmpty() && !title.contains(titleFilter, Qt::CaseInsensitive))
                continue;
            const QList<HLVDragPointApp*> apps = area->belongsToApps();
            // An empty app list means every app. Otherwise one entry must equal the front app's
            // path exactly, so unlike an unknown title, an unknown path normally leaves the area
            // out.
            if (!apps.isEmpty() && std::none_of(apps.begin(), apps.end(), [&](const HLVDragPointApp* a) {
                    return a->bundleIdentifier() == appPath;
                }))
                continue;
        }
        out.append(area);
    }
    return out;
}

void HLVDragPointWindowController::clearViews()
{
    // The tracking areas are removed through the list, so this has to come before the list is
    // emptied, and the list has to be emptied before the views it points to are deleted.
    removeTrackingAreas();
    m_dragPointViews.clear();
    if (!m_mainView)
        return;
    // Every area view and hover copy goes (the views delete their copies themselves);
    // the editing rectangle stays.
    const QList<QWidget*> children = m_mainView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Deleting one view can delete its hover copy, which may be a later entry here; the guarded
    // pointer then turns null and the loop skips it instead of deleting it twice.
    QList<QPointer<QWidget>> guarded(children.begin(), children.end());
    for (const QPointer<QWidget>& w : guarded)
        if (w && w != m_rubberBand)
            delete w.data();
}

void HLVDragPointWindowController::loadDragPointViewsForCurrentApplication(bool onlyIfVisible)
{
    // A reload caused by a modifier change must not bring up a window that is not on screen.
    if (onlyIfVisible && !windowVisible())
        return;
    if (!m_window)
        createWindow();
    m_window->setFrameSpecial(displayFrameTopLeft());
    m_mainView->setGeometry(0, 0, int(m_display.screenFrame.width()), int(m_display.screenFrame.height()));
    const QList<HLVDragPoint*> areas = eligibleAreas();
    clearViews();
    const quint64 held = pvl::eventPoster().heldModifierFlags();
    const QList<HLVCDisplay*>& connected = m_centre.currentlyConnectedDisplays();
    for (HLVDragPoint* area : areas) {
        // Modifiers are tested only during a drag, so the editor also shows areas whose keys are
        // not held.
        if (!m_currentlyAdding && !m_currentlyEditing && !modifiersPass(*area, held))
            continue;
        // An area whose target display is not connected is left out in every mode, as it has
        // nowhere to snap to.
        if (!connected.contains(area->snapsToDisplay()))
            continue;
        auto frame = HLVRectFromStringChecked(area->dragPointFrame());
        auto preview = HLVRectFromStringChecked(area->previewFrame());
        if (!frame || !preview) {
            // Areas come from imported presets too: during a drag one that cannot be read
            // is left out; the editor shows it at the rectangle of a new area, so that
            // the user can place it again.
            if (!m_currentlyAdding && !m_currentlyEditing) {
                PVLLog("snar", "snap area %1 left out: unreadable frame %2 or %3", area->uuid(), area->dragPointFrame(),
                       area->previewFrame());
                continue;
            }
            PVLLog("snar", "snap area %1 has an unreadable frame %2 or %3: editing it from the default rectangle",
                   area->uuid(), area->dragPointFrame(), area->previewFrame());
            const QSizeF size = m_display.screenFrame.size();
            // On a 1920 x 1080 display this gives (810, 740) with size 400 x 170.
            if (!frame)
                frame = QRectF(size.width() / 2 - 150, size.height() / 2 + 200, 400, 170);
            // An unreadable preview falls back to the whole display. Each rectangle is replaced on
            // its own, so a readable one is kept.
            if (!preview)
                preview = QRectF(QPointF(0, 0), size);
        }
        auto* view = new HLVDragPointView(*frame, *this, m_mainView);
        view->setSnappingPreviewFrame(*preview);
        view->setOriginalFrame(view->frame());
        view->setBorderColor(PVLColor::colorWithRGBAStringX(area->previewBorderColor()));
        view->setBorderWidth(int(area->previewBorderWidth()));
        view->setCornerRadius(int(area->roundness()));
        view->setShowPictogram(area->showPictogram());
        view->setPictogramSize(area->pictogramSize());
        view->setPictogramDistanceFromLeft(area->pictogramDistanceFromLeft());
        view->setPictogramDistanceFromBottom(area->pictogramDistanceFromBottom());
        view->setDashedBorder(area->dashedBorder());
        // Invisible areas are drawn while editing, as the user could not find them otherwise.
        view->setInvisible(area->invisible() && !m_currentlyEditing);
        view->setAnimationDuration(area->animationDuration());
        view->setTextShadow(area->textShadow());
        // Only the plain text of the stored label is taken over; a label that is empty or cannot
        // be decoded is not set.
        if (!area->label().isEmpty())
            if (const auto label = AttributedStringCoderHelper::decodeAttributedStringFromData(area->label()))
                view->setLabel(label->text);
        view->setBackgroundColor(PVLColor::colorWithRGBAStringX(area->dragPointColor()));
        view->setHighlightedColor(PVLColor::colorWithRGBAStringX(area->dragPointHighlightColor()));
        view->setRepresentedDragPoint(area);
        view->addPictoView();
        view->show();
        // The views keep the order of the stored areas, and checkInsideView relies on this order
        // where areas overlap.
        m_dragPointViews.append(view);
        view->resetCursorRects();
    }
    // The editing rectangle lies above every area.
    if (m_rubberBand)
        m_rubberBand->raise();
}

// ---- during a drag ------------------------------------------------------------------------------

void HLVDragPointWindowController::changedFlags()
{
    const quint32 buttons = pvl::pointerSystem().pressedMouseButtons();
    const bool snapOnFlags = pvl::UserDefaults::standard().boolForKey(QStringLiteral("HLVSnapOnFlagsChange"));
    // Runs over a copy of the list, because the check started through the centre may change the
    // list itself.
    for (HLVDragPointView* view : QList<HLVDragPointView*>(m_dragPointViews)) {
        if (!view->inside())
            continue;
        // The mask looks at the two lowest button bits: a value of 4 gives 0 and counts as
        // released, 1 or 2 counts as held. With a button held, the modifier change triggers the
        // snap only if the setting asks for it. One call is enough, hence the break.
        if ((buttons & 3) == 0 || snapOnFlags) {
            m_centre.checkInsideView(nullptr);
            break;
        }
    }
    // While the pointer is inside an area the views are left alone, since a reload would delete
    // the very view it is over.
    if (m_centre.justCheckInside() || m_currentlyAdding || m_currentlyEditing)
        return;
    if (windowVisible())
        showDragpointWindowTriggeredByFlagChange(true);
}

void HLVDragPointWindowController::checkInsideView(HLVDragPointView*)
{
    // Adding and editing need the window to stay, so the test and the closing that follows it are
    // skipped.
    if (m_currentlyAdding || m_currentlyEditing)
        return;
    // In list order: where areas overlap, the last one decides the window's frame.
    for (HLVDragPointView* view : QList<HLVDragPointView*>(m_dragPointViews)) {
        view->checkInside();
        view->removeDoubleView();
    }
    // Hidden here explicitly, because windowClose leaves the window standing when the memory saver
    // setting is on.
    if (m_window)
        m_window->hide();
    windowClose();
}

bool HLVDragPointWindowController::justCheckInside() const
{
    for (const HLVDragPointView* view : m_dragPointViews)
        if (view->inside())
            return true;
    return false;
}

void HLVDragPointWindowController::showPreviewForDragPointView(HLVDragPointView* view)
{
    // At most one preview copy exists at a time, so the previous one goes first.
    removeExternalDoubleView();
    if (!m_window)
        createWindow();
    auto* copy = new HLVDragPointViewDouble(contentRectForLocal(view->snappingPreviewFrame()), m_mainView);
    copy->setCornerRadius(view->cornerRadius());
    copy->setBorderWidth(view->borderWidth());
    copy->setBackgroundColor(view->backgroundColor());
    copy->setBorderColor(view->borderColor());
    copy->setDashedBorder(view->dashedBorder());
    copy->show();
    copy->raise();
    m_externalDoubleView = copy;
}

void HLVDragPointWindowController::removeExternalDoubleView()
{
    if (!m_externalDoubleView)
        return;
    // The guarded pointer turns null with the deletion, so a second call returns early.
    delete m_externalDoubleView.data();
    if (m_mainView)
        m_mainView->update();
}

void HLVDragPointWindowController::removeTrackingAreas()
{
    for (HLVDragPointView* view : m_dragPointViews)
        view->removeTrackingArea();
}

void HLVDragPointWindowController::hideWindow()
{
    disableAddingAndEditing();
    if (m_window)
        m_window->hide();
    windowClose();
}

void HLVDragPointWindowController::windowClose()
{
    if (m_addView)
        m_addView->hide();
    // With this setting on, the window and its views are kept for reuse, and the focus is not
    // handed back either.
    if (m_memorySaver)
        return;
    // Noted before the reset below, so that a repeated call with no window left does not activate
    // the earlier app again.
    const bool hadWindow = m_window != nullptr;
    clearViews();
    closeAttachedWindow();
    // clearViews has already deleted this view if it sat in the main view, and the pointer is then
    // null; what remains to be deleted here is a view without a parent.
    if (m_lastCreated && !m_lastCreated->parent())
        delete m_lastCreated.data();
    m_lastCreated = nullptr;
    m_window.reset();
    if (hadWindow && m_refocusAfterDrag)
        reactivatePreviouslyActiveWindow();
}

void HLVDragPointWindowController::reactivatePreviouslyActiveWindow()
{
    // A value of zero or less means that no process was recorded, and the callback may be unset;
    // in both cases the focus stays where it is.
    if (m_lastActivePSN > 0 && m_centre.neighbours().activateProcess)
        m_centre.neighbours().activateProcess(m_lastActivePSN);
}

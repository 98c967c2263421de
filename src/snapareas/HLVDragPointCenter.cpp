/*
 * Keeps a window controller for each recognised display, pairs it with a stored display record,
 * and passes drags, snaps and editing modes on to these controllers. A change of the screens
 * discards the controllers and builds new ones, so a pointer to one must not be kept across it.
 * During a drag, showDragpointWindow() starts a timer and the poller, and checkInsideView() stops
 * both. Rectangles come in two coordinate systems, top-left and bottom-left, and
 * flippedScreenBounds() leads from one to the other. Work put off through the clock checks m_alive
 * before it touches the center.
 */
#include "snapareas/HLVDragPointCenter.h"

#include "app/PVLLog.h"
#include "app/ui/HLVRectString.h"
#include "app/ui/HighlightWindowController.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/Preset.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/displays/DisplayService.h"
#include "platform/displays/TrackingAreaPoller.h"
#include "platform/store/ObjectContext.h"
#include "snapareas/HLVDragPointView.h"
#include "snapareas/HLVDragPointWindowController.h"
#include "snapareas/HLVSnapTarget.h"
#include "windows/VXScreenGeometry.h"

#include <algorithm>
#include <atomic>

namespace {

// One flag for the whole process, shared by all centers; atomic, so it can be read and set from
// different threads without a lock.
std::atomic<bool> g_previewVisible{false};

constexpr double kWatchMouseInterval = 0.1;
constexpr double kBookkeepingDelay = 0.5;
constexpr double kNamedTriggerDelay = 0.05;

// Seventeen significant digits carry a double to text without loss, so equal sizes give equal
// strings, which the resolution lookups compare. 1920 by 1080 becomes "{1920, 1080}".
QString sizeString(const QSizeF& s)
{
    const auto n = [](double v) { return QString::number(v, 'g', 17); };
    return QStringLiteral("{%1, %2}").arg(n(s.width()), n(s.height()));
}

// Rectangles that miss or only touch each other count as 0, because their intersection has no
// positive width and height.
double intersectionArea(const QRectF& a, const QRectF& b)
{
    const QRectF i = a.intersected(b);
    return i.isValid() ? i.width() * i.height() : 0;
}

// Gives the pointer in the coordinates of the displays' screenFrame, which the callers test it
// against.
QPointF pointerBottomLeft()
{
    return VXScreenGeometry::current().cocoaPointFrom(pvl::desktop().pointerLocation());
}

} // namespace

HLVDragPointCenter::HLVDragPointCenter(HLVDragPointNeighbours neighbours)
    : m_n(std::move(neighbours)), m_poller(&pvl::TrackingAreaPoller::shared())
{
    recognizeDisplays();
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_screenObserver = pvl::ScopedObserver(
        center,
        center.addObserver(QString::fromLatin1(pvl::DisplayService::kScreenParametersChanged), nullptr,
                           [this](const pvl::Notification&) { applicationDidChangeScreenParameters(); }));
    checkIfSnapAreasAreUsed();
}

// The timer's callback walks the controllers, so it is cancelled before they go. The controllers
// hold a reference to this center and are destroyed here, while its other members still exist. The
// matching is uninstalled only if it is this center, so one installed later by another center
// stays.
HLVDragPointCenter::~HLVDragPointCenter()
{
    m_watchMouseMovementTimer.cancel();
    m_dragPointWCs.clear();
    if (PVLSnapAreaDisplayMatching::installed() == this)
        PVLSnapAreaDisplayMatching::install(nullptr);
}

void HLVDragPointCenter::setPoller(pvl::TrackingAreaPoller* poller)
{
    // Null selects the shared poller, so showDragpointWindow() can use m_poller without a check.
    m_poller = poller ? poller : &pvl::TrackingAreaPoller::shared();
}

bool HLVDragPointCenter::previewVisible()
{
    return g_previewVisible.load();
}
void HLVDragPointCenter::setPreviewVisible(bool on)
{
    g_previewVisible.store(on);
}

// ---- displays -----------------------------------------------------------------------------------

void HLVDragPointCenter::recognizeDisplays()
{
    // Only the record list is reset here. Controllers are appended, so whoever recognises the
    // displays again has to clear m_dragPointWCs first, as applicationDidChangeScreenParameters()
    // does.
    m_currentlyConnectedDisplays.clear();
    QString error;
    const auto displays = pvl::displayService().activeDisplays(&error);
    if (!displays) {
        PVLLog("snar", "Could not get active display list (%1)", error);
        PVLLog("snar", "There was a problem while initializing screens %1",
               QStringLiteral("Error while getting available displays"));
        recognizeFromScreens();
        return;
    }
    const QList<pvl::Screen> screens = pvl::desktop().screens();
    const VXScreenGeometry geometry = VXScreenGeometry::fromDesktop(screens);
    // On unless the preference turns it off; when it is off, two connected displays may end up
    // sharing one record.
    const bool exactCheck =
        !pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLSnapAreaDisableExactDisplayCheck"));
    QList<HLVCDisplay*> loaded;
    for (const pvl::DisplayDescription& d : *displays) {
        HLVDisplay display;
        display.displayID = d.displayID;
        display.vendorID = d.vendorID;
        display.modelNumber = d.modelNumber;
        display.unitNumber = d.unitNumber;
        display.serialNumber = d.serialNumber;
        display.screenSize = d.physicalSize;
        display.isMain = d.isMain;
        display.isBuiltIn = d.isBuiltIn;
        // The geometry is built from the same list, so index i means the same screen in both. A
        // display without a matching screen keeps the default resolution and frame.
        for (qsizetype i = 0; i < screens.size(); ++i)
            if (screens[i].displayNumber == d.displayID) {
                display.resolution = screens[i].frame.size();
                display.screenFrame = geometry.screens()[i].frame;
                break;
            }
        auto controller = std::make_unique<HLVDragPointWindowController>(display, *this);
        HLVCDisplay* record = findCoreDataDisplayForDisplay(display, 0);
        if (exactCheck && loaded.contains(record)) {
            // Two connected displays answered to one record: tell them apart by model,
            // then by frame.
            PVLLog("snar", "this is already loaded!");
            record = findCoreDataDisplayForDisplay(display, 1);
            if (loaded.contains(record)) {
                PVLLog("snar", "this is already loaded2!");
                HLVCDisplay* shared = record;
                // The lookups above have already written this display's frame into the shared
                // record, so a search by frame tends to give it that record, and the earlier
                // controller must be looked up again by its own frame. Example: A at x 0 and B at
                // x 1920 have the same serial number, model and resolution. B's first lookup finds
                // A's record and moves it to 1920; A's frame is then in no record, and A gets a
                // new one.
                record = findCoreDataDisplayForDisplay(display, 2);
                for (const auto& earlier : m_dragPointWCs)
                    if (earlier->coreDataDisplay() == shared) {
                        PVLLog("snar", "found it x");
                        earlier->setCoreDataDisplay(findCoreDataDisplayForDisplay(earlier->correspondingDisplay(), 2));
                    }
            }
        }
        loaded.append(record);
        controller->setCoreDataDisplay(record);
        m_dragPointWCs.push_back(std::move(controller));
    }
    logDisplays();
}

void HLVDragPointCenter::logDisplays() const
{
    QStringList lines;
    for (const auto& c : m_dragPointWCs)
        lines << QStringLiteral("%1 %2 -> %3")
                     .arg(c->correspondingDisplay().displayID)
                     .arg(HLVStringFromRect(c->correspondingDisplay().screenFrame),
                          c->coreDataDisplay() ? c->coreDataDisplay()->uniqueIdentifier() : QStringLiteral("none"));
    PVLLog("snar", "%1 displays: %2", lines.size(), lines.join(QStringLiteral("; ")));
}

// The fallback when the display service fails: it builds the controllers from the desktop's screen
// list alone. Vendor, model and serial number are not set here, so the record is found by what
// else is known, mainly the frame.
void HLVDragPointCenter::recognizeFromScreens()
{
    const QList<pvl::Screen> screens = pvl::desktop().screens();
    const VXScreenGeometry geometry = VXScreenGeometry::fromDesktop(screens);
    for (qsizetype i = 0; i < screens.size(); ++i) {
        HLVDisplay display;
        // A screen without a number gets its position counted from 1, so the second screen becomes
        // 2.
        display.displayID = screens[i].displayNumber ? screens[i].displayNumber : i + 1;
        // A display that already has a controller is skipped, so that no area is shown by two
        // controllers on one screen.
        if (std::any_of(m_dragPointWCs.begin(), m_dragPointWCs.end(),
                        [&](const auto& c) { return c->correspondingDisplay().displayID == display.displayID; }))
            continue;
        display.resolution = screens[i].frame.size();
        display.screenFrame = geometry.screens()[i].frame;
        // The first screen in the list is taken as the main one.
        display.isMain = i == 0;
        auto controller = std::make_unique<HLVDragPointWindowController>(display, *this);
        controller->setCorrespondingDisplay(display);
        controller->setCoreDataDisplay(findCoreDataDisplayForDisplay(display, 0));
        m_dragPointWCs.push_back(std::move(controller));
    }
    logDisplays();
}

void HLVDragPointCenter::applicationDidChangeScreenParameters()
{
    // The windows on show belong to the controllers destroyed below, so nothing is showing any
    // more.
    m_currentlyShowingDragpoints = false;
    // The controllers close their windows and remove their areas' tracking as they go.
    m_dragPointWCs.clear();
    recognizeDisplays();
}

// Decides whether a stored frame g can belong to the display now at p. They must share x or y
// exactly and lie closer together than p's size less 5 on both axes. With p at (0, 0) and 1920 by
// 1080, g at (1900, 0) is kept, since 1900 is within 1915; g at (1920, 0), a neighbour side by
// side, is not.
bool HLVDragPointCenter::positionFilterKeeps(const QRectF& g, const QRectF& p)
{
    return (g.y() == p.y() || g.x() == p.x()) && std::abs(p.y() - g.y()) <= p.height() - 5 &&
        std::abs(p.x() - g.x()) <= p.width() - 5;
}

QList<HLVCDisplay*> HLVDragPointCenter::fetchDisplays(const QString& format, const QVariantList& args) const
{
    pvl::ObjectContext* ctx = context();
    // No context, a predicate that cannot be parsed and a search without matches all give an empty
    // list, so the caller simply goes on to its next search.
    if (!ctx)
        return {};
    // Every value is bound to the predicate, never written into its text.
    QString error;
    const pvl::Predicate predicate = pvl::Predicate::fromFormat(format, args, &error);
    if (predicate.isNull()) {
        PVLLog("snar", "display lookup failed: %1", error);
        return {};
    }
    return ctx->fetch<HLVCDisplay>(pvl::FetchRequest(HLVCDisplay::entityName(), predicate));
}

// Searches from the strongest clue to the weakest: serial number, then model and vendor near the
// same position, then the bare frame; if nothing fits, a record is inserted. This is more than a
// lookup: the record found is overwritten with the display's present values and saved, so one call
// can change what the next one finds. The result is null only without a context.
HLVCDisplay* HLVDragPointCenter::findCoreDataDisplayForDisplay(const HLVDisplay& display, int exactMatch)
{
    // Held over search, merge and save, so that two callers cannot both miss a display and insert
    // it twice.
    std::lock_guard<std::recursive_mutex> lock(m_matchLock);
    if (!context())
        return nullptr;
    const QString s = QString::number(display.serialNumber);
    const QString r = sizeString(display.resolution);
    const QString f = HLVStringFromRect(display.screenFrame);
    const auto nearby = [&](QList<HLVCDisplay*> records) {
        records.removeIf([&](HLVCDisplay* d) {
            return !positionFilterKeeps(HLVRectFromString(d->screenFrame()), display.screenFrame);
        });
        return records;
    };

    QList<HLVCDisplay*> results;
    // A serial number of fewer than four digits is not trusted to identify a display; 0, for
    // example, gives "0" and goes straight to the next search.
    if (s.size() >= 4) {
        // The higher exactMatch is, the narrower the search: 0 asks for serial number and
        // resolution, 1 adds the model, and 2 asks for the frame in place of the resolution.
        if (exactMatch == 2)
            results = fetchDisplays(QStringLiteral("serialNumber LIKE %@ AND model = %ld AND screenFrame LIKE %@"),
                                    {s, display.modelNumber, f});
        else if (exactMatch == 1)
            results = fetchDisplays(QStringLiteral("serialNumber LIKE %@ AND model = %ld AND resolution LIKE %@"),
                                    {s, display.modelNumber, r});
        else
            results = fetchDisplays(QStringLiteral("serialNumber LIKE %@ AND resolution LIKE %@"), {s, r});
        if (results.size() > 1)
            PVLLog("snar", "multiple displays found");
    }
    // A vendor or model of 0 counts as unknown and skips this step. Monitors of one model look
    // alike here, so the position filter keeps a display from taking the record of its neighbour.
    if (results.isEmpty() && display.vendorID != 0 && display.modelNumber != 0)
        results = nearby(fetchDisplays(QStringLiteral("resolution LIKE %@ AND model == %d AND vendor == %d"),
                                       {r, display.modelNumber, display.vendorID}));
    // The last resort ignores what the display is: another monitor set up with the same frame
    // takes over the record and the areas stored with it.
    if (results.isEmpty())
        results = fetchDisplays(QStringLiteral("screenFrame LIKE %@"), {f});
    if (results.isEmpty())
        return insertDisplay(display);

    // A single match is accepted here whatever its stored frame, so a monitor found by its serial
    // number keeps its areas after being moved. Position decides only between several matches.
    if (results.size() > 1) {
        QStringList names;
        for (HLVCDisplay* d : results)
            names << d->screenFrame();
        PVLLog("snar", "error: recognized multiple displays as the same: %1", names.join(QStringLiteral("; ")));
        QList<HLVCDisplay*> kept;
        for (HLVCDisplay* d : results) {
            const bool keep = positionFilterKeeps(HLVRectFromString(d->screenFrame()), display.screenFrame);
            PVLLog("snar", QString::fromUtf8(keep ? "add %1" : "remove %1"), d->screenFrame());
            if (keep)
                kept.append(d);
        }
        results = kept;
    }
    // The position filter may have dropped every candidate.
    if (results.isEmpty())
        return insertDisplay(display);
    if (results.size() > 1)
        PVLLog("snar", "still more than 1");
    // Whatever is still ambiguous is treated as duplicates of one display: merged into the first
    // record, then brought up to date.
    return updateFromDisplay(mergeDisplays(results), display);
}

// Brings a stored record in line with the connected display and lists it as connected. The serial
// number and physical size keep the values they were inserted with.
HLVCDisplay* HLVDragPointCenter::updateFromDisplay(HLVCDisplay* record, const HLVDisplay& display)
{
    record->setDisplayID(display.displayID);
    // 0 means unknown, so it must not replace a vendor or model stored earlier; the search by
    // model depends on them.
    if (display.vendorID != 0)
        record->setVendor(display.vendorID);
    if (display.modelNumber != 0)
        record->setModel(display.modelNumber);
    record->setResolution(sizeString(display.resolution));
    record->setScreenFrame(HLVStringFromRect(display.screenFrame));
    record->setBuiltIn(display.isBuiltIn);
    record->setMainDisplay(display.isMain);
    saveContext();
    m_currentlyConnectedDisplays.append(record);
    return record;
}

// Needs a context; findCoreDataDisplayForDisplay() has checked for one before it calls this.
HLVCDisplay* HLVDragPointCenter::insertDisplay(const HLVDisplay& display)
{
    auto* record = context()->insert<HLVCDisplay>();
    record->setDisplayID(display.displayID);
    record->setVendor(display.vendorID);
    record->setModel(display.modelNumber);
    record->setResolution(sizeString(display.resolution));
    record->setScreenFrame(HLVStringFromRect(display.screenFrame));
    record->setBuiltIn(display.isBuiltIn);
    record->setMainDisplay(display.isMain);
    record->setSerialNumber(QString::number(display.serialNumber));
    record->setScreenSize(sizeString(display.screenSize));
    saveContext();
    m_currentlyConnectedDisplays.append(record);
    return record;
}

// Writes only when something changed. A failure is logged and not reported, so callers go on with
// the records in memory.
void HLVDragPointCenter::saveContext()
{
    pvl::ObjectContext* ctx = context();
    QString error;
    if (ctx && ctx->hasChanges() && !ctx->save(&error))
        PVLLog("snar", "could not save the display records: %1", error);
}

// The first record survives and takes over the areas of the others, both those that snap to the
// display and those displayed on it. They are handed over before the old record is deleted, so
// that they do not lose their display with it.
HLVCDisplay* HLVDragPointCenter::mergeDisplays(const QList<HLVCDisplay*>& displays)
{
    if (displays.isEmpty())
        return nullptr;
    HLVCDisplay* kept = displays.first();
    for (HLVCDisplay* other : displays.mid(1)) {
        for (HLVDragPoint* area : other->snappedDragPoints())
            kept->addSnappedDragPointsObject(area);
        for (HLVDragPoint* area : other->displayedDragPoints())
            kept->addDisplayedDragPointsObject(area);
        if (pvl::ObjectContext* ctx = context())
            ctx->deleteObject(other);
    }
    // With a single record nothing was merged, and there is nothing to save.
    if (displays.size() > 1) {
        if (m_n.saveAction)
            m_n.saveAction();
        else
            saveContext();
    }
    return kept;
}

// ---- geometry -----------------------------------------------------------------------------------

QRectF HLVDragPointCenter::flippedScreenBounds(const QRectF& r)
{
    // Used in both directions: setHighlightFrame() applies it once on the way in and again on the
    // way out.
    return VXScreenGeometry::current().flippedScreenBounds(r);
}

QRectF HLVDragPointCenter::getFrameForScreen(quint32 displayID)
{
    const QList<pvl::Screen> screens = pvl::desktop().screens();
    const VXScreenGeometry geometry = VXScreenGeometry::fromDesktop(screens);
    for (qsizetype i = 0; i < screens.size(); ++i)
        if (screens[i].displayNumber == displayID)
            return geometry.screens()[i].frame;
    // An ID that matches no screen falls back to the first frame of the geometry.
    return geometry.firstFrame();
}

// The display with the largest overlap wins, and the earlier one on a tie: a window with 700 of
// its 1000 points of width on the left display belongs to the left. A rectangle that overlaps none
// gives an empty result. The frames are not flipped here, so rect must be in the same coordinates
// as they are.
QRectF HLVDragPointCenter::findMonitorWhichContainsRect(const QRectF& rect) const
{
    double best = 0;
    QRectF found;
    for (const auto& c : m_dragPointWCs) {
        const double area = intersectionArea(getFrameForScreen(quint32(c->correspondingDisplay().displayID)), rect);
        if (area > best) {
            best = area;
            found = c->correspondingDisplay().screenFrame;
        }
    }
    return found;
}

// Takes the first display that rect overlaps at all, not the one with the largest share, and
// otherwise the main display. The frames are flipped for the comparison, so rect is in the other
// coordinate system than screenFrame.
HLVCDisplay* HLVDragPointCenter::findCoreDataMonitorWhichContainsSnappingFrame(const QRectF& rect) const
{
    for (const auto& c : m_dragPointWCs)
        if (intersectionArea(flippedScreenBounds(c->correspondingDisplay().screenFrame), rect) > 0)
            return c->coreDataDisplay();
    for (const auto& c : m_dragPointWCs)
        if (c->correspondingDisplay().isMain)
            return c->coreDataDisplay();
    return nullptr;
}

QRectF HLVDragPointCenter::getWindowDimensionsRelativeToContainingScreenForFrame(const QRectF& rect, HLVDragPoint* area)
{
    // Starting below 0 lets a rectangle that overlaps no display, with area 0, still choose the
    // first one. The result is empty only when there are no controllers.
    double best = -1;
    HLVDragPointWindowController* chosen = nullptr;
    for (const auto& c : m_dragPointWCs) {
        const double a = intersectionArea(rect, flippedScreenBounds(c->correspondingDisplay().screenFrame));
        if (a > best) {
            best = a;
            chosen = c.get();
        }
    }
    if (!chosen)
        return {};
    // A side effect for the caller to know: the area now snaps to the chosen display. Nothing is
    // saved here.
    if (area)
        area->setSnapsToDisplay(chosen->coreDataDisplay());
    return chosen->convertForScreen(rect);
}

// Turns the area's stored preview frame back into a frame on the display it snaps to. When no
// controller has that display's record, the result is empty, and snapWithDraggingArea() then moves
// nothing.
QRectF HLVDragPointCenter::generateAcessibilitySnappingRectFrom(HLVDragPoint* area) const
{
    if (area && area->snapsToDisplay())
        for (const auto& c : m_dragPointWCs)
            if (c->coreDataDisplay() == area->snapsToDisplay())
                return c->convertBack(HLVRectFromString(area->previewFrame()));
    PVLLog("snar", "problem while converting (maybe the snapping screen is not connected currently?)");
    return {};
}

// ---- during a drag ------------------------------------------------------------------------------

void HLVDragPointCenter::showDragpointWindow()
{
    m_lastPSN = m_n.frontmostPid ? m_n.frontmostPid() : 0;
    // With one screen the pointer cannot change displays, so no timer is needed. The timer itself
    // leads back into this method, and the isValid() check keeps that from starting a second one.
    if (!m_watchMouseMovementTimer.isValid() && pvl::desktop().screens().size() > 1) {
        // The callback holds only a weak reference, so a call that comes after the center is gone
        // finds nothing to lock and does nothing.
        std::weak_ptr<bool> alive = m_alive;
        m_watchMouseMovementTimer = pvl::clock().callEvery(kWatchMouseInterval, 0, [this, alive] {
            if (alive.lock())
                checkMouseMovedToOtherMonitor();
        });
    }
    m_poller->startPolling();
    const QPointF pointer = pointerBottomLeft();
    const QSet<Preset*> presets = m_n.enabledPresetObjects ? m_n.enabledPresetObjects() : QSet<Preset*>();
    for (const auto& c : m_dragPointWCs) {
        const QRectF frame = c->correspondingDisplay().screenFrame;
        if (!VXScreenGeometry::mouseInRect(pointer, frame))
            continue;
        // Recorded before the checks for areas. Otherwise the timer would run this whole method
        // again on each tick while the pointer rests on a display without areas.
        m_currentScreenFrame = frame;
        if (!c->coreDataDisplay())
            continue;
        const QList<HLVDragPoint*> areas = c->coreDataDisplay()->displayedDragPoints();
        // One area of an enabled preset is enough to show the window; areas of other presets do
        // not count.
        const bool any = std::any_of(areas.begin(), areas.end(),
                                     [&](HLVDragPoint* a) { return presets.contains(a->belongsToPreset()); });
        if (!any)
            continue;
        c->setLastActivePSN(m_lastPSN);
        std::weak_ptr<bool> alive = m_alive;
        HLVDragPointWindowController* controller = c.get();
        // The controller is captured as a plain pointer, which may be dangling by the time this
        // runs. It is only compared with the current controllers until it is found among them.
        pvl::clock().callAfter(0, [this, alive, controller] {
            if (!alive.lock())
                return;
            // The displays may have changed in between.
            if (std::none_of(m_dragPointWCs.begin(), m_dragPointWCs.end(),
                             [&](const auto& c) { return c.get() == controller; }))
                return;
            controller->showDragpointWindow();
            m_currentlyShowingDragpoints = true;
        });
    }
}

// Leaving the recorded display runs showDragpointWindow() again, which records the new one. If the
// pointer is on no display at that moment, the old frame stays and the next tick tries again.
void HLVDragPointCenter::checkMouseMovedToOtherMonitor()
{
    if (!VXScreenGeometry::mouseInRect(pointerBottomLeft(), m_currentScreenFrame))
        showDragpointWindow();
}

bool HLVDragPointCenter::justCheckInside() const
{
    return std::any_of(m_dragPointWCs.begin(), m_dragPointWCs.end(),
                       [](const auto& c) { return c->justCheckInside(); });
}

void HLVDragPointCenter::checkInsideView(HLVDragPointView* view)
{
    for (const auto& c : m_dragPointWCs)
        c->checkInsideView(view);
    // The controllers have seen the view by now, so what showDragpointWindow() started for the
    // drag can stop.
    m_watchMouseMovementTimer.cancel();
    m_poller->stopPolling();
    m_currentlyShowingDragpoints = false;
}

void HLVDragPointCenter::flagsChanged()
{
    for (const auto& c : m_dragPointWCs)
        c->changedFlags();
}

void HLVDragPointCenter::tellWindowControllerToShowPreviewForView(HLVDragPointView* view)
{
    HLVDragPoint* area = view ? view->representedDragPoint() : nullptr;
    if (!area)
        return;
    // An area may sit on one display and snap to another, so the preview belongs to the controller
    // of the target display, not to the one that owns the view.
    for (const auto& c : m_dragPointWCs)
        if (c->coreDataDisplay() == area->snapsToDisplay())
            c->showPreviewForDragPointView(view);
}

void HLVDragPointCenter::removeExternalDoubleViewForDragPointView(HLVDragPointView* view)
{
    HLVDragPoint* area = view ? view->representedDragPoint() : nullptr;
    if (!area)
        return;
    for (const auto& c : m_dragPointWCs)
        if (c->coreDataDisplay() == area->snapsToDisplay())
            c->removeExternalDoubleView();
}

void HLVDragPointCenter::makeWindowsIgnoreClicks()
{
    for (const auto& c : m_dragPointWCs)
        c->makeWindowIgnoreMouseEvents(true);
}

// ---- the action ---------------------------------------------------------------------------------

void HLVDragPointCenter::snapWithDraggingArea(const QString& objectURI)
{
    // Without a context, or when the URI leads to an object of another type, the area is null and
    // the last overload ignores it.
    pvl::ObjectContext* ctx = context();
    snapWithDraggingArea(ctx ? dynamic_cast<HLVDragPoint*>(ctx->objectWithURI(objectURI)) : nullptr);
}

void HLVDragPointCenter::snapWithDraggingArea(pvl::ObjectID area)
{
    pvl::ObjectContext* ctx = context();
    snapWithDraggingArea(ctx ? dynamic_cast<HLVDragPoint*>(ctx->objectWithID(area)) : nullptr);
}

// What custom2 holds decides the action. A position moves the window and ends here; a named
// trigger is scheduled and the method goes on, so an area with a usable preview frame also resizes
// the window.
void HLVDragPointCenter::snapWithDraggingArea(HLVDragPoint* area)
{
    if (!area)
        return;
    const HLVSnapTarget target = HLVSnapTarget::fromCustom2(area->custom2());
    if (target.kind == HLVSnapTarget::Kind::NamedTrigger) {
        // Trigger and name are captured by value, so the delayed call does not need the center or
        // the area to exist still.
        pvl::clock().callAfter(kNamedTriggerDelay, [trigger = m_n.triggerNamedTrigger, name = target.triggerName] {
            if (trigger)
                trigger(name, [](const QVariant&) { PVLLog("snar", "triggered"); });
        });
    } else if (target.kind == HLVSnapTarget::Kind::Position) {
        // The point lies 10 inside the origin of the display the area sits on, clear of the edge
        // shared with a neighbour: for a frame at (1920, 0) it is (1930, 10).
        const QRectF sits = area->sitsOnDisplay() ? HLVRectFromString(area->sitsOnDisplay()->screenFrame()) : QRectF();
        if (m_n.moveWindowAtPosition)
            m_n.moveWindowAtPosition(sits.topLeft() + QPointF(10, 10), target.positionId, true, true, false);
        return;
    }
    const QRectF r = generateAcessibilitySnappingRectFrom(area);
    // A rectangle with a size proves that snapsToDisplay() is set, since the conversion above
    // gives an empty one without it.
    if (r.width() > 0 && r.height() > 0 && m_n.setSpecificRect)
        m_n.setSpecificRect(r, HLVRectFromString(area->snapsToDisplay()->screenFrame()), true);
}

// ---- a snap area from the active window -------------------------------------------------------

void HLVDragPointCenter::setLastPSN(qint64 pid)
{
    for (const auto& c : m_dragPointWCs)
        c->setLastActivePSN(pid);
}

void HLVDragPointCenter::createDragPointFromCurrentlyActiveWindow()
{
    const qint64 pid = m_n.frontmostPid ? m_n.frontmostPid() : 0;
    const QRectF frame = m_n.focusedWindowRect ? m_n.focusedWindowRect(pid) : QRectF();
    m_continuedAdding = false;
    // An all-zero frame stands for failure; it is also what a missing focusedWindowRect callback
    // leaves.
    if (frame.x() == 0 && frame.y() == 0 && frame.width() == 0 && frame.height() == 0) {
        if (m_n.activateApplication)
            m_n.activateApplication();
        std::weak_ptr<bool> alive = m_alive;
        pvl::clock().callAfter(0, [this, alive] {
            if (alive.lock())
                showErrorOnMainThread();
        });
        return;
    }
    setHighlightFrame(frame, true);
    for (const auto& c : m_dragPointWCs) {
        // Adding needs clicks on the windows, so this takes back what makeWindowsIgnoreClicks()
        // may have set.
        c->makeWindowIgnoreMouseEvents(false);
        c->createDragPointFromCurrentlyActiveWindow(frame);
        c->setLastActivePSN(pid);
    }
}

void HLVDragPointCenter::showErrorOnMainThread()
{
    if (m_n.activateApplication)
        m_n.activateApplication();
    if (m_n.showAlert)
        m_n.showAlert(QStringLiteral("An Error Occured"),
                      QStringLiteral("Sorry, Halvora was unable to get the dimensions of the currently active window. "
                                     "Please make sure the window that you want to use as template is currently "
                                     "active. If this keeps happening, the program's log tells what went wrong."));
}

// Takes rect in top-left coordinates, limits it in flipped ones and flips it back for the window,
// so that a window reporting an absurd frame still gets a highlight of sensible size.
void HLVDragPointCenter::setHighlightFrame(const QRectF& rect, bool animate)
{
    QRectF r = flippedScreenBounds(rect);
    double maxWidth = 0, maxHeight = 0, sumWidth = 0, sumHeight = 0;
    for (const pvl::Screen& s : pvl::desktop().screens()) {
        maxWidth = std::max(maxWidth, s.frame.width());
        maxHeight = std::max(maxHeight, s.frame.height());
        sumWidth += s.frame.width();
        sumHeight += s.frame.height();
    }
    // The widest and the tallest screen are found separately: 1920 by 1080 beside 1080 by 1920
    // allows up to 1920 by 1920.
    r.setWidth(std::min(r.width(), maxWidth));
    r.setHeight(std::min(r.height(), maxHeight));
    // An origin further out than all screens laid end to end is pulled in to that sum: with widths
    // 1920 and 1080, an x of 5000 becomes 3000. Moving the edge leaves the size as it is.
    if (std::abs(r.x()) > sumWidth)
        r.moveLeft(sumWidth);
    if (std::abs(r.y()) > sumHeight)
        r.moveTop(sumHeight);
    // Created on first use and kept; hiding does not destroy it.
    if (!m_highlightWC)
        m_highlightWC = std::make_unique<HighlightWindowController>();
    // The highlight window is placed in desktop (top-left) coordinates.
    m_highlightWC->setHighlightFrame(flippedScreenBounds(r), animate);
    m_highlightWC->showWindow();
}

void HLVDragPointCenter::hideHighlightWindow()
{
    if (m_highlightWC)
        m_highlightWC->hideWindow();
}

// ---- bookkeeping --------------------------------------------------------------------------------

bool HLVDragPointCenter::anyDragPoints() const
{
    pvl::ObjectContext* ctx = context();
    if (!ctx)
        return false;
    pvl::FetchRequest request(HLVDragPoint::entityName());
    // Only the existence of an area matters, so one object is enough however many are stored.
    request.fetchLimit = 1;
    return !ctx->executeFetchRequest(request).isEmpty();
}

void HLVDragPointCenter::checkIfSnapAreasAreUsed()
{
    // The constructor starts this, and the delay keeps the fetch from holding it up.
    std::weak_ptr<bool> alive = m_alive;
    pvl::clock().callAfter(kBookkeepingDelay, [this, alive] {
        // Never cleared: deleting the last area leaves the flag until the next launch.
        if (alive.lock() && anyDragPoints() && !m_hasSnapAreas) {
            m_hasSnapAreas = true;
            PVLLog("snar", "snap areas in use");
        }
    });
}

void HLVDragPointCenter::finishAddingOrDeleting()
{
    std::weak_ptr<bool> alive = m_alive;
    // Put off so that the caller can finish its change before the areas are looked up. This only
    // sets the flag; it does not clear it.
    pvl::clock().callAfter(0, [this, alive] {
        if (alive.lock() && anyDragPoints())
            m_hasSnapAreas = true;
    });
}

// ---- editing modes ------------------------------------------------------------------------------

bool HLVDragPointCenter::enterModeOnEveryDisplay(const QString& alertTitle, const QString& alertText,
                                                 void (HLVDragPointWindowController::*enter)())
{
    // Shared by editing and selecting; the member pointer says which mode each controller enters.
    // Without any area the alert is shown instead, no controller enters the mode, and the result
    // is false.
    if (m_n.activateApplication)
        m_n.activateApplication();
    if (!anyDragPoints()) {
        if (m_n.showAlert)
            m_n.showAlert(alertTitle, alertText);
        return false;
    }
    m_continuedAdding = true;
    for (const auto& c : m_dragPointWCs) {
        // A mode is worked with the mouse, so the windows must take clicks before it begins.
        c->makeWindowIgnoreMouseEvents(false);
        (c.get()->*enter)();
    }
    return true;
}

void HLVDragPointCenter::editSnappingPoints()
{
    enterModeOnEveryDisplay(QStringLiteral("No Snap Areas to edit"),
                            QStringLiteral("Before you can edit Snap Areas please create some by using the add-item in "
                                           "the menu"),
                            &HLVDragPointWindowController::editSnappingPoints);
}

void HLVDragPointCenter::selectSnapArea(std::function<void(HLVDragPoint*)> callback)
{
    // Stored before the mode is entered, so it is in place by the time an area can be clicked.
    m_snapareaTriggerCallback = std::move(callback);
    setCurrentlySelecting(true);
    enterModeOnEveryDisplay(QStringLiteral("No Snap Areas to assign"),
                            QStringLiteral("Before you can assign a Snap Areas please create one by clicking the "
                                           "Pivolan tray icon and using the Snap Area sub-menu there"),
                            &HLVDragPointWindowController::selectSnappingPoints);
}

void HLVDragPointCenter::selectSnapArea(std::function<void(pvl::ManagedObject* area)> callback)
{
    // Adapts a callback that knows only the general object type. The wrapper itself is never
    // empty, even around an empty callback, so the check has to be made inside it.
    selectSnapArea(std::function<void(HLVDragPoint*)>([callback = std::move(callback)](HLVDragPoint* area) {
        if (callback)
            callback(area);
    }));
}

// The mode flags live in the controllers, not here: the setters pass a value to all of them, and
// the getters below ask whether at least one has it. Without controllers the getters answer false.
void HLVDragPointCenter::setCurrentlyEditing(bool on)
{
    for (const auto& c : m_dragPointWCs)
        c->setCurrentlyEditing(on);
}

void HLVDragPointCenter::setCurrentlyAdding(bool on)
{
    for (const auto& c : m_dragPointWCs)
        c->setCurrentlyAdding(on);
}

void HLVDragPointCenter::setCurrentlySelecting(bool on)
{
    for (const auto& c : m_dragPointWCs)
        c->setCurrentlySelecting(on);
}

bool HLVDragPointCenter::currentlyEditing() const
{
    return std::any_of(m_dragPointWCs.begin(), m_dragPointWCs.end(),
                       [](const auto& c) { return c->currentlyEditing(); });
}

bool HLVDragPointCenter::currentlyAdding() const
{
    return std::any_of(m_dragPointWCs.begin(), m_dragPointWCs.end(),
                       [](const auto& c) { return c->currentlyAdding(); });
}

bool HLVDragPointCenter::currentlySelecting() const
{
    return std::any_of(m_dragPointWCs.begin(), m_dragPointWCs.end(),
                       [](const auto& c) { return c->currentlySelecting(); });
}

bool HLVDragPointCenter::windowVisible() const
{
    return std::any_of(m_dragPointWCs.begin(), m_dragPointWCs.end(), [](const auto& c) { return c->windowVisible(); });
}

void HLVDragPointCenter::closeAddor()
{
    for (const auto& c : m_dragPointWCs)
        c->closeAddor();
    m_currentlyShowingDragpoints = false;
}

void HLVDragPointCenter::closeEditor()
{
    for (const auto& c : m_dragPointWCs)
        c->closeEditor();
    m_currentlyShowingDragpoints = false;
}

void HLVDragPointCenter::forceEndEditing()
{
    for (const auto& c : m_dragPointWCs)
        c->forceEndEditing();
}

void HLVDragPointCenter::finishEditingCurrentDragPoint()
{
    for (const auto& c : m_dragPointWCs)
        c->finishEditingCurrentDragPoint();
}

void HLVDragPointCenter::clickedAtButton(ThinButtonBar* bar, quint32 tag)
{
    for (const auto& c : m_dragPointWCs)
        c->clickedAtButton(bar, tag);
}

void HLVDragPointCenter::showEditorForView(HLVDragPointView* view)
{
    // The controller that owns the view opens the editor, and the search ends there. A view no
    // controller knows is ignored.
    for (const auto& c : m_dragPointWCs)
        if (c->dragPointViews().contains(view)) {
            c->showEditorForView(view);
            return;
        }
}

// Editing on one display finishes the edit on all others, so that one area is edited at a time.
// The caller is left out, or it would end the edit it has just begun.
void HLVDragPointCenter::didBeginEditingDragPoint(HLVDragPointWindowController* controller)
{
    for (const auto& c : m_dragPointWCs)
        if (c.get() != controller)
            c->finishEditingCurrentDragPoint();
}

// The same rule for temporary areas: only the given controller keeps its own. Null would clear
// them on every display.
void HLVDragPointCenter::killAllOtherTemporaryDragPoints(HLVDragPointWindowController* controller)
{
    for (const auto& c : m_dragPointWCs)
        if (c.get() != controller)
            c->killTemporaryDragPoint();
}

// Once an area is being defined on one display, the others leave adding mode; the defining
// controller is skipped so that its work goes on.
void HLVDragPointCenter::dragPointWCStartedDefining(HLVDragPointWindowController* controller)
{
    for (const auto& c : m_dragPointWCs)
        if (c.get() != controller)
            c->closeAddorOnNonAddingScreens();
}

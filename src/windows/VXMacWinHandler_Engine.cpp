// The position engine: places another application's window at a position id. The target
// frame comes from the pure rules of VXPositionRules; this file reads the window, applies
// the frame with the size setter's nudge, retries later when the application applied it
// late, corrects what the application made of it, and keeps the snapped-window memory.

#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"

#include "platform/core/UserDefaults.h"

#include <cmath>

using pvl::AXElement;
namespace R = VXPositionRules;

namespace {

// In seconds. The engine sets the longer limit before its first reads; the size setter then puts
// the shorter one on the same window.
constexpr float kEngineTimeout = 3.5f;
constexpr float kSetTimeout = 2.5f;
// How far the window server's position may be off before the move is repeated.
constexpr double kBrokenAPITolerance = 3;

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

bool isOneOf(qint64 id, std::initializer_list<qint64> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An unreadable size comes back as 0 x 0, so callers cannot tell a failed read from an empty
// window.
QSizeF sizeOf(const AXElement& e)
{
    return VXApiAccess::sizeValue(VXApiAccess::copyAttributeValue(e, pvl::AX::size)).value_or(QSizeF(0, 0));
}

// Ids 3, 5 and 18 are left out of the snapped-window memory, both before the move and after the
// read-back.
bool remembersSnap(qint64 id)
{
    return !isOneOf(id, {3, 5, 18});
}

} // namespace

// Copies settings and handler state into one plain value, so the rules in VXPositionRules need no
// access to the handler. A field added to VXFrameSettings must be filled here to reach them.
VXFrameSettings VXMacWinHandler::frameSettings() const
{
    const auto s = settings();
    VXFrameSettings f;
    f.padding = s->padding;
    f.noPaddingForMaximize = s->noPaddingForMaximize;
    f.leaveGapAboveDock = s->leaveGapAboveDock;
    f.gapAboveDock = s->gapAboveDock;
    f.leaveFourPixelsFreeIfDockIsHiddenOnLeftSide = s->leaveFourPixelsFreeIfDockIsHiddenOnLeftSide;
    f.windowActionOnMouseMonitor = s->windowActionOnMouseMonitor;
    f.menubarHeight = m_menubarHeight;
    f.multipleMenubars = multipleMenubarsOnMavericks();
    f.workAreaTops = !pvl::desktop().hasMenuBar();
    f.uBarUsed = m_uBarUsed;
    f.uBarSize = m_uBarSize;
    return f;
}

VXAppSnapSizes VXMacWinHandler::appSnapSizes() const
{
    return m_n.currentAppSnapSizes ? m_n.currentAppSnapSizes() : VXAppSnapSizes{};
}

// Computed from the current screens at each call, so a changed display layout is picked up. The
// result is in the screens' own coordinates; setSpecificRect flips it before comparing it with
// window positions.
QRectF VXMacWinHandler::getReallyVisibleFrameForScreen(int screenIndex) const
{
    return R::reallyVisibleFrame(VXScreenGeometry::current().screens(), screenIndex, frameSettings());
}

// ---- entry points ----------------------------------------------------------------------

void VXMacWinHandler::changeWindowSize(qint64 id)
{
    std::optional<AXElement> window;
    // A nonzero windowToMove means the window under the pointer, and if nothing is there the
    // request ends. With zero, a missing focused window is passed on empty, and the engine falls
    // back to the active and then the moving window.
    if (defaults().integerForKey(QStringLiteral("windowToMove")) != 0) {
        const AXElement systemWide = pvl::desktop().axSystemWideElement();
        const auto element = VXApiAccess::elementAtPositionForSystemWide(VXApiAccess::mousePosition(), systemWide);
        if (!element)
            return;
        window = VXApiAccess::windowOrSelf(*element);
    } else {
        window = getCurrentlyFocusedWindow();
    }
    changeWindowSizeForWindow(id, window);
}

void VXMacWinHandler::changeWindowSizeForWindow(qint64 id, const std::optional<AXElement>& window)
{
    // Restoring goes to the callback and never enters the engine; without a window or a callback
    // nothing happens. For the other ids the zero point passed below is unused, because a request
    // that is not smooth reads the pointer itself.
    if (id == R::kRestoreOldPosition) {
        if (window && m_n.resizeWindowToOldSizeIfNecessary)
            m_n.resizeWindowToOldSizeIfNecessary(*window, true);
        return;
    }
    changeWindowSizeForWindowIsSmoothMousePosition(id, window, false, QPointF(0, 0));
}

bool VXMacWinHandler::openOverviewMenuIfAsked(qint64 id, const QPointF& p)
{
    // Returns true for the menu id even when no callback is set, so callers stop and the id is not
    // treated as a position.
    if (id != R::kOverviewMenu)
        return false;
    if (m_n.showOverviewMenu)
        m_n.showOverviewMenu(p);
    return true;
}

void VXMacWinHandler::moveWindowAtPositionToPosition(const QPointF& p, qint64 id, bool smooth, bool useActiveWindow,
                                                     bool mouseSnapped)
{
    if (!isAPIActivated() || openOverviewMenuIfAsked(id, p))
        return;
    // The window is looked up at the real pointer, not at p; p only serves the menu and the
    // engine's choice of screen. If the lookup finds nothing, the window being moved is tried,
    // then the active one.
    std::optional<AXElement> window =
        useActiveWindow ? activeWindow() : getWindowAtPosition(VXApiAccess::mousePosition());
    if (!window)
        window = m_theMovingWindow;
    if (!window && !useActiveWindow)
        window = activeWindow();
    // Must be set before the engine runs, which passes it to the screen choice and then clears it.
    m_lastSnapWithMouse = mouseSnapped;
    if (id == 2010 || id == 2011)
        return;
    changeWindowSizeForWindowIsSmoothMousePosition(id, window, smooth, p);
}

void VXMacWinHandler::moveWindowAtPositionToPosition(const QPointF& p, qint64 id)
{
    if (!isAPIActivated() || openOverviewMenuIfAsked(id, p))
        return;
    // Unlike the longer overload, this one looks the window up at p itself and goes through
    // changeWindowSizeForWindow, so the restore id reaches its callback.
    changeWindowSizeForWindow(id, getWindowAtPosition(p));
}

void VXMacWinHandler::movingWindowTo(qint64 id)
{
    if (!isAPIActivated())
        return;
    changeWindowSizeForWindow(id, activeWindow());
}

void VXMacWinHandler::moveWindow(qint64 id)
{
    if (!isAPIActivated())
        return;
    // Here windowToMove counts only for these ids. The others, including the split ids 2012 and
    // 2013, act on the focused window whatever the setting says.
    const bool spaceMove = id == 2010 || id == 2011 || (id >= 2014 && id <= 2032);
    std::optional<AXElement> window;
    if (defaults().integerForKey(QStringLiteral("windowToMove")) != 0 && spaceMove) {
        const auto element = VXApiAccess::elementAtPositionForSystemWide(VXApiAccess::mousePosition(),
                                                                         pvl::desktop().axSystemWideElement());
        if (!element)
            return;
        window = VXApiAccess::windowOrSelf(*element);
    } else {
        window = getCurrentlyFocusedWindow();
        if (id == R::kRestoreOldPosition && window && m_n.resizeWindowToOldSizeIfNecessary)
            m_n.resizeWindowToOldSizeIfNecessary(*window, true);
    }
    if (id == 2012 || id == 2013) {
        // The flag tells the two split ids apart: 2012 passes true, 2013 false.
        if (window && m_n.splitScreenForWindow)
            m_n.splitScreenForWindow(*window, id == 2012);
    } else if (id == 2010 || id == 2011 || (id >= 2014 && id <= 2031)) {
        if (window && m_n.moveWindowToSpace)
            m_n.moveWindowToSpace(*window, id);
    } else {
        changeWindowSizeForWindow(id, window);
    }
}

// ---- the engine --------------------------------------------------------------------------

void VXMacWinHandler::changeWindowSizeForWindowIsSmoothMousePosition(qint64 id, const std::optional<AXElement>& given,
                                                                     bool isSmooth, const QPointF& mousePosition,
                                                                     int cycle)
{
    // Logged before a window is looked for, so requests that find none are counted, and the
    // repeated calls further down log again.
    if (m_n.logUsage)
        m_n.logUsage(0, QString::number(id));
    std::optional<AXElement> window = given ? given : activeWindow();
    if (!window)
        window = m_theMovingWindow;
    if (!window)
        return;
    auto& d = pvl::desktop();
    d.axSetMessagingTimeout(*window, kEngineTimeout);
    // Stands before the switch, so a full-screen window is not closed, minimized or hidden through
    // here either. An unreadable attribute counts as not full screen.
    if (VXApiAccess::boolValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::fullScreen)).value_or(false))
        return;

    // These ids return before m_lastPosition is written, so closing or hiding a window does not
    // disturb the cycle. kCycle derives the next id from m_lastPosition and starts over through
    // changeWindowSize, which picks the window anew and then records that id as the last position.
    switch (id) {
    case R::kCycle:
        changeWindowSize(R::nextCycleId(m_lastPosition, defaults().boolForKey(QStringLiteral("cycle_quarters"))));
        return;
    case R::kTerminateApp:
        d.terminateRunningApplication(window->pid);
        return;
    case R::kHideApp:
        d.hideRunningApplication(window->pid);
        return;
    case R::kCloseWindow:
        if (const auto button =
                VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::closeButton)))
            d.axPerformAction(*button, QLatin1String(pvl::AX::pressAction));
        return;
    case R::kMinimizeWindow:
        d.axSetAttributeValue(*window, QLatin1String(pvl::AX::minimized), true);
        return;
    default:
        break;
    }

    m_lastPosition = id;
    // Bounds the retry made when no screen can be chosen. Starting from cycle 0, the first failure
    // calls again with 1 and the smooth flag inverted; a second failure calls with 2 and ends
    // here.
    if (cycle > 1)
        return;
    const VXScreenGeometry g = VXScreenGeometry::current();
    QPointF point = mousePosition;
    // A request that is not smooth ignores the point it was given and uses the pointer in Cocoa
    // coordinates. A smooth caller must pass a point already in those coordinates, since it is
    // used unconverted.
    if (!isSmooth)
        point = g.cocoaPointFrom(VXApiAccess::mousePosition());

    const auto size = VXApiAccess::sizeValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::size));
    // Without a size no frame can be worked out, so the request ends; an unreadable position
    // merely counts as (0, 0).
    if (!size)
        return;
    const QPointF position =
        VXApiAccess::pointValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::position)).value_or(QPointF(0, 0));
    const QRectF current(position, *size);
    const auto s = settings();

    const qint64 windowNumber = !isSmooth ? getWindowNumberUbar(m_n.checkUbar && m_n.checkUbar())
                                          : (s->snapBack ? getWindowNumberUbar(false) : -2);
    APIWindow record = getApiWindowWithID(windowNumber);
    record.snappedViaNormalDrag = m_move.startedByDrag;
    record.snappedViaSynthDrag = m_move.startedBySynthDrag;
    record.snappedByTitlebar = false;
    record.dragSnapped = isSmooth && cycle == 0;
    // Keeps the size from before the first snap across a series of snaps. A window of 800 x 600
    // snapped to 960 x 1080 stores 800 x 600 as old. Snapped again while still 960 x 1080, it
    // equals newSize and the old size stays. Resized by hand to 700 x 500, it differs, and that
    // becomes the size to restore.
    if (record.newSize != *size) {
        record.oldSize = *size;
        record.oldPosition = position;
    }
    record.lastSnapPosition = id;

    const VXFrameSettings fs = frameSettings();
    // Queued on the clock, so the modal alert does not hold up the move itself.
    if (id == R::kMoveToNextMonitor && !defaults().boolForKey(QStringLiteral("nextMonitorMoveWarningShowed")))
        pvl::clock().callAfter(0, [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock())
                showMoveToNextMonitorWarningMT();
        });
    const auto choice =
        R::chooseScreen(g, id, current, point, isSmooth, m_lastSnapWithMouse, fs.windowActionOnMouseMonitor);
    if (!choice) {
        changeWindowSizeForWindowIsSmoothMousePosition(id, window, !isSmooth, point, cycle + 1);
        return;
    }
    // Cleared only once a screen is chosen, so the retry above still sees the flag.
    m_lastSnapWithMouse = false;

    const R::VXTargetFrame target = R::targetFrame(g, id, *choice, current, fs, appSnapSizes());
    // The rules can turn a request into centring on the next monitor. It runs as a new request,
    // and its point is a mere filler because it is not smooth.
    if (target.kind == R::VXTargetFrame::Kind::CentreOnNext) {
        changeWindowSizeForWindowIsSmoothMousePosition(R::kCenterOnNextMonitor, window, false, QPointF(-1, -1));
        return;
    }
    if (target.kind == R::VXTargetFrame::Kind::None)
        return; // an id without a frame rule leaves the window where it is
    // Has to be stored before the frame is applied: the size setter hands m_dockWidth to the nudge
    // rule.
    if (target.adjusted.dockWidth)
        m_dockWidth = *target.adjusted.dockWidth;

    // Stored before the window moves, with the frame aimed at. readBackCorrections replaces it
    // with the size the window really took, but if it returns early this entry is what remains.
    if (s->snapBack && remembersSnap(id)) {
        record.newSize = target.frame.size();
        record.resizedPosition = target.frame.topLeft();
        addWindowToList(record);
    }
    const bool sizeSettable =
        VXApiAccess::accessibilityAttributeIsSettableForElement(QLatin1String(pvl::AX::size), window);
    const QRectF frame =
        R::finishFrame(g, choice->id, target, *choice, current, int(careForDrawerPosition(window)), sizeSettable, fs);
    const QRectF targetScreen = g.screens()[choice->target].frame;
    applyFrame(id, *window, frame, targetScreen, target.adjusted.dockPosition, s->brokenAPICheckEnabled);
    readBackCorrections(id, *window, frame, target, *choice, record);
}

// Moves first, then compares the window server's position with the requested one to decide whether
// to resize now or after the configured delay. Enhanced user interface is switched off around the
// immediate calls and put back only if it was on.
void VXMacWinHandler::applyFrame(qint64 id, const AXElement& window, const QRectF& frame, const QRectF& targetScreen,
                                 int dockPosition, bool brokenCheck)
{
    const auto s = settings();
    const bool enhanced = s->enableEnhancementCheck && prepareSnapForWindow(window);
    const QPointF at = frame.topLeft();
    setPositionForWindow(at, window);
    const QRectF real =
        brokenCheck ? getPositionForWindowID(quint32(getWindowNumberForAXUIElementRef(window))) : QRectF();
    // The tolerance is inclusive and applies to each axis. For a target of x = 100, a real x of
    // 103 goes on at once, while 104 leads to the delayed attempt. With the check off, the empty
    // rectangle is never compared.
    if (brokenCheck &&
        (std::abs(real.x() - at.x()) > kBrokenAPITolerance || std::abs(real.y() - at.y()) > kBrokenAPITolerance)) {
        // The application applied the move late or not at all: try once more later.
        std::weak_ptr<bool> alive = m_alive;
        const double delay = s->brokenAPICheckDelay;
        // Window and frames are captured by value because the caller's references are gone when
        // this runs. The handler may be gone too, so alive is tested before any member is used,
        // and again in the inner call.
        pvl::clock().callAfter(delay, [this, alive, window, frame, targetScreen, dockPosition, id] {
            if (!alive.lock())
                return;
            setSizeForWindowAtScreenRect(frame.size(), window, targetScreen, frame.topLeft(), dockPosition, id);
            pvl::clock().callAfter(0.2, [this, alive, window, frame] {
                if (alive.lock())
                    setPositionForWindow(frame.topLeft(), window);
            });
        });
    } else {
        // A resize may shift the window, so the position is set again after it. The second resize
        // gives the application another chance to take the full size, now at the final place.
        setSizeForWindowAtScreenRect(frame.size(), window, targetScreen, at, dockPosition, id);
        setPositionForWindow(at, window);
        setSizeForWindowAtScreenRect(frame.size(), window, targetScreen, at, dockPosition, id);
    }
    if (enhanced)
        cleanUpAfterSnapRestoreEnhancements(window, true);
}

// Compares what the application made of the request with the usable frame, and moves and resizes
// once more if the window lies under the menu bar, runs past the right edge or crosses the middle.
// It must follow applyFrame, whose result it reads. The record is passed by value, so the caller's
// copy stays as it was.
void VXMacWinHandler::readBackCorrections(qint64 id, const AXElement& window, const QRectF& requested,
                                          const R::VXTargetFrame& t, const R::VXScreenChoice& choice, APIWindow record)
{
    const auto size = VXApiAccess::sizeValue(VXApiAccess::copyAttributeValue(window, pvl::AX::size));
    const auto pos = VXApiAccess::pointValue(VXApiAccess::copyAttributeValue(window, pvl::AX::position));
    if (!size || !pos)
        return;
    const auto s = settings();
    const VXFrameSettings fs = frameSettings();
    const VXAppSnapSizes sizes = appSnapSizes();
    const QRectF V = t.usable;
    double x = pos->x(), y = pos->y();
    const double w = size->width();
    bool fix = false;
    // A top of exactly 0 means the window sits under the menu bar. With a menubarHeight of 24 it
    // is moved down to 24. Id 1 is exempt.
    if ((choice.source == 0 || fs.multipleMenubars) && id != 1 && y == 0) {
        y += fs.menubarHeight;
        fix = true;
    }
    const double right = V.x() + V.width();
    // Shifts the window left by its overhang. With a usable frame from 0 to 1440, a window at 900
    // that is 600 wide ends at 1500, so x becomes 840.
    if (x + w > right) {
        x -= x + w - right;
        fix = !s->dontOverlap;
    }
    bool reapply = fix;
    // A window that refuses to get narrow enough is pushed left until its right edge meets the
    // middle. In a frame from 0 to 1440, a window at 0 with width 800 passes 720. With
    // leftSnapSize 0.5 the limit is 721, so x becomes 720 - 800 = -80. With 0.6 the limit is 865
    // and x stays, though the frame is still applied again. The extra 1 absorbs rounding, and id
    // 102 has no such limit.
    if (s->dontOverlap && isOneOf(id, {2, 11, 13, 102}) && x + w > V.x() + V.width() / 2) {
        reapply = true;
        const double half = V.x() + V.width() / 2 - w;
        if ((id == 2 && x + w > V.x() + V.width() * sizes.leftSnapSize + 1) ||
            ((id == 11 || id == 13) && x + w > V.x() + V.width() * sizes.topLeftSnapSize + 1) || id == 102)
            x = half;
    }
    if (reapply) {
        // A window of fixed size is not corrected, and its record stays as written before the
        // move.
        if (!VXApiAccess::accessibilityAttributeIsSettableForElement(QLatin1String(pvl::AX::size), window))
            return;
        const bool enhanced = s->enableEnhancementCheck && prepareSnapForWindow(window);
        setPositionForWindow(QPointF(x, y), window);
        // The screens are read again and may have changed since the choice; value() then gives an
        // empty frame where an index would run out of range.
        const QRectF targetScreen = VXScreenGeometry::current().screens().value(choice.target).frame;
        const auto resize = [this, window, requested, targetScreen, x, y, dock = t.adjusted.dockPosition] {
            setSizeForWindowAtScreenRect(requested.size(), window, targetScreen, QPointF(x, y), dock);
        };
        const QRectF real = s->brokenAPICheckEnabled
            ? getPositionForWindowID(quint32(getWindowNumberForAXUIElementRef(window)))
            : QRectF();
        if (s->brokenAPICheckEnabled &&
            (std::abs(real.x() - x) > kBrokenAPITolerance || std::abs(real.y() - y) > kBrokenAPITolerance)) {
            std::weak_ptr<bool> alive = m_alive;
            // Only the resize waits here, as the position has already been set. The alive test has
            // to come first because resize uses the handler.
            pvl::clock().callAfter(s->brokenAPICheckDelay, [alive, resize] {
                if (alive.lock())
                    resize();
            });
        } else {
            resize();
        }
        if (enhanced)
            cleanUpAfterSnapRestoreEnhancements(window, true);
    }
    // The size is read back because applications may round or limit it. The next snap compares the
    // window with newSize, and storing the requested size instead would make an untouched window
    // look resized by hand and overwrite its old size.
    const QSizeF finalSize = sizeOf(window);
    if (s->snapBack && remembersSnap(id)) {
        record.newSize = finalSize;
        record.resizedPosition = QPointF(x, y);
        addWindowToList(record);
    }
}

// ---- the size setter and its helpers ---------------------------------------------------------

void VXMacWinHandler::setSizeForWindowAtScreenRect(const QSizeF& requested, const std::optional<AXElement>& window,
                                                   const QRectF& screenRect, const QPointF&, int, qint64 parameter)
{
    if (!window)
        return;
    auto& d = pvl::desktop();
    d.axSetMessagingTimeout(*window, kSetTimeout);
    const QString sizeKey = QLatin1String(pvl::AX::size);
    const bool settable = VXApiAccess::accessibilityAttributeIsSettableForElement(sizeKey, window);
    // Even when the size cannot be set the nudge is still worked out, but the check below then
    // returns before using it.
    if (settable)
        d.axSetAttributeValue(*window, sizeKey, requested);
    const auto s = settings();
    const VXAppSnapSizes sizes = appSnapSizes();
    // The window's size is read after the first attempt, so the rule can weigh what was requested
    // against what the application accepted. The order of the two steps therefore matters.
    const auto nudge =
        R::nudgeSize(R::VXNudgeInput{requested, sizeOf(*window), screenRect, parameter, sizes.minSize,
                                     sizes.appIdentifier, m_dockWidth, s->leaveGapAboveDock, s->gapAboveDock});
    // A parameter of 1337 asks for the plain resize without a nudge.
    if (!nudge || parameter == 1337 || !settable)
        return;
    // Setting another size first makes the final request a real change, where repeating the same
    // value could have no effect.
    d.axSetAttributeValue(*window, sizeKey, *nudge);
    d.axSetAttributeValue(*window, sizeKey, requested);
}

// The sign tells the side: positive for a drawer starting to the right of the window's left edge,
// negative otherwise. Only the first drawer found counts, and its width is cut to whole points.
// setSpecificRect uses it to make room: a drawer 200.7 wide on the left gives -200, which turns x
// = 0, width 1000 into x = 200, width 800.
qint64 VXMacWinHandler::careForDrawerPosition(const std::optional<AXElement>& window, const QPointF&) const
{
    if (!window)
        return 0;
    const QVariantList children = VXApiAccess::copyAttributeValue(*window, pvl::AX::children).toList();
    for (const QVariant& v : children) {
        const auto child = VXApiAccess::elementValue(v);
        if (!child)
            continue;
        if (VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(*child, pvl::AX::role)) !=
            QLatin1String(pvl::AX::drawerRole))
            continue;
        const QRectF drawer = VXApiAccess::frameForAXUIElement(child);
        const QRectF own = VXApiAccess::frameForAXUIElement(window);
        const qint64 width = qint64(std::trunc(drawer.width()));
        return drawer.x() > own.x() ? width : -width;
    }
    return 0;
}

// Switches the application's enhanced user interface off for the duration of a snap. True means it
// was on and has been changed, so the caller owes a cleanUpAfterSnapRestoreEnhancements; false
// means there is nothing to put back.
bool VXMacWinHandler::prepareSnapForWindow(const AXElement& window)
{
    const auto app = pvl::desktop().axApplicationElement(window.pid);
    if (!app)
        return false;
    if (!VXApiAccess::boolValue(VXApiAccess::copyAttributeValue(*app, pvl::AX::enhancedUserInterface)).value_or(false))
        return false;
    pvl::desktop().axSetAttributeValue(*app, QLatin1String(pvl::AX::enhancedUserInterface), false);
    return true;
}

void VXMacWinHandler::cleanUpAfterSnapRestoreEnhancements(const AXElement& window, bool restore)
{
    if (!restore)
        return;
    // Sets the attribute to true without looking at its earlier value, so it should be called only
    // after prepareSnapForWindow returned true. It belongs to the application, not the window,
    // hence the lookup by pid.
    if (const auto app = pvl::desktop().axApplicationElement(window.pid))
        pvl::desktop().axSetAttributeValue(*app, QLatin1String(pvl::AX::enhancedUserInterface), true);
}

void VXMacWinHandler::showMoveToNextMonitorWarningMT()
{
    if (m_warningShown)
        return;
    // Set before the alert opens, so another move made while it is up does not open a second one.
    m_warningShown = true;
    pvl::desktop().runModalAlert(pvl::AlertRequest{
        QStringLiteral("Move to next monitor"),
        QStringLiteral("This move action does NOT resize the window in any way: the window keeps its size, so it "
                       "fits the other monitor only when both have the same resolution."),
        {QStringLiteral("Ok, don't show this message again")}});
    // Written once the alert returns. The engine reads this key before queuing the warning, so it
    // stays away in later runs too, while m_warningShown covers only this handler.
    defaults().setBool(QStringLiteral("nextMonitorMoveWarningShowed"), true);
}

// Pointer-driven moving and resizing: while a modifier or the trackpad's move or resize
// mode is on, every pointer step moves or resizes the window that was under the pointer
// when the movement began; a release over a previewed edge zone snaps the window there.
// Also the title-bar double click (trigger 600).
//
// The steps run on every mouse-moved event of an active operation: after the first,
// which fetches the window, a move step reads the position once and writes it once.

#include "windows/VXApiAccess.h"
#include "windows/VXInputState.h"
#include "windows/VXMacWinHandler.h"

#include "app/PVLLog.h"

#include <cmath>
#include <utility>

using pvl::AXElement;

namespace {

constexpr int kStopMovingAction = 70;
constexpr int kTitlebarDoubleClickTrigger = 600;
// The band below a window's top in which a double click may still count as on its title
// bar (toolbars, tab groups).
constexpr double kToolbarBand = 80;
constexpr double kWindowBackgroundBand = 40;
constexpr double kMinimumTitlebarWindow = 20;
// A double click's second click counts with its first within this time and distance.
constexpr double kTitlebarDoubleClickSeconds = 1.0;
constexpr double kTitlebarClickSlop = 4;

// The whole points of the accumulated deltas, applied once the threshold is passed; the
// fractions stay for the next step.
struct Step
{
    bool apply = false;
    double dx = 0;
    double dy = 0;
};

Step accumulate(double& ax, double& ay, bool& reached, double threshold, double dx, double dy)
{
    ax += dx;
    ay += dy;
    if (!reached) {
        if (std::abs(ax) < threshold && std::abs(ay) < threshold)
            return {};
        reached = true;
    }
    // Sums of fractions such as 0.2 + 0.4 + 0.4 fall a hair short of the whole point
    // they make.
    constexpr double kEpsilon = 1e-9;
    const auto whole = [](double v) { return std::trunc(v + std::copysign(kEpsilon, v)); };
    if (std::abs(ax) < 1 - kEpsilon && std::abs(ay) < 1 - kEpsilon)
        return {};
    Step s{true, whole(ax), whole(ay)};
    ax -= s.dx;
    ay -= s.dy;
    return s;
}

QString roleOf(const std::optional<AXElement>& e)
{
    return e ? VXApiAccess::roleOf(*e) : QString();
}

QString frontmostBundleIdentifier()
{
    const auto front = pvl::desktop().frontmostApplication();
    return front ? front->bundleIdentifier : QString();
}

} // namespace

qint64 VXMacWinHandler::positionIdForZone(int zone)
{
    // left, right, top, bottom-left, bottom-right, top-left, top-right
    static constexpr qint64 ids[] = {-1, 2, 4, 0, 13, 14, 11, 12};
    return zone >= 1 && zone <= 7 ? ids[zone] : -1;
}

void VXMacWinHandler::startRelativeWindowMovingSynth(bool synth)
{
    if (!isAPIActivated())
        return;
    m_move.firstRealMove = true;
    m_move.movingActive = true;
    m_move.startedBySynthDrag = synth;
}

void VXMacWinHandler::checkMousePositionAndCreateHighlightWindowIfNecessary()
{
    if (m_snapPreviews)
        m_snapPreviews->checkMousePositionAndCreateHighlightWindowIfNecessary();
}

void VXMacWinHandler::closeHighlightWindow()
{
    if (m_highlightWindow) {
        if (m_highlightWindow->close)
            m_highlightWindow->close();
        m_highlightWindow.reset();
        if (!settings()->highPerformanceMode)
            m_previousHighlightWindows.clear();
    }
    m_move.position = 0;
}

bool VXMacWinHandler::trackpadModeEnds(bool resizing)
{
    const auto& t = m_n.trackpad;
    if (!t.isTrackpad || !t.isTrackpad())
        return false;
    const auto& mode = resizing ? t.getResizing : t.getMoving;
    if (!mode || !mode())
        return false;
    if (resizing ? m_input->optionDown() : m_input->controlDown())
        return false;
    const bool ends = settings()->stopWhenKeyReleased ? !(t.moveStartedByGesture && t.moveStartedByGesture())
                                                      : (t.getLastTap ? t.getLastTap() : 0) <= 0;
    if (!ends)
        return false;
    if (const auto& set = resizing ? t.setResizing : t.setMoving)
        set(false);
    if (m_n.performAction)
        m_n.performAction(kStopMovingAction);
    return true;
}

void VXMacWinHandler::changeWindowPositionRelativeToX(double dx, double dy)
{
    m_move.allowSnap = true;
    m_dragPointTimer.cancel();
    checkMousePositionAndCreateHighlightWindowIfNecessary();
    m_move.startedByDrag = false;
    if (trackpadModeEnds(false))
        return;

    if (m_move.getNewWindow) {
        m_move.reachedMoveTreshold = false;
        if (m_highlightWindow) {
            closeHighlightWindow();
            return;
        }
        m_move.raised = false;
        m_move.getNewWindow = false;
        m_theMovingWindow.reset();
        if (!fetchWindowUnderCursorNOTStartedByDrag() && m_move.firstRealMove) {
            m_move.accumulatedX = m_move.accumulatedY = 0;
            m_move.raised = false;
            m_move.getNewWindow = true;
        }
        if (m_theMovingWindow && VXApiAccess::isFullScreen(*m_theMovingWindow))
            m_theMovingWindow.reset();
        return;
    }
    if (!m_theMovingWindow || !applyRelativeStep(*m_theMovingWindow, pvl::AX::position, dx, dy))
        return;
    if (m_move.firstRealMove) {
        m_move.firstRealMove = false;
        m_move.accumulatedX = m_move.accumulatedY = 0;
        if (settings()->snapBack)
            resizeWindowToOldSizeIfNecessary();
    }
    if (m_theMovingWindow)
        raiseOnce(*m_theMovingWindow);
}

bool VXMacWinHandler::applyRelativeStep(const AXElement& window, const char* attribute, double dx, double dy)
{
    // One read and one write of the attribute; a position and a size add up alike.
    auto& d = pvl::desktop();
    const QString key = QLatin1String(attribute);
    const bool isSize = key == QLatin1String(pvl::AX::size);
    const QVariant value = d.axAttributeValue(window, key);
    std::optional<QPointF> current;
    if (isSize) {
        if (const auto size = VXApiAccess::sizeValue(value))
            current = QPointF(size->width(), size->height());
    } else {
        current = VXApiAccess::pointValue(value);
    }
    if (!current)
        return false;
    const Step step = accumulate(m_move.accumulatedX, m_move.accumulatedY, m_move.reachedMoveTreshold,
                                 settings()->moveTreshold, dx, dy);
    if (!step.apply)
        return false;
    const QPointF next = *current + QPointF(step.dx, step.dy);
    d.axSetAttributeValue(window, key, isSize ? QVariant(QSizeF(next.x(), next.y())) : QVariant(next));
    return true;
}

void VXMacWinHandler::raiseOnce(const AXElement& window)
{
    if (m_move.raised || !settings()->bringToFront)
        return;
    pvl::desktop().axPerformAction(window, QLatin1String(pvl::AX::raiseAction));
    m_move.raised = true;
}

void VXMacWinHandler::changeWindowSizeRelativeToX(double dx, double dy)
{
    if (trackpadModeEnds(true))
        return;
    auto& d = pvl::desktop();
    if (m_move.getNewWindowForResizing) {
        m_move.accumulatedX = m_move.accumulatedY = 0;
        m_move.reachedMoveTreshold = false;
        closeHighlightWindow();
        m_move.raised = false;
        m_move.getNewWindowForResizing = false;
        const auto element =
            VXApiAccess::elementAtPositionForSystemWide(VXApiAccess::mousePosition(), d.axSystemWideElement());
        if (!element) {
            m_move.getNewWindowForResizing = true;
            m_move.raised = false;
            return;
        }
        m_theResizingWindow = VXApiAccess::windowOrSelf(*element);
    }
    if (!m_theResizingWindow || VXApiAccess::isFullScreen(*m_theResizingWindow))
        return;
    if (applyRelativeStep(*m_theResizingWindow, pvl::AX::size, dx, dy))
        raiseOnce(*m_theResizingWindow);
}

void VXMacWinHandler::stopRelativeWindowMoving()
{
    if (!m_move.movingActive)
        return;
    m_move.movingActive = false;
    if (m_n.checkInsideView)
        m_n.checkInsideView();
    if (m_highlightWindow) {
        // The preview's bottom-left corner, just inside it: the screen it shows on.
        const QPointF point(m_highlightWindow->finalFrame.x() + 5, m_highlightWindow->frame.y() + 5);
        const qint64 id = positionIdForZone(m_move.position);
        closeHighlightWindow();
        if (id >= 0) {
            changeWindowSizeForWindowIsSmoothMousePosition(id, m_theMovingWindow, true, point);
            PVLLog("MOVE", "snapped the moved window to position %1", id);
        }
    }
    m_move.position = 0;
    m_move.getNewWindow = true;
    m_move.raised = false;
    m_move.getNewWindowForResizing = true;
    m_theMovingWindow.reset();
}

void VXMacWinHandler::stopRelativeWindowResizing()
{
    closeHighlightWindow();
    m_move.raised = false;
    m_move.getNewWindow = true;
    m_move.getNewWindowForResizing = true;
}

// ---- title bar ------------------------------------------------------------------------------

std::optional<std::pair<pvl::AXElement, qint64>> VXMacWinHandler::titlebarWindowAt(const QPointF& P)
{
    // The click is measured against the windows as they were at its press: the window
    // manager may have acted on the press before this runs (a double click on a title bar
    // maximises the window at the second press). The window's parts are asked for where
    // that spot of the window is now.
    const std::optional<PressSpot> spot = spotAtLastPress(P);
    const QPointF here = spot ? spot->now : P;
    const auto window = getWindowAtPosition(here);
    if (!window || !isThisAStandardWindow(window))
        return std::nullopt;
    m_movingWindowTitle = windowNameForElement(*window);
    const qint64 number = getWindowNumberForAXUIElementRef(window);
    const QRectF bounds =
        spot && spot->windowNumber == number ? spot->frameAtPress : getPositionForWindowID(quint32(number));
    if (bounds.width() < kMinimumTitlebarWindow || bounds.height() < kMinimumTitlebarWindow)
        return std::nullopt;
    if (!titlebarAtPosition(here))
        return std::nullopt;
    // The title bar is the window's top decoration where the desktop tells its height,
    // else a menu-bar high band.
    const double band = pvl::desktop().titleBarHeight(*window).value_or(m_menubarHeight);
    const double d = P.y() - bounds.y();
    const bool accepted = (0 < d && d < band) || (band < d && d < kToolbarBand && draggableAtPosition(here, d));
    if (!accepted)
        return std::nullopt;
    return std::make_pair(*window, number);
}

void VXMacWinHandler::noteTitlebarClick()
{
    isAPIActivatedWithout();
    const QPointF P = VXApiAccess::mousePosition();
    m_titlebarClick.reset();
    if (const auto hit = titlebarWindowAt(P))
        m_titlebarClick = TitlebarClick{P, pvl::clock().now(), hit->first, hit->second};
}

bool VXMacWinHandler::checkTitlebarAndPerformAction(qint64)
{
    isAPIActivatedWithout();
    const QPointF P = VXApiAccess::mousePosition();
    auto hit = titlebarWindowAt(P);
    // The first click of this double click hit a title bar where the pointer still is:
    // the window manager moved the window since.
    const std::optional<TitlebarClick> first = std::exchange(m_titlebarClick, std::nullopt);
    if (!hit && first && pvl::clock().now() - first->time < kTitlebarDoubleClickSeconds &&
        std::abs(P.x() - first->at.x()) <= kTitlebarClickSlop && std::abs(P.y() - first->at.y()) <= kTitlebarClickSlop)
        hit = std::make_pair(first->window, first->number);
    if (!hit)
        return false;
    const std::optional<pvl::AXElement> window = hit->first;
    const qint64 number = hit->second;
    if (settings()->titlebarRestore)
        if (const auto record = getExistingApiWindowWithID(number); record && record->snappedByTitlebar)
            if (resizeWindowToOldSizeIfNecessary(window, true))
                return true;
    if (getMinimizeOnDoubleclick()) {
        std::weak_ptr<bool> alive = m_alive;
        pvl::clock().callAfter(0, [this, alive] {
            if (alive.lock())
                showMinimizeOnDoubleClickWarningMT();
        });
        return true;
    }
    if (m_n.performShortcutOrActionForGestureID)
        m_n.performShortcutOrActionForGestureID(kTitlebarDoubleClickTrigger);
    return true;
}

bool VXMacWinHandler::titlebarAtPosition(const QPointF& p)
{
    std::lock_guard<std::recursive_mutex> lock(m_titlebarMutex);
    const auto element = VXApiAccess::elementAtPositionForSystemWide(p, pvl::desktop().axSystemWideElement());
    // Nothing under the pointer is no title bar.
    if (!element)
        return false;
    static const QStringList controls = {QStringLiteral("AXButton"), QStringLiteral("AXPopupButton"),
                                         QStringLiteral("AXRadioButton"), QStringLiteral("AXCheckBox"),
                                         QStringLiteral("AXTextField")};
    return !controls.contains(roleOf(element));
}

bool VXMacWinHandler::draggableAtPosition(const QPointF& p, double distanceFromTop)
{
    std::lock_guard<std::recursive_mutex> lock(m_titlebarMutex);
    const auto element = VXApiAccess::elementAtPositionForSystemWide(p, pvl::desktop().axSystemWideElement());
    if (!element)
        return false;
    const QString r = roleOf(element);
    QString pr;
    if (r == QLatin1String("AXGroup") || r == QLatin1String("AXStaticText"))
        pr = roleOf(VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(*element, pvl::AX::parent)));
    const bool background = r == QLatin1String(pvl::AX::windowRole);
    if (distanceFromTop <= kWindowBackgroundBand && background)
        return true;
    const QString front = frontmostBundleIdentifier();
    if (distanceFromTop > kWindowBackgroundBand && background && front.startsWith(QLatin1String("com.apple")))
        return true;
    if (front == QLatin1String("org.eclipse.eclipse"))
        return false;
    const auto bar = [](const QString& role) {
        return role == QLatin1String("AXToolbar") || role == QLatin1String("AXTabGroup");
    };
    return bar(r) || bar(pr);
}

bool VXMacWinHandler::isThisAStandardWindow(const std::optional<AXElement>& window)
{
    if (!window || VXApiAccess::isFullScreen(*window))
        return false;
    if (VXApiAccess::valueOfExistingAttributeOfUIElement(QLatin1String(pvl::AX::closeButton), window).isValid())
        return true;
    for (const QVariant& v : VXApiAccess::copyAttributeValue(*window, pvl::AX::children).toList()) {
        const auto child = VXApiAccess::elementValue(v);
        if (child &&
            VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(*child, pvl::AX::subrole)) ==
                QLatin1String(pvl::AX::closeButton))
            return true;
    }
    return false;
}

bool VXMacWinHandler::getMinimizeOnDoubleclick()
{
    if (m_n.minimizeOnDoubleClickSetting)
        return m_n.minimizeOnDoubleClickSetting();
    if (!m_noDoubleClickSettingLogged) {
        m_noDoubleClickSettingLogged = true;
        PVLLog("TITLEBAR", "Minimise on double click: not available on this system");
    }
    return false;
}

void VXMacWinHandler::showMinimizeOnDoubleClickWarningMT()
{
    // Once per run: the user has been told, every further double click just does nothing.
    if (m_minimizeWarningShown)
        return;
    m_minimizeWarningShown = true;
    pvl::AlertRequest alert;
    alert.style = pvl::AlertStyle::Informational;
    alert.messageText = QStringLiteral("Doubleclick to minimize enabled");
    alert.informativeText = QStringLiteral(
        "It seems like you have enabled doubleclick to minimize or doubleclick to zoom in your System Preferences "
        "=> Dock. You should deactivate this if you want to use the doubleclick feature.");
    alert.buttons = {QStringLiteral("Ok, open the Dock settings for me"), QStringLiteral("Cancel"), QString()};
    if (pvl::desktop().runModalAlert(alert).buttonIndex == 0)
        PVLLog("TITLEBAR", "Dock settings: not available on this system");
}

// The window under the pointer and the window-list operations: fetching the window a
// pointer-driven move acts on, the focused window and element, raising, zooming,
// minimising, closing and quitting under the pointer, full screen, every visible window,
// hiding all applications, gathering windows on the pointer's screen, split view and
// carrying a window to another workspace.

#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"

#include "app/PVLLog.h"
#include "model/PVLModifierFlags.h"
#include "platform/events/PointerSystem.h"
#include "platform/permissions/Permissions.h"

#include <QSet>

using pvl::AXElement;

namespace {

constexpr float kFetchTimeout = 0.6f;
constexpr float kPointerElementTimeout = 1.0f;
constexpr float kButtonTimeout = 1.0f;
constexpr float kHideTimeout = 0.4f;
// Windows smaller than this are no real windows to grab or split.
constexpr double kMinimumGrabbableSize = 20;
constexpr double kFetchFollowUpDelay = 0.02;
constexpr double kSplitReleaseDelay = 0.6;
constexpr double kSpacePressWait = 0.1;
constexpr double kSpaceReleaseWait = 0.4;

// The process of the element comes to the front with its window.
void raiseWithProcess(const AXElement& window)
{
    pvl::desktop().axPerformAction(window, QLatin1String(pvl::AX::raiseAction));
}

} // namespace

// ---- the window being moved ----------------------------------------------------------------

bool VXMacWinHandler::fetchWindowUnderCursorStartedBySynthDrag()
{
    m_move.startedBySynthDrag = true;
    m_move.allowSnap = false;
    m_move.startedByDrag = true;
    return fetchWindowUnderCursor();
}

bool VXMacWinHandler::fetchWindowUnderCursorStartedByDrag()
{
    m_move.startedBySynthDrag = false;
    m_move.allowSnap = false;
    m_move.startedByDrag = true;
    return fetchWindowUnderCursor();
}

bool VXMacWinHandler::fetchWindowUnderCursorNOTStartedByDrag()
{
    m_move.startedBySynthDrag = false;
    m_move.allowSnap = true;
    m_move.startedByDrag = false;
    return fetchWindowUnderCursor();
}

void VXMacWinHandler::setDragPress(const std::optional<QPointF>& at)
{
    std::lock_guard<std::mutex> lock(m_fetchMutex);
    m_dragPress.reset();
    if (!at)
        return;
    if (const auto spot = spotAtLastPress(*at))
        m_dragPress = DragPress{*at, spot->windowNumber, spot->frameAtPress};
}

std::optional<VXMacWinHandler::PressSpot> VXMacWinHandler::spotAtLastPress(const QPointF& p) const
{
    // The topmost window whose frame at the press held the point (the list runs from the
    // front); a window the desktop cannot tell the earlier frame of counts as it is now.
    auto& d = pvl::desktop();
    for (const pvl::WindowInfo& w : d.windowList()) {
        const QRectF then = d.windowFrameAtLastPress(w.windowNumber).value_or(w.bounds);
        if (then.contains(p))
            return PressSpot{w.windowNumber, then, p + (w.bounds.topLeft() - then.topLeft())};
    }
    return std::nullopt;
}

bool VXMacWinHandler::fetchWindowUnderCursor()
{
    std::lock_guard<std::mutex> lock(m_fetchMutex);
    auto& d = pvl::desktop();
    if (!isAPIActivatedWithout())
        return false;
    if (m_n.runningOnLion) {
        // The pointer shows the reference cursor (at single or double scale): no window
        // is taken.
        if (const auto cursor = d.currentCursorImage()) {
            const QRectF ref = settings()->currentCursorReference;
            const auto sameOrTwice = [](QPointF v, QPointF r) { return v == r || v == 2 * r; };
            if (sameOrTwice(cursor->topLeft(), ref.topLeft()) &&
                sameOrTwice(QPointF(cursor->width(), cursor->height()), QPointF(ref.width(), ref.height())))
                return false;
        }
    }
    if (m_n.windowSnappingDisabled && m_n.windowSnappingDisabled())
        return false;
    const auto front = d.frontmostApplication();
    if (front && !front->bundleIdentifier.isEmpty() && m_n.frontmostApp &&
        front->bundleIdentifier != m_n.frontmostApp())
        return false;

    const AXElement systemWide = d.axSystemWideElement();
    d.axSetMessagingTimeout(systemWide, kFetchTimeout);
    m_theMovingWindow.reset();
    const bool byDrag = m_move.startedByDrag;
    QPointF pointer = VXApiAccess::mousePosition();
    // A real drag looks where the press was on the window, wherever the window manager
    // has taken the window since: the first drag event may come with the pointer far off
    // the title bar (a fast first move) and the window already moved.
    std::optional<DragPress> press;
    if (byDrag && !m_move.startedBySynthDrag)
        press = m_dragPress;
    // A press serves the first fetch after it only: a later move (the modifier keys' move
    // without a button, another drag whose release went unseen) must not start from it.
    m_dragPress.reset();
    if (press) {
        const QRectF now = getPositionForWindowID(quint32(press->windowNumber));
        if (now.isEmpty())
            press.reset();
        else
            pointer = press->at + (now.topLeft() - press->frame.topLeft());
    }
    std::optional<AXElement> element = VXApiAccess::elementAtPositionForSystemWide(pointer, systemWide);
    if (byDrag && element && (!front || element->pid != front->pid)) {
        PVLLog("WISNA", "Focus doesn't match window pid");
        element.reset();
    }
    if (!element) {
        if (!byDrag)
            return false;
        element = getCurrentlyFocusedWindow();
        if (!element)
            element = VXApiAccess::elementAtPositionForSystemWide(pointer, systemWide);
        if (!element)
            return false;
    }
    std::optional<AXElement> window = element;
    if (VXApiAccess::roleOf(*element) != QLatin1String(pvl::AX::windowRole)) {
        window = VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(*element, pvl::AX::window));
        if (!window && !byDrag)
            return false;
        if (!window)
            window = getCurrentlyFocusedWindow();
        if (!window)
            return false;
    }
    m_theMovingWindow = window;
    if (!byDrag && VXApiAccess::isFullScreen(*window)) {
        m_theMovingWindow.reset();
        return false;
    }
    m_movingWindowTitle = windowNameForElement(*window);
    // The moves that follow set the position without asking for a time-out each time.
    d.axSetMessagingTimeout(*window, kFetchTimeout);

    // The window-server number: the frontmost app's window of that title, as the number
    // is found elsewhere; a window of a background app is found by its own frame.
    const bool ofFront = front && window->pid == front->pid;
    const qint64 number =
        ofFront ? getWindowNumberUbar(m_n.checkUbar && m_n.checkUbar()) : getWindowNumberForAXUIElementRef(window);
    // Measured from the press, a window the manager moved before this fetch has moved
    // (also when the press was read where the pointer had jumped to since).
    const std::optional<QRectF> atPress =
        byDrag && !m_move.startedBySynthDrag ? d.windowFrameAtLastPress(number) : std::nullopt;
    m_move.initialPosition = press && press->windowNumber == number ? press->frame
        : atPress                                                   ? *atPress
                                                                    : getPositionForWindowID(quint32(number));
    m_move.fetchedWindowID = quint32(number);
    // A window resized since it was snapped has no snapped size to go back to.
    if (const auto record = getExistingApiWindowWithID(number); record &&
        (record->newSize.height() != m_move.initialPosition.height() ||
         record->newSize.width() != m_move.initialPosition.width()))
        removeWindowFromList(*record);

    std::weak_ptr<bool> alive = m_alive;
    pvl::clock().callAfter(kFetchFollowUpDelay, [this, alive] {
        if (alive.lock())
            checkIfMoved();
    });
    if (settings()->snapBack)
        pvl::clock().callAfter(kFetchFollowUpDelay, [this, alive] {
            if (alive.lock())
                resizeWindowToOldSizeIfNecessary();
        });
    return m_theMovingWindow.has_value();
}

void VXMacWinHandler::checkIfMoved()
{
    if (!m_theMovingWindow || m_move.allowSnap || (m_move.movingActive && m_move.startedBySynthDrag))
        return;
    const QRectF now = getPositionForWindowID(m_move.fetchedWindowID);
    if (now.x() != m_move.initialPosition.x() || now.y() != m_move.initialPosition.y())
        m_move.allowSnap = true;
}

QRectF VXMacWinHandler::getWindowLiveRectForFocusedWindow() const
{
    return getPositionForWindowID(m_move.fetchedWindowID);
}

// ---- focused window and element ---------------------------------------------------------------

std::optional<AXElement> VXMacWinHandler::getCurrentlyFocusedWindowForApp(const std::optional<AXElement>& app) const
{
    if (!app)
        return getCurrentlyFocusedWindow();
    if (const auto focused = pvl::desktop().windowManagerFocusedWindow(app->pid))
        return focused;
    return VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(*app, pvl::AX::focusedWindow));
}

std::optional<AXElement> VXMacWinHandler::getCurrentlyFocusedUIElementForApp(const AXElement& app) const
{
    return VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(app, pvl::AX::focusedUIElement));
}

QRectF VXMacWinHandler::getWindowRectForCurrentlyFocusedWindowWithProcessID(qint64 pid) const
{
    // An app without accessibility still has the focused window the window manager names.
    const auto wm = pid < 1 ? std::nullopt : pvl::desktop().windowManagerFocusedWindow(pid);
    const auto window = wm ? wm
        : pid < 1          ? getCurrentlyFocusedWindow()
                           : getCurrentlyFocusedWindowForApp(pvl::desktop().axApplicationElement(pid));
    if (!window)
        return {};
    const auto position = VXApiAccess::pointValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::position));
    if (!position)
        return {};
    const QSizeF size =
        VXApiAccess::sizeValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::size)).value_or(QSizeF(0, 0));
    return QRectF(*position, size);
}

QRectF VXMacWinHandler::windowRectForCurrentlyActiveWindowViaCGS()
{
    const auto window = getCurrentlyFocusedWindow();
    if (!window)
        return {};
    if (window->pid == pvl::desktop().currentProcessId())
        return m_n.legacyPreferencesWindowFrame ? m_n.legacyPreferencesWindowFrame() : QRectF();
    raiseWithProcess(*window);
    return getPositionForWindowID(quint32(getWindowNumberForAXUIElementRef(window)));
}

QString VXMacWinHandler::getAttributeNameAtMousePosition()
{
    auto& d = pvl::desktop();
    const AXElement systemWide = d.axSystemWideElement();
    d.axSetMessagingTimeout(systemWide, kPointerElementTimeout);
    const auto element = VXApiAccess::elementAtPositionForSystemWide(VXApiAccess::mousePosition(), systemWide);
    return element ? VXApiAccess::roleOf(*element) : QString();
}

// ---- operations on the window under the pointer ------------------------------------------------

std::optional<AXElement> VXMacWinHandler::windowUnderPointer(float timeout)
{
    auto& d = pvl::desktop();
    const AXElement systemWide = d.axSystemWideElement();
    d.axSetMessagingTimeout(systemWide, timeout);
    const auto element = VXApiAccess::elementAtPositionForSystemWide(VXApiAccess::mousePosition(), systemWide);
    if (!element)
        return std::nullopt;
    return VXApiAccess::windowOrSelf(*element);
}

void VXMacWinHandler::pressWindowButton(const AXElement& window, const char* button)
{
    auto& d = pvl::desktop();
    const QString press = QLatin1String(pvl::AX::pressAction);
    if (const auto own = VXApiAccess::elementValue(
            VXApiAccess::valueOfExistingAttributeOfUIElement(QLatin1String(button), window))) {
        d.axPerformAction(*own, press);
        return;
    }
    for (const QVariant& v : VXApiAccess::copyAttributeValue(window, pvl::AX::children).toList()) {
        const auto child = VXApiAccess::elementValue(v);
        if (child &&
            VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(*child, pvl::AX::subrole)) ==
                QLatin1String(button))
            d.axPerformAction(*child, press);
    }
}

void VXMacWinHandler::bringToFrontWindowUnderCursor()
{
    if (!pvl::permissions().isProcessTrusted())
        return;
    const auto window = windowUnderPointer(kPointerElementTimeout);
    if (!window)
        return;
    raiseWithProcess(*window);
    m_move.raised = true;
}

void VXMacWinHandler::zoomWindowUnderCursor()
{
    if (!isAPIActivated())
        return;
    const auto window = windowUnderPointer(kPointerElementTimeout);
    if (!window)
        return;
    auto& d = pvl::desktop();
    const bool yosemite = m_n.runningOnYosemite;
    auto button = VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::zoomButton));
    if (!button && yosemite)
        button = VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::fullScreenButton));
    if (button) {
        d.axPerformAction(*button, QLatin1String(yosemite ? pvl::AX::zoomWindowAction : pvl::AX::pressAction));
        return;
    }
    for (const QVariant& v : VXApiAccess::copyAttributeValue(*window, pvl::AX::children).toList()) {
        const auto child = VXApiAccess::elementValue(v);
        if (!child)
            continue;
        const QString subrole =
            VXApiAccess::stringValue(VXApiAccess::copyAttributeValue(*child, pvl::AX::subrole)).value_or(QString());
        if (yosemite && subrole == QLatin1String(pvl::AX::fullScreenButton))
            d.axPerformAction(*child, QLatin1String(pvl::AX::zoomWindowAction));
        else if (subrole == QLatin1String(pvl::AX::zoomButton))
            d.axPerformAction(*child, QLatin1String(pvl::AX::pressAction));
    }
}

void VXMacWinHandler::minimizeWindowUnderCursor()
{
    if (!isAPIActivated())
        return;
    if (const auto window = windowUnderPointer(kPointerElementTimeout)) {
        pvl::desktop().axSetMessagingTimeout(*window, kButtonTimeout);
        pressWindowButton(*window, pvl::AX::minimizeButton);
    }
}

void VXMacWinHandler::closeWindowUnderCursor()
{
    if (const auto window = windowUnderPointer(kPointerElementTimeout)) {
        pvl::desktop().axSetMessagingTimeout(*window, kButtonTimeout);
        pressWindowButton(*window, pvl::AX::closeButton);
    }
}

void VXMacWinHandler::quitAppUnderCursor()
{
    auto& d = pvl::desktop();
    const auto element =
        VXApiAccess::elementAtPositionForSystemWide(VXApiAccess::mousePosition(), d.axSystemWideElement());
    if (element)
        d.terminateRunningApplication(element->pid);
}

// ---- operations on a given window -------------------------------------------------------------

void VXMacWinHandler::closeWindow(const std::optional<AXElement>& window)
{
    if (!isAPIActivated() || !window)
        return;
    pvl::desktop().axSetMessagingTimeout(*window, kButtonTimeout);
    pressWindowButton(*window, pvl::AX::closeButton);
}

void VXMacWinHandler::minimizeWindow(const std::optional<AXElement>& window)
{
    if (!isAPIActivated() || !window)
        return;
    pressWindowButton(*window, pvl::AX::minimizeButton);
}

void VXMacWinHandler::makeFullScreen()
{
    const auto window = getCurrentlyFocusedWindow();
    if (!window)
        return;
    const QVariant value = VXApiAccess::valueOfExistingAttributeOfUIElement(QLatin1String(pvl::AX::fullScreen), window);
    if (!value.isValid())
        return;
    const bool on = VXApiAccess::boolValue(value).value_or(false);
    pvl::desktop().axSetAttributeValue(*window, QLatin1String(pvl::AX::fullScreen), !on);
}

// ---- all windows --------------------------------------------------------------------------------

QList<AXElement> VXMacWinHandler::getAllVisibleWindows() const
{
    // Each application's windows once, in the order its first on-screen window comes,
    // however many on-screen windows it has.
    auto& d = pvl::desktop();
    QList<AXElement> out;
    QSet<qint64> seen;
    for (const pvl::WindowInfo& w : d.windowList()) {
        if (seen.contains(w.ownerPid))
            continue;
        seen.insert(w.ownerPid);
        // An app whose own accessibility answers nothing still has the desktop's windows
        // (a desktop that reaches windows without the app's help answers them).
        const AXElement app =
            d.axApplicationElement(w.ownerPid).value_or(AXElement{AXElement::Kind::Application, w.ownerPid, 0});
        for (const QVariant& v : VXApiAccess::copyAttributeValue(app, pvl::AX::windows).toList())
            if (const auto window = VXApiAccess::elementValue(v); window && !out.contains(*window))
                out.append(*window);
    }
    return out;
}

void VXMacWinHandler::hideAllApplications()
{
    if (!isAPIActivated())
        return;
    auto& d = pvl::desktop();
    for (const pvl::RunningApplication& a : d.runningApplications()) {
        const auto app = d.axApplicationElement(a.pid);
        if (!app)
            continue;
        d.axSetMessagingTimeout(*app, kHideTimeout);
        d.axSetAttributeValue(*app, QLatin1String(pvl::AX::hidden), true);
    }
}

const QVariantMap& VXMacWinHandler::moveAllWindowsParameters()
{
    // Every window to the pointer's screen, at the usable area's top left, its size kept.
    static const QVariantMap parameters = [] {
        const std::pair<const char*, int> values[] = {
            {"PVLActiveOrHoveredWindow", 0}, {"PVLScreensToMove", -1},       {"PVLDirectionToMove", 1},
            {"PVLOriginDisplay", 3},         {"PVLScreenOrigin", 0},         {"PVLOriginToUse", 0},
            {"PVLUseVisibleFrame", 1},       {"PVLChangeXOrigin", 1},        {"PVLChangeXOriginRelative", 0},
            {"PVLNewXRelative", 0},          {"PVLNewXAbsolute", 0},         {"PVLChangeYOrigin", 1},
            {"PVLChangeYOriginRelative", 0}, {"PVLNewYRelative", 0},         {"PVLNewYAbsolute", 0},
            {"PVLChangeWindowWidth", 1},     {"PVLChangeWidthRelative", 1},  {"PVLNewWindowWidthRelative", 100},
            {"PVLChangeWindowHeight", 1},    {"PVLChangeHeightRelative", 1}, {"PVLNewWindowHeightRelative", 100},
        };
        QVariantMap m;
        for (const auto& [key, value] : values)
            m.insert(QLatin1String(key), value);
        return m;
    }();
    return parameters;
}

void VXMacWinHandler::moveAllWindowsToMouseMonitor()
{
    if (!m_n.customMoveAndResize)
        return;
    for (const AXElement& window : getAllVisibleWindows())
        m_n.customMoveAndResize(moveAllWindowsParameters(), window);
}

// ---- split view and workspaces ------------------------------------------------------------------

void VXMacWinHandler::splitScreenForWindow(const AXElement& window, bool left)
{
    auto& d = pvl::desktop();
    if (!d.supportsSplitView()) {
        PVLLog("MOVE", "Split view: not available on this system");
        return;
    }
    if (m_move.alreadyMovingSpace)
        return;
    m_move.alreadyMovingSpace = true;
    raiseWithProcess(window);
    const QRectF frame = getPositionForWindowID(quint32(getWindowNumberForAXUIElementRef(window)));
    if (frame.width() < kMinimumGrabbableSize || frame.height() < kMinimumGrabbableSize) {
        m_move.alreadyMovingSpace = false;
        return;
    }
    QPointF press(0, 0);
    if (const auto button =
            VXApiAccess::elementValue(VXApiAccess::copyAttributeValue(window, pvl::AX::fullScreenButton)))
        press = VXApiAccess::pointValue(VXApiAccess::copyAttributeValue(*button, pvl::AX::position))
                    .value_or(QPointF(0, 0));
    press += QPointF(4, 4);
    const QPointF remembered = VXApiAccess::mousePosition();
    if (!isThisAStandardWindow(window)) {
        m_move.alreadyMovingSpace = false;
        return;
    }
    auto& pointer = pvl::pointerSystem();
    if (m_n.pauseEventTaps)
        m_n.pauseEventTaps();
    pointer.warpPointer(press);
    if (m_n.leftMouseDownForSpaceSwitch)
        m_n.leftMouseDownForSpaceSwitch();
    // The press point and the screens in the same (top-left) coordinates.
    for (const pvl::Screen& screen : d.screens()) {
        const QRectF f = screen.frame;
        if (!VXScreenGeometry::pointInRect(press, f))
            continue;
        const double centre = f.x() + f.width() / 2;
        std::optional<double> x;
        if (!left && press.x() < centre)
            x = f.x() + 0.75 * f.width();
        else if (left && press.x() > centre)
            x = f.x() + 0.25 * f.width();
        if (!x)
            continue;
        pointer.warpPointer(QPointF(*x, press.y()));
        if (m_n.moveMouseALittle)
            m_n.moveMouseALittle();
    }
    // The re-entry guard stays until the button is released and the pointer is back.
    std::weak_ptr<bool> alive = m_alive;
    pvl::clock().callAfter(kSplitReleaseDelay, [this, alive, remembered] {
        if (!alive.lock())
            return;
        if (m_n.leftMouseUp)
            m_n.leftMouseUp();
        pvl::pointerSystem().warpPointer(remembered);
        if (m_n.resumeEventTaps)
            m_n.resumeEventTaps();
        m_move.alreadyMovingSpace = false;
    });
}

int VXMacWinHandler::spaceActionForId(qint64 id)
{
    if (id == 2010)
        return 113;
    if (id == 2011)
        return 114;
    if (id >= 2014 && id <= 2022)
        return int(207 + (id - 2014));
    if (id == 2023)
        return 226;
    if (id >= 2024 && id <= 2031)
        return int(227 + (id - 2024));
    return 0;
}

namespace {

// The workspace (from 0) a position id asks for, from the current one; -1: none.
int desktopForId(qint64 id, int current)
{
    if (id == 2010)
        return current - 1;
    if (id == 2011)
        return current + 1;
    if (id >= 2014 && id <= 2022)
        return int(id - 2014);
    if (id == 2023)
        return 9;
    if (id >= 2024 && id <= 2031)
        return int(10 + (id - 2024));
    return -1;
}

} // namespace

void VXMacWinHandler::moveWindowToSpace(const AXElement& window, qint64 id)
{
    if (m_move.alreadyMovingSpace)
        return;
    m_move.alreadyMovingSpace = true;
    // Clears the re-entry guard however the move ends, after its last step.
    struct Guard
    {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_move.alreadyMovingSpace};
    auto& d = pvl::desktop();

    if (const int count = d.numberOfDesktops(); count > 0) {
        // Workspaces the desktop switches itself: the window is given the workspace and
        // the view follows it.
        const int target = desktopForId(id, d.currentDesktop());
        if (target < 0 || target >= count) {
            PVLLog("MOVE", "no desktop %1 to move the window to", target + 1);
            return;
        }
        raiseWithProcess(window);
        if (d.moveWindowToDesktop(window, target))
            d.switchToDesktop(target);
        return;
    }

    // Otherwise the window is taken by its title bar while the space switch runs.
    raiseWithProcess(window);
    const QRectF frame = getPositionForWindowID(quint32(getWindowNumberForAXUIElementRef(window)));
    const QPointF grab = frame.topLeft() + QPointF(70, 5);
    if ((frame.width() < kMinimumGrabbableSize || frame.height() < kMinimumGrabbableSize) &&
        !(m_n.runningOnCatalina && !m_canRecordScreen)) {
        PVLLog("MOVE", "window too small!! %1", windowNameForElement(window));
        return;
    }
    const QPointF remembered = VXApiAccess::mousePosition();
    if (!isThisAStandardWindow(window))
        return;
    const quint64 modifiers =
        quint64(PVLModifierFlags::kControl | PVLModifierFlags::kOption | PVLModifierFlags::kCommand);
    auto& pointer = pvl::pointerSystem();
    if (m_n.pauseEventTaps)
        m_n.pauseEventTaps();
    pointer.warpPointer(grab);
    if (m_n.upThemAll)
        m_n.upThemAll(modifiers);
    if (m_n.leftMouseDownForSpaceSwitch)
        m_n.leftMouseDownForSpaceSwitch();
    pvl::clock().sleepFor(kSpacePressWait);
    if (m_n.setDisableUpping)
        m_n.setDisableUpping(true);
    if (const int action = spaceActionForId(id); action && m_n.performAction)
        m_n.performAction(action);
    if (m_n.setDisableUpping)
        m_n.setDisableUpping(false);
    pvl::clock().sleepFor(kSpaceReleaseWait);
    if (m_n.upThemAll)
        m_n.upThemAll(modifiers);
    if (m_n.leftMouseUp)
        m_n.leftMouseUp();
    pointer.warpPointer(remembered);
    if (m_n.resumeEventTaps)
        m_n.resumeEventTaps();
}

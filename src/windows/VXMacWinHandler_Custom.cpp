// Custom move and resize: the window a parameter dictionary names, placed where its
// keys say (the placement itself is the pure VXCustomMove), and the exact-rectangle
// operation that carries out that placement and the snap areas' placements.

#include "windows/VXApiAccess.h"
#include "windows/VXCustomMove.h"
#include "windows/VXMacWinHandler.h"

#include <cmath>

using pvl::AXElement;

namespace {

constexpr float kExactRectTimeout = 3.5f;
// How far the window server's position may be off before the size is applied later.
constexpr double kBrokenAPITolerance = 3;

VXCustomMove::Inputs currentInputs(const VXMacWinHandler& handler)
{
    VXCustomMove::Inputs in;
    in.geometry = VXScreenGeometry::current();
    for (int i = 0; i < in.geometry.screens().size(); ++i)
        in.usableFrames.append(handler.getReallyVisibleFrameForScreen(i));
    in.pointer = VXApiAccess::mousePosition();
    in.menubarHeight = handler.menubarHeight();
    return in;
}

} // namespace

void VXMacWinHandler::customMoveAndResize(const QVariantMap& parameters, const std::optional<AXElement>& given)
{
    const VXCustomMove::Parameters p = VXCustomMove::Parameters::fromVariantMap(parameters);
    std::optional<AXElement> window = given;
    if (!window) {
        if (p.activeOrHoveredWindow == VXCustomMove::kFocusedWindow) {
            window = getCurrentlyFocusedWindow();
        } else if (p.activeOrHoveredWindow == VXCustomMove::kWindowsWithTitle) {
            // Each matching window is passed on by itself, so this branch runs once.
            for (const AXElement& match : getAllWindowsWithTitle(p.titleToMatch))
                customMoveAndResize(parameters, match);
            return;
        } else {
            window = getWindowAtPosition(VXApiAccess::mousePosition());
        }
    }
    if (!window)
        return;

    const VXCustomMove::Inputs in = currentInputs(*this);
    const QRectF C = VXApiAccess::frameForAXUIElement(window);
    const int from = VXCustomMove::windowScreen(in.geometry, C);
    const int target = VXCustomMove::findScreenForMovingDirection(in, int(p.directionToMove), p.screensToMove, C,
                                                                  int(p.originDisplay), p.specificScreenFrame);
    if (target < 0)
        return; // no screen to place the window on
    const QRectF N = VXCustomMove::newFrame(p, in, C, target, from);
    setSpecificRect(N, window, in.geometry.screens()[target].frame, target, false);
}

int VXMacWinHandler::findScreenForMovingDirection(int direction, qint64 count, const QRectF& windowFrame,
                                                  int originDisplay, const QRectF& matchingRect) const
{
    return VXCustomMove::findScreenForMovingDirection(currentInputs(*this), direction, count, windowFrame,
                                                      originDisplay, matchingRect);
}

void VXMacWinHandler::setSpecificRect(const QRectF& rect)
{
    if (!isAPIActivated())
        return;
    if (const auto window = activeWindow())
        setSpecificRect(rect, window, QRectF(), -1, false);
}

void VXMacWinHandler::setSpecificRect(const QRectF& rect, const std::optional<AXElement>& given,
                                      const QRectF& screenFrame, int screenIndex, bool useActiveWindow)
{
    double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // A window exactly on a screen's left edge would count for the screen on its left.
    if (x > 0 && x == screenFrame.x())
        x += 1;

    std::optional<AXElement> window = given;
    if (!window)
        window = useActiveWindow ? activeWindow() : m_theMovingWindow;
    if (!window)
        window = activeWindow();
    if (!window)
        window = m_theMovingWindow;
    if (!window)
        return;

    const qint64 drawer = careForDrawerPosition(window, QPointF(x, y));
    if (drawer < 0) {
        w += double(drawer);
        x -= double(drawer);
    } else {
        w -= double(drawer);
    }

    const auto s = settings();
    APIWindow record = getApiWindowWithID(s->snapBack ? getWindowNumberForAXUIElementRef(window) : -2);
    record.snappedViaNormalDrag = m_move.startedByDrag;
    record.snappedViaSynthDrag = m_move.startedBySynthDrag;
    record.snappedByTitlebar = false;
    record.dragSnapped = false;

    auto& d = pvl::desktop();
    d.axSetMessagingTimeout(*window, kExactRectTimeout);
    const auto size0 = VXApiAccess::sizeValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::size));
    const auto position0 = VXApiAccess::pointValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::position));
    if (!size0 || !position0)
        return;
    record.oldSize = *size0;
    record.oldPosition = *position0;

    // The screen: the given one, else the first whose frame holds the top left.
    const VXScreenGeometry g = VXScreenGeometry::current();
    int screen = screenIndex >= 0 && screenIndex < g.screens().size() ? screenIndex : -1;
    for (int i = 0; screen < 0 && i < g.screens().size(); ++i)
        if (VXScreenGeometry::pointInRect(QPointF(x, y),
                                          VXScreenGeometry::grown(g.flippedScreenBounds(g.screens()[i].frame))))
            screen = i;
    if (screen < 0)
        screen = int(g.screens().size()) - 1;
    const QRectF screenRect = screen >= 0 ? g.screens()[screen].frame : QRectF();
    const QRectF B = screen >= 0 ? g.flippedScreenBounds(getReallyVisibleFrameForScreen(screen)) : QRectF();

    // First a position at which the window's current size fits the screen's usable
    // frame, so that the resize is not refused for lack of room.
    double X0 = x;
    if (g.screens().size() >= 2) {
        if (B.x() > x)
            X0 = B.x();
        else if (x + size0->width() > B.x() + B.width())
            X0 = B.x() + B.width() - size0->width();
    }
    const double Y0 = B.y() + B.height() < y + size0->height() ? B.y() + B.height() - size0->height() : y;

    const QSizeF size(w, h);
    const QPointF at(x, y);
    std::weak_ptr<bool> alive = m_alive;
    const AXElement win = *window;
    const auto sizeSetter = [this, win, size, screenRect, at] {
        setSizeForWindowAtScreenRect(size, win, screenRect, at, 0);
    };
    // The window server's position is off the one just set: the application applies
    // moves late, so the rest runs after the configured delay.
    const auto brokenLater = [&](const QPointF& set, std::function<void()> later) {
        if (!s->brokenAPICheckEnabled)
            return false;
        const QRectF real = getPositionForWindowID(quint32(getWindowNumberForAXUIElementRef(win)));
        if (std::abs(real.x() - set.x()) <= kBrokenAPITolerance && std::abs(real.y() - set.y()) <= kBrokenAPITolerance)
            return false;
        pvl::clock().callAfter(s->brokenAPICheckDelay, [alive, later = std::move(later)] {
            if (alive.lock())
                later();
        });
        return true;
    };

    const bool enhanced = s->enableEnhancementCheck && prepareSnapForWindow(win);
    const bool larger =
        screenFrame.width() > 1 && (size0->width() > screenFrame.width() || size0->height() > screenFrame.height());
    if (larger) {
        sizeSetter();
        setPositionForWindow(QPointF(X0, Y0), win);
        setPositionForWindow(at, win);
        if (!brokenLater(at, sizeSetter))
            sizeSetter();
    } else {
        setPositionForWindow(QPointF(X0, Y0), win);
        const auto rest = [this, win, at, sizeSetter] {
            sizeSetter();
            setPositionForWindow(at, win);
        };
        if (!brokenLater(QPointF(X0, Y0), rest))
            rest();
    }
    if (enhanced)
        cleanUpAfterSnapRestoreEnhancements(win, true);

    sizeSetter();
    const auto finalSize = VXApiAccess::sizeValue(VXApiAccess::copyAttributeValue(win, pvl::AX::size));
    if (s->snapBack && finalSize) {
        record.newSize = *finalSize;
        // Where the window went, as the restore compares it.
        record.resizedPosition = at;
        addWindowToList(record);
    }
}

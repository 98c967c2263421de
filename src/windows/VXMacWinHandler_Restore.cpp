// The snapped-window memory and the restore: the list of records (one lock guards every
// read and change, since stored layouts add records from a background queue), its
// clean-up, and giving a snapped window its old size back, either at its old position or
// under the pointer.

#include "windows/VXApiAccess.h"
#include "windows/VXInputState.h"
#include "windows/VXMacWinHandler.h"

#include "platform/core/UserDefaults.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"

#include <QSet>

#include <cmath>
#include <limits>

using pvl::AXElement;

namespace {

// The user counts as idle (and the clean-up waits) after this long without input.
constexpr double kIdleSeconds = 20;
constexpr float kRestoreTimeout = 2.0f;
constexpr double kBrokenAPITolerance = 3;
// The size setter's parameter that leaves out its nudge.
constexpr qint64 kNoNudge = 1337;
constexpr double kReapplyDelay = 0.05;

// The screen the pointer is on, else the one nearest to it (bottom-left frames); -1
// without screens. A pointer between or beside the screens keeps the window on the
// nearest one rather than on none.
int screenForPointer(const VXScreenGeometry& g, const QPointF& location)
{
    const int on = g.screenWithMouseCursor(location);
    if (on >= 0 || g.screens().isEmpty())
        return on;
    int best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < g.screens().size(); ++i) {
        const QRectF f = g.screens()[i].frame;
        const double dx = std::max({f.left() - location.x(), 0.0, location.x() - f.right()});
        const double dy = std::max({f.top() - location.y(), 0.0, location.y() - f.bottom()});
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

pvl::SyntheticEvent restoreEvent(pvl::SyntheticEvent::Type type, const QPointF& at, qint64 marker, int clickState)
{
    pvl::SyntheticEvent e;
    e.type = type;
    e.tap = pvl::EventTap::HID;
    e.fromSource = false;
    e.marker = marker;
    e.location = at;
    e.clickState = clickState;
    return e;
}

} // namespace

// ---- the list ------------------------------------------------------------------------------

QList<APIWindow> VXMacWinHandler::windowList() const
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_windowList;
}

std::optional<APIWindow> VXMacWinHandler::getExistingApiWindowWithID(qint64 windowNumber) const
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    for (const APIWindow& w : m_windowList)
        if (w.windowNumber == windowNumber)
            return w;
    return std::nullopt;
}

APIWindow VXMacWinHandler::getApiWindowWithID(qint64 windowNumber) const
{
    return getExistingApiWindowWithID(windowNumber).value_or(APIWindow::initWithWindowNumber(windowNumber));
}

void VXMacWinHandler::addWindowToList(const APIWindow& w)
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    const auto same = std::find_if(m_windowList.begin(), m_windowList.end(),
                                   [&](const APIWindow& x) { return x.windowNumber == w.windowNumber; });
    if (same != m_windowList.end())
        m_windowList.erase(same);
    m_windowList.append(w);
}

void VXMacWinHandler::removeWindowFromList(const APIWindow& w)
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_windowList.removeAll(w);
}

void VXMacWinHandler::removeClosedWindowsFromList()
{
    if (m_input->secondsSinceLastInputEvent() > kIdleSeconds)
        return;
    // One read of the window server, then one change of the list under its lock.
    QSet<qint64> open;
    for (const pvl::WindowInfo& w : pvl::desktop().windowList())
        open.insert(w.windowNumber);
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_windowList.removeIf([&](const APIWindow& w) { return !open.contains(w.windowNumber); });
}

// ---- the restore -----------------------------------------------------------------------------

bool VXMacWinHandler::resizeWindowUnderCursorToOldSizeIfNecessary()
{
    return resizeWindowToOldSizeIfNecessary(getWindowAtPosition(VXApiAccess::mousePosition()), false);
}

bool VXMacWinHandler::resizeWindowToOldSizeIfNecessary(const std::optional<AXElement>& given, bool restoreOldPosition)
{
    const bool P = restoreOldPosition;
    const auto s = settings();
    auto& d = pvl::desktop();
    if (!P) {
        // Only while the window being dragged is the one fetched for the move, and it
        // really moved (or a synthetic drag moves it).
        const QString title = m_theMovingWindow ? windowNameForElement(*m_theMovingWindow) : QString();
        if (m_movingWindowTitle != title)
            return false;
        checkIfMoved();
        if (!m_move.allowSnap && !(m_move.movingActive && m_move.startedBySynthDrag))
            return false;
        m_dragPointTimer.cancel();
        m_dragPointTimer = {};
        const QString front = m_n.frontmostApp ? m_n.frontmostApp() : QString();
        const QString path = m_n.frontmostAppPath ? m_n.frontmostAppPath() : QString();
        if (front.startsWith(QLatin1String("com.microsoft")) && path.contains(QLatin1String("2011")) &&
            path.contains(QLatin1String("2008")) && !s->allowWordSnap)
            return false;
        if (front.startsWith(QLatin1String("com.barebones")))
            return false;
    }
    std::optional<AXElement> window = given ? given : m_theMovingWindow;
    if (!window)
        window = getWindowAtPosition(VXApiAccess::mousePosition());
    if (!window)
        return false;
    if (!P && !VXApiAccess::accessibilityAttributeIsSettableForElement(QLatin1String(pvl::AX::size), window))
        return false;
    d.axSetMessagingTimeout(d.axSystemWideElement(), kRestoreTimeout);

    // The record of the window given (not of whichever window of the frontmost app has
    // the moving window's title).
    const auto found = getExistingApiWindowWithID(getWindowNumberForAXUIElementRef(window));
    if (!found)
        return false;
    const APIWindow record = *found;
    if (!P && s->altDontRestore && m_input->optionDown()) {
        removeWindowFromList(record);
        return false;
    }
    const QSizeF S0 =
        VXApiAccess::sizeValue(VXApiAccess::copyAttributeValue(*window, pvl::AX::size)).value_or(QSizeF(0, 0));
    const double W = record.oldSize.width();
    const double H = record.oldSize.height();
    if (!P) {
        if (record.oldSize == S0)
            return true; // nothing to do
        if (record.newSize.width() != S0.width() || record.newSize.height() != S0.height())
            return true; // resized by other means since the snap: left alone
    }

    const QPointF pointer = VXApiAccess::mousePosition();
    const VXScreenGeometry g = VXScreenGeometry::current();
    const QPointF location = g.cocoaPointFrom(pointer);
    const int screen = screenForPointer(g, location);
    const QRectF S = screen >= 0 ? g.screens()[screen].frame : QRectF();
    const QRectF R = S;
    if (s->maximizedDontRestore && H >= R.height() && W >= R.width()) {
        removeWindowFromList(record);
        return false;
    }

    QPointF at = record.oldPosition;
    if (!P || record.dragSnapped) {
        double X = pointer.x() - W / 1.5;
        double Y = pointer.y() - 8;
        if (screen >= 0) {
            if (X + W > R.x() + R.width())
                X = S.x() + R.width() - W;
            else if (X < R.x())
                X = R.x();
            if (location.y() + 8 - H < R.y())
                Y -= H - (location.y() - R.y());
        }
        at = QPointF(X, Y);
    }
    applyRestore(*window, record, QSizeF(W, H), at, S, P, pointer, R);

    if (!(m_n.runningOnMavericks && multipleMenubarsOnMavericks()) && !g.screens().isEmpty()) {
        setPositionForWindow(at, window);
        setSizeForWindowAtScreenRect(QSizeF(W, H), window, S, at, 0, kNoNudge);
    }
    removeWindowFromList(record);
    return true;
}

void VXMacWinHandler::applyRestore(const AXElement& window, const APIWindow& record, const QSizeF& size,
                                   const QPointF& position, const QRectF& screenFrame, bool P, const QPointF& pointer,
                                   const QRectF& R)
{
    const auto s = settings();
    std::weak_ptr<bool> alive = m_alive;
    QPointF at = position;
    const auto sizeSetter = [this, window, size, screenFrame](const QPointF& p) {
        setSizeForWindowAtScreenRect(size, window, screenFrame, p, 0, kNoNudge);
    };
    const auto offBy = [this, window](const QPointF& p) {
        const QRectF real = getPositionForWindowID(quint32(getWindowNumberForAXUIElementRef(window)));
        return std::abs(real.x() - p.x()) > kBrokenAPITolerance || std::abs(real.y() - p.y()) > kBrokenAPITolerance;
    };

    if (m_n.runningOnSierra) {
        const bool enhanced = s->enableEnhancementCheck && prepareSnapForWindow(window);
        setPositionForWindow(at, window);
        if (s->brokenAPICheckEnabled && offBy(at)) {
            // The window is kept (the element is a value) until the late size step ran.
            pvl::clock().callAfter(s->brokenAPICheckDelay, [alive, sizeSetter, at] {
                if (alive.lock())
                    sizeSetter(at);
            });
        } else {
            sizeSetter(at);
        }
        if (enhanced)
            cleanUpAfterSnapRestoreEnhancements(window, true);
        return;
    }

    const QPointF location = VXScreenGeometry::current().cocoaPointFrom(pointer);
    const bool dragForm = !P && R.x() + size.width() <= location.x() && record.snappedViaNormalDrag &&
        m_n.runningOnElCapitan &&
        !pvl::UserDefaults::standard().boolForKey(QStringLiteral("HLVDisableElCapitanRestore")) &&
        m_input->leftMouseDown();
    if (!dragForm) {
        setPositionForWindow(at, window);
        sizeSetter(at);
        return;
    }
    // The drag form: the window gets its size back and the system takes it by its title
    // bar under the pointer again, so the drag goes on with the restored window.
    if (pointer.x() + size.width() > R.x() + R.width())
        at.setX(R.x() + R.width() - size.width() - 1);
    auto& poster = pvl::eventPoster();
    if (m_input->leftMouseDown())
        poster.post(
            restoreEvent(pvl::SyntheticEvent::Type::LeftMouseUp, pointer, pvl::EventMarkers::kRestoreRelease, 0));
    const bool enhanced = s->enableEnhancementCheck && prepareSnapForWindow(window);
    setPositionForWindow(at, window);
    const auto again = [this, alive, window, sizeSetter, at] {
        pvl::clock().callAfter(kReapplyDelay, [this, alive, window, sizeSetter, at] {
            if (!alive.lock())
                return;
            setPositionForWindow(at, window);
            sizeSetter(at);
        });
    };
    if (s->brokenAPICheckEnabled && offBy(at)) {
        pvl::clock().callAfter(s->brokenAPICheckDelay, [alive, sizeSetter, again, at] {
            if (!alive.lock())
                return;
            sizeSetter(at);
            again();
        });
    } else {
        sizeSetter(at);
        again();
    }
    if (enhanced)
        cleanUpAfterSnapRestoreEnhancements(window, true);
    const QRectF F = getPositionForWindowID(quint32(record.windowNumber));
    if (F.width() < 1 || F.height() < 1)
        return;
    poster.post(restoreEvent(pvl::SyntheticEvent::Type::LeftMouseDown,
                             QPointF(F.x() + s->windowGrabX, F.y() + s->windowGrabY), pvl::EventMarkers::kRestoreDrag,
                             1));
    if (R.x() + R.width() > pointer.x() + size.width())
        poster.post(
            restoreEvent(pvl::SyntheticEvent::Type::LeftMouseDragged, pointer, pvl::EventMarkers::kRestoreDrag, 1));
    else
        poster.post(restoreEvent(pvl::SyntheticEvent::Type::MouseMoved,
                                 QPointF(s->windowGrabX + R.x() + R.width() - size.width(), pointer.y()),
                                 pvl::EventMarkers::kRestoreDrag, 1));
}

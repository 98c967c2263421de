// The pointer-position features: screen-corner and screen-edge triggers found by a 0.2 s
// poll (with an optional dwell and a trigger on leaving), the Touch Bar pointer band,
// title-bar button triggers, and the slow mouse that lowers the pointer acceleration.
//
// The zones are computed in bottom-left coordinates (y grows upwards from the bottom of
// the first screen), as the triggers were designed; the desktop's frames and pointer are
// top-left and are converted here.

#include "input/mouse/PVLEventHandler.h"

#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/PointerSystem.h"
#include "platform/touchbar/TouchBarPresenter.h"

#include <algorithm>
#include <cmath>

using pvl::TapEvent;

namespace {

constexpr double kPollInterval = 0.2;
constexpr double kBandRepeat = 0.03;
constexpr double kLeaveDistance = 20;
constexpr double kCornerWidth = 7;
constexpr double kEdgeHeight = 4;
constexpr int kBandStepsToWiden = 7;
constexpr double kNarrowBand = 2.0;
constexpr double kWideBand = 5.0;
constexpr float kTitleBarTimeout = 0.4f;

// The accelerations the slow mouse saved while it is on; kept until they are restored,
// also across a quit.
const QString kSavedMouseSpeed = QStringLiteral("PVLSlowMouseSavedMouseAcceleration");
const QString kSavedTrackpadSpeed = QStringLiteral("PVLSlowMouseSavedTrackpadAcceleration");

double distance(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y());
}

// Entering a zone; leaving it runs its pair.
qint64 leaveTriggerFor(qint64 zone)
{
    switch (zone) {
    case 609:
        return 664;
    case 610:
        return 665;
    case 611:
        return 666;
    case 612:
        return 667;
    case 660:
        return 662;
    case 661:
        return 663;
    default:
        return 0;
    }
}

struct WindowButtonTriggers
{
    const char* subrole;
    qint64 left, right, other;
};
// Title-bar buttons: green (zoom), red (close), orange (minimise), full screen.
constexpr WindowButtonTriggers kGreen{"AXZoomButton", 615, 603, 628};
constexpr WindowButtonTriggers kRed{"AXCloseButton", 622, 601, 626};
constexpr WindowButtonTriggers kOrange{"AXMinimizeButton", 621, 602, 625};
constexpr WindowButtonTriggers kFullScreen{"AXFullScreenButton", 623, 614, 627};

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

} // namespace

double PVLEventHandler::menuScreenHeight()
{
    const QList<pvl::Screen> screens = pvl::desktop().screens();
    return screens.isEmpty() ? 0 : screens.first().frame.height();
}

QPointF PVLEventHandler::carbonPointFrom(QPointF point)
{
    return {point.x(), menuScreenHeight() - point.y()};
}

// ---- the poll --------------------------------------------------------------------------

void PVLEventHandler::monitorCornerMouseMoves(bool on)
{
    if (on && !m_corners.cornerMoveTimer.isValid())
        m_corners.cornerMoveTimer = pvl::clock().callEvery(kPollInterval, 0, [this] { monitorMouseMoved(); });
    else if (!on)
        m_corners.cornerMoveTimer.cancel();
}

void PVLEventHandler::monitorMouseMoved()
{
    cornerTick(false);
}

void PVLEventHandler::cornerTick(bool)
{
    // The poll runs whatever the taps do: while the program is off (for all apps or for
    // the frontmost one) no zone fires or is left.
    if (!m_currentlyActive)
        return;
    PVLScreenCornerState& c = m_corners;
    const double now = pvl::clock().now();
    const double height = menuScreenHeight();
    // Bottom-left coordinates from here on.
    const QPointF topLeft = pvl::desktop().pointerLocation();
    const QPointF p(topLeft.x(), height - topLeft.y());

    if (c.delayMouseMoveUntil > 1) {
        if (distance(p, c.moveAwayLocation) > kLeaveDistance)
            c.delayMouseMoveUntil = 0;
        else if (now < c.delayMouseMoveUntil)
            return;
    }
    if (c.activatedMouseCorner) {
        const double d = distance(p, c.moveAwayLocation);
        if (d < kLeaveDistance)
            return;
        const bool corner = c.lastMouseMoveTrigger >= 609 && c.lastMouseMoveTrigger <= 612;
        if (d > kLeaveDistance && corner) {
            m_env.performMouseTrigger(leaveTriggerFor(c.lastMouseMoveTrigger));
            c.activatedMouseCorner = false;
        } else if (!corner && std::abs(p.y() - c.moveAwayLocation.y()) > kLeaveDistance) {
            m_env.performMouseTrigger(leaveTriggerFor(c.lastMouseMoveTrigger));
            c.activatedMouseCorner = false;
        }
    }

    const QList<pvl::Screen> screens = pvl::desktop().screens();
    for (int index = 0; index < screens.size(); ++index) {
        const pvl::Screen& screen = screens[index];
        const QRectF& f = screen.frame;
        const QRectF s(f.x(), height - f.y() - f.height(), f.width(), f.height());
        // The real frame enlarged by one point, so that the last row and column count.
        if (!QRectF(s.x(), s.y(), s.width() + 1, s.height() + 1).contains(p))
            continue;

        if (m_settings.touchBarMouseControl) {
            if (std::abs(p.y() - s.y()) < m_touchBarBandHeight) {
                const double inset = insetForScreen(screen, s.width(), p.x() - s.x());
                if (inset >= 0) {
                    ++c.tbMouseMoves;
                    m_env.moveTouchBarCursor(p.x() - s.x(), s.width(), index, inset);
                    if (c.tbMouseMoves >= kBandStepsToWiden)
                        m_touchBarBandHeight = kWideBand;
                    c.onBottomOfScreen = true;
                    c.didShowMouseCursor = true;
                    m_timers.push_back(pvl::clock().callAfter(kBandRepeat, [this] { cornerTick(true); }));
                }
            } else {
                m_touchBarBandHeight = kNarrowBand;
                c.tbMouseMoves = 0;
                if (c.didShowMouseCursor) {
                    m_env.hideTouchBarCursor();
                    c.onBottomOfScreen = false;
                }
            }
        }
        if (c.activatedMouseCorner)
            return;

        const bool left = std::abs(p.x() - s.x()) < kCornerWidth;
        const bool right = std::abs(p.x() - (s.x() + s.width())) < kCornerWidth;
        const bool bottom = std::abs(p.y() - s.y()) < kEdgeHeight;
        const bool top = std::abs(p.y() - (s.y() + s.height())) < kEdgeHeight;
        qint64 zone = left && bottom ? 611
            : left && top            ? 609
            : right && bottom        ? 612
            : right && top           ? 610
            : top                    ? 661
            : bottom                 ? 660
                                     : 0;
        if (!zone)
            continue;

        const bool buttonHeld = pvl::pointerSystem().pressedMouseButtons() != 0;
        QList<PVLMouseTriggerRow> rows = m_env.findMouseRows(zone, buttonHeld);
        if (rows.isEmpty())
            rows = m_env.findMouseRows(zone, true);
        if (c.delayMouseMoveUntil < 1 && !rows.isEmpty() && rows.first().repeatDelay > 0) {
            c.delayMouseMoveUntil = now + rows.first().repeatDelay;
            c.moveAwayLocation = p;
            return;
        }
        const bool ran = !rows.isEmpty() && m_env.performMouseRow(rows.first());
        if (ran || buttonHeld) {
            c.moveAwayLocation = p;
            c.activatedMouseCorner = true;
            c.lastMouseMoveTrigger = zone;
        }
        c.delayMouseMoveUntil = 0;
        return;
    }
}

double PVLEventHandler::insetForScreen(const pvl::Screen& screen, double width, double x) const
{
    // The bar's strip stands at the bottom centre of the primary screen (listed first):
    // there the band is the strip's span, so that the cursor shows where the pointer is.
    const QList<pvl::Screen> screens = pvl::desktop().screens();
    if (!screens.isEmpty() && screens.first().frame == screen.frame && !screen.frame.isEmpty())
        return std::max(0.0, (width - pvl::TouchBarPresenter::kScreenWidth) / 2);
    if (!screen.builtIn) {
        if (qFuzzyCompare(screen.resolution, 144.0))
            return width <= 1112 ? 28 - (x / width) * 28 : 80;
        return -1;
    }
    const QSizeF mm = screen.physicalSize;
    const double diagonal = std::sqrt(mm.width() * mm.width() + mm.height() * mm.height()) / 10;
    if (diagonal > 38 && diagonal < 40) {
        if (width == 1024)
            return 100;
        if (width == 1280)
            return 160;
        if (width == 1440)
            return 180;
        return 215;
    }
    if (diagonal > 30 && diagonal < 35)
        return m_settings.inset13Inch;
    return 0;
}

// ---- title-bar buttons -----------------------------------------------------------------

bool PVLEventHandler::executeWindowButtonAction(const TapEvent& event, int clickType)
{
    m_env.isAPIActivated();
    pvl::Desktop& d = pvl::desktop();
    const pvl::AXElement system = d.axSystemWideElement();
    d.axSetMessagingTimeout(system, kTitleBarTimeout);
    pvl::AXElement element;
    const QPointF at = event.location();
    if (d.axElementAtPosition(system, float(at.x()), float(at.y()), &element) != pvl::AXError::Success)
        return false;
    const QString subrole = d.axAttributeValue(element, QStringLiteral("AXSubrole")).toString();
    const QString role = d.axAttributeValue(element, QStringLiteral("AXRole")).toString();
    if (clickType == 5 && role == QLatin1String("AXMenuBar"))
        return m_env.performMouseTrigger(613);
    if (subrole.isEmpty())
        return false;

    using FF = PVLFamilyFlag;
    const auto used = [this](FF l, FF r, FF o) {
        return m_env.mouseFamilyUsed(l) || m_env.mouseFamilyUsed(r) || m_env.mouseFamilyUsed(o);
    };
    const WindowButtonTriggers* button = nullptr;
    if (used(FF::leftGreenButtonUsed, FF::rightGreenButtonUsed, FF::otherGreenButtonUsed) &&
        (subrole == QLatin1String(kGreen.subrole) || subrole == QLatin1String(kFullScreen.subrole)))
        button = &kGreen;
    else if (used(FF::leftRedButtonUsed, FF::rightRedButtonUsed, FF::otherRedButtonUsed) &&
             subrole == QLatin1String(kRed.subrole))
        button = &kRed;
    else if (used(FF::leftOrangeButtonUsed, FF::rightOrangeButtonUsed, FF::otherOrangeButtonUsed) &&
             subrole == QLatin1String(kOrange.subrole))
        button = &kOrange;
    else if (used(FF::leftFullScreenUsed, FF::rightFullScreenUsed, FF::otherFullScreenUsed) &&
             subrole == QLatin1String(kFullScreen.subrole))
        button = &kFullScreen;
    if (!button)
        return false;
    switch (clickType) {
    case 1:
        return m_env.performMouseTrigger(button->left);
    case 3:
        return m_env.performMouseTrigger(button->right);
    case 25:
        return m_env.performMouseTrigger(button->other);
    default:
        return false;
    }
}

// ---- slow mouse ------------------------------------------------------------------------

void PVLEventHandler::toggleSlowMouse()
{
    using Device = pvl::PointerSystem::AccelerationDevice;
    pvl::PointerSystem& pointer = pvl::pointerSystem();
    PVLScreenCornerState& c = m_corners;
    if (!c.didEnableSlowMouse) {
        c.didEnableSlowMouse = true;
        // A value that cannot be read is restored as 1.0.
        c.prevMouseSpeed = pointer.pointerAcceleration(Device::Mouse).value_or(1.0);
        c.prevTrackpadSpeed = pointer.pointerAcceleration(Device::Trackpad).value_or(1.0);
        // Kept until restored, so that a program ending while the slow mouse is on gives
        // them back at its next start.
        defaults().setDouble(kSavedMouseSpeed, c.prevMouseSpeed);
        defaults().setDouble(kSavedTrackpadSpeed, c.prevTrackpadSpeed);
        defaults().synchronize();
        pointer.setPointerAcceleration(Device::Mouse, m_settings.slowSpeed);
        pointer.setPointerAcceleration(Device::Trackpad, m_settings.slowSpeed);
        return;
    }
    pointer.setPointerAcceleration(Device::Mouse, c.prevMouseSpeed);
    pointer.setPointerAcceleration(Device::Trackpad, c.prevTrackpadSpeed);
    c.didEnableSlowMouse = false;
    defaults().removeObjectForKey(kSavedMouseSpeed);
    defaults().removeObjectForKey(kSavedTrackpadSpeed);
    defaults().synchronize();
}

void PVLEventHandler::restoreSlowMouse()
{
    if (m_corners.didEnableSlowMouse) {
        toggleSlowMouse();
        return;
    }
    if (!defaults().objectForKey(kSavedMouseSpeed).isValid())
        return;
    // Left over from a run that ended while the slow mouse was on.
    m_corners.didEnableSlowMouse = true;
    m_corners.prevMouseSpeed = defaults().doubleForKey(kSavedMouseSpeed);
    m_corners.prevTrackpadSpeed = defaults().objectForKey(kSavedTrackpadSpeed).isValid()
        ? defaults().doubleForKey(kSavedTrackpadSpeed)
        : m_corners.prevMouseSpeed;
    toggleSlowMouse();
}

// Relative, accelerated and tablet moves, continuous scrolling, the pointer's visibility
// and the synthetic modifier keys.

#include "actions/PVLPointerActions.h"

#include "app/PVLLog.h"
#include "dispatch/PVLEventSource.h"
#include "model/PVLModifierFlags.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include "platform/events/PointerSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;
using Modifier = PVLPointerActions::Modifier;
namespace Flags = PVLModifierFlags;

// One key as the two codes the posts below need. A row is picked by casting the enumerator to an
// index with no bounds check, so the rows must keep the order of Modifier and a new enumerator
// needs a row of its own.
struct ModifierKey
{
    int keyCode;
    quint64 flag;
};
// Indexed by Modifier.
constexpr ModifierKey kModifierKeys[] = {
    {55, quint64(Flags::kCommand)}, {56, quint64(Flags::kShift)}, {59, quint64(Flags::kControl)},
    {58, quint64(Flags::kOption)},  {63, quint64(Flags::kFn)},
};
const ModifierKey& keyOf(Modifier m)
{
    return kModifierKeys[size_t(m)];
}

// Moves and scrolls grow with the offset beyond 5 points.
double accelerationFactor(double x, double y)
{
    // Each axis is tested alone: (5, 5) gives 1, while (6, 8) has length 10 and gives 2.
    if (std::abs(x) > 5 || std::abs(y) > 5)
        return std::sqrt(x * x + y * y) / 5;
    return 1;
}
// Reached at an offset of length 45. Only accelerated moves are capped; scrolls use the factor as
// it comes.
constexpr double kMaxMoveFactor = 9;
// Offsets that scale below this on both axes post nothing.
constexpr double kSmallestScroll = 0.8;
constexpr double kShortcutSettle = 0.1;
constexpr int kEscapeKeyCode = 53;

// A motion truncated to a signed 32-bit integer (out-of-range values stop at the ends).
qint32 truncated32(double v)
{
    // NaN and the infinities give 0, not an end of the range.
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    // The clamp comes before the cast, because casting a double outside the integer's range is
    // undefined. Both ends of qint32 are exact as doubles.
    return qint32(
        std::clamp(t, double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())));
}

// The pointer as the HID system reads it: each coordinate truncated to 16 bits.
QPointF hidPointerLocation()
{
    const QPointF p = pvl::desktop().pointerLocation();
    // The inner cast drops the fraction, so 100.7 becomes 100; the outer one keeps the low 16
    // bits.
    return QPointF(qint16(qint32(p.x())), qint16(qint32(p.y())));
}

// Reads one speed setting, chosen by member pointer. Without settings the speed is 0: moves are
// then posted with no motion, and scrolls fall below the smallest step and are not posted.
double speed(const PVLActions& actions, double PVLActionSettings::*field)
{
    const auto settings = actions.settings();
    return settings ? (*settings).*field : 0.0;
}

} // namespace

// ---- moves -----------------------------------------------------------------------------------

void PVLPointerActions::postRelativeMotion(double dx, double dy)
{
    SyntheticEvent e = plainEvent(Type::MouseMoved, pvl::EventTap::HID);
    // Delta and location are built from the same whole numbers, so they agree: with the pointer at
    // 100.6 and dx 3.9, the delta is 3 and the location 103. The result is not limited to a
    // display here.
    e.delta = QPointF(truncated32(dx), truncated32(dy));
    e.location = hidPointerLocation() + e.delta;
    post(e);
}

void PVLPointerActions::moveMouseWithAccelerationAndWithDeltaX(double dx, double dy)
{
    // A zero offset posts nothing here, whereas moveMouseRelativeX posts an event even for no
    // motion.
    if (dx == 0 && dy == 0)
        return;
    // The cap applies before the speed. (30, 40) has length 50 and factor 10, cut to 9, so at
    // speed 1 the motion is (270, 360).
    const double f =
        std::min(accelerationFactor(dx, dy), kMaxMoveFactor) * speed(m_actions, &PVLActionSettings::pvrMouseSpeed);
    postRelativeMotion(dx * f, dy * f);
}

// Scales linearly, with no acceleration and no cap. Fractions are dropped in each call and not
// carried over: 0.4 at speed 1 moves nothing, however often it is sent.
void PVLPointerActions::moveMouseRelativeX(double dx, double dy)
{
    const double s = speed(m_actions, &PVLActionSettings::pvrMouseSpeed);
    postRelativeMotion(dx * s, dy * s);
}

// The arguments are fractions of the first screen's size, added to the current position: 0.1 on a
// screen 1920 wide moves 192 to the right. With no screens the offset is zero and the pointer's
// own position is requested.
void PVLPointerActions::tabletMoveToX(double fx, double fy)
{
    const QList<pvl::Screen> screens = pvl::desktop().screens();
    const QRectF first = screens.isEmpty() ? QRectF() : screens.first().frame;
    const QPointF current = pointerLocation();
    const QPointF requested = current + QPointF(fx * first.width(), fy * first.height());
    // The first screen only sets the scale. All frames are passed on, so the pointer can cross to
    // another display.
    QList<QRectF> displays;
    for (const pvl::Screen& s : screens)
        displays << s.frame;
    moveMouseToPosition(validPointFromRequestedMousePosition(requested, current, displays), 0);
}

// A point on some display is returned unchanged. Otherwise it is pulled back to the display that
// held the previous point, and if there is none it is returned as requested. With one 1440 x 900
// display at the origin, a move from (1430, 400) to (1500, 950) ends at (1439, 899).
QPointF PVLPointerActions::validPointFromRequestedMousePosition(const QPointF& requested, const QPointF& previous,
                                                                const QList<QRectF>& displays)
{
    // Half-open: a display's right and bottom edges belong to the next one.
    auto onDisplay = [](const QRectF& d, const QPointF& p) {
        return p.x() >= d.left() && p.x() < d.left() + d.width() && p.y() >= d.top() && p.y() < d.top() + d.height();
    };
    for (const QRectF& d : displays)
        if (onDisplay(d, requested))
            return requested;
    for (const QRectF& d : displays) {
        if (!onDisplay(d, previous))
            continue;
        // The last allowed coordinate is one less than the edge. The edge itself is off the
        // display by the half-open test, and the next call would not find its previous point
        // there.
        return QPointF(std::clamp(requested.x(), d.left(), d.left() + d.width() - 1),
                       std::clamp(requested.y(), d.top(), d.top() + d.height() - 1));
    }
    return requested;
}

// ---- scrolling -------------------------------------------------------------------------------

void PVLPointerActions::postScrollWheelEventWithOffset(const QPointF& offset)
{
    const double f = accelerationFactor(offset.x(), offset.y()) * speed(m_actions, &PVLActionSettings::pvrScrollSpeed);
    const double x = offset.x() * f;
    const double y = offset.y() * f;
    // Both axes must be small for the scroll to be dropped. A dropped scroll is not added to the
    // remainder either, so it leaves no trace.
    if (std::abs(x) < kSmallestScroll && std::abs(y) < kSmallestScroll)
        return;
    const double perLine = PVLEventSource::kPixelsPerLine;
    SyntheticEvent e;
    e.type = Type::ScrollWheel;
    e.tap = pvl::EventTap::HID;
    e.fromSource = false;
    // Marked, so the program's own scroll tap lets it through.
    e.marker = pvl::EventMarkers::kPointer;
    e.location = pointerLocation();
    e.continuous = true;
    // The pixel fields are whole numbers and the point fields keep the fraction: 2.7 is sent as 2
    // and as 2.7.
    e.pixelDeltaY = truncated32(y);
    e.pixelDeltaX = truncated32(x);
    e.pointDeltaY = y;
    e.pointDeltaX = x;
    // Lines are pixels divided by the pixels of one line.
    e.lineDeltaY = y / perLine;
    e.lineDeltaX = x / perLine;
    {
        // Whole wheel clicks; what is left of a line waits for the next scroll.
        std::lock_guard lock(m_mutex);
        // A remainder of 0.7 lines plus 0.6 gives 1.3: one click is sent and 0.3 is kept.
        // Truncation goes toward zero, so -1.3 sends -1 and keeps -0.3.
        const QPointF lines = m_scrollRemainder + QPointF(e.lineDeltaX, e.lineDeltaY);
        e.scrollX = truncated32(lines.x());
        e.scrollY = truncated32(lines.y());
        m_scrollRemainder = lines - QPointF(e.scrollX, e.scrollY);
    }
    post(e);
}

// Posts a scroll without deltas that carries only the phases, first at the HID tap and then at the
// session tap. The line remainder is left alone, so a fraction from this scroll still counts in
// the next one.
void PVLPointerActions::endScroll()
{
    SyntheticEvent e;
    e.type = Type::ScrollWheel;
    e.marker = pvl::EventMarkers::kPointer;
    e.location = pointerLocation();
    e.momentumPhase = 3;
    e.scrollPhase = 8;
    e.continuous = true;
    e.tap = pvl::EventTap::HID;
    post(e);
    e.tap = pvl::EventTap::Session;
    post(e);
}

// ---- the pointer's visibility ------------------------------------------------------------------

void PVLPointerActions::hideCursor()
{
    std::lock_guard lock(m_mutex);
    // The flag records the request, even if the system refuses it, so a later showCursor or toggle
    // takes the showing path.
    m_cursorHidden = true;
    if (!pvl::pointerSystem().setCursorHidden(true))
        PVLLog("ACT", "hiding the pointer not available on this system");
}

// Undoes only a hide recorded by hideCursor; otherwise the system is not called.
void PVLPointerActions::showCursor()
{
    std::lock_guard lock(m_mutex);
    if (!m_cursorHidden)
        return;
    pvl::pointerSystem().setCursorHidden(false);
    m_cursorHidden = false;
}

void PVLPointerActions::toggleMouseCursorHidden()
{
    // Held over the test and the change, so no other thread can switch the state in between. The
    // methods called here lock m_mutex again, so it has to be recursive.
    std::lock_guard lock(m_mutex);
    if (m_cursorHidden)
        showCursor();
    else
        hideCursor();
}

// ---- synthetic modifiers ---------------------------------------------------------------------

void PVLPointerActions::postFlagsChanged(int keyCode, quint64 flags)
{
    SyntheticEvent e = plainEvent(Type::FlagsChanged, pvl::EventTap::HID, keyCode, flags);
    e.location = hidPointerLocation();
    post(e);
}

// Sends the modifier as an ordinary key press or release at the session tap, not as a change of
// flags.
void PVLPointerActions::postLegacyKey(int keyCode, bool down)
{
    post(plainEvent(down ? Type::KeyDown : Type::KeyUp, pvl::EventTap::Session, keyCode));
}

quint64 PVLPointerActions::currFlagState() const
{
    std::lock_guard lock(m_mutex);
    quint64 sum = 0;
    // Adding works as a union because a slot holds either 0 or the flag of its own modifier. These
    // are the modifiers recorded here, not those the event poster reports as held.
    for (quint64 state : m_modifierState)
        sum += state;
    return sum;
}

// Posts only on a real change: pressing a recorded modifier or releasing an unrecorded one does
// nothing. A press sends the caller's flags as given. On release they only choose between the
// modifiers still recorded (non-zero) and no flags at all (zero).
void PVLPointerActions::setModifierState(Modifier modifier, bool down, quint64 flags)
{
    const ModifierKey& key = keyOf(modifier);
    std::lock_guard lock(m_mutex);
    quint64& state = m_modifierState[size_t(modifier)];
    if (down) {
        if (state != 0)
            return;
        state = key.flag;
        postFlagsChanged(key.keyCode, flags);
        return;
    }
    if (state == 0)
        return;
    // Cleared before the sum is taken, so the event leaves this modifier out: with Cmd and Shift
    // recorded, releasing Shift reports Cmd alone.
    state = 0;
    postFlagsChanged(key.keyCode, flags != 0 ? currFlagState() : 0);
}

// Passes the modifier's own flag, which also makes a release report the modifiers that remain.
void PVLPointerActions::setModifierState(Modifier modifier, bool down)
{
    setModifierState(modifier, down, keyOf(modifier).flag);
}

void PVLPointerActions::setModifierStateOld(Modifier modifier, bool down)
{
    const ModifierKey& key = keyOf(modifier);
    std::lock_guard lock(m_mutex);
    // Compared with what the event poster reports, not with the recorded state. When the two
    // already agree, the record is not touched.
    const bool held = pvl::eventPoster().heldModifierFlags() & key.flag;
    if (down == held)
        return;
    m_modifierState[size_t(modifier)] = down ? key.flag : 0;
    postLegacyKey(key.keyCode, down);
}

// The zero flags make each release event carry no modifiers, even while others stay recorded.
// Modifiers not recorded as down post nothing.
void PVLPointerActions::disableFlags(quint64 mask)
{
    std::lock_guard lock(m_mutex);
    for (Modifier m : {Modifier::Cmd, Modifier::Shift, Modifier::Function, Modifier::Opt, Modifier::Control})
        if (mask & keyOf(m).flag)
            setModifierState(m, false, 0);
}

void PVLPointerActions::postModifierKeyCodeEvent(int keyCode)
{
    postModifierKeyCodeEvent(keyCode, currFlagState());
}

// Posts the given flags without changing the recorded modifier state.
void PVLPointerActions::postModifierKeyCodeEvent(int keyCode, quint64 flags)
{
    postFlagsChanged(keyCode, flags);
}

// Plays a whole shortcut: lets go of held modifiers, waits, presses the wanted ones, presses and
// releases the key, then releases the modifiers. The wait blocks the calling thread, and the
// recorded modifier state is not used or changed.
void PVLPointerActions::sendIOHIDShortcutComplete(quint64 flags, int keyCode)
{
    static const Modifier kOrder[] = {Modifier::Shift, Modifier::Cmd, Modifier::Opt, Modifier::Control,
                                      Modifier::Function};
    // The user's own modifiers would join the shortcut: they are let go first.
    const quint64 held = pvl::eventPoster().heldModifierFlags();
    for (Modifier m : kOrder)
        if (held & keyOf(m).flag)
            postNormalKeyCode(keyOf(m).keyCode, false);
    pvl::clock().sleepFor(kShortcutSettle);
    quint64 sent = 0;
    for (Modifier m : kOrder) {
        if (!(flags & keyOf(m).flag))
            continue;
        postNormalKeyCode(keyOf(m).keyCode, true);
        sent |= keyOf(m).flag;
        // Each flags event carries the modifiers pressed so far: for Shift with Cmd the first has
        // Shift, the second both.
        postModifierKeyCodeEvent(keyOf(m).keyCode, sent);
    }
    postNormalKeyCode(keyCode, true, sent);
    postNormalKeyCode(keyCode, false, 0);
    for (Modifier m : kOrder)
        if (flags & keyOf(m).flag)
            postNormalKeyCode(keyOf(m).keyCode, false);
    postModifierKeyCodeEvent(keyCode, 0);
    post(plainEvent(Type::ApplicationDefined, pvl::EventTap::Application));
}

void PVLPointerActions::esc()
{
    // Each held modifier goes in front, so the binding keeps the prefix order.
    static const Modifier kOrder[] = {Modifier::Cmd, Modifier::Shift, Modifier::Opt, Modifier::Control,
                                      Modifier::Function};
    const quint64 held = pvl::eventPoster().heldModifierFlags();
    QString binding = QString::number(kEscapeKeyCode);
    // Prepending reverses the loop order: with Cmd and Shift held, "53" becomes "55,53" and then
    // "56,55,53".
    for (Modifier m : kOrder)
        if (held & keyOf(m).flag)
            binding.prepend(QString::number(keyOf(m).keyCode) + QLatin1Char(','));
    m_actions.performShortcutForBinding(binding);
}

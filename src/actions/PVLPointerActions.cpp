// The pointer primitives' set-up, the operations they answer for the action table and
// the posting helpers they share.

#include "actions/PVLPointerActions.h"

#include "actions/PVLActionTopicRouter.h"
#include "model/Gesture.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SessionNotifications.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"

#include <cmath>

namespace {

using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;
using Modifier = PVLPointerActions::Modifier;

// Slow applications that lose a click whose release follows its press at once.
const char* const kSlowAppPrefixes[] = {"com.jetbrains.", "com.google.android.studio"};
constexpr double kSlowAppPause = 0.01;

// A missing argument reads as an invalid variant, so these readers answer false or 0 for a row
// that gives too few arguments.
bool argBool(const PVLOperation& op, int i)
{
    return op.arguments.value(i).toBool();
}
// Text that is not a number also reads as 0.
qint64 argInt(const PVLOperation& op, int i)
{
    return op.arguments.value(i).toLongLong();
}
double argDouble(const PVLOperation& op, int i)
{
    return op.arguments.value(i).toDouble();
}
// A point argument; nothing when the row's text was not a point.
std::optional<QPointF> argPoint(const PVLOperation& op, int i)
{
    const QVariant v = op.arguments.value(i);
    // Converting without this test would turn a bad argument into (0, 0), a real place on the
    // screen.
    if (!v.isValid() || !v.canConvert<QPointF>())
        return std::nullopt;
    const QPointF p = v.toPointF();
    // Infinity and NaN convert without complaint, so they are turned away here, before they reach
    // any coordinate arithmetic.
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return std::nullopt;
    return p;
}
// The operation's own row wins; otherwise the argument must hold the row as a void pointer, since
// the cast cannot check the type. Null when there is neither, so callers test the result. The
// pointer is borrowed.
Gesture* argRow(const PVLOperation& op, int i)
{
    if (op.row)
        return op.row;
    return static_cast<Gesture*>(op.arguments.value(i).value<void*>());
}

} // namespace

PVLPointerActions::PVLPointerActions(PVLActions& actions, const PVLActionsNeighbours& neighbours,
                                     PVLPointerNeighbours& pointer)
    : m_actions(actions), m_n(neighbours), m_pointer(pointer)
{
    m_lastLeftClick.time = pvl::clock().absoluteTime();
    // A drag held over sleep would keep the button down after the wake.
    auto& center = pvl::NotificationCenter::defaultCenter();
    // The callback uses this object, so the registration must not outlive it; that is why it is
    // held in a scoped member.
    m_sleepObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(pvl::SessionNotifications::willSleep), nullptr,
                                               [this](const pvl::Notification&) { releaseHeldDrag(); }));
}

PVLPointerActions::~PVLPointerActions()
{
    // The same release as before sleep: once the object is gone, nothing here could let go of the
    // button.
    releaseHeldDrag();
}

void PVLPointerActions::addOperationsTo(PVLActionTopicRouter& pointer, PVLActionTopicRouter& system)
{
    using Op = const PVLOperation&;
    // Wraps a function without a result into a router handler that answers an invalid variant. An
    // operation that has something to answer is added on the router directly, as "windowMovingA"
    // is. The handlers capture this object, so it must still exist whenever the router runs one.
    auto add = [](PVLActionTopicRouter& router, const char* name, std::function<void(Op)> fn) {
        router.add(QLatin1String(name), [fn = std::move(fn)](Op op) {
            fn(op);
            return QVariant();
        });
    };
    auto& p = pointer;
    // ---- clicks and drags
    add(p, "leftclick", [this](Op) { leftclick(); });
    add(p, "rightclick", [this](Op) { rightclick(); });
    add(p, "leftclickRemote", [this](Op) { leftclickRemote(); });
    add(p, "middleclick", [this](Op) { middleclick(); });
    add(p, "doubleClick", [this](Op) { doubleClick(); });
    // The plain command-click shares the code of the double one, with the flag off.
    add(p, "cmdClick", [this](Op) { cmdClickDouble(false); });
    add(p, "cmdClickDouble:", [this](Op op) { cmdClickDouble(argBool(op, 0)); });
    add(p, "altClick", [this](Op) { altClick(); });
    add(p, "shiftClick", [this](Op) { shiftClick(); });
    add(p, "ctrlClick", [this](Op) { ctrlClick(); });
    add(p, "cmdShiftClick", [this](Op) { cmdShiftClick(); });
    add(p, "rightMouseDown", [this](Op) { rightMouseDown(); });
    add(p, "rightMouseUp", [this](Op) { rightMouseUp(); });
    // Without a row nothing is clicked. The two strings are read from the row here, so the click
    // itself does not depend on the row object.
    add(p, "performCustomClick:", [this](Op op) {
        if (Gesture* row = argRow(op, 0))
            performCustomClick(row->launchPath(), row->additionalActionString());
    });
    add(p, "startDrag", [this](Op) { startDrag(); });
    add(p, "stopDrag", [this](Op) { stopDrag(); });
    add(p, "checkAndActivateDockItem", [this](Op) { checkAndActivateDockItem(); });
    add(p, "setMoving:", [this](Op op) { setMoving(argBool(op, 0)); });
    // The window actions' move-mode toggle and its state.
    add(p, "setMoving:withToggle:", [this](Op op) { setMoving(argBool(op, 0), argBool(op, 1)); });
    // Added without the wrapper because its caller needs the returned value.
    p.add(QStringLiteral("windowMovingA"), [this](Op) { return QVariant(windowMoving()); });
    // ---- moves, scrolls and the cursor
    add(p, "moveMouseToPosition:relativeToActiveWindow:", [this](Op op) {
        // A bad point leaves the pointer where it is instead of sending it to a corner.
        if (const auto point = argPoint(op, 0))
            moveMouseToPosition(*point, argInt(op, 1));
    });
    add(p, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", [this](Op op) {
        moveMouseWithAccelerationAndWithDeltaX(argDouble(op, 0), argDouble(op, 1));
    });
    add(p, "moveMouseRelativeX:andY:", [this](Op op) { moveMouseRelativeX(argDouble(op, 0), argDouble(op, 1)); });
    add(p, "tabletMoveToX:y:", [this](Op op) { tabletMoveToX(argDouble(op, 0), argDouble(op, 1)); });
    for (const char* name : {"postScrollWheelEventWithOffset:", "siriRemotepostScrollWheelEventWithOffset:"})
        add(p, name, [this](Op op) {
            // Both operation names end here; the offset travels as a point whose x and y are the
            // two scroll distances.
            if (const auto offset = argPoint(op, 0))
                postScrollWheelEventWithOffset(*offset);
        });
    add(p, "endScroll", [this](Op) { endScroll(); });
    add(p, "hideCursor", [this](Op) { hideCursor(); });
    add(p, "showCursor", [this](Op) { showCursor(); });
    add(p, "toggleMouseCursorHidden", [this](Op) { toggleMouseCursorHidden(); });
    // The system topic offers this pair too, bound to the same methods, so a position saved
    // through one topic can be restored through the other.
    add(p, "saveCurrentMousePosition", [this](Op) { saveCurrentMousePosition(); });
    add(p, "restoreSavedMousePosition", [this](Op) { restoreSavedMousePosition(); });
    // ---- modifiers
    struct ModifierNames
    {
        // One row describes one modifier key and the three operation names that set it.
        Modifier modifier;
        const char* withFlags;
        const char* plain;
        const char* old;
    };
    // Five rows with three names each give fifteen operations. A new modifier needs a row here and
    // a value in the enumeration, but no new handler.
    static const ModifierNames kModifierNames[] = {
        {Modifier::Cmd, "setCmdState:withFlags:", "setCmdState:", "setCmdStateOld:withFlags:"},
        {Modifier::Shift, "setShiftState:withFlags:", "setShiftState:", "setShiftStateOld:withFlags:"},
        {Modifier::Control, "setControlState:withFlags:", "setControlState:", "setControlStateOld:withFlags:"},
        {Modifier::Opt, "setOptState:withFlags:", "setOptState:", "setOptStateOld:withFlags:"},
        {Modifier::Function, "setFunctionState:withFlags:", "setFunctionState:", "setFunctionStateOld:withFlags:"},
    };
    for (const ModifierNames& m : kModifierNames) {
        // Copied out of the row so that each handler keeps its own value after the loop has moved
        // on.
        const Modifier modifier = m.modifier;
        // The flags are read as a signed 64-bit number and cast back, which keeps the bits. A
        // missing second argument gives no flags at all.
        add(p, m.withFlags,
            [this, modifier](Op op) { setModifierState(modifier, argBool(op, 0), quint64(argInt(op, 1))); });
        add(p, m.plain, [this, modifier](Op op) { setModifierState(modifier, argBool(op, 0)); });
        // The older form accepts a flags argument in its name, but only the state is passed on.
        add(p, m.old, [this, modifier](Op op) { setModifierStateOld(modifier, argBool(op, 0)); });
    }
    add(p, "disableFlags:", [this](Op op) { disableFlags(quint64(argInt(op, 0))); });
    add(p, "postModifierKeyCodeEvent:", [this](Op op) { postModifierKeyCodeEvent(int(argInt(op, 0))); });
    add(p, "postModifierKeyCodeEvent:withFlags:", [this](Op op) {
        postModifierKeyCodeEvent(int(argInt(op, 0)), quint64(argInt(op, 1)));
    });
    add(p, "sendIOHIDShortcutComplete:keyCode:", [this](Op op) {
        sendIOHIDShortcutComplete(quint64(argInt(op, 0)), int(argInt(op, 1)));
    });
    // The name has room for an argument, which is not used.
    add(p, "esc:", [this](Op) { esc(); });

    // ---- HID-level posts and small system actions
    auto& s = system;
    // From here on the operations go to the system topic. Key codes are read as 64-bit numbers and
    // narrowed to int, and a missing code becomes 0, which is a valid key code, so a row has to
    // supply it.
    add(s, "postNormalKeyCode:down:", [this](Op op) { postNormalKeyCode(int(argInt(op, 0)), argBool(op, 1)); });
    add(s, "postNormalKeyCode:down:withFlags:", [this](Op op) {
        postNormalKeyCode(int(argInt(op, 0)), argBool(op, 1), quint64(argInt(op, 2)));
    });
    add(s, "postKeyCodeEvent:isKeyDown:isRepeat:", [this](Op op) {
        postKeyCodeEvent(int(argInt(op, 0)), argBool(op, 1), argBool(op, 2));
    });
    add(s, "postMouseButtonEvent:", [this](Op op) { postMouseButtonEvent(argBool(op, 0)); });
    add(s, "moveMouseALittle", [this](Op) { moveMouseALittle(); });
    add(s, "postKeyCode:xTimes:", [this](Op op) { postKeyCodeXTimes(int(argInt(op, 0))); });
    // The event code has to arrive as a number; four letters as text would read as 0.
    add(s, "SendAppleEventToSystemProcess", [this](Op op) { sendAppleEventToSystemProcess(quint32(argInt(op, 0))); });
    add(s, "saveCurrentMousePosition", [this](Op) { saveCurrentMousePosition(); });
    add(s, "restoreSavedMousePosition", [this](Op) { restoreSavedMousePosition(); });
    // The short name is the other operation with highlighting off, so both start a recording the
    // same way.
    add(s, "startRecordingMouseGesture", [this](Op) { startRecordingMouseGestureImmediatelyHighlight(false); });
    add(s, "startRecordingMouseGestureImmediatelyHighlight:", [this](Op op) {
        startRecordingMouseGestureImmediatelyHighlight(argBool(op, 0));
    });
    add(s, "stopRecordingMouseGesture", [this](Op) { stopRecordingMouseGesture(); });
    // The text is handed over as it stands; a missing argument arrives as an empty string.
    add(s, "triggerContextMenuAction:", [this](Op op) { triggerContextMenuAction(op.arguments.value(0).toString()); });
    add(s, "toggleCapsLock", [this](Op) { toggleCapsLock(); });
    add(s, "toggleNightShift", [this](Op) { toggleNightShift(); });
    add(s, "toggleDisplayMirroring", [this](Op) { toggleDisplayMirroring(); });
    add(s, "restoreLayout:", [this](Op op) { restoreLayout(op.arguments.value(0).toString()); });
}

// ---- shared helpers ------------------------------------------------------------------------------

void PVLPointerActions::post(const SyntheticEvent& event)
{
    // The event goes out exactly as built, so its marker, source and tap have to be set before
    // this call, usually by mouseEvent or plainEvent.
    pvl::eventPoster().post(event);
}

// Switches both event taps off, in the order the caller picks. Nothing is counted here, so the
// caller has to match each pause with a resumeTaps, also on its early returns. Without a taps
// neighbour both calls do nothing.
void PVLPointerActions::pauseTaps(TapOrder order)
{
    if (!m_n.taps)
        return;
    if (order == TapOrder::WithGesturesFirst) {
        m_n.taps->disableEventTapWithGestures();
        m_n.taps->disableEventTapWithoutGestures();
    } else {
        m_n.taps->disableEventTapWithoutGestures();
        m_n.taps->disableEventTapWithGestures();
    }
}

// The order means the same as in pauseTaps and is not mirrored: with WithGesturesFirst the gesture
// tap is the first to go off and also the first to come back on.
void PVLPointerActions::resumeTaps(TapOrder order)
{
    if (!m_n.taps)
        return;
    if (order == TapOrder::WithGesturesFirst) {
        m_n.taps->enableEventTapWithGestures();
        m_n.taps->enableEventTapWithoutGestures();
    } else {
        m_n.taps->enableEventTapWithoutGestures();
        m_n.taps->enableEventTapWithGestures();
    }
}

// Blocks the calling thread, but only while one of the listed applications is in front. The first
// prefix ends in a dot and covers a family of identifiers; the second also matches an identifier
// equal to it. Without a context the name is empty and matches neither, so there is no pause.
void PVLPointerActions::slowAppPause()
{
    const QString app = m_n.context ? m_n.context->frontmostApp() : QString();
    for (const char* prefix : kSlowAppPrefixes) {
        if (app.startsWith(QLatin1String(prefix))) {
            pvl::clock().sleepFor(kSlowAppPause);
            return;
        }
    }
}

void PVLPointerActions::setLastPerformedAction(qint64 value)
{
    m_actions.setLastPerformedAction(value);
}

// Read anew at each call, and the user may move the pointer in between. Code that needs a press
// and its release at one spot should ask once and keep the point.
QPointF PVLPointerActions::pointerLocation()
{
    return pvl::desktop().pointerLocation();
}

// Builds a mouse event without posting it. The marker lets the program recognise the event as its
// own when it comes back through a tap. A click state of 1 means a single click and 2 the second
// click of a double one. Modifier flags are not set here, so a click with a modifier needs them
// added before the post.
SyntheticEvent PVLPointerActions::mouseEvent(Type type, const QPointF& at, int button, int clickState,
                                             pvl::EventTap tap)
{
    SyntheticEvent e;
    e.type = type;
    e.location = at;
    e.button = button;
    e.clickState = clickState;
    e.marker = pvl::EventMarkers::kPointer;
    e.fromSource = true;
    e.tap = tap;
    return e;
}

// The bare counterpart of mouseEvent: no event source and no pointer marker. Location, button and
// click state keep their defaults, so a caller that needs them, or a marker, has to fill them in.
SyntheticEvent PVLPointerActions::plainEvent(Type type, pvl::EventTap tap, int keyCode, quint64 flags)
{
    SyntheticEvent e;
    e.type = type;
    e.tap = tap;
    e.fromSource = false;
    e.keyCode = keyCode;
    e.flags = flags;
    return e;
}

// Returns a copy, made while the lock is still held, so the caller can go through it while other
// threads add events.
QList<quint32> PVLPointerActions::systemProcessEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_systemEvents;
}

// This and the two getters below give a snapshot under the lock. The state may change as soon as
// they return, so a test followed by a change is not one atomic step.
bool PVLPointerActions::cursorHidden() const
{
    std::lock_guard lock(m_mutex);
    return m_cursorHidden;
}

bool PVLPointerActions::doubleclicked() const
{
    std::lock_guard lock(m_mutex);
    return m_doubleclicked;
}

// Also the answer to the "windowMovingA" operation, which may be asked from another thread than
// the one that sets the mode.
bool PVLPointerActions::windowMoving() const
{
    std::lock_guard lock(m_mutex);
    return m_windowMovingA;
}

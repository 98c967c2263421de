// Synthetic clicks and drags: the left click with its double- and triple-click rules,
// the right click, the remote and modifier clicks, the custom click and the drags.

#include "actions/PVLPointerActions.h"

#include "app/PVLLog.h"
#include "model/PVLModifierFlags.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/PointerSystem.h"

namespace {

using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;
using Modifier = PVLPointerActions::Modifier;
using N = PVLPointerNeighbours;
namespace Flags = PVLModifierFlags;

// A third click this soon after the second makes a triple click.
constexpr double kTripleClickInterval = 0.7;
// Seconds to wait after each click of modifierClick, before the move event that follows it. A
// double command-click waits twice, so it blocks its thread for 0.2 s.
constexpr double kModifierClickSettle = 0.1;
constexpr int kCmdKeyCode = 55;
constexpr int kShiftKeyCode = 56;

// A custom click's configuration as its row stores it: three mode digits, then the
// modifier mask in decimal.
struct CustomClick
{
    // Zero means the button is not used. A left digit of 2 or 3 asks for a double or triple click.
    // When several digits are set, left wins over right and right over middle.
    int left = 0;
    int middle = 0;
    int right = 0;
    quint64 mask = 0;
};
// Splits the text by position: "20016" gives left 2, middle 0, right 0 and mask 16. An empty
// result means the three digits could not be read, and the caller then clicks nothing.
std::optional<CustomClick> parseCustomClick(const QString& launchPath)
{
    if (launchPath.size() < 3)
        return std::nullopt;
    int digits[3];
    for (int i = 0; i < 3; ++i) {
        const QChar c = launchPath.at(i);
        // Restricted to ASCII digits, because the subtraction below is right for those characters
        // alone.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        digits[i] = c.unicode() - '0';
    }
    bool ok = false;
    // With nothing after the digits the conversion fails, so "100" is a plain left click with mask
    // 0.
    const quint64 mask = launchPath.mid(3).trimmed().toULongLong(&ok);
    // A mask that is not a number holds no modifier.
    return CustomClick{digits[0], digits[1], digits[2], ok ? mask : 0};
}

} // namespace

void PVLPointerActions::setLastLeftClick(const QPointF& location)
{
    // Point and time are replaced together under the lock, so leftclick cannot pair one click's
    // place with another's time.
    std::lock_guard lock(m_mutex);
    m_lastLeftClick = ClickRecord{location, pvl::clock().absoluteTime()};
}

// Posts one click and picks its click state from the previous one. With a click time of 0.5 s,
// four calls at one point 0.2 s apart send states 1, 2, 3 and 2, provided no trigger or dock item
// steps in: the third call clears the double-click state, so the fourth counts as a second click
// again.
void PVLPointerActions::leftclick()
{
    const QPointF p = pointerLocation();
    SyntheticEvent e = mouseEvent(Type::LeftMouseDown, p, SyntheticEvent::kLeftButton, 0, pvl::EventTap::HID);
    const PVLWindowButtonUse use = m_pointer.windowButtonUse();
    // A trigger on the green button replaces the click. This return comes before the taps are
    // paused, so it has nothing to resume, unlike the returns further down.
    if (use.leftGreenButtonUsed && m_pointer.executeWindowButtonAction(e, N::kLeftClickType))
        return;
    pauseTaps(TapOrder::WithoutGesturesFirst);
    setLastPerformedAction(kNoLastAction);
    e.clickState = 1;

    ClickRecord last;
    bool wasDouble = false;
    {
        // Copied out and the lock dropped at once, so the accessibility queries and triggers below
        // run without this block's lock.
        std::lock_guard lock(m_mutex);
        last = m_lastLeftClick;
        wasDouble = m_doubleclicked;
    }
    const double since = pvl::clock().absoluteTime() - last.time;
    bool doubleclicked = false;
    // Only a click at the very same point continues a double or triple click.
    if (p == last.location && since < m_actions.clickTimeD()) {
        if (wasDouble) {
            // A triple click has to meet both limits, the click time above and this one. A slower
            // third click keeps state 1 and goes out as a single click.
            if (since < kTripleClickInterval)
                e.clickState = 3;
        } else {
            e.clickState = 2;
            pvl::Desktop& d = pvl::desktop();
            pvl::AXElement element;
            // Looked up before the triggers run, so the role tested below belongs to what lay
            // under the pointer at the click.
            const bool hasElement = d.axElementAtPosition(d.axSystemWideElement(), float(p.x()), float(p.y()),
                                                          &element) == pvl::AXError::Success;
            // The title bar is tried when the menu bar action is not configured or did not run, so
            // at most one of the two replaces the click.
            const bool triggerRan =
                (use.doubleMenubarUsed && m_pointer.executeWindowButtonAction(e, N::kDoubleClickType)) ||
                (use.doubleWindowTitlebarUsed && m_pointer.checkTitlebarAndPerformAction(false));
            if (triggerRan) {
                // The trigger stands in for the second click: no event is posted and the last
                // click record stays that of the first. The taps paused above still have to be
                // resumed.
                resumeTaps(TapOrder::WithoutGesturesFirst);
                return;
            }
            // A synthetic double click on a dock item would deliver only its first click.
            if (hasElement &&
                d.axAttributeValue(element, QStringLiteral("AXRole")).toString() == QLatin1String("AXDockItem")) {
                resumeTaps(TapOrder::WithoutGesturesFirst);
                std::lock_guard lock(m_mutex);
                m_doubleclicked = false;
                return;
            }
            doubleclicked = true;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_doubleclicked = doubleclicked;
    }

    if (pvl::pointerSystem().pressedMouseButtons() & pvl::PointerSystem::kLeftButtonMask) {
        // The user holds the button: only the release is posted.
        setMoving(false);
    } else {
        post(e);
        slowAppPause();
    }
    // The release reuses the press event, so its place, tap and click state match the press.
    e.type = Type::LeftMouseUp;
    post(e);
    // Stores the point of the press, not where the pointer is now, since the next call compares
    // points exactly. The time is taken after the release, so the slow-app pause does not count
    // towards the next interval.
    setLastLeftClick(p);
    resumeTaps(TapOrder::WithoutGesturesFirst);
}

void PVLPointerActions::rightclick()
{
    SyntheticEvent e = mouseEvent(Type::RightMouseDown, pointerLocation(), SyntheticEvent::kRightButton);
    const PVLWindowButtonUse use = m_pointer.windowButtonUse();
    // One configured button is enough to offer the click to the window button action. If that
    // declines, the normal right click follows.
    const bool buttonTriggers =
        use.rightFullScreenUsed || use.rightGreenButtonUsed || use.rightRedButtonUsed || use.rightOrangeButtonUsed;
    if (buttonTriggers && m_pointer.executeWindowButtonAction(e, N::kRightClickType))
        return;
    pauseTaps(TapOrder::WithGesturesFirst);
    setLastPerformedAction(kNoLastAction);
    post(e);
    slowAppPause();
    e.type = Type::RightMouseUp;
    post(e);
    resumeTaps(TapOrder::WithoutGesturesFirst);
}

// Sends its press and release through postMouseButtonEvent, without the window button triggers and
// double-click rules that leftclick applies first.
void PVLPointerActions::leftclickRemote()
{
    pauseTaps(TapOrder::WithoutGesturesFirst);
    setLastPerformedAction(kNoLastAction);
    postMouseButtonEvent(true);
    postMouseButtonEvent(false);
    resumeTaps(TapOrder::WithoutGesturesFirst);
}

// Clicks at one point with the modifier carried in the event flags; no modifier key is pressed.
// cmdClickDouble(true) sends press and release with state 1, then again with state 2, both at the
// point read at the start even if the pointer moves in between.
void PVLPointerActions::modifierClick(TapOrder order, quint64 flags, int clicks)
{
    pauseTaps(order);
    setLastPerformedAction(kNoLastAction);
    const QPointF p = pointerLocation();
    for (int n = 1; n <= clicks; ++n) {
        SyntheticEvent e = mouseEvent(Type::LeftMouseDown, p, SyntheticEvent::kLeftButton, n);
        e.flags = flags;
        post(e);
        e.type = Type::LeftMouseUp;
        post(e);
        // Tests for exactly these two flags, so the clicks with a single modifier skip the key
        // releases.
        if (flags == quint64(Flags::kCommand | Flags::kShift)) {
            // The held keys of the click are let go right after it.
            for (int key : {kCmdKeyCode, kShiftKeyCode}) {
                SyntheticEvent up;
                up.type = Type::KeyUp;
                up.keyCode = key;
                up.marker = pvl::EventMarkers::kPointer;
                post(up);
            }
        }
        pvl::clock().sleepFor(kModifierClickSettle);
        // The location is read again after the wait, so the move event reports where the pointer
        // is now and not the click's point.
        post(mouseEvent(Type::MouseMoved, pointerLocation(), SyntheticEvent::kLeftButton));
    }
    resumeTaps(TapOrder::WithoutGesturesFirst);
}

void PVLPointerActions::cmdClickDouble(bool twice)
{
    modifierClick(TapOrder::WithGesturesFirst, Flags::kCommand, twice ? 2 : 1);
}
void PVLPointerActions::altClick()
{
    modifierClick(TapOrder::WithoutGesturesFirst, Flags::kOption, 1);
}
void PVLPointerActions::shiftClick()
{
    modifierClick(TapOrder::WithoutGesturesFirst, Flags::kShift, 1);
}
void PVLPointerActions::ctrlClick()
{
    modifierClick(TapOrder::WithoutGesturesFirst, Flags::kControl, 1);
}
void PVLPointerActions::cmdShiftClick()
{
    modifierClick(TapOrder::WithoutGesturesFirst, Flags::kCommand | Flags::kShift, 1);
}

// Leaves the right button down. The press is not noted in m_heldRelease, so releaseHeldDrag does
// not end it; the caller has to follow with rightMouseUp.
void PVLPointerActions::rightMouseDown()
{
    pauseTaps(TapOrder::WithGesturesFirst);
    post(mouseEvent(Type::RightMouseDown, pointerLocation(), SyntheticEvent::kRightButton, 1));
    resumeTaps(TapOrder::WithGesturesFirst);
}

void PVLPointerActions::rightMouseUp()
{
    pauseTaps(TapOrder::WithGesturesFirst);
    post(mouseEvent(Type::RightMouseUp, pointerLocation(), SyntheticEvent::kRightButton, 1));
    resumeTaps(TapOrder::WithGesturesFirst);
}

// Runs in a fixed order: modifiers down, button press, optional release, modifiers up. A
// press-only call leaves its release in m_heldRelease, where a later release-only call or
// releaseHeldDrag finds it.
void PVLPointerActions::performCustomClick(const QString& launchPath, const QString& phaseText)
{
    const std::optional<CustomClick> click = parseCustomClick(launchPath);
    // Checked before any tap is paused or modifier sent, so a malformed row leaves no state
    // behind.
    if (!click) {
        PVLLog("ACT", "custom click without its button digits: nothing clicked");
        return;
    }
    enum Phase
    {
        PressAndRelease = 0,
        PressOnly = 1,
        ReleaseOnly = 2
    };
    // Empty or non-numeric text converts to 0, which is press and release.
    const int phase = phaseText.trimmed().toInt();
    const quint64 k = click->mask;

    pauseTaps(TapOrder::WithGesturesFirst);
    setLastPerformedAction(kNoLastAction);

    // The modifiers: fn (unless the mask stands for a numeric-pad key), then shift, ctrl,
    // opt and cmd, each pressed with the flags sent so far; the others are let go.
    quint64 sent = 0;
    const bool fnPressed = (k & Flags::kFn) && !(k & Flags::kNumericPad);
    if (fnPressed) {
        sent |= Flags::kFn;
        setModifierState(Modifier::Function, true, sent);
    } else {
        setModifierState(Modifier::Function, false);
    }
    static const std::pair<Modifier, quint64> kOrder[] = {{Modifier::Shift, Flags::kShift},
                                                          {Modifier::Control, Flags::kControl},
                                                          {Modifier::Opt, Flags::kOption},
                                                          {Modifier::Cmd, Flags::kCommand}};
    // The flags build up along the order. For a mask of shift and cmd, shift goes out with the
    // shift flag, ctrl and opt are let go, and cmd goes out with both flags.
    for (const auto& [modifier, flag] : kOrder) {
        if (k & flag) {
            sent |= flag;
            setModifierState(modifier, true, sent);
        } else {
            setModifierState(modifier, false);
        }
    }

    const QPointF p = pointerLocation();
    std::optional<SyntheticEvent> held;
    // Presses one button and keeps a copy in `held`, which later decides about the release. Right
    // and middle drags are enabled before the press is posted, the left drag after it.
    auto press = [&](Type type, int button, int dragType) {
        SyntheticEvent e = mouseEvent(type, p, button);
        e.flags = sent;
        if (dragType != N::kLeftDrag)
            m_pointer.enableSynthDrag(dragType);
        post(e);
        if (dragType == N::kLeftDrag)
            m_pointer.enableSynthDrag(dragType);
        held = e;
    };
    // These clicks post their own releases and never fill `held`, so in the press-and-release
    // phase no extra release follows.
    if (click->left == 2 || click->left == 3) {
        SyntheticEvent e = mouseEvent(Type::LeftMouseDown, pointerLocation(), SyntheticEvent::kLeftButton);
        for (int n = 1; n <= click->left; ++n) {
            e.clickState = n;
            e.type = Type::LeftMouseDown;
            post(e);
            e.type = Type::LeftMouseUp;
            post(e);
        }
    } else if (phase == ReleaseOnly) {
        // Nothing pressed: the release of an earlier press-only click follows.
    } else if (click->left != 0) {
        press(Type::LeftMouseDown, SyntheticEvent::kLeftButton, N::kLeftDrag);
    } else if (click->right != 0) {
        press(Type::RightMouseDown, SyntheticEvent::kRightButton, N::kRightDrag);
    } else if (click->middle != 0) {
        press(Type::OtherMouseDown, SyntheticEvent::kCenterButton, N::kOtherDrag);
    }
    slowAppPause();

    // For "100", phase 0 presses, fills `held` and releases here. Phase 1 skips this block, so
    // `held` survives to the block below. Phase 2 has no press of its own and builds a fresh
    // release at the current point.
    const bool release = phase == ReleaseOnly || (phase != PressOnly && held);
    if (release && (click->left || click->right || click->middle)) {
        const Type up = click->left ? Type::LeftMouseUp : click->right ? Type::RightMouseUp : Type::OtherMouseUp;
        const int button = click->left ? SyntheticEvent::kLeftButton
            : click->right             ? SyntheticEvent::kRightButton
                                       : SyntheticEvent::kCenterButton;
        SyntheticEvent e = held ? *held : mouseEvent(up, p, button);
        e.type = up;
        e.flags = sent;
        e.marker = pvl::EventMarkers::kPointer;
        if (click->left)
            m_pointer.disableSynthDrag();
        post(e);
        m_pointer.disableSynthDrag();
        held.reset();
    }
    {
        // A press-only click keeps its button down until a release-only one (or until
        // the program lets go of it).
        std::lock_guard lock(m_mutex);
        // Reached with a value just for a press-only click, as a release above empties `held`. The
        // stored event is turned into the matching release now, so whoever posts it later needs no
        // knowledge of the button.
        if (held) {
            SyntheticEvent up = *held;
            up.type = up.type == Type::LeftMouseDown ? Type::LeftMouseUp
                : up.type == Type::RightMouseDown    ? Type::RightMouseUp
                                                     : Type::OtherMouseUp;
            // The modifiers are let go at the end of this call, so a release posted later must not
            // carry them.
            up.flags = 0;
            m_heldRelease = up;
        } else if (phase == ReleaseOnly) {
            m_heldRelease.reset();
        }
    }

    // Let go after the button events, so the click happens while they are held. Modifiers outside
    // the mask were already let go before the press.
    if (fnPressed)
        setModifierState(Modifier::Function, false);
    for (const auto& [modifier, flag] : kOrder)
        if (k & flag)
            setModifierState(modifier, false);
    resumeTaps(TapOrder::WithoutGesturesFirst);
}

// ---- drags -----------------------------------------------------------------------------------

void PVLPointerActions::startDrag()
{
    // Pauses one tap and leaves it paused on return: stopDrag or releaseHeldDrag turns it on
    // again.
    if (m_n.taps)
        m_n.taps->disableEventTapWithoutGestures();
    m_pointer.enableSynthDrag(N::kLeftDrag);
    setLastPerformedAction(kNoLastAction);
    SyntheticEvent e = mouseEvent(Type::LeftMouseDown, pointerLocation(), SyntheticEvent::kLeftButton);
    e.fromSource = false;
    e.tap = pvl::pointerSystem().screenZoomOn() ? pvl::EventTap::Session : pvl::EventTap::HID;
    post(e);
    std::lock_guard lock(m_mutex);
    e.type = Type::LeftMouseUp;
    m_heldRelease = e;
    // Tells releaseHeldDrag to turn the tap back on. A press-only custom click leaves this unset,
    // because it resumes its taps before returning.
    m_dragTapPaused = true;
}

void PVLPointerActions::stopDrag()
{
    m_pointer.disableSynthDrag();
    setLastPerformedAction(kNoLastAction);
    // The release is posted when the system still reports the left button down, so a drag already
    // ended gets no second release. The drag state and the tap are reset either way.
    if (pvl::pointerSystem().pressedMouseButtons() & pvl::PointerSystem::kLeftButtonMask) {
        SyntheticEvent e = mouseEvent(Type::LeftMouseUp, pointerLocation(), SyntheticEvent::kLeftButton);
        e.fromSource = false;
        e.tap = pvl::pointerSystem().screenZoomOn() ? pvl::EventTap::Session : pvl::EventTap::HID;
        post(e);
    }
    {
        std::lock_guard lock(m_mutex);
        m_heldRelease.reset();
        m_dragTapPaused = false;
    }
    if (m_n.taps)
        m_n.taps->enableEventTapWithoutGestures();
}

void PVLPointerActions::releaseHeldDrag()
{
    std::optional<SyntheticEvent> release;
    bool tapPaused = false;
    {
        std::lock_guard lock(m_mutex);
        // Taking the release out under the lock means two threads calling at once cannot both post
        // it. The events themselves are posted after the lock is dropped.
        release = std::exchange(m_heldRelease, std::nullopt);
        tapPaused = std::exchange(m_dragTapPaused, false);
    }
    if (!release)
        return;
    PVLLog("ACT", "releasing the held synthetic drag");
    // The stored event still has the point where the press happened. Moving it to the pointer ends
    // the drag where it is now instead of back at its start.
    release->location = pointerLocation();
    m_pointer.disableSynthDrag();
    post(*release);
    if (tapPaused && m_n.taps)
        m_n.taps->enableEventTapWithoutGestures();
}

// Keyboard shortcuts and plain clicks as synthetic events: the binding sender with its
// variants for virtual machines and for sending to the system, the release and re-press
// of held modifiers, and the left and middle mouse routines.

#include "actions/PVLActions.h"

#include "dispatch/PVLEventSource.h"
#include "dispatch/PVLShortcutter.h"
#include "model/PVLKeyBinding.h"
#include "model/PVLModifierFlags.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventMarkers.h"

namespace {

using pvl::EventTap;
using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;
namespace Flags = PVLModifierFlags;

// Turns a key binding into synthetic key events, and posts the plain mouse clicks. A binding is
// parsed into a key code and modifier flags, then goes one of four ways: key events for a virtual
// machine in front, one combined pointer operation, the full sender with modifier messages, or the
// new-style sender that lifts and restores held modifiers. The full and new-style senders need
// m_source from setupWithSource to send the key. The event taps are paused around the posting, and
// each path that pauses them must resume them, early returns included.
constexpr double kShortcutPause = 0.06;
constexpr double kParallelsModifierPause = 0.1;
constexpr int kEscapeKey = 53;

// The primitives' messages that press (with flags) and release one modifier key.
struct ModifierMessages
{
    quint64 flag;
    const char* press;
    const char* release;
};
const ModifierMessages kModifierMessages[] = {
    {quint64(Flags::kFn), "setFunctionState:withFlags:", "setFunctionState:"},
    {quint64(Flags::kControl), "setControlState:withFlags:", "setControlState:"},
    {quint64(Flags::kOption), "setOptState:withFlags:", "setOptState:"},
    {quint64(Flags::kShift), "setShiftState:withFlags:", "setShiftState:"},
    {quint64(Flags::kCommand), "setCmdState:withFlags:", "setCmdState:"},
};
// A flag that is not in the table falls back to the first entry, fn, so callers should pass just
// the five flags listed above.
const ModifierMessages& messagesFor(quint64 flag)
{
    for (const ModifierMessages& m : kModifierMessages)
        if (m.flag == flag)
            return m;
    return kModifierMessages[0];
}
// Returns 0 when no prefix has the flag; the callers here pass single modifier flags, never a
// combination, because the comparison is for equality.
int modifierKeyCode(quint64 flag)
{
    for (const PVLKeyBinding::Prefix& p : PVLKeyBinding::kPrefixes)
        if (p.flag == flag)
            return p.keyCode;
    return 0;
}

// Keys that must carry the numeric-pad flag when posted: 124 lies in the first range and gives
// true, 65 is in the list, and 66 is in neither.
bool isNumericPadKey(qint64 keyCode)
{
    if (keyCode >= 123 && keyCode <= 126)
        return true;
    for (int code : {65, 67, 69, 71, 75, 76, 82})
        if (keyCode == code)
            return true;
    return false;
}

SyntheticEvent keyEvent(Type type, int keyCode, quint64 flags, qint64 marker, EventTap tap, bool fromSource = true)
{
    SyntheticEvent e;
    e.type = type;
    e.keyCode = keyCode;
    e.flags = flags;
    e.marker = marker;
    e.tap = tap;
    e.fromSource = fromSource;
    return e;
}

// Keeps a parsed code within 16 bits: -1 becomes 0 and 70000 becomes 65535, where a bare cast
// would let the odd value through.
int keyCodeForPosting(qint64 code)
{
    return int(std::clamp<qint64>(code, 0, 0xFFFF));
}

} // namespace

// ---- posting ---------------------------------------------------------------------------------

void PVLActions::releaseSyntheticModifiers(quint64 mask)
{
    topicPerform(PVLActionTopicId::Pointer, QStringLiteral("disableFlags:"), {qint64(mask)});
}

// Calls must be paired with resumeTaps on the same path. Without linked taps both do nothing.
void PVLActions::pauseTaps()
{
    if (m_n.taps) {
        m_n.taps->disableEventTapWithGestures();
        m_n.taps->disableEventTapWithoutGestures();
    }
}

void PVLActions::resumeTaps()
{
    if (m_n.taps) {
        m_n.taps->enableEventTapWithGestures();
        m_n.taps->enableEventTapWithoutGestures();
    }
}

void PVLActions::post(pvl::SyntheticEvent event)
{
    pvl::eventPoster().post(event);
}

PVLKeyCombo PVLActions::hotkeyForBinding(const QString& binding)
{
    const PVLKeyBinding::Parsed parsed = PVLKeyBinding::parse(binding);
    return {parsed.keyCode, parsed.flags};
}

// Picks up a postponed settings change first, then reads the delay switch straight from the user
// defaults, since it is not part of the mirrored settings.
void PVLActions::performShortcutForBinding(const QString& binding, bool upThemNot)
{
    applySettingsWhenActive();
    performShortcutForBinding(binding, upThemNot,
                              pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLNoShortcutDelay")));
}

// Order of the full sender: release held modifiers the binding lacks, press the ones it has, post
// the key, drop the sent flags, press the held ones again. With upThemNot the release and the
// second press are both left out, so the user's held modifiers stay as they are.
void PVLActions::performShortcutForBinding(const QString& binding, bool upThemNot, bool noDelay)
{
    using T = PVLActionTopicId;
    // An empty binding sends nothing on every path (the virtual-machine and the older
    // paths would otherwise send key code 0).
    if (binding.isEmpty())
        return;
    if (m_n.context && m_n.context->parallelsInFront()) {
        performShortcutForBindingParallels(binding, upThemNot);
        return;
    }
    if (m_n.context && m_n.context->oldShortcutSending()) {
        const PVLKeyCombo combo = hotkeyForBinding(binding);
        topicPerform(T::Pointer, QStringLiteral("sendIOHIDShortcutComplete:keyCode:"),
                     {qint64(combo.modifiers), combo.keyCode});
        return;
    }

    pauseTaps();
    // The taps are already paused here, so this exit has to resume them; otherwise they would stay
    // off after a shortcut that was never sent.
    if (!m_source) {
        resumeTaps();
        return;
    }
    // Taken before any modifier message goes out, because the messages below change what counts as
    // held and the restore at the end needs the user's own state.
    const quint64 held = m_source->currentEventFlags();
    const PVLKeyBinding::Parsed parsed = PVLKeyBinding::parse(binding);
    quint64 sent = 0;
    // The flags build up as the table is walked. For a binding with two modifiers, the first press
    // carries one flag and the second press carries both, as with keys pressed one after the
    // other.
    for (const PVLKeyBinding::Prefix& p : PVLKeyBinding::kPrefixes) {
        const ModifierMessages& m = messagesFor(p.flag);
        if (parsed.flags & p.flag) {
            sent |= p.flag;
            topicPerform(T::Pointer, QLatin1String(m.press), {true, qint64(sent)});
        } else if (!upThemNot && (held & p.flag)) {
            topicPerform(T::Pointer, QLatin1String(m.release), {false});
        }
    }
    // Recorded before the fn and numeric-pad flags are added, so the context sees the modifiers
    // the binding asked for and not the extras the key needs.
    if (m_n.context) {
        m_n.context->setLastSentModifiers(sent);
        m_n.context->setLastSentKeyCode(parsed.keyCode);
    }

    const qint64 keyCode = parsed.keyCode;
    if (PVLShortcutter::isAllowedFN(keyCode)) {
        sent |= Flags::kFn;
        topicPerform(T::Pointer, QLatin1String(messagesFor(Flags::kFn).press), {true, qint64(sent)});
    }
    bool escapeThroughPrimitives = false;
    // The numeric-pad flag travels with the key event and has no press message. Escape takes the
    // other route only together with both Option and Command; with Command alone it is posted like
    // other keys.
    if (isNumericPadKey(keyCode))
        sent |= Flags::kNumericPad;
    else if (keyCode == kEscapeKey && (sent & Flags::kOption) && (sent & Flags::kCommand))
        escapeThroughPrimitives = true;

    if (escapeThroughPrimitives) {
        topicPerform(T::System, QStringLiteral("postNormalKeyCode:down:"), {kEscapeKey, true});
        topicPerform(T::System, QStringLiteral("postNormalKeyCode:down:"), {kEscapeKey, false});
    } else {
        // One event object: the key-down, then the same event turned into its key-up.
        SyntheticEvent e = keyEvent(Type::KeyDown, keyCodeForPosting(keyCode), sent, PVLEventSource::kKeyboardMarker,
                                    EventTap::Session);
        post(e);
        // The key-up carries no flags, unlike the key-down; the modifiers themselves are dropped
        // by the next pointer operation.
        e.type = Type::KeyUp;
        e.flags = 0;
        post(e);
    }
    topicPerform(T::Pointer, QStringLiteral("disableFlags:"), {qint64(sent)});
    // Uses the state saved at the start. A modifier that was both held and part of the binding is
    // pressed again too, because disableFlags has just dropped it.
    if (!upThemNot) {
        for (quint64 flag : {Flags::kCommand, Flags::kFn, Flags::kShift, Flags::kOption, Flags::kControl})
            if (held & quint64(flag))
                topicPerform(T::Pointer, QLatin1String(messagesFor(flag).press), {true, qint64(held)});
    }
    topicPerform(T::System, QStringLiteral("moveMouseALittle"));
    resumeTaps();
    SyntheticEvent appDefined;
    appDefined.type = Type::ApplicationDefined;
    appDefined.tap = EventTap::Application;
    appDefined.fromSource = false;
    post(appDefined);
    // With noDelay only the 0.06 second wait is skipped; the second small mouse move still
    // happens.
    if (!noDelay)
        pvl::clock().sleepFor(kShortcutPause);
    topicPerform(T::System, QStringLiteral("moveMouseALittle"));
}

// Sends the modifiers as key events of their own with no flags set, so the receiver has to derive
// the combination from the keys that are down. The second argument has no effect here, and held
// modifiers are neither read nor restored.
void PVLActions::performShortcutForBindingParallels(const QString& binding, bool)
{
    pauseTaps();
    const PVLKeyBinding::Parsed parsed = PVLKeyBinding::parse(binding);
    for (const PVLKeyBinding::Prefix& p : PVLKeyBinding::kPrefixes)
        if (parsed.flags & p.flag)
            post(keyEvent(Type::KeyDown, p.keyCode, 0, PVLEventSource::kKeyboardMarker, EventTap::HID, false));
    // Gives the modifier presses 0.1 seconds to arrive before the main key follows.
    pvl::clock().sleepFor(kParallelsModifierPause);
    const int key = keyCodeForPosting(parsed.keyCode);
    post(keyEvent(Type::KeyDown, key, 0, PVLEventSource::kKeyboardMarker, EventTap::HID));
    post(keyEvent(Type::KeyUp, key, 0, PVLEventSource::kKeyboardMarker, EventTap::HID));
    for (quint64 flag : {Flags::kCommand, Flags::kShift, Flags::kOption, Flags::kControl, Flags::kFn})
        if (parsed.flags & quint64(flag))
            post(keyEvent(Type::KeyUp, modifierKeyCode(flag), 0, PVLEventSource::kKeyboardMarker, EventTap::HID));
    resumeTaps();
}

// Lifts whatever the user holds, posts the key with the binding's flags on the event itself, then
// presses the held modifiers again. When the context disables lifting, the full sender takes over.
// Without a source no key is posted, but the modifiers are still lifted and pressed.
void PVLActions::performNewStyleShortcutForBinding(const QString& binding)
{
    if (binding.isEmpty())
        return;
    if (m_n.context && m_n.context->disableUpping()) {
        performShortcutForBinding(binding);
        return;
    }
    pauseTaps();
    // Must be read before upThemAll, whose events would change the answer; the same value then
    // drives the restore.
    const quint64 held = pvl::eventPoster().heldModifierFlags();
    upThemAll(held);
    if (m_source) {
        // fn is not read here: a binding that starts with it sends key code 63.
        const PVLKeyBinding::Parsed parsed = PVLKeyBinding::parse(binding, ~quint64(Flags::kFn));
        const int key = keyCodeForPosting(parsed.keyCode);
        // The keyboard marker lets the program's keyboard tap pass the shortcut on.
        post(keyEvent(Type::KeyDown, key, parsed.flags, PVLEventSource::kKeyboardMarker, EventTap::Session));
        post(keyEvent(Type::KeyUp, key, 0, PVLEventSource::kKeyboardMarker, EventTap::Session));
    }
    downThemAgain(held);
    resumeTaps();
}

// Posts a key-down and a key-up per held modifier, with empty flags and the pointer marker, which
// differs from the keyboard marker on the shortcut itself. The result tells whether there was
// anything to lift; zero flags post nothing.
bool PVLActions::upThemAll(quint64 flags)
{
    bool any = false;
    for (quint64 flag : {Flags::kFn, Flags::kCommand, Flags::kOption, Flags::kShift, Flags::kControl}) {
        if (!(flags & quint64(flag)))
            continue;
        any = true;
        post(keyEvent(Type::KeyDown, modifierKeyCode(flag), 0, PVLEventSource::kPointerMarker, EventTap::Session));
        post(keyEvent(Type::KeyUp, modifierKeyCode(flag), 0, PVLEventSource::kPointerMarker, EventTap::Session));
    }
    return any;
}

// Posts key-downs without key-ups, so the modifiers count as held again after the shortcut.
void PVLActions::downThemAgain(quint64 flags)
{
    for (quint64 flag : {Flags::kCommand, Flags::kShift, Flags::kOption, Flags::kControl})
        if (flags & quint64(flag))
            post(keyEvent(Type::KeyDown, modifierKeyCode(flag), 0, PVLEventSource::kPointerMarker, EventTap::Session));
}

// ---- clicks ------------------------------------------------------------------------------------

void PVLActions::postMouse(Type type, int button, int clickState, bool flagsAsCreated, EventTap tap)
{
    pauseTaps();
    SyntheticEvent e;
    e.type = type;
    e.button = button;
    e.clickState = clickState;
    e.location = pvl::desktop().pointerLocation();
    e.marker = PVLEventSource::kPointerMarker;
    // An event made from the shared source carries the held modifiers.
    e.flags = flagsAsCreated ? pvl::eventPoster().heldModifierFlags() : 0;
    e.tap = tap;
    post(e);
    resumeTaps();
}

void PVLActions::middleMouseDown()
{
    postMouse(Type::OtherMouseDown, SyntheticEvent::kCenterButton, 1, true, EventTap::HID);
}
void PVLActions::middleMouseUp()
{
    postMouse(Type::OtherMouseUp, SyntheticEvent::kCenterButton, 0, true, EventTap::HID);
}
void PVLActions::rightMouseDown()
{
    // The right button goes through the pointer topic, so its events are made there and not by
    // postMouse.
    topicPerform(PVLActionTopicId::Pointer, QStringLiteral("rightMouseDown"), {}, nullptr);
}
void PVLActions::rightMouseUp()
{
    topicPerform(PVLActionTopicId::Pointer, QStringLiteral("rightMouseUp"), {}, nullptr);
}
void PVLActions::leftMouseDown()
{
    postMouse(Type::LeftMouseDown, SyntheticEvent::kLeftButton, 1, true, EventTap::Session);
}
void PVLActions::leftMouseUp()
{
    postMouse(Type::LeftMouseUp, SyntheticEvent::kLeftButton, 1, true, EventTap::Session);
}
void PVLActions::leftMouseDownForSpaceSwitch()
{
    // Differs from leftMouseDown in the flags alone: held modifiers are left off the event.
    postMouse(Type::LeftMouseDown, SyntheticEvent::kLeftButton, 1, false, EventTap::Session);
}

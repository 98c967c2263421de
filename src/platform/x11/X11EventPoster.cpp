#include "platform/x11/X11EventPoster.h"

#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"
#include "platform/x11/X11KeyCodes.h"

#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/core/Clock.h"

#include <cmath>

namespace pvl {

namespace {

using Type = SyntheticEvent::Type;
using Kind = OwnEventTable::Kind;

constexpr quint64 kPostedModifiers =
    EventFlags::kCommand | EventFlags::kOption | EventFlags::kControl | EventFlags::kShift;

bool isButtonDown(Type t)
{
    return t == Type::LeftMouseDown || t == Type::RightMouseDown || t == Type::OtherMouseDown;
}
bool isButtonUp(Type t)
{
    return t == Type::LeftMouseUp || t == Type::RightMouseUp || t == Type::OtherMouseUp;
}
bool isMotion(Type t)
{
    return t == Type::MouseMoved || t == Type::LeftMouseDragged || t == Type::RightMouseDragged ||
        t == Type::OtherMouseDragged;
}

int buttonOf(const SyntheticEvent& e)
{
    switch (e.type) {
    case Type::LeftMouseDown:
    case Type::LeftMouseUp:
        return xButtonForEventButton(SyntheticEvent::kLeftButton);
    case Type::RightMouseDown:
    case Type::RightMouseUp:
        return xButtonForEventButton(SyntheticEvent::kRightButton);
    default:
        return xButtonForEventButton(e.button);
    }
}

} // namespace

int xButtonForEventButton(int button)
{
    switch (button) {
    case SyntheticEvent::kLeftButton:
        return 1;
    case SyntheticEvent::kRightButton:
        return 3;
    case SyntheticEvent::kCenterButton:
        return 2;
    default:
        // Buttons 4 to 7 are the wheel; the side buttons follow.
        return button > 2 ? button + 5 : -1;
    }
}

int eventButtonForXButton(int xButton)
{
    switch (xButton) {
    case 1:
        return SyntheticEvent::kLeftButton;
    case 3:
        return SyntheticEvent::kRightButton;
    case 2:
        return SyntheticEvent::kCenterButton;
    default:
        return xButton >= 8 ? xButton - 5 : -1;
    }
}

X11EventPoster::X11EventPoster(X11Connection& connection, OwnEventTable& ownEvents) : m_x(connection), m_own(ownEvents)
{
    xcb_connection_t* c = m_x.connection();
    if (!c)
        return;
    X11Reply<xcb_test_get_version_reply_t> test(xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr));
    m_xtest = test != nullptr;
    X11Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    m_xkb = xkb && xkb->supported;
}

X11EventPoster::~X11EventPoster()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int key : std::exchange(m_boundSpares, {}))
        unbindSpareKey(key);
    if (m_x.connection())
        m_x.flush();
}

void X11EventPoster::post(const SyntheticEvent& e)
{
    if (e.type == Type::SystemDefined && m_xtest) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (postMediaKey(e))
            return;
    }
    if (e.type == Type::SystemDefined || e.type == Type::ApplicationDefined || e.type == Type::Gesture || !m_xtest) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recorded.append(e);
        if (m_recorded.size() > kRecordedLimit)
            m_recorded.removeFirst();
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 marker = e.marker;
    if ((e.type == Type::KeyDown || e.type == Type::KeyUp) && !e.text.isEmpty()) {
        postText(e);
        m_x.flush();
        return;
    }

    if (e.type == Type::FlagsChanged) {
        // The flags say whether the modifier key is now down or up.
        const quint64 flag = X11KeyCodes::flagOfModifierKey(e.keyCode);
        const int key = X11KeyCodes::xKeyCodeForVirtual(e.keyCode);
        if (flag && key > 0) {
            const bool down = (e.flags & flag) != 0;
            // A modifier the user holds is theirs: the program's press and release of it
            // leave the key as the hand has it. The hand's press can still be on its way
            // through the raw stream (the grab that ran the trigger is another stream):
            // a key the server has down that the program did not press is the hand's too.
            if (down) {
                const bool theHands =
                    m_userHeld.contains(key) || (!m_programHeld.contains(key) && heldModifierKeys().contains(key));
                if (theHands)
                    m_leftToUser.insert(key);
                else {
                    m_leftToUser.remove(key);
                    fakeKey(true, key, marker);
                }
                m_programHeld.insert(key);
                m_released.removeAll(key);
            } else {
                if (!m_leftToUser.remove(key) && !m_userHeld.contains(key))
                    fakeKey(false, key, marker);
                m_programHeld.remove(key);
            }
        }
        m_x.flush();
        return;
    }

    const bool isKey = e.type == Type::KeyDown || e.type == Type::KeyUp;
    const int key = isKey ? X11KeyCodes::xKeyCodeForVirtual(e.keyCode) : 0;
    // A modifier key posted as a key is left to its own flags (the program presses and
    // releases the user's modifiers that way).
    const bool plainKey = isKey && key > 0 && !X11KeyCodes::flagOfModifierKey(e.keyCode);
    if (isKey && m_beforeKeys)
        m_beforeKeys();
    // The modifiers the event asks for and the server does not hold are pressed around
    // it; for a key, those it does not ask for are let go of first.
    quint64 wanted = e.flags & kPostedModifiers;
    if (isKey)
        wanted &= ~X11KeyCodes::flagOfModifierKey(e.keyCode);
    if (plainKey && e.type == Type::KeyDown)
        releaseUnwantedModifiers(wanted, key, marker);
    const QList<int> pressed = pressMissingModifiers(wanted, marker);

    if (isKey) {
        if (key > 0)
            fakeKey(e.type == Type::KeyDown, key, marker);
        if (key > 0 && !plainKey) {
            if (e.type == Type::KeyDown)
                m_programHeld.insert(key);
            else
                m_programHeld.remove(key);
        }
    } else if (isButtonDown(e.type) || isButtonUp(e.type)) {
        const int button = buttonOf(e);
        moveTo(e.location, marker);
        if (button > 0)
            fakeButton(isButtonDown(e.type), button, marker);
    } else if (isMotion(e.type)) {
        moveTo(e.location, marker);
    } else if (e.type == Type::ScrollWheel) {
        const auto steps = [&](int delta, int positiveButton, int negativeButton) {
            const int button = delta > 0 ? positiveButton : negativeButton;
            for (int i = 0; i < std::abs(delta); ++i) {
                fakeButton(true, button, marker);
                fakeButton(false, button, marker);
            }
        };
        steps(e.scrollY, 4, 5);
        steps(e.scrollX, 6, 7);
    }

    for (int modifierKey : pressed)
        fakeKey(false, modifierKey, marker);
    if (plainKey && e.type == Type::KeyUp)
        restoreModifiers(marker);
    m_x.flush();
}

void X11EventPoster::postText(const SyntheticEvent& e)
{
    const QList<uint> codePoints = e.text.toUcs4();
    if (codePoints.isEmpty())
        return;
    if (m_beforeKeys)
        m_beforeKeys();
    if (e.type == Type::KeyUp) {
        const int key = m_textKeys.take(e.text);
        if (key <= 0)
            return;
        fakeKey(false, key, e.marker);
        restoreModifiers(e.marker);
        if (m_boundSpares.contains(key)) {
            // Unbound once the client has had time to read the binding for the press.
            clock().callAfter(kSpareKeyHold, [this, key, alive = std::weak_ptr<int>(m_alive)] {
                const auto keep = alive.lock();
                if (!keep)
                    return;
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_boundSpares.removeOne(key) && !m_textKeys.values().contains(key)) {
                    unbindSpareKey(key);
                    m_x.flush();
                }
            });
        }
        return;
    }
    const char32_t character = codePoints.first();
    const std::optional<KeyStroke> stroke = m_keys ? m_keys->keyForCharacter(character) : std::nullopt;
    int key = stroke ? X11KeyCodes::xKeyCodeForVirtual(stroke->keyCode) : -1;
    quint64 flags = key > 0 ? stroke->flags & kPostedModifiers : 0;
    if (key <= 0) {
        const xkb_keysym_t keysym = xkb_utf32_to_keysym(character);
        key = keysym == XKB_KEY_NoSymbol ? 0 : bindSpareKey(keysym);
        flags = 0;
    }
    if (key <= 0)
        return;
    releaseUnwantedModifiers(flags, key, e.marker);
    const QList<int> pressed = pressMissingModifiers(flags, e.marker);
    fakeKey(true, key, e.marker);
    for (int modifierKey : pressed)
        fakeKey(false, modifierKey, e.marker);
    m_textKeys.insert(e.text, key);
}

int X11EventPoster::bindSpareKey(quint32 keysym)
{
    xcb_connection_t* c = m_x.connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    X11Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr));
    if (!map || map->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    int spare = 0;
    // The highest free key code: the low ones are where keyboards have keys.
    for (int i = count - 1; i >= 0 && !spare; --i) {
        const int key = first + i;
        if (m_boundSpares.contains(key))
            continue;
        bool empty = true;
        for (int j = 0; j < per && empty; ++j)
            empty = syms[i * per + j] == XCB_NO_SYMBOL;
        if (empty)
            spare = key;
    }
    if (!spare)
        return 0;
    const xcb_keysym_t both[2] = {keysym, keysym};
    xcb_change_keyboard_mapping(c, 1, xcb_keycode_t(spare), 2, both);
    // The clients learn the new binding from a notification; the press follows once the
    // server has made it and the clients have had a moment to read it.
    X11Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    clock().sleepFor(kSpareKeySettle);
    m_boundSpares.append(spare);
    return spare;
}

void X11EventPoster::unbindSpareKey(int xKeyCode)
{
    const xcb_keysym_t none[2] = {XCB_NO_SYMBOL, XCB_NO_SYMBOL};
    xcb_change_keyboard_mapping(m_x.connection(), 1, xcb_keycode_t(xKeyCode), 2, none);
}

QList<int> X11EventPoster::pressMissingModifiers(quint64 flags, qint64 marker)
{
    QList<int> pressed;
    if (!flags)
        return pressed;
    const quint64 held = heldModifierFlags();
    // The flags held by the program's own modifier keys stay down until it lets go of
    // them; the others can go up at any moment: the hand (or a tool sending keys in a
    // burst) may let go of a modifier between this read and the key posted next.
    quint64 ownHeld = 0;
    for (int key : m_programHeld)
        if (!m_leftToUser.contains(key))
            ownHeld |= X11KeyCodes::flagOfModifierKey(X11KeyCodes::virtualForXKeyCode(key));
    const quint64 handHeld = flags & held & ~ownHeld;
    const QList<int> down = handHeld ? heldModifierKeys() : QList<int>();
    for (const X11KeyCodes::ModifierRole& role : X11KeyCodes::modifierRoles()) {
        if (!(flags & role.flag))
            continue;
        const int left = X11KeyCodes::xKeyCodeForVirtual(role.leftKey);
        const int right = X11KeyCodes::xKeyCodeForVirtual(role.rightKey);
        if (!(held & role.flag)) {
            if (left > 0) {
                fakeKey(true, left, marker);
                pressed.prepend(left);
            }
            continue;
        }
        if (!(handHeld & role.flag))
            continue;
        // Held by the hand alone: the program holds the modifier too, with the twin of the
        // key the hand holds, so that the key comes with it whenever the hand lets go. The
        // twin has to give the same modifier in the current keymap (the right Alt is AltGr
        // in many layouts).
        for (int twin : {left, right}) {
            if (twin > 0 && !down.contains(twin) && keyGivesModifier(twin, role.xMask)) {
                fakeKey(true, twin, marker);
                pressed.prepend(twin);
                break;
            }
        }
    }
    return pressed;
}

bool X11EventPoster::keyGivesModifier(int xKeyCode, quint16 xMask) const
{
    if (!xMask)
        return false;
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map)
        return false;
    const int perModifier = map->keycodes_per_modifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (!(xMask & (1u << modifier)))
            continue;
        for (int i = 0; i < perModifier; ++i)
            if (codes[modifier * perModifier + i] == xKeyCode)
                return true;
    }
    return false;
}

QList<int> X11EventPoster::heldModifierKeys() const
{
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_query_keymap_reply_t> map(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    QList<int> held;
    if (!map)
        return held;
    for (int key = 0; key < 256; ++key)
        if ((map->keys[key / 8] >> (key % 8)) & 1)
            if (X11KeyCodes::flagOfModifierKey(X11KeyCodes::virtualForXKeyCode(key)) & kPostedModifiers)
                held.append(key);
    return held;
}

void X11EventPoster::releaseUnwantedModifiers(quint64 wanted, int exceptKey, qint64 marker)
{
    for (int key : heldModifierKeys()) {
        const quint64 flag = X11KeyCodes::flagOfModifierKey(X11KeyCodes::virtualForXKeyCode(key));
        // The program's own held modifiers (the phone remote's) stay: they are meant for
        // the keys it posts.
        if (key == exceptKey || (wanted & flag) || m_programHeld.contains(key))
            continue;
        fakeKey(false, key, marker);
        m_pressedForUser.remove(key);
        if (!m_released.contains(key))
            m_released.append(key);
    }
}

void X11EventPoster::restoreModifiers(qint64 marker)
{
    for (int key : std::exchange(m_released, {})) {
        if (!m_userHeld.contains(key))
            continue;
        m_pressedForUser.insert(key);
        fakeKey(true, key, marker);
    }
}

void X11EventPoster::noteObservedKey(const RawInputEvent& e)
{
    if (e.own || (e.type != RawInputEvent::Type::KeyDown && e.type != RawInputEvent::Type::KeyUp))
        return;
    const int key = e.nativeCode;
    if (!(X11KeyCodes::flagOfModifierKey(X11KeyCodes::virtualForXKeyCode(key)) & kPostedModifiers))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (e.type == RawInputEvent::Type::KeyDown) {
        // Down again by the user's hand: nothing to press for them.
        m_userHeld.insert(key);
        m_pressedForUser.remove(key);
        m_released.removeAll(key);
        return;
    }
    m_userHeld.remove(key);
    // The key is up for the program too, whoever pressed it.
    m_programHeld.remove(key);
    // The user let go while the key was down on their behalf (or while it was let go
    // of for a posted key): the key pressed for them goes up too.
    if (m_pressedForUser.remove(key) && m_xtest) {
        fakeKey(false, key, EventMarkers::kKeyboard);
        m_x.flush();
    }
}

void X11EventPoster::setGrabHooks(std::function<void()> beforeKeys,
                                  std::function<void(OwnEventTable::Kind, int, qint64)> ownPress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_beforeKeys = std::move(beforeKeys);
    m_ownPress = std::move(ownPress);
}

void X11EventPoster::fakeKey(bool press, int xKeyCode, qint64 marker)
{
    if (press && m_ownPress)
        m_ownPress(Kind::KeyPress, xKeyCode, marker);
    m_own.add(press ? Kind::KeyPress : Kind::KeyRelease, xKeyCode, marker);
    xcb_test_fake_input(m_x.connection(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, uint8_t(xKeyCode), XCB_CURRENT_TIME,
                        XCB_WINDOW_NONE, 0, 0, 0);
}

void X11EventPoster::fakeButton(bool press, int xButton, qint64 marker)
{
    if (press && m_ownPress)
        m_ownPress(Kind::ButtonPress, xButton, marker);
    m_own.add(press ? Kind::ButtonPress : Kind::ButtonRelease, xButton, marker);
    xcb_test_fake_input(m_x.connection(), press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(xButton),
                        XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

void X11EventPoster::moveTo(const QPointF& location, qint64 marker)
{
    // A move to where the pointer is makes no event, so none is sent (its entry would
    // wait in the own-event table for nothing).
    const QPoint target(int(std::lround(location.x())), int(std::lround(location.y())));
    if (pointer() == target)
        return;
    m_own.add(Kind::Motion, 0, marker);
    xcb_test_fake_input(m_x.connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_x.root(),
                        int16_t(std::clamp(target.x(), -32768, 32767)), int16_t(std::clamp(target.y(), -32768, 32767)),
                        0);
}

std::optional<QPoint> X11EventPoster::pointer() const
{
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_x.root()), nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

quint64 X11EventPoster::heldModifierFlags() const
{
    if (!m_xkb)
        return 0;
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_xkb_get_state_reply_t> state(
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    return state ? X11KeyCodes::flagsFromXModifiers(state->mods) : 0;
}

QList<SyntheticEvent> X11EventPoster::recordedEvents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recorded;
}

} // namespace pvl

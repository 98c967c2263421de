/*
 * Keeps an xkbcommon copy of the server's core keyboard map and state, and answers key lookups
 * from it. The constructor loads the map and subscribes to XKB events; map changes then read
 * everything anew, while state changes only update the masks. The mutex guards the map and state
 * pointers, which the lookups use and the events replace.
 */
#include "platform/x11/X11Keymap.h"

#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/XkbKeys.h"

// The XKB header uses this C++ keyword as a member name; undefining it right after gives later
// headers the keyword back.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace pvl {

X11Keymap::X11Keymap(X11Connection& connection) : m_x(connection)
{
    xcb_connection_t* c = m_x.connection();
    if (!c)
        return;
    uint8_t firstEvent = 0;
    // Needed before the other XKB requests. It also yields the event code that onEvent() compares
    // with.
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
        return;
    m_deviceId = xkb_x11_get_core_keyboard_device_id(c);
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (m_deviceId < 0 || !m_context)
        return;
    m_xkbFirstEvent = firstEvent;
    const uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xff, 0xff, nullptr);
    reload();
    m_subscription = m_x.subscribe([this](const xcb_generic_event_t* e) { onEvent(e); });
}

X11Keymap::~X11Keymap()
{
    // The callback captures this object and uses the map and state, so the subscription ends
    // before they are released.
    if (m_subscription)
        m_x.unsubscribe(m_subscription);
    // The unref functions accept null, so a constructor that returned early needs no special case
    // here.
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

bool X11Keymap::isValid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state != nullptr;
}

void X11Keymap::reload()
{
    // Both objects are fetched from the server before the lock is taken, so lookups wait only for
    // the pointers to be swapped.
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(m_context, m_x.connection(), m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap ? xkb_x11_state_new_from_device(keymap, m_x.connection(), m_deviceId) : nullptr;
    if (!state) {
        // The old map stays in use rather than none.
        xkb_keymap_unref(keymap);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Map and state are replaced together, because a state belongs to the keymap it was made from.
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = state;
}

void X11Keymap::onEvent(const xcb_generic_event_t* event)
{
    // The mask drops the top bit, which marks events sent by another client. All XKB events share
    // this one code and differ in xkbType.
    if (!m_xkbFirstEvent || (event->response_type & 0x7f) != m_xkbFirstEvent)
        return;
    // Every XKB event starts with the same header: type, xkb type, sequence, time, device.
    const auto* any = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
    if (any->deviceID != m_deviceId)
        return;
    switch (any->xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        reload();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The event carries the complete modifier and group components, so they replace the old
        // ones without a query to the server.
        if (m_state)
            xkb_state_update_mask(m_state, any->baseMods, any->latchedMods, any->lockedMods, any->baseGroup,
                                  any->latchedGroup, any->lockedGroup);
        break;
    }
    default:
        break;
    }
}

QString X11Keymap::charactersForKey(int keyCode, quint64 flags) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state)
        return {};
    // Only the effective layout is taken from the live state; the modifiers come from the caller's
    // flags, not from the keys now held.
    return XkbKeys::characters(m_keymap, xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE), keyCode,
                               flags);
}

QString X11Keymap::keyCapForKey(int keyCode) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state)
        return {};
    return XkbKeys::keyCap(m_keymap, xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE), keyCode);
}

QString X11Keymap::keySymbolNameForKey(int keyCode) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state)
        return {};
    return XkbKeys::symbolName(m_keymap, xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE), keyCode);
}

QString X11Keymap::layoutName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state)
        return {};
    return XkbKeys::layoutName(m_keymap, xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
}

std::optional<KeyStroke> X11Keymap::keyForCharacter(char32_t character) const
{
    // Held through the whole search, since a reload would release the map and state being
    // searched.
    std::lock_guard<std::mutex> lock(m_mutex);
    return XkbKeys::keyFor(m_keymap, m_state, character);
}

} // namespace pvl

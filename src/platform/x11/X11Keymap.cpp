#include "platform/x11/X11Keymap.h"

#include "platform/x11/X11KeyCodes.h"

#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace pvl {

namespace {

// The core modifiers the roles use; a level that needs others (AltGr, Num Lock) is
// not one the program can press.
constexpr xkb_mod_mask_t kRoleMask = 0x01 | 0x04 | 0x08 | 0x40;
constexpr int kMaxLevelsSearched = 8;

} // namespace

X11Keymap::X11Keymap(X11Connection& connection) : m_x(connection)
{
    xcb_connection_t* c = m_x.connection();
    if (!c)
        return;
    uint8_t firstEvent = 0;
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
    if (m_subscription)
        m_x.unsubscribe(m_subscription);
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
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(m_context, m_x.connection(), m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap ? xkb_x11_state_new_from_device(keymap, m_x.connection(), m_deviceId) : nullptr;
    if (!state) {
        // The old map stays in use rather than none.
        xkb_keymap_unref(keymap);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = state;
}

void X11Keymap::onEvent(const xcb_generic_event_t* event)
{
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
    const int xKey = X11KeyCodes::xKeyCodeForVirtual(keyCode);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state || xKey < 0)
        return {};
    // The current layout with only the asked modifiers held.
    xkb_state* probe = xkb_state_new(m_keymap);
    if (!probe)
        return {};
    const xkb_layout_index_t layout = xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_update_mask(probe, X11KeyCodes::xModifiersFromFlags(flags), 0, 0, 0, 0, layout);
    char text[64] = {};
    xkb_state_key_get_utf8(probe, xkb_keycode_t(xKey), text, sizeof text);
    xkb_state_unref(probe);
    return QString::fromUtf8(text);
}

std::optional<KeyStroke> X11Keymap::keyForCharacter(char32_t character) const
{
    const xkb_keysym_t wanted = xkb_utf32_to_keysym(character);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state || wanted == XKB_KEY_NoSymbol)
        return std::nullopt;
    const xkb_keycode_t first = xkb_keymap_min_keycode(m_keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(m_keymap);
    // Level by level, so that a key typing the character without modifiers wins over
    // one that needs them; keys in ascending order.
    for (xkb_level_index_t level = 0; level < kMaxLevelsSearched; ++level) {
        for (xkb_keycode_t key = first; key <= last; ++key) {
            const int virtualKey = X11KeyCodes::virtualForXKeyCode(int(key));
            if (virtualKey < 0)
                continue;
            const xkb_layout_index_t layout = xkb_state_key_get_layout(m_state, key);
            if (layout == XKB_LAYOUT_INVALID || level >= xkb_keymap_num_levels_for_key(m_keymap, key, layout))
                continue;
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, level, &syms) != 1 || syms[0] != wanted)
                continue;
            xkb_mod_mask_t masks[16];
            const size_t n = xkb_keymap_key_get_mods_for_level(m_keymap, key, layout, level, masks, 16);
            for (size_t i = 0; i < n; ++i)
                if ((masks[i] & ~kRoleMask) == 0)
                    return KeyStroke{virtualKey, X11KeyCodes::flagsFromXModifiers(quint16(masks[i]))};
        }
    }
    return std::nullopt;
}

} // namespace pvl

/*
 * Answers which keys and modifiers are down by fetching the X server's key bitmap on each call, so
 * nothing is cached between calls. Virtual key codes are turned into X key codes before their bit
 * is tested, and a failed query reads as no key held.
 */
#include "platform/x11/X11KeyState.h"

#include "platform/events/EventFlags.h"
#include "platform/x11/X11KeyCodes.h"

#include <cstring>

namespace pvl {

namespace {

bool held(const quint8 (&keys)[32], int virtualKey)
{
    const int x = X11KeyCodes::xKeyCodeForVirtual(virtualKey);
    // A code outside 1 to 255 counts as not held. X key 38 is bit 6 of byte 4.
    return x > 0 && x < 256 && (keys[x / 8] & (1u << (x % 8)));
}

} // namespace

bool X11KeyState::queryKeys(quint8 (&keys)[32]) const
{
    xcb_connection_t* c = m_x.connection();
    if (!c)
        return false;
    X11Reply<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!reply)
        return false;
    std::memcpy(keys, reply->keys, sizeof keys);
    return true;
}

bool X11KeyState::isKeyDown(int keyCode) const
{
    quint8 keys[32];
    return queryKeys(keys) && held(keys, keyCode);
}

quint64 X11KeyState::modifierFlags() const
{
    quint8 keys[32];
    if (!queryKeys(keys))
        return 0;
    quint64 flags = 0;
    for (const X11KeyCodes::ModifierRole& role : X11KeyCodes::modifierRoles())
        for (int key : {role.leftKey, role.rightKey})
            if (held(keys, key))
                flags |= role.flag | X11KeyCodes::sideBitOfModifierKey(key);
    xcb_connection_t* c = m_x.connection();
    // The key bitmap tells only whether the caps lock key is pressed, so the lock itself comes
    // from the pointer reply's modifier mask.
    X11Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_x.root()), nullptr));
    if (pointer && (pointer->mask & XCB_MOD_MASK_LOCK))
        flags |= EventFlags::kCapsLock;
    return flags;
}

} // namespace pvl

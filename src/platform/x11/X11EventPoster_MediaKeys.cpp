// Media, volume, brightness, eject and keyboard-light keys: the system-defined events of
// the auxiliary control buttons are pressed as the XF86 keysyms the desktop binds them
// to. A key the keymap lacks is bound to a spare key code, kept for the poster's life.

#include "platform/x11/X11EventPoster.h"

#include "platform/events/EventFlags.h"
#include "platform/x11/X11KeyCodes.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace pvl {

namespace {

constexpr int kAuxControlButtons = 8;
constexpr int kKeyDownState = 0x0A;
constexpr int kKeyUpState = 0x0B;
constexpr quint64 kPostedModifiers =
    EventFlags::kCommand | EventFlags::kOption | EventFlags::kControl | EventFlags::kShift;

// The auxiliary key types and their keysyms; fast-forward and rewind are what the
// next-track and previous-track keys send.
quint32 keysymForAuxKey(int keyType)
{
    switch (keyType) {
    case 0:
        return XKB_KEY_XF86AudioRaiseVolume;
    case 1:
        return XKB_KEY_XF86AudioLowerVolume;
    case 2:
        return XKB_KEY_XF86MonBrightnessUp;
    case 3:
        return XKB_KEY_XF86MonBrightnessDown;
    case 7:
        return XKB_KEY_XF86AudioMute;
    case 10:
        return XKB_KEY_XF86Eject;
    case 16:
        return XKB_KEY_XF86AudioPlay;
    case 17:
    case 19:
        return XKB_KEY_XF86AudioNext;
    case 18:
    case 20:
        return XKB_KEY_XF86AudioPrev;
    case 21:
        return XKB_KEY_XF86KbdBrightnessUp;
    case 22:
        return XKB_KEY_XF86KbdBrightnessDown;
    default:
        return XKB_KEY_NoSymbol;
    }
}

} // namespace

int X11EventPoster::keyForKeysym(quint32 keysym) const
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
    for (int i = 0; i < count; ++i)
        if (syms[i * map->keysyms_per_keycode] == keysym)
            return first + i;
    return 0;
}

bool X11EventPoster::postMediaKey(const SyntheticEvent& e)
{
    // Only a press or a release of a known key is one; anything else stays recorded.
    const int state = int((e.data1 >> 8) & 0xFF);
    if (e.subtype != kAuxControlButtons || (state != kKeyDownState && state != kKeyUpState))
        return false;
    const quint32 keysym = keysymForAuxKey(int((e.data1 >> 16) & 0xFFFF));
    if (keysym == XKB_KEY_NoSymbol)
        return false;
    int key = keyForKeysym(keysym);
    if (key <= 0)
        key = bindSpareKey(keysym);
    if (key <= 0)
        return true; // no key code left: the event is dropped, not recorded as posted
    const bool down = state == kKeyDownState;
    // The modifiers of a press (a small step, the external display) are held around it.
    const QList<int> pressed = pressMissingModifiers(down ? e.flags & kPostedModifiers : 0, e.marker);
    fakeKey(down, key, e.marker);
    for (int modifierKey : pressed)
        fakeKey(false, modifierKey, e.marker);
    m_x.flush();
    return true;
}

} // namespace pvl

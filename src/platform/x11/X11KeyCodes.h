#pragma once

#include <QtGlobal>

#include "platform/events/KeyTranslator.h"

#include <optional>
#include <span>

namespace pvl::X11KeyCodes {

// X key codes are the kernel's (evdev) key codes plus this offset.
constexpr int kEvdevOffset = 8;

// One key: the program's virtual key code and the evdev code of the key in the same place
// on a PC keyboard. Modifier keys map by role (see ModifierRole); keypad and arrow keys
// carry the numeric-pad flag in their events.
struct Key
{
    int virtualKey;
    int evdev;
    bool numericPad = false;
};
std::span<const Key> keys();

// The evdev code of a virtual key code; -1 when the key has no X key (fn) or is unknown.
int evdevForVirtual(int virtualKey);
// The virtual key code of an evdev code; -1 when the program has no code for the key.
int virtualForEvdev(int evdev);
int xKeyCodeForVirtual(int virtualKey);
int virtualForXKeyCode(int xKeyCode);
bool isNumericPadKey(int virtualKey);

// The modifier keys by role: cmd is Control, opt is Alt (Mod1), ctrl is Super (Mod4),
// shift is Shift; fn has no X key and no X modifier.
struct ModifierRole
{
    quint64 flag; // PVLModifierFlags bit
    int leftKey; // virtual key codes
    int rightKey;
    quint16 xMask; // the X core modifier bit; 0 for none
};
std::span<const ModifierRole> modifierRoles();
// The flag of a modifier key's virtual key code; 0 for other keys.
quint64 flagOfModifierKey(int virtualKey);
// The device bit that tells a left or right modifier key (virtual key code) from its
// twin (KeyState's side bits); 0 for other keys and fn.
quint64 sideBitOfModifierKey(int virtualKey);
// The side bits of `sideBits` whose modifier flag `flags` holds.
quint64 sideBitsHeld(quint64 sideBits, quint64 flags);
// The modifier flags of an X modifier mask, and the X mask of flags (fn and the
// numeric-pad flag have no X bit).
quint64 flagsFromXModifiers(quint16 mask);
quint16 xModifiersFromFlags(quint64 flags);
// The virtual key code and flags of an X key press (its key code and modifier state):
// the roles' flags, Caps Lock from the lock bit, the numeric-pad flag of keypad and
// arrow keys. Nothing for a key the program has no code for.
std::optional<KeyStroke> keyStrokeOfXKey(quint32 xKeyCode, quint32 state);

} // namespace pvl::X11KeyCodes

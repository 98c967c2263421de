#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

class QKeyEvent;

// Keyboard-shortcut binding strings: decimal virtual key codes separated by commas, the
// modifier codes first in the order fn (63), control (59), option (58), shift (56),
// command (55), then the key code ("59,55,12" is Control-Command-Q).
namespace PVLKeyBindings {

// A modifier's code in a binding and its event flag (pvl::EventFlags).
struct ModifierCode
{
    const char* code;
    quint64 flag;
};
// In the order they stand in a binding: fn, control, option, shift, command.
std::span<const ModifierCode> modifierCodes();

// The binding of a key with the modifier flags held (pvl::EventFlags bits). The fn code
// is left out for a key that carries the function flag by itself (function keys, arrows,
// navigation keys), so a plain F5 is "96" and fn-Return "63,36".
QString bindingString(quint64 flags, qint64 keyCode);

// The binding of a key press in one of the program's windows, by the program's key
// table and the modifier roles of the desktop (Control is command, Super is control, Alt
// is option; pvl::keyStrokeOfKeyEvent). Empty for a modifier key pressed alone and for a
// key the program has no code for.
QString bindingForKeyEvent(const QKeyEvent& event);

} // namespace PVLKeyBindings

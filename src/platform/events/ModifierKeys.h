#pragma once

#include <QtGlobal>

#include <optional>

namespace pvl {

// Whether the modifier key (virtual key code) is held as the flags show it: its
// modifier flag and, for the keys that have a left and a right side, its own device
// bit; either control key counts as held with the control flag. Nothing for a key that
// is no modifier key.
std::optional<bool> modifierKeyHeldInFlags(qint64 keyCode, quint64 flags);

} // namespace pvl

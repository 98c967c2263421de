#pragma once

#include <QtGlobal>

namespace pvl {

// The values the program writes into the user-data field of its synthetic events, so
// that its own event taps can tell them from the user's input. Writers and readers use
// these constants; they differ from one another and from zero (an event without a marker
// reads 0).
namespace EventMarkers {
// Pointer, scroll and gesture events (and every event made from the shared source
// unless it is marked otherwise).
constexpr qint64 kPointer = 0x50564C6F776ELL; // "PVLown"
// Posted keyboard shortcuts and typed text; the keyboard tap passes them through.
constexpr qint64 kKeyboard = 0x50564C6B6579LL; // "PVLkey"
// The title-bar release and the drag of the old-size restore.
constexpr qint64 kRestoreRelease = 0x50564C72656CLL; // "PVLrel"
constexpr qint64 kRestoreDrag = 0x50564C647267LL; // "PVLdrg"
} // namespace EventMarkers

} // namespace pvl

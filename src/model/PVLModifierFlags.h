#pragma once

#include <QtGlobal>

// The event-flag bits of the held modifier keys, as rows store them in `modifierKeys` and
// as recognisers report them; -1 stands for "no modifier key held".
namespace PVLModifierFlags {
constexpr qint64 kShift = 0x20000;
constexpr qint64 kControl = 0x40000;
constexpr qint64 kOption = 0x80000;
constexpr qint64 kCommand = 0x100000;
constexpr qint64 kNumericPad = 0x200000;
constexpr qint64 kFn = 0x800000;
constexpr qint64 kNone = -1;
} // namespace PVLModifierFlags

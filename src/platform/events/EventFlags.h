#pragma once

#include <QtGlobal>

namespace pvl {

// The event-flag bits of the held modifier keys, as input events carry them (the
// configuration's modifier flags are the same values).
namespace EventFlags {
constexpr quint64 kCapsLock = 0x10000;
constexpr quint64 kShift = 0x20000;
constexpr quint64 kControl = 0x40000;
constexpr quint64 kOption = 0x80000;
constexpr quint64 kCommand = 0x100000;
constexpr quint64 kNumericPad = 0x200000;
constexpr quint64 kFn = 0x800000;
} // namespace EventFlags

} // namespace pvl

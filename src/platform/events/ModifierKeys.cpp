/*
 * Answers from event flags alone whether one particular modifier key is down, using a table of key
 * codes, role flags and side bits.
 */
#include "platform/events/ModifierKeys.h"

#include "platform/events/EventFlags.h"
#include "platform/events/KeyState.h"

namespace pvl {

namespace {

struct ModifierKey
{
    qint64 keyCode;
    quint64 flag;
    quint64 sideBit;
};
constexpr ModifierKey kModifierKeys[] = {
    {54, EventFlags::kCommand, KeyState::kRightCommandBit},
    {55, EventFlags::kCommand, KeyState::kLeftCommandBit},
    {56, EventFlags::kShift, KeyState::kLeftShiftBit},
    {57, EventFlags::kCapsLock, 0},
    {58, EventFlags::kOption, KeyState::kLeftOptionBit},
    {59, EventFlags::kControl, 0},
    {60, EventFlags::kShift, KeyState::kRightShiftBit},
    {61, EventFlags::kOption, KeyState::kRightOptionBit},
    {62, EventFlags::kControl, 0},
    {63, EventFlags::kFn, 0},
};

} // namespace

std::optional<bool> modifierKeyHeldInFlags(qint64 keyCode, quint64 flags)
{
    for (const ModifierKey& m : kModifierKeys) {
        // Both bits are needed where a side bit exists: key 55 with kCommand and only the right
        // bit 0x10 gives false. A sideBit of 0 skips the side test.
        if (m.keyCode == keyCode)
            return (flags & m.flag) && (m.sideBit == 0 || (flags & m.sideBit));
    }
    return std::nullopt;
}

} // namespace pvl

/*
 * Translates between the program's virtual key codes, evdev codes and X key codes, and between
 * modifier flags and X modifier masks. One key table is turned at compile time into arrays for
 * both directions, so a lookup is a range check and an array read; X key codes go through the
 * evdev lookups with the offset added or taken away. The modifier functions scan two small tables
 * instead, one by role and one by left or right key. keyStrokeOfXKey() joins both halves for a key
 * press. The tables are constant, so calls share no changing state and need no order.
 */
#include "platform/x11/X11KeyCodes.h"

#include "platform/events/KeyState.h"

#include "platform/events/EventFlags.h"

#include <array>

namespace pvl::X11KeyCodes {

namespace {

// Virtual key codes with the evdev codes (linux/input-event-codes.h) of the same keys.
constexpr Key kKeys[] = {
    {0x00, 30},
    {0x01, 31},
    {0x02, 32},
    {0x03, 33},
    {0x04, 35},
    {0x05, 34},
    {0x06, 44},
    {0x07, 45},
    {0x08, 46},
    {0x09, 47},
    {0x0A, 86},
    {0x0B, 48},
    {0x0C, 16},
    {0x0D, 17},
    {0x0E, 18},
    {0x0F, 19},
    {0x10, 21},
    {0x11, 20},
    {0x12, 2},
    {0x13, 3},
    {0x14, 4},
    {0x15, 5},
    {0x16, 7},
    {0x17, 6},
    {0x18, 13},
    {0x19, 10},
    {0x1A, 8},
    {0x1B, 12},
    {0x1C, 9},
    {0x1D, 11},
    {0x1E, 27},
    {0x1F, 24},
    {0x20, 22},
    {0x21, 26},
    {0x22, 23},
    {0x23, 25},
    {0x24, 28},
    {0x25, 38},
    {0x26, 36},
    {0x27, 40},
    {0x28, 37},
    {0x29, 39},
    {0x2A, 43},
    {0x2B, 51},
    {0x2C, 53},
    {0x2D, 49},
    {0x2E, 50},
    {0x2F, 52},
    {0x30, 15},
    {0x31, 57},
    {0x32, 41},
    {0x33, 14},
    {0x35, 1},
    // Modifiers by role: command = Control, option = Alt, control = Super.
    {0x36, 97},
    {0x37, 29},
    {0x38, 42},
    {0x39, 58},
    {0x3A, 56},
    {0x3B, 125},
    {0x3C, 54},
    {0x3D, 100},
    {0x3E, 126},
    {0x40, 187},
    {0x41, 83, true},
    {0x43, 55, true},
    {0x45, 78, true},
    {0x47, 69, true},
    {0x48, 115},
    {0x49, 114},
    {0x4A, 113},
    {0x4B, 98, true},
    {0x4C, 96, true},
    {0x4E, 74, true},
    {0x4F, 188},
    {0x50, 189},
    {0x51, 117, true},
    {0x52, 82, true},
    {0x53, 79, true},
    {0x54, 80, true},
    {0x55, 81, true},
    {0x56, 75, true},
    {0x57, 76, true},
    {0x58, 77, true},
    {0x59, 71, true},
    {0x5A, 190},
    {0x5B, 72, true},
    {0x5C, 73, true},
    {0x5D, 124},
    {0x5E, 89},
    {0x5F, 95, true},
    {0x60, 63},
    {0x61, 64},
    {0x62, 65},
    {0x63, 61},
    {0x64, 66},
    {0x65, 67},
    {0x66, 94},
    {0x67, 87},
    {0x68, 92},
    {0x69, 183},
    {0x6A, 186},
    {0x6B, 184},
    {0x6D, 68},
    {0x6E, 127},
    {0x6F, 88},
    {0x71, 185},
    // Help sits where Insert is.
    {0x72, 110},
    {0x73, 102},
    {0x74, 104},
    {0x75, 111},
    {0x76, 62},
    {0x77, 107},
    {0x78, 60},
    {0x79, 109},
    {0x7A, 59},
    {0x7B, 105, true},
    {0x7C, 106, true},
    {0x7D, 108, true},
    {0x7E, 103, true},
};

// Both bounds must exceed the largest code in kKeys (0x7E and 190). A row beyond them would index
// outside an array during constant evaluation, which does not compile.
constexpr int kVirtualCount = 128;
constexpr int kEvdevCount = 256;

struct Index
{
    std::array<int, kVirtualCount> evdevOf{};
    std::array<int, kEvdevCount> virtualOf{};
    std::array<bool, kVirtualCount> numericPad{};
};

constexpr Index makeIndex()
{
    Index index;
    // Zero cannot mean "no key", since 0x00 is a real virtual key code, so gaps hold -1.
    index.evdevOf.fill(-1);
    index.virtualOf.fill(-1);
    for (const Key& k : kKeys) {
        index.evdevOf[size_t(k.virtualKey)] = k.evdev;
        // If two rows named the same evdev code, the later one would win here, while both would
        // still translate the other way.
        index.virtualOf[size_t(k.evdev)] = k.virtualKey;
        index.numericPad[size_t(k.virtualKey)] = k.numericPad;
    }
    return index;
}
constexpr Index kIndex = makeIndex();

// Caps Lock (0x39) has no row, so flagOfModifierKey() gives 0 for it. The fn row's zero mask never
// matches an X state and adds nothing to one.
constexpr ModifierRole kRoles[] = {
    {EventFlags::kCommand, 0x37, 0x36, 0x04}, {EventFlags::kOption, 0x3A, 0x3D, 0x08},
    {EventFlags::kControl, 0x3B, 0x3E, 0x40}, {EventFlags::kShift, 0x38, 0x3C, 0x01},
    {EventFlags::kFn, 0x3F, 0x3F, 0},
};

} // namespace

std::span<const Key> keys()
{
    return kKeys;
}

int evdevForVirtual(int virtualKey)
{
    return virtualKey >= 0 && virtualKey < kVirtualCount ? kIndex.evdevOf[size_t(virtualKey)] : -1;
}

int virtualForEvdev(int evdev)
{
    return evdev >= 0 && evdev < kEvdevCount ? kIndex.virtualOf[size_t(evdev)] : -1;
}

int xKeyCodeForVirtual(int virtualKey)
{
    const int evdev = evdevForVirtual(virtualKey);
    // The -1 is tested before the offset is added, or an unknown key would become key code 7.
    // Example: 0x7E has evdev 103, so X key code 111.
    return evdev < 0 ? -1 : evdev + kEvdevOffset;
}

int virtualForXKeyCode(int xKeyCode)
{
    // Key codes below 8 turn negative here and fail the range check, giving -1.
    return virtualForEvdev(xKeyCode - kEvdevOffset);
}

bool isNumericPadKey(int virtualKey)
{
    return virtualKey >= 0 && virtualKey < kVirtualCount && kIndex.numericPad[size_t(virtualKey)];
}

std::span<const ModifierRole> modifierRoles()
{
    return kRoles;
}

quint64 flagOfModifierKey(int virtualKey)
{
    for (const ModifierRole& r : kRoles)
        if (r.leftKey == virtualKey || r.rightKey == virtualKey)
            return r.flag;
    return 0;
}

namespace {

struct SideBit
{
    int virtualKey;
    quint64 bit;
};
// Each key here also needs a row in kRoles: sideBitsHeld() finds its flag there, and a flag of 0
// would always drop the bit.
constexpr SideBit kSideBits[] = {
    {0x37, KeyState::kLeftCommandBit}, {0x36, KeyState::kRightCommandBit}, {0x3A, KeyState::kLeftOptionBit},
    {0x3D, KeyState::kRightOptionBit}, {0x3B, KeyState::kLeftControlBit},  {0x3E, KeyState::kRightControlBit},
    {0x38, KeyState::kLeftShiftBit},   {0x3C, KeyState::kRightShiftBit},
};

} // namespace

quint64 sideBitOfModifierKey(int virtualKey)
{
    for (const SideBit& s : kSideBits)
        if (s.virtualKey == virtualKey)
            return s.bit;
    return 0;
}

quint64 sideBitsHeld(quint64 sideBits, quint64 flags)
{
    quint64 held = 0;
    // Twins share one flag, so with both shift bits set and the shift flag held, both stay. Bits
    // outside the table are dropped.
    for (const SideBit& s : kSideBits)
        if ((sideBits & s.bit) && (flags & flagOfModifierKey(s.virtualKey)))
            held |= s.bit;
    return held;
}

quint64 flagsFromXModifiers(quint16 mask)
{
    quint64 flags = 0;
    // Mask 0x05 gives command (0x04) and shift (0x01); bits without a role, such as the lock bit,
    // are ignored.
    for (const ModifierRole& r : kRoles)
        if (r.xMask & mask)
            flags |= r.flag;
    return flags;
}

quint16 xModifiersFromFlags(quint64 flags)
{
    quint16 mask = 0;
    for (const ModifierRole& r : kRoles)
        if (r.flag & flags)
            mask |= r.xMask;
    return mask;
}

std::optional<KeyStroke> keyStrokeOfXKey(quint32 xKeyCode, quint32 state)
{
    constexpr quint32 kLockMask = 0x02;
    const int virtualKey = virtualForXKeyCode(int(xKeyCode));
    if (virtualKey < 0)
        return std::nullopt;
    // X reports the state from just before the press, so a modifier key's own press does not yet
    // carry its flag.
    quint64 flags = flagsFromXModifiers(quint16(state));
    if (state & kLockMask)
        flags |= EventFlags::kCapsLock;
    if (isNumericPadKey(virtualKey))
        flags |= EventFlags::kNumericPad;
    // Example: key code 111 with state 0x05 becomes 0x7E with command, shift and the numeric-pad
    // flag.
    return KeyStroke{virtualKey, flags};
}

} // namespace pvl::X11KeyCodes

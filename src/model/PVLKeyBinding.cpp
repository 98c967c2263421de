#include "model/PVLKeyBinding.h"

#include "model/PVLModifierFlags.h"
#include "platform/events/EventFlags.h"
#include "platform/events/KeyLabels.h"

#include <array>
#include <span>

// Stored modifier flags and the flags of input events are the same bits.
static_assert(PVLModifierFlags::kShift == qint64(pvl::EventFlags::kShift) &&
              PVLModifierFlags::kControl == qint64(pvl::EventFlags::kControl) &&
              PVLModifierFlags::kOption == qint64(pvl::EventFlags::kOption) &&
              PVLModifierFlags::kCommand == qint64(pvl::EventFlags::kCommand) &&
              PVLModifierFlags::kNumericPad == qint64(pvl::EventFlags::kNumericPad) &&
              PVLModifierFlags::kFn == qint64(pvl::EventFlags::kFn));

namespace PVLKeyBinding {

const Prefix kPrefixes[5] = {{"63", PVLModifierFlags::kFn, 63},
                             {"59", PVLModifierFlags::kControl, 59},
                             {"58", PVLModifierFlags::kOption, 58},
                             {"56", PVLModifierFlags::kShift, 56},
                             {"55", PVLModifierFlags::kCommand, 55}};

namespace Side = pvl::KeyLabels::SideBits;
const Prefix kSidePrefixes[8] = {{"aL", Side::kLeftOption, 58},  {"61", Side::kRightOption, 61},
                                 {"sL", Side::kLeftShift, 56},   {"60", Side::kRightShift, 60},
                                 {"cL", Side::kLeftCommand, 55}, {"54", Side::kRightCommand, 54},
                                 {"rL", Side::kLeftControl, 59}, {"62", Side::kRightControl, 62}};

Parsed parse(QStringView rest, quint64 recognisedFlags, Sides sides)
{
    Parsed parsed;
    std::array<std::span<const Prefix>, 2> tables{std::span<const Prefix>(kPrefixes), std::span<const Prefix>()};
    if (sides == Sides::Read)
        tables[1] = kSidePrefixes;
    for (const auto& table : tables) {
        for (const Prefix& p : table) {
            if (!(p.flag & recognisedFlags))
                continue;
            if (rest.size() >= 3 && rest.startsWith(QLatin1String(p.code))) {
                parsed.flags |= p.flag;
                rest = rest.mid(3);
            }
        }
    }
    // Prefixes written in another order ("55,58,14" for cmd+opt+E): a modifier key's code
    // followed by a comma and more can only be a prefix, since a binding's key is never a
    // modifier key.
    for (bool found = true; found;) {
        found = false;
        for (const auto& table : tables) {
            for (const Prefix& p : table) {
                if ((p.flag & recognisedFlags) && !(parsed.flags & p.flag) && rest.size() >= 4 &&
                    rest.startsWith(QLatin1String(p.code)) && rest[2] == QLatin1Char(',')) {
                    parsed.flags |= p.flag;
                    rest = rest.mid(3);
                    found = true;
                }
            }
        }
    }
    parsed.keyText = rest;
    // Leading digits only; a key code has at most a few, so longer runs are cut before
    // they could overflow.
    qint64 value = 0;
    for (qsizetype i = 0; i < rest.size() && i < 9 && rest[i].isDigit() && rest[i].unicode() < 128; ++i)
        value = value * 10 + (rest[i].unicode() - '0');
    parsed.keyCode = value;
    return parsed;
}

} // namespace PVLKeyBinding

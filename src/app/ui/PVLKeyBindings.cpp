/*
 * Builds comma-separated binding strings from one table that fixes both the modifier codes and
 * their order. A key event is first reduced to a key code and flags, then formatted by the same
 * routine that serves callers holding raw values.
 */
#include "app/ui/PVLKeyBindings.h"

#include "model/PVLData.h"
#include "platform/events/EventFlags.h"
#include "platform/events/ModifierKeys.h"
#include "platform/events/QtKeyEvents.h"

#include <iterator>

namespace PVLKeyBindings {

namespace {

constexpr ModifierCode kPrefixes[] = {
    {"63", pvl::EventFlags::kFn},    {"59", pvl::EventFlags::kControl}, {"58", pvl::EventFlags::kOption},
    {"56", pvl::EventFlags::kShift}, {"55", pvl::EventFlags::kCommand},
};

} // namespace

std::span<const ModifierCode> modifierCodes()
{
    return kPrefixes;
}

QString bindingString(quint64 flags, qint64 keyCode)
{
    // With control and command held on key 12 the string grows from "12" to "55,12" and then
    // "59,55,12".
    QString binding = QString::number(keyCode);
    // Each prefix goes in front of what is built so far, command first, fn last.
    for (auto it = std::rbegin(kPrefixes); it != std::rend(kPrefixes); ++it) {
        if (!(flags & it->flag))
            continue;
        // The flag alone cannot tell a held fn from a key that sets it by itself, so the key code
        // decides.
        if (it->flag == pvl::EventFlags::kFn && pvl::PVLData::keyCodesCarryingFn().contains(keyCode))
            continue;
        binding.prepend(QLatin1String(it->code) + QLatin1Char(','));
    }
    return binding;
}

QString bindingForKeyEvent(const QKeyEvent& event)
{
    const pvl::KeyStroke stroke = pvl::keyStrokeOfKeyEvent(event);
    if (stroke.keyCode < 0 || pvl::modifierKeyHeldInFlags(stroke.keyCode, stroke.flags).has_value())
        return {};
    return bindingString(stroke.flags, stroke.keyCode);
}

} // namespace PVLKeyBindings

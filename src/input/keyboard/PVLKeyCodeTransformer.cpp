#include "input/keyboard/PVLKeyCodeTransformer.h"

#include "app/ui/PVLValueTransformer.h"
#include "dispatch/PVLShortcutter.h"
#include "model/PVLKeyBinding.h"
#include "platform/events/EventFlags.h"
#include "platform/events/KeyLabels.h"
#include "platform/events/KeyTranslator.h"

#include <QCoreApplication>

namespace {

// Keys named by the table rather than the layout.
struct FixedName
{
    int keyCode;
    const char16_t* name;
};
constexpr FixedName kFixedNames[] = {
    {122, u"F1"},     {120, u"F2"},     {99, u"F3"},      {118, u"F4"},     {96, u"F5"},
    {97, u"F6"},      {98, u"F7"},      {100, u"F8"},     {101, u"F9"},     {109, u"F10"},
    {103, u"F11"},    {111, u"F12"},    {105, u"F13"},    {107, u"F14"},    {113, u"F15"},
    {106, u"F16"},    {64, u"F17"},     {79, u"F18"},     {80, u"F19"},     {49, nullptr}, // space: its localized word
    {51, u"\u232B"},  {117, u"\u2326"}, {71, u"\u2327"},  {123, u"\u2190"}, {124, u"\u2192"},
    {126, u"\u2191"}, {125, u"\u2193"}, {119, u"\u2198"}, {115, u"\u2196"}, {53, u"\u238B"},
    {121, u"\u21DF"}, {116, u"\u21DE"}, {36, u"\u21A9"},  {76, u"\u2305"},  {48, u"\u21E5"},
    {114, u"?"},      {144, u"\u2600"}, {145, u"\u2600"}, {160, u"\u25A3"}, {130, u"\u25CE"},
};

} // namespace

std::optional<QString> PVLKeyCodeTransformer::displayString(const QString& binding)
{
    if (binding.isEmpty())
        return QString();
    // Read as the shortcut itself is posted, with the sides a recorded shortcut names.
    const PVLKeyBinding::Parsed parsed = PVLKeyBinding::parse(binding, ~quint64(0), PVLKeyBinding::Sides::Read);
    quint64 modifiers = parsed.flags;
    if (binding.endsWith(QLatin1Char(':')) && modifiers != 0)
        return pvl::KeyLabels::modifierText(modifiers);
    // Imported presets may carry a negative key code: it names no key.
    if (parsed.keyText.startsWith(QLatin1Char('-')))
        return std::nullopt;
    // Keys that always carry the function flag do not show it.
    if (PVLShortcutter::isAllowedFN(parsed.keyCode))
        modifiers &= ~pvl::EventFlags::kFn;
    return pvl::KeyLabels::shortcutText(modifiers, keyName(parsed.keyCode));
}

QString PVLKeyCodeTransformer::keyName(qint64 keyCode)
{
    for (const FixedName& f : kFixedNames) {
        if (f.keyCode != keyCode)
            continue;
        if (!f.name)
            return QCoreApplication::translate("SRRecorderControl", "Space");
        return QString::fromUtf16(f.name);
    }
    if (keyCode < 0 || keyCode > 0xFFFF)
        return {};
    const QString cap = pvl::keyTranslator().keyCapForKey(int(keyCode)).toUpper();
    // A key that types nothing on this layout is named by its symbol ("Print", "Menu").
    return cap.isEmpty() ? pvl::keyTranslator().keySymbolNameForKey(int(keyCode)) : cap;
}

QVariant PVLKeyCodeTransformer::transformedValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    const std::optional<QString> text = displayString(value.toString());
    return text ? QVariant(*text) : QVariant();
}

QVariant PVLKeyCodeTransformer::reverseTransformedValue(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value : QVariant();
}

void PVLKeyCodeTransformer::registerTransformer()
{
    if (PVLValueTransformer::valueTransformerForName(QString::fromLatin1(kName)))
        return;
    PVLValueTransformer::registerValueTransformer(PVLValueTransformer(kName, &PVLKeyCodeTransformer::transformedValue,
                                                                      &PVLKeyCodeTransformer::reverseTransformedValue));
}

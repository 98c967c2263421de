#include "input/keyboard/PVLKeyCodeTransformer.h"

#include "app/ui/PVLValueTransformer.h"
#include "dispatch/PVLShortcutter.h"
#include "platform/events/EventFlags.h"
#include "platform/events/KeyLabels.h"
#include "platform/events/KeyTranslator.h"

#include <QCoreApplication>

namespace {

// The modifier tokens at the front of a binding, in the order they are recognised; each
// is two characters and goes together with the separator after it. A token stands for a
// modifier role or one side of it; the text shown comes from the shared key names.
namespace Side = pvl::KeyLabels::SideBits;
struct Token
{
    const char* token; // numeric tokens compare by value, letter tokens exactly
    bool numeric;
    quint64 flags;
    bool needsKey; // recognised only when a key follows
};
constexpr Token kTokens[] = {
    {"63", true, pvl::EventFlags::kFn, true},       {"59", true, pvl::EventFlags::kControl, false},
    {"58", true, pvl::EventFlags::kOption, false},  {"56", true, pvl::EventFlags::kShift, false},
    {"55", true, pvl::EventFlags::kCommand, false}, {"aL", false, Side::kLeftOption, false},
    {"61", true, Side::kRightOption, false},        {"sL", false, Side::kLeftShift, false},
    {"60", true, Side::kRightShift, false},         {"cL", false, Side::kLeftCommand, false},
    {"54", true, Side::kRightCommand, false},       {"rL", false, Side::kLeftControl, false},
    {"62", true, Side::kRightControl, false},
};
// The function token needs the key after it.
constexpr qsizetype kFnMinimumLength = 3;
constexpr qsizetype kTokenLength = 3;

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

// The integer at the front of the text, as a number reader that stops at the first
// non-digit does; 0 when there is none.
qint64 leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    // Beyond 18 digits the value only grows; a key code that large names no key.
    for (int digits = 0; i < text.size() && text.at(i).isDigit() && digits < 18; ++i, ++digits)
        value = value * 10 + text.at(i).digitValue();
    return negative ? -value : value;
}

bool startsWithToken(const QString& s, const Token& t)
{
    if (s.size() < 2)
        return false;
    if (t.numeric)
        return leadingInteger(QStringView(s).left(2)) == leadingInteger(QString::fromLatin1(t.token));
    return QStringView(s).left(2) == QLatin1String(t.token);
}

} // namespace

std::optional<QString> PVLKeyCodeTransformer::displayString(const QString& binding)
{
    if (binding.isEmpty())
        return QString();
    const bool modifiersOnly = binding.endsWith(QLatin1Char(':'));
    QString rest = binding;
    quint64 modifiers = 0;
    for (const Token& t : kTokens) {
        if (t.needsKey && rest.size() < kFnMinimumLength)
            continue;
        if (!startsWithToken(rest, t))
            continue;
        modifiers |= t.flags;
        rest = rest.mid(kTokenLength);
    }
    if (modifiersOnly && modifiers != 0)
        return pvl::KeyLabels::modifierText(modifiers);
    const qint64 keyCode = leadingInteger(rest);
    // Keys that always carry the function flag do not show it.
    if (PVLShortcutter::isAllowedFN(keyCode))
        modifiers &= ~pvl::EventFlags::kFn;
    if (keyCode < 0)
        return std::nullopt;
    return pvl::KeyLabels::shortcutText(modifiers, keyName(keyCode));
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

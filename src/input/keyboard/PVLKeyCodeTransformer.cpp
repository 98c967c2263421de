#include "input/keyboard/PVLKeyCodeTransformer.h"

#include "app/ui/PVLValueTransformer.h"
#include "dispatch/PVLShortcutter.h"
#include "platform/events/KeyTranslator.h"

#include <QCoreApplication>

namespace {

// The modifier tokens at the front of a binding, in the order they are recognised; each
// is two characters and goes together with the separator after it.
enum class Place
{
    Start,
    Append,
    Front
};
struct Token
{
    const char* token; // numeric tokens compare by value, letter tokens exactly
    bool numeric;
    const char16_t* text;
    Place place;
};
constexpr Token kTokens[] = {
    {"63", true, u"fn ", Place::Start},      {"59", true, u"\u2303", Place::Append},
    {"58", true, u"\u2325", Place::Append},  {"56", true, u"\u21E7", Place::Append},
    {"55", true, u"\u2318", Place::Append},  {"aL", false, u"l\u2325 ", Place::Front},
    {"61", true, u"r\u2325 ", Place::Front}, {"sL", false, u"l\u21E7 ", Place::Front},
    {"60", true, u"r\u21E7 ", Place::Front}, {"cL", false, u"l\u2318 ", Place::Front},
    {"54", true, u"r\u2318 ", Place::Front}, {"rL", false, u"l\u2303 ", Place::Front},
    {"62", true, u"r\u2303 ", Place::Front},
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
    QString modifiers;
    for (const Token& t : kTokens) {
        if (t.place == Place::Start && rest.size() < kFnMinimumLength)
            continue;
        if (!startsWithToken(rest, t))
            continue;
        const QString text = QString::fromUtf16(t.text);
        modifiers = t.place == Place::Front ? text + modifiers : modifiers + text;
        rest = rest.mid(kTokenLength);
    }
    if (modifiersOnly && !modifiers.isEmpty())
        return modifiers;
    const qint64 keyCode = leadingInteger(rest);
    // Keys that always carry the function flag do not show it.
    if (PVLShortcutter::isAllowedFN(keyCode))
        modifiers.remove(QStringLiteral("fn"));
    if (keyCode < 0)
        return std::nullopt;
    return modifiers + QLatin1Char(' ') + keyName(keyCode);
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
    return pvl::keyTranslator().keyCapForKey(int(keyCode)).toUpper();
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

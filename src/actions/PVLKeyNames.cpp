/*
 * Translates between key codes and the text that stands for a key. The fixed table is asked first
 * in both directions, and only keys or texts it does not know go to the current keyboard layout.
 */
#include "actions/PVLKeyNames.h"

#include "platform/events/KeyTranslator.h"

namespace PVLKeyNames {

namespace {

struct Named
{
    quint16 keyCode;
    const char* name;
};
// Each code and each name occurs once, so the two lookups undo each other; a repeated entry would
// be hidden by the first.
const Named kNames[] = {
    {36, "RETURN"}, {48, "TAB"},    {49, "SPACE"}, {51, "DELETE"},     {53, "ESCAPE"},
    {64, "F17"},    {79, "F18"},    {80, "F19"},   {96, "F5"},         {97, "F6"},
    {98, "F7"},     {99, "F3"},     {100, "F8"},   {101, "F9"},        {103, "F11"},
    {105, "F13"},   {106, "F16"},   {107, "F14"},  {109, "F10"},       {111, "F12"},
    {113, "F15"},   {114, "HELP"},  {115, "HOME"}, {116, "PAGE UP"},   {117, "FORWARD DELETE"},
    {118, "F4"},    {119, "END"},   {120, "F2"},   {121, "PAGE DOWN"}, {122, "F1"},
    {123, "LEFT"},  {124, "RIGHT"}, {125, "DOWN"}, {126, "UP"},
};

// The first code point of a text.
char32_t firstCodePoint(const QString& text)
{
    // The text must not be empty; both callers test that first. The pair D83D DE00 joins into
    // U+1F600, while a lone surrogate is returned as it is.
    const QChar c = text.at(0);
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(1));
    return c.unicode();
}

} // namespace

QString nameForKeyCode(quint16 keyCode)
{
    for (const Named& n : kNames)
        if (n.keyCode == keyCode)
            return QString::fromLatin1(n.name);
    return {};
}

quint16 keyCodeForName(const QString& name)
{
    for (const Named& n : kNames)
        if (name == QLatin1String(n.name))
            return n.keyCode;
    return kNoKey;
}

QString characterForKey(quint16 keyCode)
{
    const QString name = nameForKeyCode(keyCode);
    return name.isEmpty() ? createStringForKey(keyCode) : name;
}

QString createStringForKey(quint16 keyCode)
{
    const QString text = pvl::keyTranslator().charactersForKey(keyCode, 0);
    if (text.isEmpty())
        return {};
    const char32_t first = firstCodePoint(text);
    return QString::fromUcs4(&first, 1);
}

quint16 keyCodeForCharacter(const QString& character)
{
    if (character.isEmpty())
        return kNoKey;
    // Asked before the layout, so "TAB" gives 48 and not the key of "T". The lower-case "tab" is
    // no name and gives the key of "t".
    const quint16 named = keyCodeForName(character);
    if (named != kNoKey)
        return named;
    const auto stroke = pvl::keyTranslator().keyForCharacter(firstCodePoint(character));
    // The upper bound leaves out kNoKey itself, so a found key cannot be mistaken for none.
    // Modifiers the character needs are dropped.
    return stroke && stroke->keyCode >= 0 && stroke->keyCode < kNoKey ? quint16(stroke->keyCode) : kNoKey;
}

} // namespace PVLKeyNames

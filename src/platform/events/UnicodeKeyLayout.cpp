/*
 * Looks up characters and key codes in keyboard layout tables, in both directions, and builds a
 * small US layout in memory. Both directions decode a table's 16-bit output with the same helper,
 * so they agree on what an output means. SimKeyLayout keeps one layout behind a mutex that
 * setLayout and both lookups take, so a lookup sees either the old layout or the new one, whole.
 */
#include "platform/events/UnicodeKeyLayout.h"

#include "platform/events/EventFlags.h"

namespace pvl {

namespace {

// What one output means as a character: a state record's state-zero character where the
// record can be read, else the raw value; nothing for sequences and non-characters.
std::optional<char16_t> outputCharacter(const UnicodeKeyLayout::KeyboardType& type, quint16 output)
{
    // The top two bits choose the case: 0x4002 has 01 there and names state record 2, while 0x0061
    // is the plain character 'a'.
    const quint16 top = output & 0xC000;
    if (top == UnicodeKeyLayout::kSequenceBits)
        return std::nullopt;
    if (top == UnicodeKeyLayout::kStateRecordBits) {
        const int index = output & 0x3FFF;
        if (type.stateRecordFormat == UnicodeKeyLayout::kRecordFormat && index < type.stateRecords.size())
            return char16_t(type.stateRecords[index].stateZeroCharacter);
        return char16_t(output);
    }
    // This leaves out 0xFFFE and 0xFFFF; the latter is kNoKey, which fills unused table slots.
    if (output > 0xFFFD)
        return std::nullopt;
    return char16_t(output);
}

} // namespace

quint16 UnicodeKeyLayout::keyCodeForCharacter(char16_t unit) const
{
    for (const KeyboardType& type : keyboardTypes) {
        if (type.keyToCharFormat != kIndexFormat)
            continue;
        // The first match wins, so table order matters: in the US layout '!' is nowhere in table 0
        // and is found in table 1 at key 18.
        for (const QList<quint16>& table : type.tables)
            for (int key = 0; key < table.size(); ++key)
                if (outputCharacter(type, table[key]) == unit)
                    return quint16(key);
    }
    return kNoKey;
}

char16_t UnicodeKeyLayout::characterForKey(int keyCode, int table) const
{
    if (keyboardTypes.isEmpty())
        return 0;
    const KeyboardType& type = keyboardTypes.first();
    if (table < 0 || table >= type.tables.size() || keyCode < 0 || keyCode >= type.tables[table].size())
        return 0;
    // Sequences and empty slots have no single character and come out as 0, like an index out of
    // range.
    return outputCharacter(type, type.tables[table][keyCode]).value_or(0);
}

UnicodeKeyLayout UnicodeKeyLayout::usANSI()
{
    // Key codes of the ANSI keyboard with what they type, unshifted and shifted.
    static const struct
    {
        int key;
        char plain;
        char shifted;
    } keys[] = {
        {0, 'a', 'A'},  {1, 's', 'S'},  {2, 'd', 'D'},   {3, 'f', 'F'},  {4, 'h', 'H'},  {5, 'g', 'G'},
        {6, 'z', 'Z'},  {7, 'x', 'X'},  {8, 'c', 'C'},   {9, 'v', 'V'},  {11, 'b', 'B'}, {12, 'q', 'Q'},
        {13, 'w', 'W'}, {14, 'e', 'E'}, {15, 'r', 'R'},  {16, 'y', 'Y'}, {17, 't', 'T'}, {18, '1', '!'},
        {19, '2', '@'}, {20, '3', '#'}, {21, '4', '$'},  {22, '6', '^'}, {23, '5', '%'}, {24, '=', '+'},
        {25, '9', '('}, {26, '7', '&'}, {27, '-', '_'},  {28, '8', '*'}, {29, '0', ')'}, {30, ']', '}'},
        {31, 'o', 'O'}, {32, 'u', 'U'}, {33, '[', '{'},  {34, 'i', 'I'}, {35, 'p', 'P'}, {36, '\r', '\r'},
        {37, 'l', 'L'}, {38, 'j', 'J'}, {39, '\'', '"'}, {40, 'k', 'K'}, {41, ';', ':'}, {42, '\\', '|'},
        {43, ',', '<'}, {44, '/', '?'}, {45, 'n', 'N'},  {46, 'm', 'M'}, {47, '.', '>'}, {48, '\t', '\t'},
        {49, ' ', ' '}, {50, '`', '~'},
    };
    KeyboardType type;
    // Each slot starts as kNoKey, so key codes missing from the list, such as 10, type nothing.
    // The highest listed code is 50, well within the 128 slots.
    type.tables = {QList<quint16>(128, kNoKey), QList<quint16>(128, kNoKey)};
    for (const auto& k : keys) {
        type.tables[0][k.key] = quint16(k.plain);
        type.tables[1][k.key] = quint16(k.shifted);
    }
    UnicodeKeyLayout layout;
    layout.keyboardTypes = {type};
    return layout;
}

SimKeyLayout::SimKeyLayout(UnicodeKeyLayout layout) : m_layout(std::move(layout)) { }

void SimKeyLayout::setLayout(UnicodeKeyLayout layout)
{
    std::lock_guard lock(m_mutex);
    m_layout = std::move(layout);
}

QString SimKeyLayout::charactersForKey(int keyCode, quint64 flags) const
{
    std::lock_guard lock(m_mutex);
    const char16_t c = m_layout.characterForKey(keyCode, (flags & EventFlags::kShift) ? 1 : 0);
    // A 0 becomes an empty string, not a string holding a null character.
    return c ? QString(QChar(c)) : QString();
}

std::optional<KeyStroke> SimKeyLayout::keyForCharacter(char32_t character) const
{
    // Tested before the cast to 16 bits, which would turn U+10061 into 0x0061 and find the key of
    // 'a'.
    if (character > 0xFFFF)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const quint16 key = m_layout.keyCodeForCharacter(char16_t(character));
    if (key == UnicodeKeyLayout::kNoKey)
        return std::nullopt;
    return KeyStroke{key, 0};
}

} // namespace pvl

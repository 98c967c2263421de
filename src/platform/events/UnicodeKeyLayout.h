#pragma once

#include "platform/events/KeyTranslator.h"

#include <QList>
#include <QtGlobal>

#include <mutex>

namespace pvl {

// A keyboard layout in the Unicode key-layout form the desktop's layout data take: per
// keyboard type, key-to-character tables (one per modifier combination, each indexed by
// key code) whose 16-bit outputs are a character, a state-record index (top bits 01)
// or a sequence index (top bits 10), and the state records dead keys use.
struct UnicodeKeyLayout
{
    static constexpr quint16 kIndexFormat = 0x4001;
    static constexpr quint16 kRecordFormat = 0x5001;
    static constexpr quint16 kStateRecordBits = 0x4000;
    static constexpr quint16 kSequenceBits = 0x8000;
    static constexpr quint16 kNoKey = 0xFFFF;

    struct StateRecord
    {
        quint16 stateZeroCharacter = 0; // what the key types when no dead key is pending
    };
    struct KeyboardType
    {
        quint16 keyToCharFormat = kIndexFormat;
        // Table 0 without modifiers, then the modified tables.
        QList<QList<quint16>> tables;
        quint16 stateRecordFormat = kRecordFormat;
        QList<StateRecord> stateRecords;
    };
    QList<KeyboardType> keyboardTypes;

    // The key code whose output is the UTF-16 unit: keyboard types in order, tables in
    // order, key codes ascending; kNoKey when none.
    quint16 keyCodeForCharacter(char16_t unit) const;
    // The character of the key in the first keyboard type's table (0: no modifiers),
    // as the "display" translation gives it; 0 when the key types nothing.
    char16_t characterForKey(int keyCode, int table = 0) const;

    // A small US layout: the letters, digits and common punctuation of an ANSI keyboard,
    // unshifted in table 0, shifted in table 1.
    static UnicodeKeyLayout usANSI();
};

// A key translator over layout data held in memory (the simulated desktop's keyboard).
// The layout may be swapped at any time; calls read the one in place then.
class SimKeyLayout : public KeyTranslator
{
public:
    explicit SimKeyLayout(UnicodeKeyLayout layout = UnicodeKeyLayout::usANSI());
    void setLayout(UnicodeKeyLayout layout);
    // The shift flag marks table 1, anything else table 0.
    QString charactersForKey(int keyCode, quint64 flags = 0) const override;
    // Characters outside the basic plane have no key in this form.
    std::optional<KeyStroke> keyForCharacter(char32_t character) const override;

private:
    mutable std::mutex m_mutex;
    UnicodeKeyLayout m_layout;
};

} // namespace pvl

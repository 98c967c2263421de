#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pvl {

// A key with the modifier flags (EventFlags bits) that are held while pressing it.
struct KeyStroke
{
    int keyCode = 0;
    quint64 flags = 0;
    bool operator==(const KeyStroke&) const = default;
};

// Translates between the program's virtual key codes and the characters they type on
// the keyboard layout in use at the moment of the call. Every call may come from any
// thread.
class KeyTranslator
{
public:
    virtual ~KeyTranslator() = default;
    // The text the key types with the modifier flags held; empty when it types nothing.
    virtual QString charactersForKey(int keyCode, quint64 flags = 0) const = 0;
    // The key that types the character, with the fewest modifiers; nothing when no key
    // of the layout types it.
    virtual std::optional<KeyStroke> keyForCharacter(char32_t character) const = 0;
    // What the key shows as on the layout: the text it types without modifiers, or for a
    // dead key the accent it types before a space; empty for a key that types nothing.
    virtual QString keyCapForKey(int keyCode) const { return charactersForKey(keyCode, 0); }
    // The name of the key's symbol on the layout, for keys that type no character
    // ("Print", "Menu", "Back"); empty for modifier keys and keys without a symbol.
    virtual QString keySymbolNameForKey(int keyCode) const
    {
        Q_UNUSED(keyCode);
        return {};
    }
    // The name of the layout in use; empty when unknown.
    virtual QString layoutName() const { return {}; }
};

// The translator the program uses (never null: one that knows no key until the
// application installs the desktop's); tests install their own.
KeyTranslator& keyTranslator();
void setKeyTranslator(KeyTranslator* translator);

} // namespace pvl

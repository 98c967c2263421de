#pragma once

#include <QString>
#include <QtGlobal>

// Key names and characters: the fixed upper-case names of the special keys (both
// directions use one table) and the characters of the other keys on the keyboard layout
// in use at the moment of the call (pvl::keyTranslator(); nothing is cached, so a new
// layout counts at the next call).
namespace PVLKeyNames {

constexpr quint16 kNoKey = 0xFFFF;

// The name of a key of the table; empty for other keys.
QString nameForKeyCode(quint16 keyCode);
// The key code of a name of the table (compared exactly); kNoKey for others.
quint16 keyCodeForName(const QString& name);

// A name of the table, else the key's character on the current layout.
QString characterForKey(quint16 keyCode);
// The first character (one code point, never half of a surrogate pair) the key types
// without modifiers on the current layout; empty when it types nothing.
QString createStringForKey(quint16 keyCode);
// A name of the table gives its key; else the key of the text's first character on the
// current layout; kNoKey for an empty text or a character no key types.
quint16 keyCodeForCharacter(const QString& character);

} // namespace PVLKeyNames

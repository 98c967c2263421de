#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Turns a keyboard-shortcut binding string ("55,56,40": modifier codes first, the key
// last, with the left and right modifier tokens) into the text the user sees: the
// modifiers and the key named as on this keyboard ("Ctrl+Shift+Y", from the shared key
// names). A binding ending in ":" asks for the modifiers alone when it has any. Key names come from a fixed table for the keys that type
// nothing, else from the keyboard layout in use. Registered under its name for the
// windows' bindings.
class PVLKeyCodeTransformer
{
public:
    static constexpr const char* kName = "PVLKeyCodeTransformer";

    // A string gives its display text; anything else (and a binding whose key code is
    // negative) gives nil.
    static QVariant transformedValue(const QVariant& value);
    // The string itself; nil for other values.
    static QVariant reverseTransformedValue(const QVariant& value);
    static std::optional<QString> displayString(const QString& binding);

    // The key's name: the fixed name, else what the layout shows on the key (upper
    // case), else the name of the key's symbol; empty for modifier keys and for keys
    // the layout does not know.
    static QString keyName(qint64 keyCode);

    // Registers the transformer under kName (once; later calls do nothing).
    static void registerTransformer();
};

#pragma once

#include "input/keyboard/PVLKey.h"

#include <QList>
#include <QString>
#include <QVariant>

class KeySequence;

// Shows a key sequence as the user typed it: every key by the key-code transformer's
// text (modifier keys as their symbol, other keys as a blank and their name), releases
// marked with "⇡", each key followed by "∙".
class PVLKeySequenceTransformer
{
public:
    // A KeySequence row (as a store object) or a list of recorded keys gives its text,
    // nil gives "", anything else comes back unchanged.
    static QVariant transformedValue(const QVariant& value);
    // The required keys of the sequence's key list, in order.
    static QString stringFromKeySequence(const KeySequence* sequence);
    // Every recorded key.
    static QString stringFromArray(const QList<PVLKey>& keys);
};

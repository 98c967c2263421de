/*
 * Defines the KeySequence accessors and compares sequences by a string built from mixedKeys.
 */
#include "model/KeySequence.h"

#include "model/Gesture.h"
#include "model/Key.h"

PVL_DEFINE_ENTITY_ACCESSORS(KeySequence, PVL_KEYSEQUENCE_ATTRIBUTES, PVL_KEYSEQUENCE_RELATIONSHIPS)

QString KeySequence::toString() const
{
    QString s;
    for (const Key* key : mixedKeys()) {
        const std::optional<qint64> code = key->codeNumber();
        // Tests presence, not value, so an entry with code 0 stays in.
        if (!code)
            continue;
        // A required, order-relevant key with code 12 gives "or12".
        if (key->orderRelevant())
            s += QLatin1Char('o');
        if (key->required())
            s += QLatin1Char('r') + QString::number(*code);
    }
    return s;
}

bool KeySequence::isEqualToKeySequence(const KeySequence* other) const
{
    return other && toString() == other->toString();
}

/*
 * Builds the display text of a key sequence by passing its keys one at a time through appendKey,
 * so that stored sequences and freshly recorded keys read alike.
 */
#include "input/keyboard/PVLKeySequenceTransformer.h"

#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "platform/predicate/KeyValueObject.h"

namespace {

const QString kRelease = QStringLiteral("\u21E1");
const QString kAfterKey = QStringLiteral("\u2219");

// One key: the release mark, the key's text, the separator.
void appendKey(QString& out, qint64 keyCode, bool down)
{
    if (!down)
        out += kRelease;
    // The trailing ":" asks for the modifiers alone, so a modifier key shows just its symbol. A
    // key without display text still gets its marks: released, it gives "⇡∙".
    out += PVLKeyCodeTransformer::displayString(QStringLiteral("%1:").arg(keyCode)).value_or(QString());
    out += kAfterKey;
}

} // namespace

QString PVLKeySequenceTransformer::stringFromKeySequence(const KeySequence* sequence)
{
    QString out;
    if (!sequence)
        return out;
    for (const Key* key : sequence->downKeys())
        if (key->required())
            appendKey(out, key->code(), key->down());
    return out;
}

QString PVLKeySequenceTransformer::stringFromArray(const QList<PVLKey>& keys)
{
    QString out;
    for (const PVLKey& key : keys)
        appendKey(out, key.keyCode(), key.isKeyDown());
    return out;
}

QVariant PVLKeySequenceTransformer::transformedValue(const QVariant& value)
{
    if (!value.isValid())
        return QString();
    if (value.canConvert<QList<PVLKey>>() && value.metaType() == QMetaType::fromType<QList<PVLKey>>())
        return stringFromArray(value.value<QList<PVLKey>>());
    // A store object is recognised only when the variant holds exactly this base pointer type; one
    // that is no KeySequence falls through and comes back unchanged.
    if (value.metaType() == QMetaType::fromType<const pvl::KeyValueObject*>())
        if (const auto* sequence = dynamic_cast<const KeySequence*>(value.value<const pvl::KeyValueObject*>()))
            return stringFromKeySequence(sequence);
    return value;
}

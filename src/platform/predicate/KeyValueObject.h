#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace pvl {

// Anything a predicate can be evaluated on by key: store objects and variable
// dictionaries. A to-one relationship's value is a QVariant holding a
// `const KeyValueObject*` (null pointer or invalid QVariant for nil); a to-many
// relationship's value is a QVariantList of such pointers, in the relationship's order.
class KeyValueObject
{
public:
    virtual ~KeyValueObject() = default;
    // An invalid QVariant means nil (absent or unset).
    virtual QVariant valueForKey(const QString& key) const = 0;
};

} // namespace pvl

Q_DECLARE_METATYPE(const pvl::KeyValueObject*)

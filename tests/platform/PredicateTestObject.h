/*
 * Keeps a hash of variants that answers key lookups, filled from an initializer list or by the
 * setters, with related objects held as pointers inside the variants.
 */
#pragma once

#include "../common/PvlPrinters.h"
#include "platform/predicate/KeyValueObject.h"

#include <QHash>
#include <QVariantList>

#include <initializer_list>
#include <ostream>

// A store object stand-in for predicate tests: attributes and relationships by key.
class PredicateTestObject : public pvl::KeyValueObject
{
public:
    PredicateTestObject() = default;
    PredicateTestObject(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        for (const auto& [key, value] : values)
            m_values.insert(QString::fromLatin1(key), value);
    }

    // An unknown key gives an invalid QVariant rather than an error.
    QVariant valueForKey(const QString& key) const override { return m_values.value(key); }

    void set(const QString& key, const QVariant& value) { m_values.insert(key, value); }
    void setToOne(const QString& key, const pvl::KeyValueObject* target)
    {
        // Only the pointer is stored, so the target must outlive its use through this object.
        m_values.insert(key, QVariant::fromValue(target));
    }
    void setToMany(const QString& key, std::initializer_list<const pvl::KeyValueObject*> targets)
    {
        QVariantList list;
        for (const pvl::KeyValueObject* t : targets)
            list.append(QVariant::fromValue(t));
        m_values.insert(key, list);
    }

private:
    QHash<QString, QVariant> m_values;
};

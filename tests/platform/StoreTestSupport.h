#pragma once

#include "platform/store/ObjectContext.h"

#include <QStringList>

#include <string>

namespace store_test {

inline QString describe(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("nil");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("data(%1)").arg(QString::fromLatin1(v.toByteArray().toHex()));
    if (v.typeId() == QMetaType::QDateTime)
        return QStringLiteral("date(%1)").arg(v.toDateTime().toMSecsSinceEpoch());
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

// The whole graph as text: every live object of the entity and its sub-entities with
// its stored values and its links (by object id), in insertion order. Two graphs are
// the same when their texts are.
inline std::string dump(const pvl::ObjectContext& c, const QString& rootEntity)
{
    QStringList lines;
    for (pvl::ManagedObject* o : c.executeFetchRequest(pvl::FetchRequest(rootEntity))) {
        QStringList parts{QStringLiteral("%1#%2").arg(o->entity().name()).arg(o->objectID())};
        for (const pvl::AttributeDescription& a : o->entity().attributes())
            if (!a.transient)
                parts << a.name + QLatin1Char('=') + describe(o->valueForKey(a.name));
        for (size_t r = 0; r < o->entity().relationships().size(); ++r) {
            const pvl::RelationshipDescription& d = o->entity().relationships()[r];
            QStringList ids;
            if (d.isToMany()) {
                for (pvl::ManagedObject* t : o->toMany(int(r)))
                    ids << QString::number(t->objectID());
            } else if (pvl::ManagedObject* t = o->toOne(int(r))) {
                ids << QString::number(t->objectID());
            }
            parts << d.name + QStringLiteral("=[") + ids.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        lines << parts.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace store_test

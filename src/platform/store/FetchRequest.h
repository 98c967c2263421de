#pragma once

#include "platform/predicate/Predicate.h"

#include <QList>
#include <QString>

namespace pvl {

struct SortDescriptor
{
    QString keyPath;
    bool ascending = true;
};

// What to fetch: the objects of an entity (and, unless told otherwise, of its
// sub-entities) that match the predicate, sorted by the sort descriptors. Without sort
// descriptors, and among objects the descriptors rank equal, objects come in insertion
// order.
struct FetchRequest
{
    FetchRequest() = default;
    explicit FetchRequest(QString entity, Predicate p = {}, QList<SortDescriptor> sort = {})
        : entityName(std::move(entity)), predicate(std::move(p)), sortDescriptors(std::move(sort))
    { }

    QString entityName;
    Predicate predicate; // null: every object
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0; // 0: no limit
    bool includesSubentities = true;
};

} // namespace pvl

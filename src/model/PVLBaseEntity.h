#pragma once

#include "model/EntityAccessors.h"

// Parent entity of every configuration entity: the identifier every object gets when
// it is inserted.
#define PVL_PVLBASEENTITY_ATTRIBUTES(X, C) X(C, String, uniqueIdentifier, UniqueIdentifier)

class PVLBaseEntity : public pvl::ManagedObject
{
public:
    static QString entityName() { return QStringLiteral("PVLBaseEntity"); }
    static pvl::FetchRequest fetchRequest() { return pvl::FetchRequest(entityName()); }
    enum AttributeIndex
    {
        AttributeBase = -1,
        PVL_PVLBASEENTITY_ATTRIBUTES(PVL_ATTRIBUTE_ENUM, PVLBaseEntity) AttributeEnd
    };
    enum RelationshipIndex
    {
        RelationshipBase = -1,
        RelationshipEnd
    };
    PVL_PVLBASEENTITY_ATTRIBUTES(PVL_DECLARE_ATTRIBUTE, PVLBaseEntity)

protected:
    // Identifier on insertion.
    void awakeFromInsert() override;
    // Gives the object a new upper-case UUID string (8-4-4-4-12) when it has no
    // identifier yet; an object that has one keeps it.
    void assignUniqueIdentifierIfMissing();
};

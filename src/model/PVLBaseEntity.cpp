/*
 * Gives inserted entities a unique identifier, after the base class has done its own insertion
 * work.
 */
#include "model/PVLBaseEntity.h"

#include <QUuid>

PVL_DEFINE_ENTITY_ACCESSORS(PVLBaseEntity, PVL_PVLBASEENTITY_ATTRIBUTES, PVL_NO_RELATIONSHIPS)

void PVLBaseEntity::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    assignUniqueIdentifierIfMissing();
}

void PVLBaseEntity::assignUniqueIdentifierIfMissing()
{
    // An identifier already set is kept.
    if (uniqueIdentifier().isEmpty())
        setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

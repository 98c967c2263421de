#include "model/Gesture.h"

#include "model/APP.h"
#include "model/KeySequence.h"
#include "model/PVLFile.h"
#include "model/Preset.h"
#include "model/Trait.h"

#include "platform/store/ObjectContext.h"

PVL_DEFINE_ENTITY_ACCESSORS(Gesture, PVL_GESTURE_ATTRIBUTES, PVL_GESTURE_RELATIONSHIPS)

void Gesture::awakeFromInsert()
{
    PVLBaseEntity::awakeFromInsert();
    // The same step again; it finds the identifier set and keeps it.
    assignUniqueIdentifierIfMissing();
}

void Gesture::prepareForDeletion()
{
    PVLBaseEntity::prepareForDeletion();
    setIcondata(QByteArray());
    setIcondata2(QByteArray());
    setIcondata3(QByteArray());
    // A trait shared with other rows stays.
    if (Trait* t = trait(); t && t->assignedTo().size() <= 1)
        managedObjectContext()->deleteObject(t);
}

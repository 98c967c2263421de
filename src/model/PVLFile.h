#pragma once

#include "model/PVLBaseEntity.h"

class Gesture;

// A file attached to a trigger. With `other` "PersistentSavedFile" the bytes live in the
// file `name` of the "Files" folder of the application-support directory, which belongs
// to this object.
#define PVL_PVLFILE_ATTRIBUTES(X, C)                                                                                   \
    X(C, String, name, Name)                                                                                           \
    X(C, Data, content, Content)                                                                                       \
    X(C, String, other, Other)

#define PVL_PVLFILE_RELATIONSHIPS(X, C) X(C, ToOne, Gesture, associatedGesture, AssociatedGesture)

class PVLFile : public PVLBaseEntity
{
    PVL_ENTITY_MEMBERS(PVLFile, PVLBaseEntity, PVL_PVLFILE_ATTRIBUTES, PVL_PVLFILE_RELATIONSHIPS)

public:
    static QString persistentSavedFileMarker() { return QStringLiteral("PersistentSavedFile"); }
    // The path of the attached file in the "Files" folder, or an empty string when the
    // object keeps its bytes itself or its name is not a plain file name (a name with
    // "/" or one of "." and ".." could point outside the folder).
    QString persistentFilePath() const;
    // The bytes of that attached file; empty when there is no such file or it cannot be
    // read.
    QByteArray persistentFileContents() const;

protected:
    // The attached file is removed once the deletion is saved (so that undo or rollback
    // of the deletion finds it still there).
    void didSave() override;
};

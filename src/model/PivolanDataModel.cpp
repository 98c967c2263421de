/*
 * Builds the one description of the stored objects that the program's contexts work from:
 * entities, attributes, relationships, delete rules and indexes. The attribute and relationship
 * lists that the entity classes define as macros are expanded into descriptions, so a field added
 * to such a list reaches the model without an edit here. A relationship also needs its entry in
 * the pair table, which joins its two sides by name and gives their delete rules. The model is
 * built on the first request, completed by finish, and shared read-only from then on.
 */
#include "model/PivolanDataModel.h"

#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLBaseEntity.h"
#include "model/PVLFile.h"
#include "model/Preset.h"
#include "model/Shortcut.h"
#include "model/Trait.h"

#include <QtGlobal>

using pvl::AttributeDescription;
using pvl::AttributeType;
using pvl::DeleteRule;
using pvl::RelationshipDescription;
using pvl::RelationshipKind;

namespace {

AttributeDescription attribute(const char* name, AttributeType type, bool transient = false)
{
    AttributeDescription a;
    a.name = QString::fromLatin1(name);
    a.type = type;
    a.transient = transient;
    return a;
}

// The destination is kept as a name, not a pointer, so an entity can refer to one that is added
// later, as Gesture does with Trait.
RelationshipDescription relationship(const char* name, RelationshipKind kind, const char* destination)
{
    RelationshipDescription r;
    r.name = QString::fromLatin1(name);
    r.kind = kind;
    r.destinationName = QString::fromLatin1(destination);
    return r;
}

// The Type word of a list entry is pasted onto the macro name to select one of the variants below,
// so a new type word needs its own variant or the list no longer compiles. The entry (C, String,
// name, Name) becomes attribute("name", AttributeType::String) with a trailing comma, ready for a
// braced list.
#define PVL_ATTRIBUTE_SPEC(C, Type, name, Stem) PVL_ATTRIBUTE_SPEC_##Type(name),
#define PVL_ATTRIBUTE_SPEC_Integer(name) attribute(#name, AttributeType::Integer)
#define PVL_ATTRIBUTE_SPEC_Boolean(name) attribute(#name, AttributeType::Boolean)
#define PVL_ATTRIBUTE_SPEC_Double(name) attribute(#name, AttributeType::Double)
#define PVL_ATTRIBUTE_SPEC_Number(name) attribute(#name, AttributeType::Number)
#define PVL_ATTRIBUTE_SPEC_String(name) attribute(#name, AttributeType::String)
#define PVL_ATTRIBUTE_SPEC_Data(name) attribute(#name, AttributeType::Data)
// Not an attribute type of its own: it is a String with the transient flag set.
#define PVL_ATTRIBUTE_SPEC_TransientString(name) attribute(#name, AttributeType::String, true)

// The entry (C, ToOne, Gesture, associatedGesture, AssociatedGesture) becomes
// relationship("associatedGesture", RelationshipKind::ToOne, "Gesture"). The target class name is
// turned into text, so it must equal that entity's name.
#define PVL_RELATIONSHIP_SPEC(C, Kind, Target, name, Stem) relationship(#name, RelationshipKind::Kind, #Target),

// The lambda is the factory through which the model can create objects knowing only the entity, so
// T needs a default constructor that is accessible here.
template <class T>
void addEntity(pvl::ObjectModel& m, const QString& parent, std::vector<AttributeDescription> attributes,
               std::vector<RelationshipDescription> relationships)
{
    m.addEntity(T::entityName(), parent, std::move(attributes), std::move(relationships), [] { return new T; });
}

// Takes the names of the list macros, not their expansion, and applies them to the two spec
// macros. The parent is fixed, so each entity added this way descends from PVLBaseEntity.
#define PVL_ADD_ENTITY(m, C, ATTRIBUTES, RELATIONSHIPS)                                                                \
    addEntity<C>(m, PVLBaseEntity::entityName(), {ATTRIBUTES(PVL_ATTRIBUTE_SPEC, C)},                                  \
                 {RELATIONSHIPS(PVL_RELATIONSHIP_SPEC, C)})

// The relationship pairs: the first side keeps the link in its table (or names the
// join table) where the kinds leave the choice open.
struct Pair
{
    const char* entity;
    const char* name;
    // Applies when the row on this side is deleted; inverseRule applies when the row on the other
    // side is. In the first entry of the table, deleting a parent gesture deletes its children,
    // while deleting a child only drops the link.
    DeleteRule rule;
    const char* inverseEntity;
    const char* inverseName;
    DeleteRule inverseRule;
};

constexpr DeleteRule Nullify = DeleteRule::Nullify;
constexpr DeleteRule Cascade = DeleteRule::Cascade;

// Cascade marks ownership. A preset owns its gestures, drag points and per-app settings, but not
// its apps or traits, which other rows may share. AppSpecificSettings is owned from two sides and
// goes when either its preset or its app goes, which is why merging duplicates re-links settings
// before deleting. The names are plain text, so the compiler does not check them against the
// lists.
const Pair kPairs[] = {
    {"Gesture", "parent", Nullify, "Gesture", "children", Cascade},
    {"Gesture", "gestures", Nullify, "APP", "Apps_Gestures", Nullify},
    {"Gesture", "belongsToPreset", Nullify, "Preset", "presetGestures", Cascade},
    {"Gesture", "trait", Nullify, "Trait", "assignedTo", Nullify},
    {"Gesture", "keySequence", Cascade, "KeySequence", "belongsToGesture", Nullify},
    {"Gesture", "files", Cascade, "PVLFile", "associatedGesture", Nullify},
    {"Preset", "presetApps", Nullify, "APP", "belongsToPresets", Nullify},
    {"Preset", "appSpecificSettings", Cascade, "AppSpecificSettings", "belongsToPreset", Nullify},
    {"APP", "specificAppSettings", Cascade, "AppSpecificSettings", "belongsToApp", Nullify},
    {"Preset", "presetDragPoints", Cascade, "HLVDragPoint", "belongsToPreset", Nullify},
    {"Preset", "triggerTrait", Nullify, "Trait", "triggerForPreset", Nullify},
    {"KeySequence", "downKeys", Cascade, "Key", "belongsToKeySequenceDOWN", Nullify},
    {"KeySequence", "upKeys", Cascade, "Key", "belongsToKeySequenceUP", Nullify},
    {"KeySequence", "mixedKeys", Cascade, "Key", "belongsToKeySequenceMixed", Nullify},
    {"HLVDragPoint", "belongsToApps", Nullify, "HLVDragPointApp", "dragPoints", Nullify},
    {"HLVDragPoint", "sitsOnDisplay", Nullify, "HLVCDisplay", "displayedDragPoints", Nullify},
    {"HLVDragPoint", "snapsToDisplay", Nullify, "HLVCDisplay", "snappedDragPoints", Nullify},
};

std::unique_ptr<pvl::ObjectModel> buildModel()
{
    auto m = std::make_unique<pvl::ObjectModel>();
    // The root entity: it has no parent and no relationships, and is added before the entities
    // that name it as their parent.
    addEntity<PVLBaseEntity>(*m, QString(), {PVL_PVLBASEENTITY_ATTRIBUTES(PVL_ATTRIBUTE_SPEC, PVLBaseEntity)}, {});
    PVL_ADD_ENTITY(*m, Gesture, PVL_GESTURE_ATTRIBUTES, PVL_GESTURE_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, Trait, PVL_TRAIT_ATTRIBUTES, PVL_TRAIT_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, Preset, PVL_PRESET_ATTRIBUTES, PVL_PRESET_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, APP, PVL_APP_ATTRIBUTES, PVL_APP_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, AppSpecificSettings, PVL_APPSPECIFICSETTINGS_ATTRIBUTES, PVL_APPSPECIFICSETTINGS_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, KeySequence, PVL_KEYSEQUENCE_ATTRIBUTES, PVL_KEYSEQUENCE_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, Key, PVL_KEY_ATTRIBUTES, PVL_KEY_RELATIONSHIPS);
    // Shortcut has attributes only, so it has no entry in kPairs.
    PVL_ADD_ENTITY(*m, Shortcut, PVL_SHORTCUT_ATTRIBUTES, PVL_NO_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, PVLFile, PVL_PVLFILE_ATTRIBUTES, PVL_PVLFILE_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, HLVDragPoint, PVL_HLVDRAGPOINT_ATTRIBUTES, PVL_HLVDRAGPOINT_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, HLVDragPointApp, PVL_HLVDRAGPOINTAPP_ATTRIBUTES, PVL_HLVDRAGPOINTAPP_RELATIONSHIPS);
    PVL_ADD_ENTITY(*m, HLVCDisplay, PVL_HLVCDISPLAY_ATTRIBUTES, PVL_HLVCDISPLAY_RELATIONSHIPS);

    for (const Pair& p : kPairs)
        m->addRelationshipPair(
            {QString::fromLatin1(p.entity), QString::fromLatin1(p.name), p.rule},
            {QString::fromLatin1(p.inverseEntity), QString::fromLatin1(p.inverseName), p.inverseRule});

    // Trigger lookups select rows by trigger type and owner app: the rows of one type
    // that belong to the frontmost app, an activation group or the global pseudo-app.
    m->setIndexedByMember(QStringLiteral("Gesture"), QStringLiteral("gestureType"), QStringLiteral("gestures"));
    // ...and narrow them by their owner apps: the frontmost app and the global
    // pseudo-app by identifier, rows matched by process name and activation groups by
    // match mode.
    m->setIndexed(QStringLiteral("APP"), QStringLiteral("bundleIdentifier"));
    m->setIndexed(QStringLiteral("APP"), QStringLiteral("processMatchMode"));
    // Imports look up every trigger and snap area of a preset by its identifier.
    m->setIndexed(QStringLiteral("Gesture"), QStringLiteral("uniqueIdentifier"));
    m->setIndexed(QStringLiteral("HLVDragPoint"), QStringLiteral("uuid"));

    // Comes after all entities, pairs and indexes are in place. An error here lies in the tables
    // compiled into the program, not in user data, so qFatal ends the process instead of letting
    // it run on an incomplete model.
    QString error;
    if (!m->finish(&error))
        qFatal("configuration model: %s", qPrintable(error));
    return m;
}

} // namespace

// The function-local static is built once, on the first call, and C++ makes that initialisation
// thread-safe. The reference stays valid until static objects are destroyed at exit, so callers
// may keep it but must not free it.
const pvl::ObjectModel& PivolanDataModel::model()
{
    static const std::unique_ptr<pvl::ObjectModel> m = buildModel();
    return *m;
}

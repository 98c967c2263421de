/*
 * Describes the APP entity as two tables, from which PVL_ENTITY_MEMBERS declares the indices and
 * accessors and APP.cpp defines them. A call such as setName("x") goes through the generated
 * setter to the storage slot Attr_name. The seven Number rows, disablePVL to touchBarMode, read as
 * double here, while AppSpecificSettings keeps the same names as Boolean or Integer, so a value
 * carried from one to the other changes type.
 */
#pragma once

#include "model/PVLBaseEntity.h"

// Forward declarations are enough for the pointers and lists the tables declare. Gesture.h and
// AppSpecificSettings.h name APP in the same way, so full includes here would form a cycle.
class AppSpecificSettings;
class Gesture;
class Preset;

// An application row, the global pseudo-app ("PV.G") or a conditional activation group
// (processMatchMode 3).
#define PVL_APP_ATTRIBUTES(X, C)                                                                                       \
    X(C, String, bundleIdentifier, BundleIdentifier)                                                                   \
    X(C, String, name, Name)                                                                                           \
    X(C, Integer, processMatchMode, ProcessMatchMode)                                                                  \
    X(C, String, processName, ProcessName)                                                                             \
    X(C, Data, activationPredicate, ActivationPredicate)                                                               \
    X(C, Data, iconData, IconData)                                                                                     \
    X(C, Boolean, autoInvertIcon, AutoInvertIcon)                                                                      \
    X(C, String, customValue, CustomValue)                                                                             \
    X(C, String, windowName, WindowName)                                                                               \
    X(C, Number, disablePVL, DisablePVL)                                                                               \
    X(C, Number, disableAXObserver, DisableAXObserver)                                                                 \
    X(C, Number, disableSFScrolling, DisableSFScrolling)                                                               \
    X(C, Number, disableSFHorizontalScrolling, DisableSFHorizontalScrolling)                                           \
    X(C, Number, disableWindowSnapping, DisableWindowSnapping)                                                         \
    X(C, Number, oldShortcutSending, OldShortcutSending)                                                               \
    X(C, Number, touchBarMode, TouchBarMode)

// addBelongsToPresetsObject adds the preset; one already there changes nothing.
#define PVL_APP_RELATIONSHIPS(X, C)                                                                                    \
    X(C, ToMany, Gesture, Apps_Gestures, Apps_Gestures)                                                                \
    X(C, ToMany, Preset, belongsToPresets, BelongsToPresets)                                                           \
    X(C, ToMany, AppSpecificSettings, specificAppSettings, SpecificAppSettings)

// The class adds no data members of its own; attribute and relationship values are reached through
// the inherited storage calls.
class APP : public PVLBaseEntity
{
    // The sixteen attributes take the indices from PVLBaseEntity::AttributeEnd up to that value
    // plus 15. The macro opens with a public label, which also covers globalBundleIdentifier
    // below.
    PVL_ENTITY_MEMBERS(APP, PVLBaseEntity, PVL_APP_ATTRIBUTES, PVL_APP_RELATIONSHIPS)
    // The bundle identifier of the global pseudo-app, whose rows apply in every app.
    static QString globalBundleIdentifier() { return QStringLiteral("PV.G"); }
};

#pragma once

// The compound predicate of the trigger lookup's first pass (frontmost app and true
// activation groups, modifiers considered, class -1, top-level rows), assembled from the
// lookup's clauses exactly as the dispatcher builds it; shared by the engine's tests and
// its benchmark.

#include "platform/predicate/Predicate.h"

namespace predicate_lookup {

inline const char* const kAppClause = "((ANY gestures.bundleIdentifier = %@ AND ANY gestures.processMatchMode != 2) OR "
                                      "(ANY gestures.processMatchMode == 2 AND ANY gestures.processName = %@ AND "
                                      "(ANY gestures.bundleIdentifier = %@ OR ANY gestures.bundleIdentifier == '' OR "
                                      "ANY gestures.bundleIdentifier == nil)))";
inline const char* const kGroupClause =
    "(ANY gestures.processMatchMode == 3 AND (ANY gestures.bundleIdentifier IN %@))";
inline const char* const kTypeClause = "gestureType IN %@";
inline const char* const kModifierClause =
    "(modifierKeys == %ld OR modifierMode == 3) OR (isTouchpad == 12 AND (gestureType < 644 OR gestureType > 649))";
inline const char* const kClassClause =
    "((isTouchpad > -10 AND isTouchpad < 4) OR isTouchpad == %d OR isTouchpad >= 7) AND "
    "(enabledNew == nil OR enabledNew == 1 OR isTouchpad == 12)";
inline const char* const kKeyDownClause = "(%d == -1 || triggerOnDown == %d || (triggerOnDown == nil && %d == 0))";
inline const char* const kParentClause = "(parent == nil OR parent.gestureType == 630 AND isTouchpad != 12)";
inline const char* const kPresetClause = "belongsToPreset.activated > 0";
inline const char* const kPluginClause = "ANY gestures.customValue != 'Plugin'";

struct Context
{
    QString bundleIdentifier;
    QString appName;
    QVariantList types;
    qint64 modifierMask = -1;
    int lastTrackpadClass = 5;
    int triggerOnDown = -1;
    QVariantList trueActivationGroups;
};

// A list argument is wrapped in a QVariant: `QVariantList{list}` would copy the list
// instead of making it the one argument.
inline pvl::Predicate passA(const Context& c)
{
    using pvl::Predicate;
    Predicate context = Predicate::fromFormat(kAppClause, {c.bundleIdentifier, c.appName, c.bundleIdentifier});
    if (!c.trueActivationGroups.isEmpty())
        context =
            Predicate::orPredicate({context, Predicate::fromFormat(kGroupClause, {QVariant(c.trueActivationGroups)})});
    return Predicate::andPredicate({
        Predicate::fromFormat(kClassClause, {c.lastTrackpadClass}),
        Predicate::fromFormat(kTypeClause, {QVariant(c.types)}),
        Predicate::fromFormat(kModifierClause, {qlonglong(c.modifierMask)}),
        Predicate::fromFormat(kKeyDownClause, {c.triggerOnDown, c.triggerOnDown, c.triggerOnDown}),
        Predicate::fromFormat(kParentClause),
        Predicate::fromFormat(kPresetClause),
        context,
        Predicate::fromFormat(kPluginClause),
    });
}

} // namespace predicate_lookup

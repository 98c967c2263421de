/*
 * Describes the Gesture entity, which serves for triggers and actions alike: rows form a tree
 * through parent and children, both of type Gesture. The tables give the accessors, and two
 * overridden hooks add work when a row is inserted or deleted. The kinds don't always follow the
 * names: isTouchpad() and triggerOnDown() return integers, and additionalInteger() returns a
 * string. The accessors of enabledNew and isEnabled use separate slots, so setting one leaves the
 * other alone.
 */
#pragma once

#include "model/PVLBaseEntity.h"

// The relationship table uses these types just as pointers; Gesture.cpp includes their headers,
// which the generated casts need.
class APP;
class KeySequence;
class PVLFile;
class Preset;
class Trait;

// One trigger row or one action row (a child of a trigger).
#define PVL_GESTURE_ATTRIBUTES(X, C)                                                                                   \
    X(C, Integer, isTouchpad, IsTouchpad)                                                                              \
    X(C, Integer, gestureType, GestureType)                                                                            \
    X(C, Integer, action, Action)                                                                                      \
    X(C, String, shortcut, Shortcut)                                                                                   \
    X(C, Integer, keycode, Keycode)                                                                                    \
    X(C, Integer, modifierKeys, ModifierKeys)                                                                          \
    X(C, Integer, modifierMode, ModifierMode)                                                                          \
    X(C, Integer, modifierKeysAlternate, ModifierKeysAlternate)                                                        \
    X(C, String, desc, Desc)                                                                                           \
    X(C, String, notes, Notes)                                                                                         \
    X(C, Boolean, notesInstead, NotesInstead)                                                                          \
    X(C, String, gestureConfig, GestureConfig)                                                                         \
    X(C, String, launchPath, LaunchPath)                                                                               \
    X(C, String, additionalString, AdditionalString)                                                                   \
    X(C, String, additionalActionString, AdditionalActionString)                                                       \
    X(C, String, additionalInteger, AdditionalInteger)                                                                 \
    X(C, Data, actionData, ActionData)                                                                                 \
    X(C, Data, icondata, Icondata)                                                                                     \
    X(C, Data, icondata2, Icondata2)                                                                                   \
    X(C, Data, icondata3, Icondata3)                                                                                   \
    X(C, Boolean, enabledNew, EnabledNew)                                                                              \
    X(C, Boolean, isEnabled, IsEnabled)                                                                                \
    X(C, Number, locked, Locked)                                                                                       \
    X(C, Integer, order, Order)                                                                                        \
    X(C, Integer, displayOrder, DisplayOrder)                                                                          \
    X(C, Integer, merge, Merge)                                                                                        \
    X(C, Double, repeatDelay, RepeatDelay)                                                                             \
    X(C, Double, repeatRate, RepeatRate)                                                                               \
    X(C, Integer, triggerOnDown, TriggerOnDown)

// Going by its target, gestures() returns APP rows and not Gesture rows. The files relationship is
// the ordered one, so it also has insertObjectInFilesAtIndex and removeObjectFromFilesAtIndex.
#define PVL_GESTURE_RELATIONSHIPS(X, C)                                                                                \
    X(C, ToOne, Gesture, parent, Parent)                                                                               \
    X(C, ToMany, Gesture, children, Children)                                                                          \
    X(C, ToMany, APP, gestures, Gestures)                                                                              \
    X(C, ToOne, Preset, belongsToPreset, BelongsToPreset)                                                              \
    X(C, ToOne, Trait, trait, Trait)                                                                                   \
    X(C, ToOne, KeySequence, keySequence, KeySequence)                                                                 \
    X(C, OrderedToMany, PVLFile, files, Files)

// On deletion the base class's step runs first, then the three icon attributes are set to nil, and
// the trait is looked at last. The row itself counts among the trait's users: with an assignedTo()
// size of 1 the trait is deleted too, with 2 it stays for the other row. The test therefore relies
// on the link between row and trait still being in place, so don't clear the trait before it.
class Gesture : public PVLBaseEntity
{
    // With 29 attributes and 7 relationships, Attr_triggerOnDown is PVLBaseEntity::AttributeEnd
    // plus 28 and Rel_files is PVLBaseEntity::RelationshipEnd plus 6.
    PVL_ENTITY_MEMBERS(Gesture, PVLBaseEntity, PVL_GESTURE_ATTRIBUTES, PVL_GESTURE_RELATIONSHIPS)

protected:
    // Adds to the base class's step instead of replacing it. The base runs first, and the call
    // after it fills in an identifier just where there is none, so the row keeps a single one.
    void awakeFromInsert() override;
    // Clears the icons and deletes the trait when no other row shares it.
    void prepareForDeletion() override;
};

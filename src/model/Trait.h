/*
 * Declares the Trait entity from two row lists, one for attributes and one for relationships. Both
 * lists take a macro X and a value C and call X once per row with C passed through. The class here
 * and the accessor definitions in Trait.cpp expand the same rows, so an edited row changes both
 * together. An attribute row gives the value type, the name and the capitalised name; a
 * relationship row puts the related class before the names.
 */
#pragma once

#include "model/PVLBaseEntity.h"

class Gesture;
class Preset;

// The extra settings of a trigger, shared by the rows that point to the same object.
#define PVL_TRAIT_ATTRIBUTES(X, C)                                                                                     \
    X(C, String, trait, Trait)                                                                                         \
    X(C, String, bezierName, BezierName)                                                                               \
    X(C, Data, bezierPath, BezierPath)                                                                                 \
    X(C, String, leaveRSSI, LeaveRSSI)                                                                                 \
    X(C, String, comeRSSI, ComeRSSI)                                                                                   \
    X(C, String, message, Message)                                                                                     \
    X(C, String, named_trigger, Named_trigger)                                                                         \
    X(C, Double, noTouchTimeout, NoTouchTimeout)                                                                       \
    X(C, Number, number1, Number1)                                                                                     \
    X(C, Number, number2, Number2)                                                                                     \
    X(C, Number, number3, Number3)                                                                                     \
    X(C, Number, number4, Number4)                                                                                     \
    X(C, Number, number5, Number5)                                                                                     \
    X(C, String, color2, Color2)                                                                                       \
    X(C, String, regex, Regex)                                                                                         \
    X(C, Number, onlyIcon, OnlyIcon)                                                                                   \
    X(C, Number, iconWidth, IconWidth)                                                                                 \
    X(C, Number, iconHeight, IconHeight)                                                                               \
    X(C, Number, itemPadding, ItemPadding)                                                                             \
    X(C, Number, updateInterval, UpdateInterval)                                                                       \
    X(C, Integer, itemPlacement, ItemPlacement)                                                                        \
    X(C, Boolean, showHud, ShowHud)                                                                                    \
    X(C, String, hudText, HudText)                                                                                     \
    X(C, String, hudDetailText, HudDetailText)                                                                         \
    X(C, Data, hudImage, HudImage)                                                                                     \
    X(C, Integer, triggerPattern, TriggerPattern)                                                                      \
    X(C, Boolean, preventRecursiveTriggers, PreventRecursiveTriggers)                                                  \
    X(C, String, json, Json)

// assignedTo is to-many, which is what lets several Gesture rows share one Trait: a change to a
// shared object shows in all of them. triggerForPreset is to-one, and Preset has a to-one
// triggerTrait row in return, so either side holds at most one of the other.
#define PVL_TRAIT_RELATIONSHIPS(X, C)                                                                                  \
    X(C, ToMany, Gesture, assignedTo, AssignedTo)                                                                      \
    X(C, ToOne, Preset, triggerForPreset, TriggerForPreset)

class Trait : public PVLBaseEntity
{
    // The list names must be the ones Trait.cpp passes on, or declarations and definitions drift
    // apart.
    PVL_ENTITY_MEMBERS(Trait, PVLBaseEntity, PVL_TRAIT_ATTRIBUTES, PVL_TRAIT_RELATIONSHIPS)
};

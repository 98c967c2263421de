/*
 * Declares the Preset entity from two row lists, which the class below and Preset.cpp both expand,
 * so a changed row reaches declaration and definition together.
 */
#pragma once

#include "model/PVLBaseEntity.h"

// Names alone are enough for the rows below. Trait.h in turn names Preset the same way, so neither
// header includes the other.
class APP;
class AppSpecificSettings;
class Gesture;
class HLVDragPoint;
class Trait;

// A named configuration set.
#define PVL_PRESET_ATTRIBUTES(X, C)                                                                                    \
    X(C, String, name, Name)                                                                                           \
    X(C, String, color, Color)                                                                                         \
    X(C, Integer, order, Order)                                                                                        \
    X(C, Integer, activated, Activated)

// addPresetAppsObject appends a row; a row already in the preset keeps its place.
#define PVL_PRESET_RELATIONSHIPS(X, C)                                                                                 \
    X(C, ToMany, Gesture, presetGestures, PresetGestures)                                                              \
    X(C, OrderedToMany, APP, presetApps, PresetApps)                                                                   \
    X(C, ToMany, AppSpecificSettings, appSpecificSettings, AppSpecificSettings)                                        \
    X(C, ToMany, HLVDragPoint, presetDragPoints, PresetDragPoints)                                                     \
    X(C, ToOne, Trait, triggerTrait, TriggerTrait)

// presetApps is the one ordered relationship in the list; the other to-many rows are declared
// without an order, so callers must not count on one.
class Preset : public PVLBaseEntity
{
    PVL_ENTITY_MEMBERS(Preset, PVLBaseEntity, PVL_PRESET_ATTRIBUTES, PVL_PRESET_RELATIONSHIPS)
};

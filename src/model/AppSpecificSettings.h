/*
 * Describes the entity that ties a set of switches to one APP and one Preset, with its accessors
 * generated from the two tables. The switches are nullable: with nil stored, disablePVL() gives
 * false and disablePVLNumber() gives std::nullopt, so code that must tell "not set" from "off"
 * needs the second form.
 */
#pragma once

#include "model/PVLBaseEntity.h"

class APP;
class Preset;

// The switches of one application within one preset.
#define PVL_APPSPECIFICSETTINGS_ATTRIBUTES(X, C)                                                                       \
    X(C, Boolean, disablePVL, DisablePVL)                                                                              \
    X(C, Boolean, disableClipboardManager, DisableClipboardManager)                                                    \
    X(C, Boolean, disableAXObserver, DisableAXObserver)                                                                \
    X(C, Boolean, disableSFScrolling, DisableSFScrolling)                                                              \
    X(C, Boolean, disableSFHorizontalScrolling, DisableSFHorizontalScrolling)                                          \
    X(C, Boolean, disableWindowSnapping, DisableWindowSnapping)                                                        \
    X(C, Boolean, oldShortcutSending, OldShortcutSending)                                                              \
    X(C, Integer, touchBarMode, TouchBarMode)                                                                          \
    X(C, String, customValue, CustomValue)

// Both links are to-one, so a setter takes a single pointer and a getter returns a single pointer
// instead of a list.
#define PVL_APPSPECIFICSETTINGS_RELATIONSHIPS(X, C)                                                                    \
    X(C, ToOne, Preset, belongsToPreset, BelongsToPreset)                                                              \
    X(C, ToOne, APP, belongsToApp, BelongsToApp)

class AppSpecificSettings : public PVLBaseEntity
{
    // Nine attribute indices and two relationship indices follow those of PVLBaseEntity.
    PVL_ENTITY_MEMBERS(AppSpecificSettings, PVLBaseEntity, PVL_APPSPECIFICSETTINGS_ATTRIBUTES,
                       PVL_APPSPECIFICSETTINGS_RELATIONSHIPS)
};

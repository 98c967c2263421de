/*
 * Expands the Preset accessors here, after the headers of its related entities.
 */
#include "model/Preset.h"

#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/HLVDragPoint.h"
#include "model/Trait.h"

PVL_DEFINE_ENTITY_ACCESSORS(Preset, PVL_PRESET_ATTRIBUTES, PVL_PRESET_RELATIONSHIPS)

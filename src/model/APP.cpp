/*
 * Generates the accessor bodies of APP from its two tables.
 */
#include "model/APP.h"

#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/Preset.h"

PVL_DEFINE_ENTITY_ACCESSORS(APP, PVL_APP_ATTRIBUTES, PVL_APP_RELATIONSHIPS)

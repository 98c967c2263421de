/*
 * Generates the accessor bodies of AppSpecificSettings from its two tables.
 */
#include "model/AppSpecificSettings.h"

#include "model/APP.h"
#include "model/Preset.h"

PVL_DEFINE_ENTITY_ACCESSORS(AppSpecificSettings, PVL_APPSPECIFICSETTINGS_ATTRIBUTES,
                            PVL_APPSPECIFICSETTINGS_RELATIONSHIPS)

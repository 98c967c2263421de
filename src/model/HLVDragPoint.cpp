/*
 * Defines the HLVDragPoint accessors where the linked types are complete.
 */
#include "model/HLVDragPoint.h"

#include "model/HLVCDisplay.h"
#include "model/HLVDragPointApp.h"
#include "model/Preset.h"

PVL_DEFINE_ENTITY_ACCESSORS(HLVDragPoint, PVL_HLVDRAGPOINT_ATTRIBUTES, PVL_HLVDRAGPOINT_RELATIONSHIPS)

/*
 * Declares the stored record of an application and its link to snap areas, both as row lists
 * expanded by PVL_ENTITY_MEMBERS.
 */
#pragma once

#include "model/PVLBaseEntity.h"

class HLVDragPoint;

// An application a snap area is limited to.
#define PVL_HLVDRAGPOINTAPP_ATTRIBUTES(X, C)                                                                           \
    X(C, String, bundleIdentifier, BundleIdentifier)                                                                   \
    X(C, String, name, Name)                                                                                           \
    X(C, String, custom1, Custom1)                                                                                     \
    X(C, String, custom2, Custom2)                                                                                     \
    X(C, String, custom3, Custom3)

// To-many on this side as well as in HLVDragPoint::belongsToApps, so one application record can
// serve several snap areas instead of being repeated for each.
#define PVL_HLVDRAGPOINTAPP_RELATIONSHIPS(X, C) X(C, ToMany, HLVDragPoint, dragPoints, DragPoints)

class HLVDragPointApp : public PVLBaseEntity
{
    PVL_ENTITY_MEMBERS(HLVDragPointApp, PVLBaseEntity, PVL_HLVDRAGPOINTAPP_ATTRIBUTES,
                       PVL_HLVDRAGPOINTAPP_RELATIONSHIPS)
};

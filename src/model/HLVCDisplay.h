/*
 * Declares the stored record of a display through two row lists, one for plain values and one for
 * links to snap areas. PVL_ENTITY_MEMBERS takes both lists, so a new value or link is added as a
 * row and not as a hand-written member. The identifier comes from PVLBaseEntity when a record is
 * inserted.
 */
#pragma once

#include "model/PVLBaseEntity.h"

// Only declared here, because HLVDragPoint.h names HLVCDisplay in turn and including both ways
// would be circular.
class HLVDragPoint;

// A display that snap areas sit on or snap to.
#define PVL_HLVCDISPLAY_ATTRIBUTES(X, C)                                                                               \
    X(C, Integer, displayID, DisplayID)                                                                                \
    X(C, String, serialNumber, SerialNumber)                                                                           \
    X(C, Integer, vendor, Vendor)                                                                                      \
    X(C, Integer, model, Model)                                                                                        \
    X(C, String, resolution, Resolution)                                                                               \
    X(C, String, screenFrame, ScreenFrame)                                                                             \
    X(C, String, screenSize, ScreenSize)                                                                               \
    X(C, Boolean, builtIn, BuiltIn)                                                                                    \
    X(C, Boolean, mainDisplay, MainDisplay)

// Two separate lists, matching the two display links of HLVDragPoint.
#define PVL_HLVCDISPLAY_RELATIONSHIPS(X, C)                                                                            \
    X(C, ToMany, HLVDragPoint, displayedDragPoints, DisplayedDragPoints)                                               \
    X(C, ToMany, HLVDragPoint, snappedDragPoints, SnappedDragPoints)

class HLVCDisplay : public PVLBaseEntity
{
    PVL_ENTITY_MEMBERS(HLVCDisplay, PVLBaseEntity, PVL_HLVCDISPLAY_ATTRIBUTES, PVL_HLVCDISPLAY_RELATIONSHIPS)
};

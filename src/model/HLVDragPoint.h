/*
 * Declares a snap area as a stored entity: its frames, colours, label, required modifier keys and
 * its links to a preset, apps and displays. The values and links are row lists that are expanded
 * twice, by PVL_ENTITY_MEMBERS in the class and by PVL_DEFINE_ENTITY_ACCESSORS in the .cpp file.
 * Both expansions read the same rows, so declarations and definitions stay in step when a row
 * changes. Identity on insertion is left to the base class.
 */
#pragma once

#include "model/PVLBaseEntity.h"

class HLVCDisplay;
class HLVDragPointApp;
class Preset;

// One snap area. `importID` is kept in memory only (used while importing snap areas).
#define PVL_HLVDRAGPOINT_ATTRIBUTES(X, C)                                                                              \
    X(C, String, uuid, Uuid)                                                                                           \
    X(C, String, dragPointFrame, DragPointFrame)                                                                       \
    X(C, String, previewFrame, PreviewFrame)                                                                           \
    X(C, String, dragPointColor, DragPointColor)                                                                       \
    X(C, String, dragPointBorderColor, DragPointBorderColor)                                                           \
    X(C, String, dragPointHighlightColor, DragPointHighlightColor)                                                     \
    X(C, String, previewColor, PreviewColor)                                                                           \
    X(C, String, previewBorderColor, PreviewBorderColor)                                                               \
    X(C, Double, previewBorderWidth, PreviewBorderWidth)                                                               \
    X(C, Double, roundness, Roundness)                                                                                 \
    X(C, Boolean, dashedBorder, DashedBorder)                                                                          \
    X(C, Boolean, invisible, Invisible)                                                                                \
    X(C, Data, label, Label)                                                                                           \
    X(C, Boolean, textShadow, TextShadow)                                                                              \
    X(C, Boolean, showPictogram, ShowPictogram)                                                                        \
    X(C, Double, pictogramSize, PictogramSize)                                                                         \
    X(C, Double, pictogramDistanceFromLeft, PictogramDistanceFromLeft)                                                 \
    X(C, Double, pictogramDistanceFromBottom, PictogramDistanceFromBottom)                                             \
    X(C, Double, animationDuration, AnimationDuration)                                                                 \
    X(C, Boolean, needsAlt, NeedsAlt)                                                                                  \
    X(C, Boolean, needsCmd, NeedsCmd)                                                                                  \
    X(C, Boolean, needsCtrl, NeedsCtrl)                                                                                \
    X(C, Boolean, needsFn, NeedsFn)                                                                                    \
    X(C, Boolean, needsShift, NeedsShift)                                                                              \
    X(C, String, keyboardShortcut, KeyboardShortcut)                                                                   \
    X(C, String, appBundleIdentifier, AppBundleIdentifier)                                                             \
    X(C, String, custom1, Custom1)                                                                                     \
    X(C, String, custom2, Custom2)                                                                                     \
    X(C, TransientString, importID, ImportID)

// The two display links are independent, so an area can sit on one display and snap to another.
// The app link is to-many here and in HLVDragPointApp, so an area can have several apps and an app
// several areas. A link to a new type also needs a forward declaration above and an include in the
// .cpp file.
#define PVL_HLVDRAGPOINT_RELATIONSHIPS(X, C)                                                                           \
    X(C, ToOne, Preset, belongsToPreset, BelongsToPreset)                                                              \
    X(C, ToMany, HLVDragPointApp, belongsToApps, BelongsToApps)                                                        \
    X(C, ToOne, HLVCDisplay, sitsOnDisplay, SitsOnDisplay)                                                             \
    X(C, ToOne, HLVCDisplay, snapsToDisplay, SnapsToDisplay)

// Insertion fills the inherited uniqueIdentifier through PVLBaseEntity::awakeFromInsert. The uuid
// row above is a separate value, which that step does not set.
class HLVDragPoint : public PVLBaseEntity
{
    PVL_ENTITY_MEMBERS(HLVDragPoint, PVLBaseEntity, PVL_HLVDRAGPOINT_ATTRIBUTES, PVL_HLVDRAGPOINT_RELATIONSHIPS)
};

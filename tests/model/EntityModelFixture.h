/*
 * Holds two constant tables of plain C strings and nothing that runs. The first gives the
 * attributes of each entity, the second gives the relationships, and the entity names are the key
 * that joins them. The compiler cannot notice a misspelled name, so an entity has to be written
 * the same way in the first table and in the entity and destination columns of the second. A
 * change to a relationship touches two rows, one for each end.
 */
#pragma once

// The configuration's entities as the data-model reference lists them: each entity's own
// attributes (every entity but the base also inherits the base's), and every
// relationship from both of its ends with its kind, destination and inverse. Written
// down apart from the program's model, so that a test can hold the one against the other.

struct DocumentedEntity
{
    // Key of the row; the entity and destination columns of the relationship table refer to this
    // text.
    const char* name;
    // Own attributes only, so uniqueIdentifier stands in the PVLBaseEntity row and is not repeated
    // below. Relationships are left out as well: Gesture's parent, for one, appears only in the
    // second table.
    const char* attributes; // separated by blanks
};

// A long list is written as adjacent literals that the compiler joins without a separator, so
// every piece but the last must end in a blank. Without the one after modifierMode, the Gesture
// row would hold the single word modifierModemodifierKeysAlternate. The same attribute may belong
// to several entities, as disablePVL does to APP and AppSpecificSettings, so a lookup needs the
// entity too.
inline const DocumentedEntity kDocumentedEntities[] = {
    {"PVLBaseEntity", "uniqueIdentifier"},
    {"Gesture",
     "isTouchpad gestureType action shortcut keycode modifierKeys modifierMode "
     "modifierKeysAlternate desc notes notesInstead gestureConfig launchPath "
     "additionalString additionalActionString additionalInteger actionData icondata "
     "icondata2 icondata3 enabledNew isEnabled locked order displayOrder merge "
     "repeatDelay repeatRate triggerOnDown"},
    {"Trait",
     "trait bezierName bezierPath leaveRSSI comeRSSI message named_trigger "
     "noTouchTimeout number1 number2 number3 number4 number5 color2 regex onlyIcon "
     "iconWidth iconHeight itemPadding updateInterval itemPlacement showHud hudText "
     "hudDetailText hudImage triggerPattern preventRecursiveTriggers json"},
    {"Preset", "name color order activated"},
    {"APP",
     "bundleIdentifier name processMatchMode processName activationPredicate iconData "
     "autoInvertIcon customValue windowName disablePVL disableAXObserver "
     "disableSFScrolling disableSFHorizontalScrolling disableWindowSnapping "
     "oldShortcutSending touchBarMode"},
    {"AppSpecificSettings",
     "disablePVL disableClipboardManager disableAXObserver disableSFScrolling "
     "disableSFHorizontalScrolling disableWindowSnapping oldShortcutSending "
     "touchBarMode customValue"},
    {"KeySequence",
     "keyCount numberOfRequired beforeTime betweenTime afterTime allowRetrigger "
     "deleteAfterwards undoAfterwards keyboardType keyboardScope"},
    {"Key", "code character down time required orderRelevant downtime downtimeRequired meta"},
    {"Shortcut", "action isEnabled keycode launchPath modifier order shortcut"},
    {"PVLFile", "name content other"},
    {"HLVDragPoint",
     "uuid dragPointFrame previewFrame dragPointColor dragPointBorderColor "
     "dragPointHighlightColor previewColor previewBorderColor previewBorderWidth "
     "roundness dashedBorder invisible label textShadow showPictogram pictogramSize "
     "pictogramDistanceFromLeft pictogramDistanceFromBottom animationDuration needsAlt "
     "needsCmd needsCtrl needsFn needsShift keyboardShortcut appBundleIdentifier "
     "custom1 custom2 importID"},
    {"HLVDragPointApp", "bundleIdentifier name custom1 custom2 custom3"},
    {"HLVCDisplay",
     "displayID serialNumber vendor model resolution screenFrame screenSize builtIn "
     "mainDisplay"},
};

// One end of a relationship. The other end is the row whose entity is this destination and whose
// name is this inverse: Gesture.files leads to PVLFile.associatedGesture, and that row leads back
// to Gesture.files.
struct DocumentedRelationship
{
    // Together with name this identifies the row. The name alone does not: belongsToPreset exists
    // on Gesture, AppSpecificSettings and HLVDragPoint.
    const char* entity;
    const char* name;
    // Describes this end alone; the inverse row has a kind of its own. Gesture.files is ordered
    // while its inverse is to-one, and Preset.presetApps is ordered while its inverse is to-many.
    const char* kind; // to-one, to-many or ordered
    const char* destination;
    // Name of a relationship on the destination, not on this row's entity.
    const char* inverse;
};

// Rows stand in pairs, each relationship followed by its inverse, which makes a missing end easy
// to spot. A relationship may lead back to its own entity, as Gesture's parent and children do.
inline const DocumentedRelationship kDocumentedRelationships[] = {
    {"Gesture", "parent", "to-one", "Gesture", "children"},
    {"Gesture", "children", "to-many", "Gesture", "parent"},
    {"Gesture", "gestures", "to-many", "APP", "Apps_Gestures"},
    {"APP", "Apps_Gestures", "to-many", "Gesture", "gestures"},
    {"Gesture", "belongsToPreset", "to-one", "Preset", "presetGestures"},
    {"Preset", "presetGestures", "to-many", "Gesture", "belongsToPreset"},
    {"Gesture", "trait", "to-one", "Trait", "assignedTo"},
    {"Trait", "assignedTo", "to-many", "Gesture", "trait"},
    {"Gesture", "keySequence", "to-one", "KeySequence", "belongsToGesture"},
    {"KeySequence", "belongsToGesture", "to-one", "Gesture", "keySequence"},
    {"Gesture", "files", "ordered", "PVLFile", "associatedGesture"},
    {"PVLFile", "associatedGesture", "to-one", "Gesture", "files"},
    {"Preset", "presetApps", "ordered", "APP", "belongsToPresets"},
    {"APP", "belongsToPresets", "to-many", "Preset", "presetApps"},
    {"Preset", "appSpecificSettings", "to-many", "AppSpecificSettings", "belongsToPreset"},
    {"AppSpecificSettings", "belongsToPreset", "to-one", "Preset", "appSpecificSettings"},
    {"APP", "specificAppSettings", "to-many", "AppSpecificSettings", "belongsToApp"},
    {"AppSpecificSettings", "belongsToApp", "to-one", "APP", "specificAppSettings"},
    {"Preset", "presetDragPoints", "to-many", "HLVDragPoint", "belongsToPreset"},
    {"HLVDragPoint", "belongsToPreset", "to-one", "Preset", "presetDragPoints"},
    {"Preset", "triggerTrait", "to-one", "Trait", "triggerForPreset"},
    {"Trait", "triggerForPreset", "to-one", "Preset", "triggerTrait"},
    {"KeySequence", "downKeys", "ordered", "Key", "belongsToKeySequenceDOWN"},
    {"Key", "belongsToKeySequenceDOWN", "to-one", "KeySequence", "downKeys"},
    {"KeySequence", "upKeys", "ordered", "Key", "belongsToKeySequenceUP"},
    {"Key", "belongsToKeySequenceUP", "to-one", "KeySequence", "upKeys"},
    {"KeySequence", "mixedKeys", "ordered", "Key", "belongsToKeySequenceMixed"},
    {"Key", "belongsToKeySequenceMixed", "to-one", "KeySequence", "mixedKeys"},
    {"HLVDragPoint", "belongsToApps", "to-many", "HLVDragPointApp", "dragPoints"},
    {"HLVDragPointApp", "dragPoints", "to-many", "HLVDragPoint", "belongsToApps"},
    {"HLVDragPoint", "sitsOnDisplay", "to-one", "HLVCDisplay", "displayedDragPoints"},
    {"HLVCDisplay", "displayedDragPoints", "to-many", "HLVDragPoint", "sitsOnDisplay"},
    {"HLVDragPoint", "snapsToDisplay", "to-one", "HLVCDisplay", "snappedDragPoints"},
    {"HLVCDisplay", "snappedDragPoints", "to-many", "HLVDragPoint", "snapsToDisplay"},
};

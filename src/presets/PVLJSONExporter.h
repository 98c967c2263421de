#pragma once

#include "presets/PVLOrderedJson.h"

#include <QList>

#include <optional>
#include <vector>

class Gesture;
class Key;
class PVLFile;

// Writes trigger records: one trigger or attached action with its attached actions, extra
// settings, key sequence and files, as an insertion-ordered JSON object whose key order is
// part of the format. Stateless; runs on the thread of the objects' context. Nothing fails
// loudly: what cannot be written is left out. The preset writer builds on this class.
class PVLJSONExporter
{
public:
    virtual ~PVLJSONExporter() = default;

    // The record of a trigger; nothing for a top-level trigger whose class has no
    // converter (logged with the trigger's name).
    std::optional<PVLOrderedJsonObject> convertGestureToJSON(const Gesture* gesture) const;
    // The records in the same order; triggers that give none are left out and counted in
    // skipped (when given), so that callers can tell the user.
    std::vector<PVLOrderedJsonObject> convertGesturesToJSON(const QList<Gesture*>& gestures,
                                                            int* skipped = nullptr) const;

    PVLOrderedJsonObject addDefaultPropertiesFromGesture(const Gesture* gesture,
                                                         PVLOrderedJsonObject json = {}) const;
    void addActionSpecificThingsToJSONDict(PVLOrderedJsonObject& json, const Gesture* gesture) const;
    PVLOrderedJsonObject convertTraitForGesture(const Gesture* gesture) const;
    PVLOrderedJsonObject convertKeySequenceForGesture(const Gesture* gesture) const;
    PVLOrderedJsonObject convertKey(const Key* key) const;
    PVLOrderedJsonObject convertFile(const PVLFile* file) const;

    // Class converters: a new record holding the class's label keys.
    PVLOrderedJsonObject convertMagicMouseGestureToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject converTouchpadGestureToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertNormalMouseButtonToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertOldAppleRemoteToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertPVLRemoteToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertSiriRemoteToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertKeyboardShortcutToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertLeapToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertOthersToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertTouchBarGestureToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertMIDIToJSON(const Gesture* gesture) const;
    PVLOrderedJsonObject convertDrawingToJSON(const Gesture* gesture) const;

private:
    std::optional<PVLOrderedJsonObject> convertGestureToJSON(const Gesture* gesture, int depth) const;
    std::vector<PVLOrderedJsonObject> convertGesturesToJSON(const QList<Gesture*>& gestures, int depth,
                                                            int* skipped) const;
    PVLOrderedJsonObject addDefaultPropertiesFromGesture(const Gesture* gesture, PVLOrderedJsonObject json,
                                                         int depth) const;
};

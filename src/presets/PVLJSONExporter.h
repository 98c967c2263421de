#pragma once

#include "presets/PVLOrderedJson.h"

#include <QJsonObject>
#include <QList>
#include <QSet>

#include <optional>
#include <vector>

class APP;
class AppSpecificSettings;
class Gesture;
class HLVCDisplay;
class HLVDragPoint;
class HLVDragPointApp;
class Key;
class PVLFile;
class Preset;

// Writes trigger records: one trigger or attached action with its attached actions, extra
// settings, key sequence and files, as an insertion-ordered JSON object whose key order is
// part of the format. Stateless; runs on the thread of the objects' context. Nothing fails
// loudly: what cannot be written is left out.
//
// Writes whole presets too: the preset with its apps, per-app settings, triggers and
// snap areas (and optionally the general settings) as one pretty-printed JSON object,
// plain or as one gzip stream; and app records for copying app rows.
class PVLJSONExporter
{
public:
    virtual ~PVLJSONExporter() = default;

    // ---- presets (main thread)
    // Asks whether the general settings go along, then shows a save panel with a
    // compression checkbox; the file is written when the panel's answer comes. A file
    // that cannot be written is reported in an alert.
    void exportPreset(Preset* preset);
    // Saves the store, then writes the preset to the path (gzip: to the compressed name,
    // see compressedPath). False, with the reason in error, when nothing was written.
    bool exportPreset(Preset* preset, bool includeAllSettings, bool compress, const QString& toLocation,
                      QString* error = nullptr);
    // The preset object's text as exportPreset writes it (uncompressed).
    QByteArray presetJSON(Preset* preset, bool includeAllSettings) const;
    // The save panel's name for the checkbox state: the name's stem with the compressed
    // or the plain extension.
    static QString toggleGzip(bool compress, const QString& fileName);
    // Where a compressed export of path goes: the file name (never a folder of the path)
    // keeps "pvlpresetcompressed", has "pvlpreset" turned into it, or gets
    // ".pvlpresetcompressed" appended.
    static QString compressedPath(const QString& path);
    // The whitelisted general settings that hold a value (values JSON cannot carry, such
    // as data and dates, are left out).
    QJsonObject exportUserDefaults() const;

    // App records holding the triggers of the master preset only, or also those of every
    // other enabled preset, optionally only of the listed trigger classes.
    std::vector<PVLOrderedJsonObject> exportApps(const QList<APP*>& apps, Preset* fromMasterPreset) const;
    std::vector<PVLOrderedJsonObject> exportAppsWithMasterPresetAndAdditionalEnabledTriggers(
        const QList<APP*>& apps, Preset* masterPreset, const std::optional<QSet<qint64>>& allowedTriggerClasses) const;
    std::vector<PVLOrderedJsonObject> exportApps(const QList<APP*>& apps, Preset* fromMasterPreset,
                                                 const QList<Preset*>& additionalPresets,
                                                 const std::optional<QSet<qint64>>& onlyIncludeTriggerClasses) const;
    // The app's top-level triggers of the preset (of the listed classes when given).
    QList<Gesture*> getGesturesForApp(const APP* app, const Preset* forPreset,
                                      const std::optional<QSet<qint64>>& allowedTriggerClasses) const;
    // The display records of the displays the snap areas sit on or snap to; each embeds
    // the preset's snap areas of that display only.
    std::vector<PVLOrderedJsonObject> exportDragpointDisplays(const QList<HLVDragPoint*>& dragPoints,
                                                              const Preset* fromPreset) const;

    PVLOrderedJsonObject convertAppToJSON(const APP* app) const;
    PVLOrderedJsonObject convertAppSpecificSettingsToJSON(const AppSpecificSettings* settings) const;
    // Snap areas of other presets than onlyPreset are left out (none: every one).
    PVLOrderedJsonObject convertDisplay(const HLVCDisplay* display, const Preset* onlyPreset = nullptr) const;
    PVLOrderedJsonObject convertHLVDragPoint(const HLVDragPoint* dragPoint) const;
    PVLOrderedJsonObject convertDragPointApp(const HLVDragPointApp* app) const;

    // The record of a trigger; nothing for a top-level trigger whose class has no
    // converter (logged with the trigger's name).
    std::optional<PVLOrderedJsonObject> convertGestureToJSON(const Gesture* gesture) const;
    // The records in the same order; triggers that give none are left out and counted in
    // skipped (when given), so that callers can tell the user.
    std::vector<PVLOrderedJsonObject> convertGesturesToJSON(const QList<Gesture*>& gestures,
                                                            int* skipped = nullptr) const;

    PVLOrderedJsonObject addDefaultPropertiesFromGesture(const Gesture* gesture, PVLOrderedJsonObject json = {}) const;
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

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class Gesture;
class PVLConfigurationStore;
class QImage;

namespace pvl {
class KeyValueObject;
}

// The one-shot repairs and format migrations of the configuration store. Each repair
// runs at most once per store: its flag is kept in the store's metadata, so a store
// copied forward to a new build keeps its repair history. A new object serves each use;
// it works on the main context and store of the given configuration store (the
// program's current one by default). Main thread only.
class PVLDatabaseMigrationAndMaintenance
{
public:
    explicit PVLDatabaseMigrationAndMaintenance(PVLConfigurationStore* store = nullptr);

    // "UUIDFIX5": gives every object with an empty or repeated uniqueIdentifier a new
    // one (one set of seen identifiers for all entities) and shrinks oversized icons.
    void fixDuplicateUUIDs();
    // "SINGLEQUTEFIX": removes every "'" from the bundle identifiers and names of APP rows.
    void fixSingleQuotes();
    // "CHILDAPPRELATIONFIX": a child row without apps gets one of its parent's.
    void fixChildAppRelations();
    // "SYNCDEFAULTSFIX": folds the second master presets and built-in apps that syncing
    // two installations left in the store into one, keeping every trigger
    // (PVLDuplicateDefaults, by identifier, as every installation does it).
    void fixDuplicateDefaults();
    // "TBMIG": moves the settings of every Touch Bar row into its trait's item JSON.
    void bringTouchBarToNewFormat();
    void updateFormatForTouchBarTrigger(Gesture* gesture);
    // "TBENABGEST": switches on the gestures made on the Touch Bar itself (644-649).
    void enableGestures();

    // The stores of the oldest format (one file per preset, listed under "presets" in
    // the user defaults): no reader for that file type exists on this platform, so every
    // entry is logged as not migrated and "PVLMigratedToSQLLite" is set.
    void importAllExstingPresets();
    // The preferences' import of one preset file: such a file is always imported as a
    // JSON preset file (through the registered preset file importer).
    void importPresetWithFilePath(const QString& filePath);
    // The "fileName" of the first "presets" entry named presetName; "pvldata2" (and
    // "currentStore" set to "Default") when none is; empty for an empty name.
    QString getFileForPresetName(const QString& presetName) const;
    // A coordinator on an oldest-format store file: never available here, so the file is
    // only logged and nothing comes back.
    bool coordinatorWithPresetStoreFile(const QString& presetName, const QString& storeFilePath) const;

    // Adds the fn flag to the modifiers of keyboard-shortcut triggers on function and
    // navigation keys that lack it (nothing is saved here).
    void updateModifiersIfNecessary();

    // The item settings a Touch Bar row of gestureType gets from its old fields (the
    // row's and its trait's); empty when none is set.
    static QJsonObject touchBarSettingsFromOldFields(qint64 gestureType, const pvl::KeyValueObject& gesture,
                                                     const pvl::KeyValueObject* trait);
    // The trait fields the Touch Bar migration empties.
    static const QStringList& oldTouchBarTraitFields();

    // The thumbnail data (an image fitted into 70 by 70 points) that replaces oversized
    // icons; installed by the user-interface layer. Without one icons stay as they are.
    using Thumbnailer = std::function<QByteArray(const QImage& image)>;
    static void setIconThumbnailer(Thumbnailer thumbnailer);
    // Imports a preset file in the JSON format; installed by the preset exchange.
    using PresetFileImporter = std::function<void(const QString& filePath)>;
    static void setPresetFileImporter(PresetFileImporter importer);

    static constexpr qint64 kFnModifierFlag = 0x800000;
    static constexpr int kIconMaxPoints = 120;
    static constexpr qint64 kIconMaxBytes = 102400;

private:
    // The frame of every metadata-guarded repair: skipped when flag is YES, else work,
    // then flag YES and a save through the store's save operation.
    void runOnce(const QString& flag, const std::function<void()>& work);
    QByteArray shrunkIcon(const QByteArray& data) const;

    PVLConfigurationStore* m_store;
};

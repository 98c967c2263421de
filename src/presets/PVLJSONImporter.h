#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace PVLTriggerRecord {
struct AttributeKey;
}

class APP;
class AppSpecificSettings;
class Gesture;
class HLVCDisplay;
class HLVDragPoint;
class HLVDragPointApp;
class Key;
class KeySequence;
class PVLFile;
class Preset;
class Trait;

namespace pvl {
class ManagedObject;
class ObjectContext;
class Timer;
} // namespace pvl

// Reads trigger records into the configuration store: fills a trigger from a record and
// creates or updates its attached actions, extra settings, key sequence and files.
// Callers create one importer per import and save the store themselves.
//
// A trigger is stored when its context has a persistent store. A detached trigger (for
// running actions from a record) lives in a context of its own without one: it keeps its
// identifier, and the bytes of its persistent files stay in memory instead of going to
// the "Files" folder.
//
// Records come from files, the pasteboard, URLs, HTTP and D-Bus: every value's JSON kind
// is checked before use, and a trigger is read whole or not at all. A record with a key
// of the wrong kind, a number out of its attribute's range, an element that is no object
// or attached actions nested deeper than PVLTriggerRecord::kMaxNesting levels is damaged:
// nothing of it is stored (a stored trigger it would update stays as it was), and the
// import counts it with the reason (logged once per key and import). Base64 that does not
// decode is no data, as the format says, and no damage.
//
// The preset half reads whole presets (files plain or gzip, and JSON data of every
// accepted shape) into the application delegate's store, all or nothing: the import
// works in the store context and saves once at its end; bad input, a failure or a
// cancelled question rolls the context back to where it was (files written into
// "Files" are removed again) and leaves the user defaults untouched, which are written
// only after the last question and the save. The JSON is read within the limits of
// PVLPresetReader (a file with a progress window the user can cancel); triggers skipped
// as damaged are listed in an alert at the end.
class PVLJSONImporter
{
public:
    PVLJSONImporter();
    virtual ~PVLJSONImporter();

    // ---- presets (main thread; the application delegate's store)
    // Set when the user agreed to this import (a file they opened and confirmed, the
    // auto-load file): only then does a preset import run the named trigger
    // "pvl_preset_imported_" + its name.
    void setImportConfirmedByUser(bool confirmed) { m_confirmedByUser = confirmed; }
    // Cleared where nobody can answer a question: settings that reach beyond the program
    // (shell command, listener port, URL, plug-in registry) are then skipped.
    void setUserCanAnswer(bool canAnswer) { m_userCanAnswer = canAnswer; }
    // A preset that the next preset import replaces (the auto-load file's earlier copy):
    // deleted in the import's own save, so a cancelled or failed import keeps it.
    void setPresetToReplace(Preset* preset) { m_presetToReplace = preset; }

    // Reads the file ("gz" and "pvlpresetcompressed", in any letter case, are inflated
    // first) and imports it as importJSONData does.
    void importJSON(const QString& path);
    // Imports data of any accepted shape; the identifier of the trigger when it was one
    // trigger record, otherwise empty. Bad data ends in the "Error" alert with the reason.
    QString importJSONData(const QByteArray& data, APP* forApp);
    // The same for JSON that PVLPresetReader has read already.
    QString importJSONDocument(const QJsonDocument& doc, APP* forApp);
    // One preset object: the new preset, or none (no "PVLPresetName", a cancelled
    // question, bad input or a failed save; after the last two the "Error" alert follows).
    Preset* processJSONPresetDictionary(const QJsonObject& json, bool createNewPresetUUID = true, bool silent = false);
    // The installed preset that holds the first top-level trigger whose "PVLUUID" is stored.
    Preset* doesPresetContentContainExistingUUIDS(const QJsonArray& content);
    void importAppsFromPresetContent(const QJsonArray& content, Preset* forPreset);
    AppSpecificSettings* importAppSpecificSettings(const QJsonObject& json, Preset* forPreset);
    // Writes the whitelisted keys into the user defaults; keys that reach beyond the
    // program only after the user agreed to them (listed with their values).
    void importUserdefaults(const QJsonObject& settings);
    HLVCDisplay* importHLVCDisplay(const QJsonObject& json, Preset* forPreset, qsizetype numberOfDisplays);
    HLVDragPoint* importDragPoint(const QJsonObject& json, Preset* forPreset);
    HLVDragPointApp* importDragPointApp(const QJsonObject& json, Preset* forPreset);
    // Rebuilds the Touch Bar and refreshes the context tracker (3 s after an import).
    static void resetTouchBarAfterImport();
    // The global pseudo-app of the master preset, or none.
    APP* globalApp();
    // Why the last import failed; empty when it did not.
    QString failureReason() const { return m_failure; }
    // The top-level trigger records this importer read, and those of them it skipped as
    // damaged, by reason.
    int triggerRecordsRead() const { return m_triggersRead; }
    int triggerRecordsSkipped() const { return m_skipped; }
    QMap<QString, int> skipReasons() const { return m_skipReasons; }
    // Why the first trigger record skipped since the importer was made was skipped
    // (kept after the skipped-triggers alert has been shown); empty when none was.
    QString firstSkipReason() const { return m_firstSkipReason; }

    // YES once a record's "PVLUUID" was already taken by another trigger of the store.
    bool didReimportExistingUUIDS() const { return m_didReimportExistingUUIDS; }
    // The program version that records may require (the application's version unless set).
    void setShortVersionString(const QString& version) { m_shortVersion = version; }

    // A new trigger in the preset's context. Nothing when the record's version check was
    // cancelled (the new trigger is then removed again) or there is no preset.
    Gesture* importTrigger(const QJsonObject& json, Preset* forPreset);
    Gesture* importTriggerUpdateExisting(const QJsonObject& json, Preset* forPreset, bool updateExisting);
    // The app is added to the trigger and to its direct attached actions.
    Gesture* importTriggerAndApp(const QJsonObject& json, Preset* forPreset, APP* andApp);
    // Fills the given trigger; preset may be none.
    Gesture* importTriggerForGesture(const QJsonObject& json, Gesture* forGesture, Preset* forPreset);
    Gesture* importTriggerForGestureUpdateExisting(const QJsonObject& json, Gesture* forGesture, Preset* forPreset,
                                                   bool updateExisting);
    Gesture* importTriggerForGestureAndApp(const QJsonObject& json, Gesture* forGesture, Preset* forPreset,
                                           APP* andApp);
    // The one every other variant ends in. With updateExisting, attached actions are
    // matched by "PVLUUID" among the trigger's own attached actions; the app (when given)
    // goes to every attached action at every level.
    Gesture* importTriggerForGestureAndAppUpdateExisting(const QJsonObject& json, Gesture* forGesture,
                                                         Preset* forPreset, APP* andApp, bool updateExisting);
    // One attached action of forTrigger: the matched one when updating, else a new one.
    Gesture* importChildTrigger(const QJsonObject& json, Gesture* forTrigger, Preset* withOptionalPreset, APP* andApp,
                                bool updateExisting);

    // The trigger's Trait (its own or a new one that the caller attaches) from a trigger
    // configuration object; the working object collects the Touch Bar item settings.
    Trait* importTrait(const QJsonObject& json, Gesture* forGesture);
    Trait* importTraitWithMutableDict(const QJsonObject& json, Gesture* forGesture,
                                      std::optional<QJsonObject>& itemSettings);
    KeySequence* importKeySequence(const QJsonObject& json, Gesture* forGesture);
    Key* importKey(const QJsonObject& json, Gesture* forGesture);
    PVLFile* importFile(const QJsonObject& json, Gesture* forGesture);

protected:
    // Runs the named trigger through the dispatcher; the reply gets its result.
    virtual void fireNamedTrigger(const QString& name, std::function<void(const QVariant&)> reply);

    // The record's JSON value of key when it has the wanted kind; otherwise nothing, and
    // a present value of another kind is logged (once per key and import).
    std::optional<QJsonValue> valueOfKind(const QJsonObject& json, QLatin1String key, QJsonValue::Type kind);
    // Stores the record's value of key into the attribute, checking its kind and range;
    // false when the key is absent or was rejected.
    bool readAttribute(const QJsonObject& json, QLatin1String key, pvl::ManagedObject* object, int attribute);
    // A number (finite, at most 10^15 in magnitude) or true or false; nothing otherwise.
    std::optional<QJsonValue> numberOrBool(const QJsonObject& json, QLatin1String key);
    // Applies plain keys in the list's order.
    void readKeys(const QJsonObject& json, pvl::ManagedObject* object,
                  const std::vector<PVLTriggerRecord::AttributeKey>& keys);
    // Reports a key of a record that cannot be used, once per key and import; the record
    // is damaged.
    void reject(QLatin1String key, const QString& why);
    // Logs what the format reads as no value (Base64 that does not decode), once per key
    // and import; no damage.
    void note(QLatin1String key, const QString& why);

private:
    Gesture* fill(const QJsonObject& json, Gesture* gesture, Preset* preset, APP* app, bool updateExisting, int depth);
    // The trigger configuration object with each value the program reads in the kind it
    // reads it as; a value that converts only inexactly is rejected.
    QJsonObject inReadKinds(const QJsonObject& config, const Trait* trait);
    // Why the record would damage a trigger like the given one (read into a copy in a
    // context of its own); empty when it is sound.
    QString damageOf(const QJsonObject& json, const Gesture* like);
    void skipDamaged(const QString& damage);
    void showSkippedTriggersAlertIfNeeded();
    void resetImportCounts();
    bool versionCheckPassed(const QJsonObject& json);
    void applyUniqueIdentifier(const QJsonObject& json, Gesture* gesture);
    void importIcons(const QJsonObject& json, Gesture* gesture);
    Gesture* importChildTrigger(const QJsonObject& json, Gesture* forTrigger, Preset* preset, APP* app,
                                bool updateExisting, int depth);
    void importChildren(const QJsonObject& json, Gesture* gesture, Preset* preset, APP* app, bool updateExisting,
                        int depth);
    void importFiles(const QJsonObject& json, Gesture* gesture);
    std::optional<QByteArray> decodedData(const QJsonObject& json, QLatin1String key, bool* present);
    // Gives a file the bytes: a stored persistent file gets a fresh UUID name and its
    // bytes in the "Files" folder; anything else keeps them in memory.
    void storeFileBytes(PVLFile* file, const std::optional<QByteArray>& bytes);
    // Deletes objects a record replaced (a persistent file that was never saved takes
    // its file in the "Files" folder with it).
    void discard(pvl::ManagedObject* object);
    Gesture* newGestureIn(pvl::ObjectContext* context);
    // The triggers of the context whose "uniqueIdentifier" is uuid, through the store's
    // index on it (asked once per record, so the condition is built, not parsed).
    static QList<Gesture*> triggersWithIdentifier(pvl::ObjectContext* context, const QString& uuid);

    // ---- presets
    // Fails the running import: it rolls back and the "Error" alert gives the reason
    // (for a limit, without calling the input's format wrong).
    void fail(const QString& reason, bool overLimit = false);
    // Drops everything the import did: the context's unsaved changes, the files it wrote.
    void rollBack(pvl::ObjectContext* context);
    bool saveStore(pvl::ObjectContext* context);
    void showErrorAlert() const;
    void showDuplicateItemsAlertIfNeeded() const;
    bool askAboutNewerVersion(const QJsonObject& json);
    // The settings to write once the import has succeeded, after the user's consent.
    void takeUserDefaults(const QJsonObject& settings);
    void applyPendingUserDefaults();
    void rearmTouchBarReset();
    APP* lookUpApp(pvl::ObjectContext* context, const QJsonObject& json) const;

    bool m_didReimportExistingUUIDS = false;
    bool m_failureOverLimit = false;
    bool m_dryRun = false;
    // The first damage found in the record being read.
    QString m_recordDamage;
    int m_triggersRead = 0;
    int m_skipped = 0;
    QMap<QString, int> m_skipReasons;
    QString m_firstSkipReason;
    QString m_shortVersion;
    QSet<QString> m_reported;
    bool m_confirmedByUser = false;
    bool m_userCanAnswer = true;
    Preset* m_presetToReplace = nullptr;
    QString m_failure;
    QStringList m_writtenFiles; // files of this import in "Files", removed on roll-back
    std::optional<QJsonObject> m_pendingUserDefaults;
    std::shared_ptr<pvl::Timer> m_touchBarReset;

    // Large texts of a file import are set once every row of it exists, just before the
    // save: they then lie together in memory, which they leave whole when the saved
    // store lets go of them, instead of leaving holes among the rows that stay.
    struct LateText
    {
        qint64 object; // the object's id in its context
        int attribute;
        QJsonValue value;
    };
    bool m_lateLargeTexts = false;
    std::vector<LateText> m_lateTexts;
    QHash<QPair<qint64, int>, size_t> m_lateTextAt; // where an attribute's late text is
    bool setTextLater(pvl::ManagedObject* object, int attribute, const QJsonValue& value, qsizetype length);
    // Sets a text now, in place of a late one of the same attribute.
    void setTextNow(pvl::ManagedObject* object, int attribute, const QString& text);
    bool hasLateText(const pvl::ManagedObject* object, int attribute) const;
    void applyLateTexts(pvl::ObjectContext* context);
};

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace PVLTriggerRecord {
struct AttributeKey;
}

class APP;
class Gesture;
class Key;
class KeySequence;
class PVLFile;
class Preset;
class Trait;

namespace pvl {
class ManagedObject;
class ObjectContext;
}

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
// is checked before use (a key of the wrong kind, or a number out of its attribute's
// range, is skipped and logged once per import), attached actions nest at most
// PVLTriggerRecord::kMaxNesting levels, and Base64 that does not decode is no data.
// The preset reader builds on this class.
class PVLJSONImporter
{
public:
    PVLJSONImporter();
    virtual ~PVLJSONImporter();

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
    Gesture* importChildTrigger(const QJsonObject& json, Gesture* forTrigger, Preset* withOptionalPreset,
                                APP* andApp, bool updateExisting);

    // The trigger's Trait (its own or a new one that the caller attaches) from a trigger
    // configuration object; the working object collects the Touch Bar item settings.
    Trait* importTrait(const QJsonObject& json, Gesture* forGesture);
    Trait* importTraitWithMutableDict(const QJsonObject& json, Gesture* forGesture,
                                      std::optional<QJsonObject>& itemSettings);
    KeySequence* importKeySequence(const QJsonObject& json, Gesture* forGesture);
    Key* importKey(const QJsonObject& json, Gesture* forGesture);
    PVLFile* importFile(const QJsonObject& json, Gesture* forGesture);

protected:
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
    // Reports a key of a record that cannot be used, once per key and import.
    void reject(QLatin1String key, const QString& why);

private:
    Gesture* fill(const QJsonObject& json, Gesture* gesture, Preset* preset, APP* app, bool updateExisting,
                  int depth);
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

    bool m_didReimportExistingUUIDS = false;
    QString m_shortVersion;
    QSet<QString> m_reported;
};

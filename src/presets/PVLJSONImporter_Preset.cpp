// The preset half of the reader: files, JSON data of every accepted shape, whole presets
// with their questions, apps, per-app settings, general settings, displays and snap areas.

#include "presets/PVLJSONImporter.h"

#include "presets/PVLMasterPresetSelection.h"
#include "presets/PVLPresetGzip.h"
#include "presets/PVLPresetReader.h"
#include "presets/PVLPresetRecordVocabulary.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "model/PVLData.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/UndoManager.h"

#include <QCoreApplication>
#include <QFile>

#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>
#include <algorithm>

#include <malloc.h>
#include <thread>

namespace {

using L = QLatin1String;
using PVLTriggerRecord::AttributeKey;

// Seconds. rearm cancels the running timer before it starts a new one, so the wait counts from the
// latest call and not from the first.
constexpr double kTouchBarResetDelay = 3.0;
// A refresh of the context tracker after data was imported.
constexpr int kImportedDataReason = 17;
// Counted in QString characters. A value of exactly 300 is shown whole; one of 301 is cut to 300
// and gets an ellipsis, which keeps the consent question readable when a setting holds a long
// script.
constexpr qsizetype kMaxShownValueLength = 300;

// ---- the shape of a preset ---------------------------------------------------------------------
// Every key the reader uses is checked for its JSON kind before anything is asked or
// stored, so that a bad file is refused whole. Values inside trigger records are checked
// by the trigger reader, which skips what it cannot use.

enum class Kind
{
    Text,
    Number,
    Object,
    Array,
    // A version may be written as text ("2.5") or as a number (2.5), and askAboutNewerVersion
    // reads both forms. Unlike Number, this kind does not take true or false.
    Version
};

// JSON null fits no kind. A key that is present with null is therefore refused, while a key that
// is left out passes, because the callers skip absent keys before they ask.
bool fits(const QJsonValue& v, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return v.isString();
    case Kind::Number:
        // true and false count as numbers, so a flag may be written either way; importHLVCDisplay,
        // for one, turns them into 1 and 0 when it compares.
        return v.isDouble() || v.isBool();
    case Kind::Object:
        return v.isObject();
    case Kind::Array:
        return v.isArray();
    case Kind::Version:
        return v.isString() || v.isDouble();
    }
    return false;
}

// The article is part of the text because the result completes the sentence "... is not %3" in the
// messages of checkFields and checkVocabulary.
QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Number:
        return QStringLiteral("a number");
    case Kind::Object:
        return QStringLiteral("an object");
    case Kind::Array:
        return QStringLiteral("an array");
    case Kind::Version:
        return QStringLiteral("a version");
    }
    return {};
}

// One expected key and the kind its value must have, for the hand-written lists given to
// checkFields.
struct Field
{
    QLatin1String key;
    Kind kind;
};

// Returns an empty string when all is well, otherwise the message for the first mismatch in list
// order. No field is required. With {"PVLPresetName": 5} the result is: "PVLPresetName" of the
// preset is not text.
QString checkFields(const QJsonObject& json, std::initializer_list<Field> fields, const QString& where)
{
    for (const Field& f : fields) {
        const auto it = json.constFind(f.key);
        if (it != json.constEnd() && !fits(it.value(), f.kind))
            return QStringLiteral("\"%1\" of %2 is not %3").arg(f.key, where, kindText(f.kind));
    }
    return {};
}

// The vocabulary's keys, each of the kind its attribute takes.
QString checkVocabulary(const QJsonObject& json, const std::vector<AttributeKey>& keys, const QString& entity,
                        const QString& where)
{
    // The kind comes from the data model and not from a second list, so a key added to a
    // vocabulary is checked here without further work. The entity must be the one whose attribute
    // numbers the keys carry.
    const pvl::EntityDescription* description = PivolanDataModel::model().entity(entity);
    for (const AttributeKey& k : keys) {
        const auto it = json.constFind(k.key);
        if (it == json.constEnd())
            continue;
        const pvl::AttributeType type = description->attribute(k.attribute).type;
        // JSON has no type for bytes, so an attribute of type Data arrives as text, just as a
        // String does. Every other attribute type is expected as a number or a boolean.
        const bool text = type == pvl::AttributeType::String || type == pvl::AttributeType::Data;
        const Kind kind = text ? Kind::Text : Kind::Number;
        if (!fits(it.value(), kind))
            return QStringLiteral("\"%1\" of %2 is not %3").arg(k.key, where, kindText(kind));
    }
    return {};
}

// Each element of the array under key must be an object that check accepts.
QString checkEach(const QJsonObject& json, QLatin1String key, const QString& where, const QString& elementName,
                  const std::function<QString(const QJsonObject&, const QString&)>& check)
{
    const auto it = json.constFind(key);
    // A missing array is fine and means there are no elements; only a value of another kind is an
    // error.
    if (it == json.constEnd())
        return {};
    if (!it.value().isArray())
        return QStringLiteral("\"%1\" of %2 is not an array").arg(key, where);
    const QJsonArray elements = it.value().toArray();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // Counts from 1 and carries the place of the parent, so nested messages locate themselves:
        // the second app gives "app 2 of the preset", and its third trigger "trigger 3 of app 2 of
        // the preset".
        const QString name = QStringLiteral("%1 %2 of %3").arg(elementName).arg(i + 1).arg(where);
        if (!elements[i].isObject())
            return QStringLiteral("%1 is not an object").arg(name);
        // check may be an empty function, and calling an empty std::function throws. Without one,
        // the elements only have to be objects.
        if (check)
            if (const QString e = check(elements[i].toObject(), name); !e.isEmpty())
                return e;
    }
    return {};
}

QString snapAreaAppShapeError(const QJsonObject& json, const QString& where)
{
    return checkVocabulary(json, PVLPresetRecord::snapAreaAppKeys(), HLVDragPointApp::entityName(), where);
}

// Has the signature that checkEach expects, as do the app and display checks, so each level can
// hand the next one down to it.
QString snapAreaShapeError(const QJsonObject& json, const QString& where)
{
    if (QString e = checkVocabulary(json, PVLPresetRecord::snapAreaKeys(), HLVDragPoint::entityName(), where);
        !e.isEmpty())
        return e;
    return checkEach(json, L("PVLSnapAreaShowsForApps"), where, QStringLiteral("app"), snapAreaAppShapeError);
}

QString displayShapeError(const QJsonObject& json, const QString& where)
{
    if (QString e = checkVocabulary(json, PVLPresetRecord::displayKeys(), HLVCDisplay::entityName(), where);
        !e.isEmpty())
        return e;
    // Both lists hold the same kind of record, so one check serves the two. They differ only in
    // the relation that importHLVCDisplay sets from them.
    for (QLatin1String key : {L("PVLDisplaySnappedDragpoints"), L("PVLDisplayDisplayedDragpoints")})
        if (QString e = checkEach(json, key, where, QStringLiteral("snap area"), snapAreaShapeError); !e.isEmpty())
            return e;
    return {};
}

QString appShapeError(const QJsonObject& json, const QString& where)
{
    // Each later step runs only while e is still empty, so the first error found is the one
    // returned and is not overwritten by a later check.
    QString e = checkFields(json,
                            {{L("PVLActivationGroupName"), Kind::Text},
                             {L("PVLAppBundleIdentifier"), Kind::Text},
                             {L("PVLAppConfig"), Kind::Text},
                             {L("PVLAppName"), Kind::Text},
                             {L("PVLAppAutoInvertIcon"), Kind::Number},
                             {L("PVLAppProcessMatchMode"), Kind::Number},
                             {L("PVLActivationGroupIcon"), Kind::Text},
                             {L("PVLActivationGroupCondition"), Kind::Text},
                             {L("PVLAppProcessName"), Kind::Text},
                             {L("PVLAppWindowname"), Kind::Text},
                             {L("PVLAppSpecificSettings"), Kind::Object}},
                            where);
    // A missing settings object turns into an empty one here and passes. One of the wrong kind
    // would also turn into an empty object, which is why checkFields has to look at its kind
    // first.
    if (e.isEmpty())
        e = checkVocabulary(json.value(L("PVLAppSpecificSettings")).toObject(),
                            PVLPresetRecord::appSpecificSettingsKeys(), AppSpecificSettings::entityName(),
                            QStringLiteral("the app settings of %1").arg(where));
    // No element check is passed: a trigger only has to be an object here. One damaged trigger is
    // then skipped and counted by the trigger reader instead of refusing the whole preset.
    if (e.isEmpty())
        e = checkEach(json, L("PVLTriggers"), where, QStringLiteral("trigger"), {});
    return e;
}

// Walks the whole preset, down to the apps of its snap areas, without touching the store. It does
// not ask for "PVLPresetName": a record without a name is valid and can carry general settings
// alone.
QString presetShapeError(const QJsonObject& json)
{
    const QString where = QStringLiteral("the preset");
    QString e = checkFields(json,
                            {{L("PVLPresetName"), Kind::Text},
                             {L("PVLPresetColor"), Kind::Text},
                             {L("PVLGeneralSettings"), Kind::Object},
                             {L("PVLPresetUUID"), Kind::Text},
                             {L("PVLPresetRequiredPVLVersion"), Kind::Version}},
                            where);
    if (e.isEmpty())
        e = checkEach(json, L("PVLPresetContent"), where, QStringLiteral("app"), appShapeError);
    if (e.isEmpty())
        e = checkEach(json, L("PVLPresetSnapAreas"), where, QStringLiteral("display"), displayShapeError);
    return e;
}

// An app is known by its bundle identifier and an activation group by its group name.
// importAppsFromPresetContent writes both keys into the same attribute, so either one marks an app
// record.
bool isAppRecord(const QJsonObject& json)
{
    return json.contains(L("PVLAppBundleIdentifier")) || json.contains(L("PVLActivationGroupName"));
}

// The name is taken by value, so remove changes a copy and the caller's string stays as it was:
// "Bob's Tool" becomes "Bobs Tool". Storing and looking up must both go through here, or the names
// would not match.
QString withoutApostrophes(QString name)
{
    return name.remove(QLatin1Char('\''));
}

// An import is one step that saves or rolls back as a whole: its thousands of row
// changes are not recorded for undo one by one.
class UndoPause
{
public:
    // A context without an undo manager, or no context at all, gives a pause that does nothing.
    explicit UndoPause(pvl::ObjectContext* context) : m_undo(context ? context->undoManager() : nullptr)
    {
        if (m_undo)
            m_undo->disableUndoRegistration();
    }
    // Doing this in the destructor switches undo on again on every way out of an import, including
    // the early returns after a failure or a cancelled question. Pauses nest when
    // importJSONDocument hands a preset to processJSONPresetDictionary.
    ~UndoPause()
    {
        if (m_undo)
            m_undo->enableUndoRegistration();
    }
    // A copy would call enable a second time for a single disable, so the pause cannot be copied.
    UndoPause(const UndoPause&) = delete;
    UndoPause& operator=(const UndoPause&) = delete;

private:
    pvl::UndoManager* m_undo;
};

// The timer sits in a shared handle, so the reply of a named trigger can restart it even when the
// importer is gone. The callback captures nothing and calls a static method for the same reason.
void rearm(const std::shared_ptr<pvl::Timer>& handle)
{
    handle->cancel();
    *handle = pvl::clock().callAfter(kTouchBarResetDelay, [] { PVLJSONImporter::resetTouchBarAfterImport(); });
}

// A setting's value as the consent question shows it.
QString shownValue(const QJsonValue& v)
{
    // QJsonDocument takes only an array or an object at the top, so a plain value is wrapped in an
    // array and the brackets are cut off again: true becomes "[true]", then "[true", then "true".
    // Text is shown as it is, without quotes.
    QString text = v.isString()
        ? v.toString()
        : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).chopped(1).mid(1);
    if (text.size() > kMaxShownValueLength)
        text = text.left(kMaxShownValueLength) + QStringLiteral("…");
    return text;
}

} // namespace

// ---- failures and the end of an import --------------------------------------------------------

void PVLJSONImporter::fail(const QString& reason, bool overLimit)
{
    if (!m_failure.isEmpty())
        return; // the first reason is the one the user sees
    // A non-empty reason is also the signal to stop: the loops and the end of an import test it.
    // Nothing is undone here, so whoever started the import must call rollBack when it sees the
    // reason.
    m_failure = reason;
    m_failureOverLimit = overLimit;
    PVLLog("PRESET", "import failed: %1", reason);
    showErrorAlert();
}

void PVLJSONImporter::showErrorAlert() const
{
    // The alert is handed to the clock and may run when this importer is gone or has begun another
    // import, so the lambda gets copies and never touches the members.
    const QString reason = m_failure;
    const bool overLimit = m_failureOverLimit;
    pvl::clock().callAfter(0, [reason, overLimit] {
        pvl::AlertRequest alert;
        alert.messageText = QStringLiteral("Error");
        // Input that is merely too large or too deep is not badly formed, so a limit gets the text
        // without the remark about the wrong format. The reason is appended in both cases.
        alert.informativeText = overLimit
            ? QStringLiteral("Sorry, the preset couldn't be imported.")
            : QStringLiteral("Sorry, the preset couldn't be imported as it seems to be in the wrong format.");
        if (!reason.isEmpty())
            alert.informativeText += QStringLiteral("\n\n") + reason;
        alert.buttons = {QStringLiteral("Ok")};
        alert.style = pvl::AlertStyle::Critical;
        pvl::desktop().runModalAlert(alert);
    });
}

void PVLJSONImporter::showDuplicateItemsAlertIfNeeded() const
{
    // The flag covers the import that is ending, as importJSONDocument clears it at its start.
    if (!m_didReimportExistingUUIDS)
        return;
    pvl::clock().callAfter(0, [] {
        pvl::AlertRequest alert;
        alert.messageText = QStringLiteral("Duplicate Items");
        alert.informativeText = QStringLiteral(
            "It seems like your import contained items that had previously been imported to Pivolan already. This "
            "can lead to unexpected problems. You should always delete earlier versions of a preset before importing "
            "a newer version.");
        alert.buttons = {QStringLiteral("OK")};
        pvl::desktop().runModalAlert(alert);
    });
}

void PVLJSONImporter::resetImportCounts()
{
    // Clears what the alert at the end reports. m_firstSkipReason is left alone on purpose,
    // because it spans all imports of this importer.
    m_triggersRead = 0;
    m_skipped = 0;
    m_skipReasons.clear();
}

void PVLJSONImporter::showSkippedTriggersAlertIfNeeded()
{
    if (m_skipped == 0)
        return;
    QStringList reasons;
    // A reason that occurred once stands alone, a repeated one gets its count: {"bad key": 1, "too
    // deep": 3} gives the lines "bad key" and "too deep (3 triggers)". The map keeps its keys
    // sorted, so the lines are in the order of their text.
    for (auto it = m_skipReasons.begin(); it != m_skipReasons.end(); ++it)
        reasons << (it.value() == 1 ? it.key() : QStringLiteral("%1 (%L2 triggers)").arg(it.key()).arg(it.value()));
    // Built before the counts are reset, since it needs both numbers; the alert then carries its
    // own copy of the text.
    const QString text = QStringLiteral("%L1 of %L2 triggers were damaged and were not imported:\n\n%3")
                             .arg(m_skipped)
                             .arg(m_triggersRead)
                             .arg(reasons.join(QLatin1Char('\n')));
    PVLLog("PRESET", "%1", text);
    resetImportCounts(); // told once, also where one import runs inside another
    pvl::clock().callAfter(0, [text] {
        pvl::AlertRequest alert;
        alert.messageText = QStringLiteral("Some Triggers Were Not Imported");
        alert.informativeText = text;
        alert.buttons = {QStringLiteral("OK")};
        alert.style = pvl::AlertStyle::Informational;
        pvl::desktop().runModalAlert(alert);
    });
}

void PVLJSONImporter::rollBack(pvl::ObjectContext* context)
{
    // Late texts name their objects by id. The roll-back removes the objects this import inserted,
    // so a text kept for later would point at nothing.
    m_lateTexts.clear();
    m_lateTextAt.clear();
    if (context)
        context->rollback();
    // These files were written straight to disk and are no part of the context's changes, so the
    // context's own roll-back cannot take them away.
    for (const QString& path : std::as_const(m_writtenFiles))
        QFile::remove(path);
    m_writtenFiles.clear();
    // Settings that were agreed to but not yet written are dropped too, so a failed import leaves
    // nothing for a later one to apply.
    m_pendingUserDefaults.reset();
}

bool PVLJSONImporter::saveStore(pvl::ObjectContext* context)
{
    // Has to come before the test for changes and before the save: the late texts are changes
    // themselves, and set any later they would miss this save.
    applyLateTexts(context);
    if (!context->hasChanges())
        return true;
    QString error;
    if (context->save(&error)) {
        m_writtenFiles.clear(); // kept from now on
        // The caches are told only after a successful save. Both the delegate and the cache
        // updater may be absent, in which case the save still counts as done.
        if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
            if (PVLTriggerCacheUpdater* caches = delegate->storeEngines().triggerCaches)
                // What this save wrote, not the whole store again: an add to a large
                // configuration costs what it touched.
                caches->updateActivatedGesturesAfterSave();
        return true;
    }
    // The false makes the caller roll back. The reason goes through fail, so it does not replace
    // an earlier one.
    fail(QStringLiteral("the store could not be saved: %1").arg(error));
    return false;
}

// ---- entry points ---------------------------------------------------------------------------------

void PVLJSONImporter::importJSON(const QString& path)
{
    // fail keeps the first reason and ignores the rest. Without this reset, a reason left from an
    // earlier import would swallow this one's error and its alert.
    m_failure.clear();
    // Read, inflated and checked on a thread of its own while the user can follow and
    // cancel it; the store is touched only afterwards, here.
    PVLPresetReader::Result read;
    pvl::desktop().runWithProgress(
        {QStringLiteral("Importing Preset"), QFileInfo(path).fileName()},
        [&](const pvl::ProgressReport& report) {
            // On a thread of its own whatever the desktop does: the document's many short
            // allocations then stay in that thread's heap, which goes back to the system
            // whole, instead of leaving holes among the objects the import keeps.
            std::thread reader([&] { read = PVLPresetReader::readFile(path, report); });
            // The result is written by the other thread, so it may be read only after the join. A
            // std::thread destroyed without being joined would also end the program.
            reader.join();
        });
    // Cancelling is no failure: no alert appears and failureReason stays empty. It is tested
    // before the missing document so that it cannot end up in fail.
    if (read.cancelled) {
        PVLLog("PRESET", "import of %1 cancelled", path);
        return;
    }
    if (!read.document) {
        fail(read.error, read.overLimit);
        return;
    }
    // Holds for this one import only. The flag is lowered right after the call, whatever way
    // importJSONDocument returns, so data imported later with the same importer sets its texts
    // directly.
    m_lateLargeTexts = true;
    importJSONDocument(*read.document, nullptr);
    m_lateLargeTexts = false;
    // Lets go of the parsed document first; malloc_trim can only hand back memory that has already
    // been freed.
    read = {};
    // A large file leaves much freed memory behind: it goes back to the system.
    malloc_trim(0);
}

QString PVLJSONImporter::importJSONData(const QByteArray& data, APP* forApp)
{
    m_failure.clear();
    // Empty data ends quietly, with neither a reason nor an alert.
    if (data.isEmpty())
        return {};
    const PVLPresetReader::Result read = PVLPresetReader::readData(data);
    if (!read.document) {
        fail(read.error, read.overLimit);
        return {};
    }
    return importJSONDocument(*read.document, forApp);
}

QString PVLJSONImporter::importJSONDocument(const QJsonDocument& doc, APP* forApp)
{
    m_failure.clear();
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context) {
        fail(QStringLiteral("the configuration store is not open"));
        return {};
    }
    // Loose triggers need an app to belong to. Without one from the caller they go to the global
    // app of the master preset, which may itself be none.
    if (!forApp)
        forApp = globalApp();
    m_didReimportExistingUUIDS = false;
    resetImportCounts();
    // The user's pending edits are saved first: a roll-back drops only what the import did.
    delegate->saveAction(nullptr);
    // Named and declared at this level so that it lasts until the function returns and covers the
    // save and the roll-back as well as the import.
    const UndoPause undoPause(context);
    Preset* master = delegate->masterPreset();
    QString result;
    // The shape is told by the keys, and the first match wins: an object with "PVLPresetName" is a
    // preset even if it also has the keys of an app. An object that matches nothing imports
    // nothing and is no failure.
    if (doc.isObject()) {
        const QJsonObject json = doc.object();
        if (json.contains(L("PVLPresetName"))) {
            processJSONPresetDictionary(json);
        } else if (json.contains(L("PVLTriggerClass"))) {
            // The only shape that gives back an identifier. The others return an empty string even
            // when they have created triggers.
            if (Gesture* g = importTriggerAndApp(json, master, forApp))
                result = g->uniqueIdentifier();
        } else if (isAppRecord(json)) {
            // A single app object serves only as a container: its triggers go to forApp in the
            // master preset, and its own name, identifier and settings are not stored. In an
            // array, by contrast, the same record is imported as an app.
            if (const QString e = appShapeError(json, QStringLiteral("the app")); !e.isEmpty())
                fail(e);
            else
                for (const QJsonValue& trigger : json.value(L("PVLTriggers")).toArray())
                    importTriggerAndApp(trigger.toObject(), master, forApp);
        }
    } else if (doc.isArray()) {
        const QJsonArray elements = doc.array();
        // Stops at the first failure, as everything will be rolled back anyway. An element that is
        // no object becomes an empty object, matches neither shape and is passed over.
        for (qsizetype i = 0; i < elements.size() && m_failure.isEmpty(); ++i) {
            const QJsonObject json = elements[i].toObject();
            if (json.contains(L("PVLTriggerClass"))) {
                importTriggerAndApp(json, master, forApp);
            } else if (isAppRecord(json)) {
                if (const QString e = appShapeError(json, QStringLiteral("app %1").arg(i + 1)); !e.isEmpty())
                    fail(e);
                else if (master)
                    importAppsFromPresetContent(QJsonArray{json}, master);
            }
        }
    } else {
        fail(QStringLiteral("the JSON text is neither an object nor an array"));
    }
    // The save is not tried once a reason exists. Both cases end in the same roll-back to the
    // state saved at the start.
    if (!m_failure.isEmpty() || !saveStore(context)) {
        rollBack(context);
        return {};
    }
    // Told only after the save, so the tracker does not act on rows that a roll-back could still
    // remove.
    if (PVLContextRefresh* tracker = delegate->storeEngines().contextTracker)
        tracker->changedApp(kImportedDataReason);
    showDuplicateItemsAlertIfNeeded();
    showSkippedTriggersAlertIfNeeded();
    return result;
}

Preset* PVLJSONImporter::processJSONPresetDictionary(const QJsonObject& json, bool createNewPresetUUID, bool silent)
{
    // A preset may be imported directly or through importJSONDocument, so the state of an earlier
    // import is cleared here as well.
    m_failure.clear();
    m_pendingUserDefaults.reset();
    resetImportCounts();
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context) {
        fail(QStringLiteral("the configuration store is not open"));
        return nullptr;
    }
    // Must come before the first change of the import. rollBack drops all unsaved changes of the
    // context, which would otherwise include the user's own edits.
    delegate->saveAction(nullptr);
    const UndoPause undoPause(context);
    // Runs ahead of every question, so the user is not asked about a preset that cannot be
    // imported. Nothing has changed since the save above, so returning without a roll-back is
    // enough.
    if (const QString e = presetShapeError(json); !e.isEmpty()) {
        fail(e);
        return nullptr;
    }

    // General settings: taken now, written only once the import has succeeded.
    if (json.contains(L("PVLGeneralSettings"))) {
        // A silent import takes the settings without this question. Those that reach beyond the
        // program still have to pass takeUserDefaults.
        bool take = silent;
        if (!silent) {
            pvl::AlertRequest question;
            question.messageText = QStringLiteral("Import all settings?");
            question.informativeText = QStringLiteral(
                "This preset contains global Pivolan settings (in addition to the trigger setup). Do you want to "
                "import these settings and override your own settings? Or do you only want to import the triggers "
                "defined in the preset? (Gestures, Keyboard Shortcuts, Touch Bar Buttons etc.)?");
            question.buttons = {
                QStringLiteral("Import Only Triggers"),
                QStringLiteral("Import Triggers & Settings (THIS WILL OVERRIDE YOUR Pivolan SETTINGS!)")};
            take = pvl::desktop().runModalAlert(question).buttonIndex != 0;
        }
        if (take)
            m_pendingUserDefaults = json.value(L("PVLGeneralSettings")).toObject();
    }
    // Cancelling here has to drop the settings accepted a moment ago; rollBack does that along
    // with the rest.
    if (!askAboutNewerVersion(json)) {
        rollBack(context);
        return nullptr;
    }
    // A record without a name holds at most general settings. As there is no preset whose save
    // they have to wait for, they are written at once and no preset is returned.
    if (!json.contains(L("PVLPresetName"))) {
        takeUserDefaults(m_pendingUserDefaults.value_or(QJsonObject()));
        applyPendingUserDefaults();
        return nullptr;
    }
    bool replacedMaster = false;

    // The member is emptied as it is read, so that a second import with this importer cannot
    // delete the same preset again through a stale pointer.
    if (Preset* replaced = std::exchange(m_presetToReplace, nullptr)) {
        // Read before the deletion. The value 2 marks the master preset, as the condition in
        // globalApp shows; the new preset takes that place over further down.
        replacedMaster = replaced->activated() == 2;
        context->deleteObject(replaced);
    }
    // An installed copy of this preset: replace it, keep both, or stop.
    const QJsonArray content = json.value(L("PVLPresetContent")).toArray();
    if (Preset* installed = doesPresetContentContainExistingUUIDS(content)) {
        const QString newName = json.value(L("PVLPresetName")).toString();
        // The user default decides what the second button means: with it on, the button reads
        // "Continue (may cause problems)" and keeps both presets; with it off, it reads "Cancel"
        // and ends the import.
        const bool duplicatesAllowed =
            pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLImportDuplicatePresets"));
        pvl::AlertRequest question;
        question.messageText = QStringLiteral("Replace Existing Preset");
        question.informativeText =
            QStringLiteral("You already have \"%1\" installed. Would you like to replace it with \"%2\"?\n\nNote: Any "
                           "manual alterations to widgets and triggers made in \"%1\" will be deleted.")
                .arg(installed->name(), newName);
        question.buttons = {QStringLiteral("Replace Existing Preset"),
                            duplicatesAllowed ? QStringLiteral("Continue (may cause problems)")
                                              : QStringLiteral("Cancel")};
        const int answer = pvl::desktop().runModalAlert(question).buttonIndex;
        if (answer == 0) {
            PVLLog("PRESET", "delete preset %1", installed->name());
            const Preset* master = delegate->masterPreset();
            // Compared by identifier and before the deletion. It decides whether the new preset
            // becomes the master preset in place of the deleted one.
            replacedMaster = master && master->uniqueIdentifier() == installed->uniqueIdentifier();
            // Deleted in the import's one save, so a later failure keeps the installed copy.
            context->deleteObject(installed);
            PVLLog("PRESET", "delete complete");
        } else if (duplicatesAllowed) {
            PVLLog("PRESET", "continue, import duplicates");
        } else {
            PVLLog("PRESET", "cancel, do not delete");
            // Also undoes the deletion made for m_presetToReplace above, which has not been saved
            // yet.
            rollBack(context);
            return nullptr;
        }
    }
    // The last question of the import, asked before the first row of the new preset exists. The
    // settings it leaves are only held back until the save has worked.
    takeUserDefaults(m_pendingUserDefaults.value_or(QJsonObject()));

    auto* preset = context->insert<Preset>();
    preset->setName(json.value(L("PVLPresetName")).toString());
    // A new identifier looks like "1B4E28BA-2FA1-11D2-883F-0016D3CCA427", in capitals and without
    // braces. When the record's own is wanted and "PVLPresetUUID" is missing, the identifier stays
    // empty.
    preset->setUniqueIdentifier(createNewPresetUUID ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                    : json.value(L("PVLPresetUUID")).toString());
    const QJsonValue color = json.value(L("PVLPresetColor"));
    preset->setColor(color.isString() ? color.toString()
                                      : PVLColor::stringFromColor(PVLColor::randomColorWithLuminosity(1)));
    importAppsFromPresetContent(content, preset);
    const QJsonArray displays = json.value(L("PVLPresetSnapAreas")).toArray();
    // The number of displays goes along because importHLVCDisplay treats the only display of a
    // preset differently.
    for (const QJsonValue& display : displays)
        importHLVCDisplay(display.toObject(), preset, displays.size());
    preset->setActivated(replacedMaster ? 2 : 1);

    // The helpers above return nothing that tells of a failure, so the stored reason is what shows
    // it. After the roll-back the new preset no longer exists and must not be returned.
    if (!m_failure.isEmpty() || !saveStore(context)) {
        rollBack(context);
        return nullptr;
    }
    // User defaults are not part of the context and could not be rolled back, so they are written
    // only now that the save has succeeded.
    applyPendingUserDefaults();
    if (replacedMaster)
        PVLMasterPresetSelection(*delegate).updateMasterPreset();

    // A preset can bring a trigger of exactly this name, whose actions would then run at once.
    // That is why the user's agreement is required and a finished import is not enough.
    if (m_confirmedByUser) {
        if (!m_touchBarReset)
            m_touchBarReset = std::make_shared<pvl::Timer>();
        // The reply holds the shared timer and not the importer, so it may arrive late. It starts
        // the wait anew, so the Touch Bar is reset 3 seconds after the trigger's reply and not in
        // the middle of its actions.
        fireNamedTrigger(QStringLiteral("pvl_preset_imported_") + preset->name(),
                         [handle = m_touchBarReset](const QVariant& reply) {
                             PVLLog("import", "preset imported %1", reply.toString());
                             rearm(handle);
                         });
    }
    pvl::NotificationCenter::defaultCenter().post(QStringLiteral("PVLPresetImportFinished"));
    rearmTouchBarReset();
    showSkippedTriggersAlertIfNeeded();
    return preset;
}

void PVLJSONImporter::fireNamedTrigger(const QString& name, std::function<void(const QVariant&)> reply)
{
    PVLShortcutter::sharedInstance()->triggerNamedTrigger(name, std::move(reply));
}

bool PVLJSONImporter::askAboutNewerVersion(const QJsonObject& json)
{
    const auto it = json.constFind(L("PVLPresetRequiredPVLVersion"));
    if (it == json.constEnd())
        return true;
    // Both sides are float so that equal versions compare equal. As a double, 4.1 is slightly
    // larger than the float 4.1, and a preset that requires exactly the running version would
    // bring up the question. Text that is no number reads as 0 and asks nothing.
    const float required = it.value().isString() ? it.value().toString().toFloat() : float(it.value().toDouble());
    const QString current = m_shortVersion.isEmpty() ? QCoreApplication::applicationVersion() : m_shortVersion;
    const float have = current.toFloat();
    if (!(required > have))
        return true;
    pvl::AlertRequest question;
    question.messageText = QStringLiteral("Preset expects newer Pivolan Version");
    question.informativeText = QString::asprintf("This preset expects Pivolan %.03f or higher. You currently have "
                                                 "version %.03f. You may need to upgrade your PVL version to use this "
                                                 "preset.",
                                                 double(required), double(have));
    question.buttons = {QStringLiteral("Import Anyways"), QStringLiteral("Cancel")};
    // The first button goes on, so index 0 is the consent here; in the question about far-reaching
    // settings it is the second button.
    if (pvl::desktop().runModalAlert(question).buttonIndex != 0)
        return false;
    PVLLog("PRESET", "version not high enough");
    return true;
}

// ---- general settings -------------------------------------------------------------------------------

void PVLJSONImporter::importUserdefaults(const QJsonObject& settings)
{
    takeUserDefaults(settings);
    applyPendingUserDefaults();
}

void PVLJSONImporter::takeUserDefaults(const QJsonObject& settings)
{
    // Replaces whatever was pending. The preset import passes a copy made by value_or, so
    // resetting the member does not touch the settings being read.
    if (settings.isEmpty()) {
        m_pendingUserDefaults.reset();
        return;
    }
    // Keys outside this list are dropped without a message; a preset cannot set arbitrary user
    // defaults.
    const QStringList allowed = pvl::PVLData::allowedExportImportKeys();
    QJsonObject taken;
    QStringList reaching;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (!allowed.contains(it.key()))
            continue;
        // Only keys marked Local are taken directly. Any other reach waits for the question, so a
        // new kind of reach is asked about by default.
        if (pvl::PVLData::reachOfExportImportKey(it.key()) != pvl::PVLSettingReach::Local) {
            reaching << it.key();
            continue;
        }
        taken.insert(it.key(), it.value());
    }
    // Settings that run commands, open ports or addresses or load plug-ins need the
    // user's own yes, also in silent imports.
    if (!reaching.isEmpty() && !m_userCanAnswer) {
        PVLLog("PRESET", "settings skipped, nobody can agree to them: %1", reaching.join(QStringLiteral(", ")));
    } else if (!reaching.isEmpty()) {
        QString list;
        // Lists each setting with its value, such as "key = value", so the user agrees to the
        // actual command or address and not just to a name.
        for (const QString& key : std::as_const(reaching))
            list += QStringLiteral("%1 = %2\n").arg(key, shownValue(settings.value(key)));
        pvl::AlertRequest question;
        question.messageText = QStringLiteral("Apply settings that reach beyond Pivolan?");
        question.informativeText =
            QStringLiteral("This preset sets the following settings, which can run commands, open network ports or "
                           "addresses, or load plug-ins:\n\n%1\nOnly apply them when you trust the preset's source.")
                .arg(list);
        question.buttons = {QStringLiteral("Skip These Settings"), QStringLiteral("Apply These Settings")};
        question.style = pvl::AlertStyle::Critical;
        // Only the second button applies the settings; every other answer leaves them out. The
        // local ones are kept in either case, as refusing does not stop the import.
        if (pvl::desktop().runModalAlert(question).buttonIndex == 1) {
            for (const QString& key : std::as_const(reaching))
                taken.insert(key, settings.value(key));
        } else {
            PVLLog("PRESET", "settings skipped by the user: %1", reaching.join(QStringLiteral(", ")));
        }
    }
    m_pendingUserDefaults = taken;
}

void PVLJSONImporter::applyPendingUserDefaults()
{
    // Nothing pending is the normal case for a preset without settings. The reset at the end makes
    // a second call harmless.
    if (!m_pendingUserDefaults)
        return;
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    for (auto it = m_pendingUserDefaults->begin(); it != m_pendingUserDefaults->end(); ++it)
        defaults.setObject(it.key(), it.value().toVariant());
    m_pendingUserDefaults.reset();
    PVLLog("PRESET", "udefs imported");
}

// ---- apps ---------------------------------------------------------------------------------------------

APP* PVLJSONImporter::globalApp()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    // Static, so the condition is parsed only once. It wants an app of the master preset with the
    // identifier PV.G; when the match mode is 2, the process name must also be "Global".
    static const pvl::Predicate global = pvl::Predicate::fromFormat(QStringLiteral(
        "ANY belongsToPresets.activated == 2 AND ((bundleIdentifier like 'PV.G' AND processMatchMode != 2) OR "
        "(processMatchMode == 2 AND processName like 'Global' AND bundleIdentifier like 'PV.G'))"));
    const QList<APP*> apps = context->fetch<APP>(pvl::FetchRequest(APP::entityName(), global));
    return apps.isEmpty() ? nullptr : apps.first();
}

Preset* PVLJSONImporter::doesPresetContentContainExistingUUIDS(const QJsonArray& content)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    // Goes through the records in file order and stops at the first identifier found in the store.
    // Attached actions are not searched, and a trigger without a text "PVLUUID" is passed over.
    for (const QJsonValue& app : content) {
        for (const QJsonValue& trigger : app.toObject().value(L("PVLTriggers")).toArray()) {
            const QJsonValue uuid = trigger.toObject().value(L("PVLUUID"));
            if (!uuid.isString() || uuid.toString().isEmpty())
                continue;
            const QList<Gesture*> stored = triggersWithIdentifier(context, uuid.toString());
            if (!stored.isEmpty())
                return stored.first()->belongsToPreset();
        }
    }
    return nullptr;
}

APP* PVLJSONImporter::lookUpApp(pvl::ObjectContext* context, const QJsonObject& json) const
{
    // The bundle identifier is preferred and the group name is used only when that key is absent.
    // Both are compared with the app's bundleIdentifier, where groups keep their name.
    const QJsonValue identifier = json.contains(L("PVLAppBundleIdentifier")) ? json.value(L("PVLAppBundleIdentifier"))
                                                                             : json.value(L("PVLActivationGroupName"));
    // Names are stored without apostrophes: look them up that way, so that a second
    // import finds the row the first one made.
    const QString name = withoutApostrophes(json.value(L("PVLAppName")).toString());
    // A record with neither key cannot be narrowed down, so all apps are fetched. The loop then
    // looks for one with an empty identifier and the same name.
    const QList<APP*> candidates = identifier.isString()
        ? context->fetch<APP>(pvl::FetchRequest(
              APP::entityName(),
              pvl::Predicate::fromFormat(QStringLiteral("bundleIdentifier == %@"), {identifier.toString()})))
        : context->fetch<APP>(APP::fetchRequest());
    // The condition covers only the identifier. The name has to match as well, so two apps that
    // share an identifier but are named differently stay separate rows.
    for (APP* app : candidates)
        if (app->bundleIdentifier() == identifier.toString() && app->name() == name)
            return app;
    return nullptr;
}

void PVLJSONImporter::importAppsFromPresetContent(const QJsonArray& content, Preset* forPreset)
{
    pvl::ObjectContext* context = forPreset ? forPreset->managedObjectContext() : nullptr;
    if (!context)
        return;
    for (const QJsonValue& element : content) {
        if (!element.isObject()) {
            // Apps handled before this one are already in the context. Setting the reason makes
            // the caller roll them back too.
            fail(QStringLiteral("an app record is not an object"));
            return;
        }
        const QJsonObject json = element.toObject();
        // The search covers the whole store and not just this preset, so an app used by other
        // presets is shared, and the values in the record overwrite its present ones.
        APP* app = lookUpApp(context, json);
        if (!app)
            app = context->insert<APP>();
        readAttribute(json, L("PVLAppBundleIdentifier"), app, APP::Attr_bundleIdentifier);
        // Does not go through readAttribute because the apostrophes must go first. lookUpApp
        // strips them the same way, and a name stored unstripped would give a new row on each
        // import.
        if (const std::optional<QJsonValue> name = valueOfKind(json, L("PVLAppName"), QJsonValue::String))
            app->setName(withoutApostrophes(name->toString()));
        readAttribute(json, L("PVLAppAutoInvertIcon"), app, APP::Attr_autoInvertIcon);
        readAttribute(json, L("PVLActivationGroupName"), app, APP::Attr_bundleIdentifier);
        readAttribute(json, L("PVLAppProcessName"), app, APP::Attr_processName);
        readAttribute(json, L("PVLActivationGroupIcon"), app, APP::Attr_iconData);
        readAttribute(json, L("PVLActivationGroupCondition"), app, APP::Attr_activationPredicate);
        readAttribute(json, L("PVLAppProcessMatchMode"), app, APP::Attr_processMatchMode);
        readAttribute(json, L("PVLAppConfig"), app, APP::Attr_customValue);

        if (const std::optional<QJsonValue> triggers = valueOfKind(json, L("PVLTriggers"), QJsonValue::Array)) {
            for (const QJsonValue& trigger : triggers->toArray()) {
                if (!trigger.isObject()) {
                    fail(QStringLiteral("a trigger record is not an object"));
                    return;
                }
                // The result is not tested: a damaged trigger is skipped and counted by the
                // trigger reader, and the remaining ones are still imported.
                importTriggerAndApp(trigger.toObject(), forPreset, app);
            }
        }
        if (const std::optional<QJsonValue> s = valueOfKind(json, L("PVLAppSpecificSettings"), QJsonValue::Object)) {
            AppSpecificSettings* settings = importAppSpecificSettings(s->toObject(), forPreset);
            // The settings are tied to the preset as well as to the app, since an app row can be
            // shared by several presets that each bring their own settings.
            settings->setBelongsToPreset(forPreset);
            app->addSpecificAppSettingsObject(settings);
        }
        forPreset->addPresetAppsObject(app);
    }
}

AppSpecificSettings* PVLJSONImporter::importAppSpecificSettings(const QJsonObject& json, Preset* forPreset)
{
    // Unlike its neighbours this needs a preset that is not null and sits in a context;
    // importAppsFromPresetContent has checked both before it calls.
    auto* settings = forPreset->managedObjectContext()->insert<AppSpecificSettings>();
    readKeys(json, settings, PVLPresetRecord::appSpecificSettingsKeys());
    return settings;
}

// ---- displays and snap areas ----------------------------------------------------------------------

HLVCDisplay* PVLJSONImporter::importHLVCDisplay(const QJsonObject& json, Preset* forPreset, qsizetype numberOfDisplays)
{
    pvl::ObjectContext* context = forPreset ? forPreset->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    auto integer = [&](QLatin1String key) { return qint64(json.value(key).toDouble(json.value(key).toBool())); };
    auto text = [&](QLatin1String key) { return json.value(key).toString(); };
    HLVCDisplay* display = nullptr;
    // A display is the same one only when all six values agree, with missing keys counted as 0 or
    // empty. A known display is shared and keeps its stored values; the record's keys are read
    // only into a new one.
    for (HLVCDisplay* d : context->fetch<HLVCDisplay>(HLVCDisplay::fetchRequest())) {
        if (qint64(d->builtIn()) == integer(L("PVLDisplayIsBuiltIn")) && d->model() == integer(L("PVLDisplayModel")) &&
            d->resolution() == text(L("PVLDisplayResolution")) &&
            d->screenFrame() == text(L("PVLDisplayScreenFrame")) &&
            d->serialNumber() == text(L("PVLDisplaySerialNumber")) && d->vendor() == integer(L("PVLDisplayVendorID"))) {
            display = d;
            break;
        }
    }
    if (!display) {
        display = context->insert<HLVCDisplay>();
        readKeys(json, display, PVLPresetRecord::displayKeys());
    }
    const QJsonArray snapped = json.value(L("PVLDisplaySnappedDragpoints")).toArray();
    for (const QJsonValue& record : snapped)
        if (HLVDragPoint* p = importDragPoint(record.toObject(), forPreset))
            p->setSnapsToDisplay(display);
    QJsonArray displayed = json.value(L("PVLDisplayDisplayedDragpoints")).toArray();
    // Without a list of its own, the only display of a preset also shows the areas that snap to
    // it. With two or more displays it would be unclear where an area sits, so none is assumed.
    if (displayed.isEmpty() && numberOfDisplays == 1 && !snapped.isEmpty())
        displayed = snapped;
    // Records seen in the first loop may come by again. importDragPoint looks the identifier up
    // before it creates anything, and this loop sets the other relation.
    for (const QJsonValue& record : std::as_const(displayed))
        if (HLVDragPoint* p = importDragPoint(record.toObject(), forPreset))
            p->setSitsOnDisplay(display);
    return display;
}

HLVDragPoint* PVLJSONImporter::importDragPoint(const QJsonObject& json, Preset* forPreset)
{
    pvl::ObjectContext* context = forPreset ? forPreset->managedObjectContext() : nullptr;
    const QJsonValue uuid = json.value(L("PVLSnapAreaUUID"));
    // The identifier is what finds an area again, so a record without one is left out and the
    // callers skip the null.
    if (!context || !uuid.isString() || uuid.toString().isEmpty())
        return nullptr;
    const QList<HLVDragPoint*> stored = context->fetch<HLVDragPoint>(pvl::FetchRequest(
        HLVDragPoint::entityName(), pvl::Predicate::fromFormat(QStringLiteral("uuid == %@"), {uuid.toString()})));
    HLVDragPoint* other = nullptr;
    for (HLVDragPoint* p : stored) {
        // An area of this preset, or one without a preset, is taken as it stands: the record's
        // values are not read into it. One that belongs to another preset is only remembered as
        // the source of a copy.
        if (p->belongsToPreset() == forPreset || !p->belongsToPreset()) {
            p->setBelongsToPreset(forPreset);
            return p;
        }
        other = p;
    }
    auto* point = context->insert<HLVDragPoint>();
    if (other) {
        // Another preset's snap area: the new preset gets a copy, the other keeps its own.
        const int first = PVLBaseEntity::AttributeEnd;
        // Attributes below AttributeEnd belong to the base entity and are not copied, so the new
        // row keeps its own values there. The index runs on to the last attribute the entity
        // describes.
        for (int i = first; i < int(point->entity().attributes().size()); ++i)
            point->setAttributeValue(i, other->attributeValue(i));
        // The copy refers to the same app rows as the original, which fits importDragPointApp,
        // where one row per bundle identifier serves all areas.
        point->setBelongsToApps(other->belongsToApps());
    } else {
        readKeys(json, point, PVLPresetRecord::snapAreaKeys());
        for (const QJsonValue& record : json.value(L("PVLSnapAreaShowsForApps")).toArray())
            if (HLVDragPointApp* app = importDragPointApp(record.toObject(), forPreset))
                point->addBelongsToAppsObject(app);
    }
    point->setBelongsToPreset(forPreset);
    return point;
}

HLVDragPointApp* PVLJSONImporter::importDragPointApp(const QJsonObject& json, Preset* forPreset)
{
    pvl::ObjectContext* context = forPreset ? forPreset->managedObjectContext() : nullptr;
    const QJsonValue bundle = json.value(L("PVLSnapAreaAppBundleIdentifier"));
    if (!context || !bundle.isString())
        return nullptr;
    const QList<HLVDragPointApp*> stored = context->fetch<HLVDragPointApp>(
        pvl::FetchRequest(HLVDragPointApp::entityName(),
                          pvl::Predicate::fromFormat(QStringLiteral("bundleIdentifier == %@"), {bundle.toString()})));
    // Shared across the whole store by bundle identifier. A row that is found is returned
    // unchanged, and the record's keys are read only into a new one.
    if (!stored.isEmpty())
        return stored.first();
    auto* app = context->insert<HLVDragPointApp>();
    readKeys(json, app, PVLPresetRecord::snapAreaAppKeys());
    return app;
}

// ---- the Touch Bar after an import ------------------------------------------------------------------

void PVLJSONImporter::rearmTouchBarReset()
{
    if (!m_touchBarReset)
        m_touchBarReset = std::make_shared<pvl::Timer>();
    // Uses the same handle as the reply of the named trigger, so the two lead to one reset, 3
    // seconds after whichever came last.
    rearm(m_touchBarReset);
}

void PVLJSONImporter::resetTouchBarAfterImport()
{
    // Runs from a timer, possibly long after the importer is gone, so it is static and looks the
    // delegate and its engines up afresh. Each engine may be absent and is tested on its own.
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (!delegate)
        return;
    const PVLStoreEngines& e = delegate->storeEngines();
    if (e.touchBar) {
        e.touchBar->showTouchbarForCurrentAppForceUpdate(true);
        e.touchBar->resetTouchBar();
        e.touchBar->forceUpdate();
    }
    if (e.contextTracker)
        e.contextTracker->changedApp(0);
    PVLLog("PRESET", "did reset after import");
}

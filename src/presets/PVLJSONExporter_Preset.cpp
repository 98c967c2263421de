// The preset half of the writer: whole presets, app records, displays and snap areas.

#include "presets/PVLJSONExporter.h"

#include "presets/PVLPresetGzip.h"
#include "presets/PVLPresetRecordVocabulary.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "presets/PVLMasterPresetSelection.h"
#include "presets/PVLPresetBase64.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <memory>

using PVLTriggerRecord::putAll;

namespace {

using L = QLatin1String;

// The compressed extension begins with this one, so any name that contains the long form also
// contains the short one. Code that tests for both has to look for the long form first.
const QString kPlainExtension = QStringLiteral("pvlpreset");
const QString kCompressedExtension = QStringLiteral("pvlpresetcompressed");

// One application's entry while app records are gathered: the record without its
// settings and triggers, which are added when the entry is complete.
struct AppEntry
{
    QString bundleIdentifier; // empty for activation groups and apps without one
    // Stays unset when the application has no process name. The merge in exportApps treats an
    // unset name differently from a set one.
    std::optional<QString> processName;
    PVLOrderedJsonObject record;
    std::optional<PVLOrderedJsonObject> settings;
    std::vector<PVLOrderedJsonObject> triggers;
};

// QSaveFile writes to a temporary file and replaces the target only in commit(). When opening,
// writing or committing fails, an existing file at the path keeps its old content, and the reason
// goes to error if the caller passed one.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, out.errorString());
    return false;
}

} // namespace

// ---- whole presets ----------------------------------------------------------------------------

void PVLJSONExporter::exportPreset(Preset* preset)
{
    if (!preset)
        return;
    pvl::AlertRequest question;
    question.messageText = QStringLiteral("Include all settings?");
    question.informativeText = QStringLiteral(
        "Do you want to include all the options you changed in the Pivolan settings? Or do you only want to include "
        "the various triggers you have configured (Gestures, Keyboard Shortcuts, Touch Bar Buttons etc.)?");
    question.buttons = {QStringLiteral("Only Triggers"), QStringLiteral("Triggers & Settings")};
    // The answer is told apart by position: index 0 is "Only Triggers", and any other index
    // includes the settings. Reordering the buttons above would invert the choice.
    const bool includeSettings = pvl::desktop().runModalAlert(question).buttonIndex != 0;

    pvl::SavePanelRequest panel;
    panel.fileName = QStringLiteral("%1.pvlpreset").arg(preset->name());
    panel.nameFieldLabel = QStringLiteral("Preset Filename");
    panel.allowedFileTypes = {QStringLiteral("json"), kPlainExtension, kCompressedExtension};
    panel.canCreateDirectories = true;
    panel.extensionHidden = false;
    panel.accessoryCheckboxTitle = QStringLiteral("GZip (Compress) the exported file.");
    panel.renameOnToggle = &PVLJSONExporter::toggleGzip;
    // The answer can come after this call has returned, so the lambda captures the preset pointer
    // and the choice but not this, and builds its own exporter.
    pvl::desktop().beginSavePanel(panel, [preset, includeSettings](const pvl::SavePanelResponse& r) {
        // A cancelled panel, or a preset deleted while the panel was open, ends the export without
        // an alert.
        if (!r.ok || preset->isDeleted())
            return;
        QString error;
        if (PVLJSONExporter().exportPreset(preset, includeSettings, r.accessoryChecked, r.path, &error))
            return;
        pvl::AlertRequest alert;
        alert.messageText = QStringLiteral("The preset could not be exported.");
        alert.informativeText = error;
        alert.buttons = {QStringLiteral("OK")};
        pvl::desktop().runModalAlert(alert);
    });
}

QString PVLJSONExporter::toggleGzip(bool compress, const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // One more character than the suffix is cut so that the dot goes too: "Work.pvlpreset" loses 9
    // + 1 characters and leaves "Work". A name without a suffix is kept whole and just gets the
    // extension.
    const QString stem = suffix.isEmpty() ? fileName : fileName.chopped(suffix.size() + 1);
    return QStringLiteral("%1.%2").arg(stem, compress ? kCompressedExtension : kPlainExtension);
}

QString PVLJSONExporter::compressedPath(const QString& path)
{
    // Without a slash this is -1, which makes folder empty and name the whole path.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    QString name = path.mid(slash + 1);
    // Tested before the plain extension, which the compressed one contains. In the other order
    // "a.pvlpresetcompressed" would become "a.pvlpresetcompressedcompressed".
    if (name.contains(kCompressedExtension))
        return path;
    // Only the file name is changed, so a folder called "pvlpreset" keeps its name:
    // "/pvlpreset/a.pvlpreset" becomes "/pvlpreset/a.pvlpresetcompressed". A name with neither
    // extension, such as "a.json", falls through and becomes "a.json.pvlpresetcompressed".
    if (name.contains(kPlainExtension))
        return folder + name.replace(kPlainExtension, kCompressedExtension);
    return path + QLatin1Char('.') + kCompressedExtension;
}

bool PVLJSONExporter::exportPreset(Preset* preset, bool includeAllSettings, bool compress, const QString& toLocation,
                                   QString* error)
{
    if (!preset) {
        if (error)
            *error = QStringLiteral("no preset");
        return false;
    }
    // The store is saved before the record is built, and it stays saved even if compressing or
    // writing fails afterwards. Without a delegate the export goes on without saving.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction(nullptr);
    const QByteArray json = presetJSON(preset, includeAllSettings);
    if (!compress)
        return writeFile(toLocation, json, error);
    const std::optional<QByteArray> gz = PVLPresetGzip::compress(json);
    if (!gz) {
        if (error)
            *error = QStringLiteral("the preset could not be compressed");
        return false;
    }
    return writeFile(compressedPath(toLocation), *gz, error);
}

// The preset must not be null; exportPreset checks that before calling. The order of the inserts
// below is the order of the keys in the written text.
QByteArray PVLJSONExporter::presetJSON(Preset* preset, bool includeAllSettings) const
{
    PVLOrderedJsonObject json;
    // Whether the attribute holds a value decides here, not whether the name is empty.
    if (preset->attributeValue(Preset::Attr_name).isValid())
        json.insert(QStringLiteral("PVLPresetName"), preset->name());
    if (preset->attributeValue(Preset::Attr_color).isValid())
        json.insert(QStringLiteral("PVLPresetColor"), preset->color());
    if (includeAllSettings)
        json.insert(QStringLiteral("PVLGeneralSettings"), exportUserDefaults());
    // The written identifier is newly made on each call, so two exports of the same preset differ
    // here. The preset's own identifier only decides whether the key appears at all.
    if (!preset->uniqueIdentifier().isEmpty())
        json.insert(QStringLiteral("PVLPresetUUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());

    // The apps of the preset's triggers and of its own app list, each once.
    QList<APP*> apps;
    // The set answers whether an app was already taken; the list keeps the order of first
    // appearance, which a QSet would not.
    QSet<APP*> seen;
    auto take = [&](APP* app) {
        if (app && !app->isDeleted() && !seen.contains(app)) {
            seen.insert(app);
            apps.append(app);
        }
    };
    // The preset's own app list goes first and so leads the order; apps known only through a
    // trigger follow.
    for (APP* app : preset->presetApps())
        take(app);
    // Despite its name, gestures() on a trigger yields the apps it belongs to.
    for (const Gesture* g : preset->presetGestures())
        for (APP* app : g->gestures())
            take(app);
    json.insert(QStringLiteral("PVLPresetContent"), exportApps(apps, preset));
    json.insert(QStringLiteral("PVLPresetSnapAreas"), exportDragpointDisplays(preset->presetDragPoints(), preset));
    return json.toJson();
}

QJsonObject PVLJSONExporter::exportUserDefaults() const
{
    // A QJsonObject keeps its keys sorted, so the order of the allowed keys does not affect the
    // output, unlike in the insertion-ordered records elsewhere.
    QJsonObject settings;
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    for (const QString& key : pvl::PVLData::allowedExportImportKeys()) {
        const QVariant value = defaults.objectForKey(key);
        if (!value.isValid())
            continue;
        const int type = value.typeId();
        // Checked before the conversion because fromVariant falls back to text for such types. A
        // date would come out as an ordinary string and pass the null test below.
        if (type == QMetaType::QByteArray || type == QMetaType::QDateTime || type == QMetaType::QDate) {
            PVLLog("PRESET", "setting %1 is not exported: it holds data or a date", key);
            continue;
        }
        const QJsonValue v = QJsonValue::fromVariant(value);
        if (!v.isNull() && !v.isUndefined())
            settings.insert(key, v);
    }
    return settings;
}

// ---- app records ---------------------------------------------------------------------------------

std::vector<PVLOrderedJsonObject> PVLJSONExporter::exportApps(const QList<APP*>& apps, Preset* fromMasterPreset) const
{
    return exportApps(apps, fromMasterPreset, {}, std::nullopt);
}

std::vector<PVLOrderedJsonObject> PVLJSONExporter::exportAppsWithMasterPresetAndAdditionalEnabledTriggers(
    const QList<APP*>& apps, Preset* masterPreset, const std::optional<QSet<qint64>>& allowedTriggerClasses) const
{
    // The master preset may be in this list too; exportApps skips it there, so its triggers are
    // not written twice. Without a delegate only the master's triggers are exported.
    QList<Preset*> enabled;
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        enabled = PVLMasterPresetSelection(*delegate).enabledPresetObjects().values();
    return exportApps(apps, masterPreset, enabled, allowedTriggerClasses);
}

// Rows for the same application are merged into one entry, which collects settings and triggers
// until all rows are read. Only then are the records completed, because settings and triggers have
// to come after the app's own keys.
std::vector<PVLOrderedJsonObject> PVLJSONExporter::exportApps(const QList<APP*>& apps, Preset* master,
                                                              const QList<Preset*>& additionalPresets,
                                                              const std::optional<QSet<qint64>>& classes) const
{
    std::vector<AppEntry> entries;
    for (const APP* app : apps) {
        // Mode 3 marks an activation group, whose identifier field holds the group's name.
        // Blanking it keeps groups out of the search below, so each gets its own entry.
        const QString bundle = app->processMatchMode() == 3 ? QString() : app->bundleIdentifier();
        // The last entry that stands for the same application; groups never match.
        AppEntry* entry = nullptr;
        if (!bundle.isEmpty()) {
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                if (it->bundleIdentifier != bundle)
                    continue;
                // An entry with a process name takes only rows with that same name; one without
                // takes any row whose mode is not 2. Say the entries are com.a without a process
                // and com.a with "helper". A mode 0 row of com.a without a process name fails on
                // "helper" and joins the first, while a mode 2 row named "other" matches neither
                // and starts a new entry.
                if (it->processName ? *it->processName == app->processName() : app->processMatchMode() != 2) {
                    entry = &*it;
                    break;
                }
            }
        }
        // The first row supplies the app's own keys. Rows merged later add only triggers and
        // settings; their name, icon and other fields are not written.
        if (!entry) {
            AppEntry fresh;
            fresh.bundleIdentifier = bundle;
            if (!app->processName().isEmpty())
                fresh.processName = app->processName();
            fresh.record = convertAppToJSON(app);
            entries.push_back(std::move(fresh));
            // Valid only until the next push_back, which may move the entries; it is looked up
            // anew for each app.
            entry = &entries.back();
        }
        // The exported preset's own per-app settings.
        if (app->belongsToPresets().contains(master))
            for (const AppSpecificSettings* s : app->specificAppSettings())
                if (s->belongsToPreset() == master && !s->isDeleted()) {
                    // The first undeleted settings object of this row is used. If a later row of
                    // the same application has settings for the preset as well, they replace
                    // these.
                    entry->settings = convertAppSpecificSettingsToJSON(s);
                    break;
                }
        // The master's triggers come first, then those of the additional presets in list order.
        QList<Gesture*> gestures = getGesturesForApp(app, master, classes);
        for (const Preset* p : additionalPresets)
            if (p != master)
                gestures += getGesturesForApp(app, p, classes);
        std::vector<PVLOrderedJsonObject> triggers = convertGesturesToJSON(gestures);
        // A later row's triggers go in front of those already gathered: [a, b] from the first row
        // and [c] from the second give [c, a, b].
        triggers.insert(triggers.end(), std::make_move_iterator(entry->triggers.begin()),
                        std::make_move_iterator(entry->triggers.end()));
        entry->triggers = std::move(triggers);
    }
    std::vector<PVLOrderedJsonObject> records;
    records.reserve(entries.size());
    for (AppEntry& e : entries) {
        // Settings are inserted before the triggers because key order is part of the format.
        if (e.settings)
            e.record.insert(QStringLiteral("PVLAppSpecificSettings"), *e.settings);
        e.record.insert(QStringLiteral("PVLTriggers"), e.triggers);
        records.push_back(std::move(e.record));
    }
    return records;
}

QList<Gesture*> PVLJSONExporter::getGesturesForApp(const APP* app, const Preset* forPreset,
                                                   const std::optional<QSet<qint64>>& classes) const
{
    QList<Gesture*> out;
    for (Gesture* g : app->Apps_Gestures()) {
        // Triggers with a parent are skipped because they are written inside their parent's record
        // and would otherwise appear twice.
        if (g->belongsToPreset() != forPreset || g->parent() || g->isDeleted())
            continue;
        // A trigger without a class number counts as class 0, so it passes only if 0 is listed. An
        // empty set lets nothing through, whereas no set at all lets every class through.
        if (classes && !classes->contains(g->isTouchpadNumber().value_or(0)))
            continue;
        out.append(g);
    }
    return out;
}

PVLOrderedJsonObject PVLJSONExporter::convertAppToJSON(const APP* app) const
{
    PVLOrderedJsonObject json;
    const bool group = app->processMatchMode() == 3;
    // The same field is written under one of two keys: as the group's name for activation groups,
    // as the bundle identifier for other apps.
    if (!app->bundleIdentifier().isEmpty())
        json.insert(group ? QStringLiteral("PVLActivationGroupName") : QStringLiteral("PVLAppBundleIdentifier"),
                    app->bundleIdentifier());
    // The text "0" counts as no configuration, just like an empty value.
    if (!app->customValue().isEmpty() && app->customValue() != QLatin1String("0"))
        json.insert(QStringLiteral("PVLAppConfig"), app->customValue());
    if (app->attributeValue(APP::Attr_name).isValid())
        json.insert(QStringLiteral("PVLAppName"), app->name());
    // Three states are kept apart: unset writes no key, false writes 0 and true writes 1.
    if (app->autoInvertIconNumber())
        json.insert(QStringLiteral("PVLAppAutoInvertIcon"), *app->autoInvertIconNumber() ? 1 : 0);
    // Mode 0 is expressed by leaving the key out.
    if (app->processMatchMode() > 0)
        json.insert(QStringLiteral("PVLAppProcessMatchMode"), app->processMatchMode());
    // JSON has no binary type, so the icon goes in as Base64 text.
    if (!app->iconData().isEmpty())
        json.insert(QStringLiteral("PVLActivationGroupIcon"), PVLPresetBase64::encode(app->iconData()));
    if (!app->activationPredicate().isEmpty())
        json.insert(QStringLiteral("PVLActivationGroupCondition"), PVLPresetBase64::encode(app->activationPredicate()));
    if (!app->processName().isEmpty())
        json.insert(QStringLiteral("PVLAppProcessName"), app->processName());
    if (!app->windowName().isEmpty())
        json.insert(QStringLiteral("PVLAppWindowname"), app->windowName());
    return json;
}

PVLOrderedJsonObject PVLJSONExporter::convertAppSpecificSettingsToJSON(const AppSpecificSettings* settings) const
{
    PVLOrderedJsonObject json;
    putAll(json, settings, PVLPresetRecord::appSpecificSettingsKeys());
    return json;
}

// ---- displays and snap areas -----------------------------------------------------------------------

std::vector<PVLOrderedJsonObject> PVLJSONExporter::exportDragpointDisplays(const QList<HLVDragPoint*>& dragPoints,
                                                                           const Preset* fromPreset) const
{
    QList<HLVCDisplay*> displays;
    for (const HLVDragPoint* p : dragPoints) {
        // Either display may be missing. A first area that snaps to A and sits on B, then one that
        // snaps to B and sits on A, give A and B once each, in that order.
        for (HLVCDisplay* d : {p->snapsToDisplay(), p->sitsOnDisplay()})
            if (d && !d->isDeleted() && !displays.contains(d))
                displays.append(d);
    }
    std::vector<PVLOrderedJsonObject> records;
    for (const HLVCDisplay* d : displays)
        records.push_back(convertDisplay(d, fromPreset));
    return records;
}

PVLOrderedJsonObject PVLJSONExporter::convertDisplay(const HLVCDisplay* display, const Preset* onlyPreset) const
{
    PVLOrderedJsonObject json;
    putAll(json, display, PVLPresetRecord::displayKeys());
    // Deleted areas are dropped even when no preset is given; a null onlyPreset switches off just
    // the preset filter.
    auto snapAreas = [&](const QList<HLVDragPoint*>& points) {
        std::vector<PVLOrderedJsonObject> out;
        for (const HLVDragPoint* p : points)
            if (!p->isDeleted() && (!onlyPreset || p->belongsToPreset() == onlyPreset))
                out.push_back(convertHLVDragPoint(p));
        return out;
    };
    // The two lists are filled independently, so an area that both snaps to and sits on this
    // display is written in full under both keys.
    json.insert(QStringLiteral("PVLDisplaySnappedDragpoints"), snapAreas(display->snappedDragPoints()));
    json.insert(QStringLiteral("PVLDisplayDisplayedDragpoints"), snapAreas(display->displayedDragPoints()));
    return json;
}

PVLOrderedJsonObject PVLJSONExporter::convertHLVDragPoint(const HLVDragPoint* dragPoint) const
{
    PVLOrderedJsonObject json;
    putAll(json, dragPoint, PVLPresetRecord::snapAreaKeys());
    std::vector<PVLOrderedJsonObject> apps;
    for (const HLVDragPointApp* app : dragPoint->belongsToApps())
        if (!app->isDeleted())
            apps.push_back(convertDragPointApp(app));
    json.insert(QStringLiteral("PVLSnapAreaShowsForApps"), apps);
    return json;
}

PVLOrderedJsonObject PVLJSONExporter::convertDragPointApp(const HLVDragPointApp* app) const
{
    PVLOrderedJsonObject json;
    putAll(json, app, PVLPresetRecord::snapAreaAppKeys());
    return json;
}

/*
 * Takes JSON bytes, opened files, plug-in folders and a preset file read at launch, checks their
 * shape, and passes presets and records to a PVLJSONImporter while plug-in folders are moved into
 * the plug-ins folder. Preset objects and the auto-load run are put off with callAfter(0), so
 * their callers return before anything is imported; records documents are imported at once,
 * because their identifier is the return value. The work shares the application delegate's object
 * context and one process-wide reload callback. PVLInstallPresetEntryPoints has to run before the
 * delegate's services can reach the auto-load and default-row code.
 */
#include "presets/entry/PVLPresetEntryPoints.h"

#include "presets/PVLJSONImporter.h"
#include "presets/PVLMasterPresetSelection.h"
#include "presets/PVLPresetGzip.h"
#include "presets/PVLPresetReader.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <unistd.h>

namespace {

using L = QLatin1String;

const QString kAutoLoadPathKey = QStringLiteral("PVLAutoLoadPath");
// Qt does not expand "~" in paths, so this value has to go through expandTilde before it is used.
const QString kDefaultAutoLoadPath = QStringLiteral("~/.pvl_autoload_preset.json");
// Searched for anywhere in the name of an installed folder, to tell plug-in bundles from other
// folders there.
const QString kPluginExtension = QStringLiteral(".pvltouchbarplugin");
// The plug-in bundle's description: a JSON object at the bundle's top.
const QString kPluginInfoFile = QStringLiteral("Info.json");
// 65536 bytes; a larger description is refused before it is opened.
constexpr qint64 kMaxPluginInfoBytes = 64 * 1024;

// The function-local static is built on first use, so a setter running early never meets an
// unconstructed object. Returning a reference lets setPluginReloader assign to the same object
// that reloadPlugins calls.
std::function<void()>& pluginReloader()
{
    static std::function<void()> reload;
    return reload;
}

// Null without a delegate as well as without a store, so one check by the caller covers both
// cases.
pvl::ObjectContext* storeContext()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    return delegate ? delegate->managedObjectContext() : nullptr;
}

QString expandTilde(const QString& path)
{
    // With the home folder "/home/u", "~/a.json" becomes "/home/u/a.json": mid(1) drops the tilde
    // and keeps the slash. "~other/a.json" matches neither test and is returned unchanged.
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The user's yes to a preset from outside: "Yes, import it." is the second button, so a
// plain Return (the default "Cancel") imports nothing.
bool userAgreesToImport(const QString& shown)
{
    pvl::AlertRequest question;
    question.messageText = QStringLiteral("Import Preset into Pivolan");
    question.informativeText =
        QStringLiteral("Do you really want to import this Pivolan preset? Only import presets from trusted sources as "
                       "they may contain malicious scripts or other unwanted functionality.\n\n%1")
            .arg(shown);
    question.buttons = {QStringLiteral("Cancel"), QStringLiteral("Yes, import it.")};
    question.style = pvl::AlertStyle::Informational;
    // The index counts from zero in the order of the button list above. Reordering the buttons
    // without changing this number would turn "Cancel" into consent.
    return pvl::desktop().runModalAlert(question).buttonIndex == 1;
}

// ---- Touch Bar plug-in bundles ---------------------------------------------------------------

struct PluginInfo
{
    // Shown in the install question; it plays no part in finding installed copies.
    QString name;
    // Decides which installed bundles count as the same plug-in and are replaced.
    QString identifier;
};

// A name that stays one path component: no separator, no "..", no control characters.
bool isPlainName(const QString& name)
{
    // Two dots are refused anywhere, so "a..b" fails just as ".." does, while "My.Plug" passes. An
    // empty name fails too, which also catches paths that end in a slash, since their last
    // component is empty.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

std::optional<PluginInfo> readPluginInfo(const QString& bundle, QString* why)
{
    // On failure the reason has already been written to why. On success both values are known to
    // be strings, so toString below never falls back to its empty default.
    const std::optional<QJsonObject> info = PVLPresetEntryPoints::readPluginBundleInfo(bundle, why);
    if (!info)
        return std::nullopt;
    return PluginInfo{info->value(L("PVLPluginName")).toString(), info->value(L("PVLPluginIdentifier")).toString()};
}

void reloadPlugins()
{
    // Calling an empty std::function throws, hence the test before the call.
    if (pluginReloader())
        pluginReloader()();
}

// Copies a folder with everything in it; links are copied as links, never followed.
bool copyFolderTree(const QString& from, const QString& to)
{
    // mkpath also succeeds when the folder exists, so the copy would then merge into it;
    // QFile::copy does not overwrite, so a file already there makes the copy fail.
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Stays false for anything that is neither link, folder nor regular file, such as a named
        // pipe, so the whole copy fails instead of silently leaving an entry out.
        bool copied = false;
        // Links have to be tested first, because isDir and isFile report on what a link points to.
        if (entry.isSymLink()) {
            // The link's own text: a relative link stays relative to its new place.
            char text[4096];
            const ssize_t n = ::readlink(QFile::encodeName(entry.absoluteFilePath()).constData(), text, sizeof text);
            // readlink adds no terminating zero and cuts long text silently. A result that fills
            // all 4096 bytes may have been cut and is refused; the QByteArray supplies the
            // terminator symlink needs.
            copied = n > 0 && size_t(n) < sizeof text &&
                ::symlink(QByteArray(text, qsizetype(n)).constData(), QFile::encodeName(target).constData()) == 0;
        } else if (entry.isDir()) {
            copied = copyFolderTree(entry.absoluteFilePath(), target);
        } else if (entry.isFile()) {
            copied = QFile::copy(entry.absoluteFilePath(), target);
        }
        if (!copied)
            return false;
    }
    return true;
}

// Moves a folder: renamed where it can be, else (another file system, where the bundle
// was downloaded to a temporary folder) copied and then removed where it was.
bool moveFolder(const QString& from, const QString& to, QString* why)
{
    if (QDir().rename(from, to))
        return true;
    // A copy that fails midway is removed again, so no partial bundle stays at the destination;
    // the source is untouched at this point.
    if (!copyFolderTree(from, to)) {
        QDir(to).removeRecursively();
        *why = QStringLiteral("cannot copy %1 to %2").arg(from, to);
        return false;
    }
    // The copy is complete by now, so a source that cannot be removed is only logged and the move
    // still counts as done.
    if (!QDir(from).removeRecursively())
        PVLLog("PLUGIN", "installed a copy of %1, which could not be removed", from);
    return true;
}

void installPluginBundle(const QString& path)
{
    const QFileInfo bundle(path);
    QString why;
    std::optional<PluginInfo> info;
    // isDir follows links, so the link test is needed to refuse a link to a folder. The bundle's
    // own name is checked because it becomes part of the installed folder's name.
    if (bundle.isSymLink() || !bundle.isDir() || !isPlainName(bundle.fileName()))
        why = QStringLiteral("it is not a plug-in folder");
    else
        info = readPluginInfo(bundle.absoluteFilePath(), &why);
    // Reached with no info from either branch above, and why is filled in both cases.
    if (!info) {
        PVLLog("PLUGIN", "refused plug-in %1: %2", path, why);
        pvl::AlertRequest alert;
        alert.messageText = QStringLiteral("Plugin not installed");
        alert.informativeText = QStringLiteral("%1 is not a Pivolan plugin: %2.").arg(path, why);
        alert.buttons = {QStringLiteral("OK")};
        pvl::desktop().runModalAlert(alert);
        reloadPlugins();
        return;
    }
    pvl::AlertRequest question;
    question.messageText = QStringLiteral("Install Pivolan Plugin?");
    question.informativeText =
        QStringLiteral("Do you want to install this Pivolan plugin? (Plugin name: %1). It will have the same "
                       "permissions and priviledges as Pivolan itself when used.")
            .arg(info->name);
    question.buttons = {QStringLiteral("Yes, install"), QStringLiteral("Cancel")};
    question.style = pvl::AlertStyle::Informational;
    // Here the consenting button is the first one, index 0, unlike in userAgreesToImport.
    if (pvl::desktop().runModalAlert(question).buttonIndex == 0) {
        const QString folder = PVLPresetEntryPoints::pluginsFolder();
        QDir().mkpath(folder);
        // Installed copies of the same plug-in go; links in the folder are never followed.
        const QDir plugins(folder);
        // The list is complete before the loop starts, so removing folders inside it does not
        // disturb the iteration.
        for (const QFileInfo& installed : plugins.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (installed.isSymLink() || !installed.fileName().contains(kPluginExtension))
                continue;
            QString ignored;
            const std::optional<PluginInfo> other = readPluginInfo(installed.absoluteFilePath(), &ignored);
            // Compared by identifier because folder names cannot match: each installed folder's
            // name begins with a freshly made UUID.
            if (other && other->identifier == info->identifier) {
                PVLLog("PLUGIN", "removing installed copy %1", installed.fileName());
                QDir(installed.absoluteFilePath()).removeRecursively();
            }
        }
        // The name is 36 upper-case UUID characters followed directly by the bundle's own name, so
        // "Foo.pvltouchbarplugin" still ends in its extension and two bundles with equal file
        // names do not collide.
        const QString target =
            plugins.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + bundle.fileName());
        QString why;
        if (!moveFolder(bundle.absoluteFilePath(), target, &why))
            PVLLog("PLUGIN", "error %1", why);
    }
    // Runs after a cancelled question and a failed move as well as after an installation.
    reloadPlugins();
}

// ---- the auto-load preset --------------------------------------------------------------------

void runAutoload()
{
    // An unset key and an empty one both lead to the default path.
    const QString configured = pvl::UserDefaults::standard().stringForKey(kAutoLoadPathKey);
    const QString path = expandTilde(configured.isEmpty() ? kDefaultAutoLoadPath : configured);
    const QFileInfo info(path);
    // A missing file is the ordinary case and ends the run without a log entry; the later failures
    // to read it are logged.
    if (!info.exists())
        return;
    if (!info.isFile()) {
        PVLLog("PRESET", "auto-load file %1 cannot be read", path);
        return;
    }
    // Read as plain JSON, whatever the file's name, within the limits of every import.
    const PVLPresetReader::Result read = PVLPresetReader::readFile(path, {}, PVLPresetReader::Inflate::Never);
    if (!read.document) {
        PVLLog("PRESET", "auto-load file %1 not read: %2", path, read.error);
        return;
    }
    // Only a preset object is read from the file; anything else is left alone.
    if (!read.document->isObject()) {
        PVLLog("PRESET", "auto-load file %1 holds no preset object", path);
        return;
    }
    const QJsonObject json = read.document->object();
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = storeContext();
    if (!context)
        return;

    // The copy an earlier start imported carries the same identifier. Matched by equality:
    // a pattern ("*") in the file must not select other presets.
    Preset* earlier = nullptr;
    const QJsonValue uuid = json.value(L("PVLPresetUUID"));
    // Identifiers of up to two characters are not looked up, so a preset carrying "ab" replaces
    // nothing.
    if (uuid.isString() && uuid.toString().size() > 2) {
        const QList<Preset*> found = context->fetch<Preset>(
            pvl::FetchRequest(Preset::entityName(),
                              pvl::Predicate::fromFormat(QStringLiteral("uniqueIdentifier == %@"), {uuid.toString()})));
        if (!found.isEmpty()) {
            earlier = found.first();
            PVLLog("PRESET", "deleting preset with uuid %1", uuid.toString());
        }
    }
    // Both facts are read before the import is queued, while the store still holds the earlier
    // copy and its state.
    const bool earlierWasMaster = earlier && earlier->activated() == 2;
    const bool hasMaster = !context
                                ->fetch<Preset>(pvl::FetchRequest(
                                    Preset::entityName(), pvl::Predicate::fromFormat(QStringLiteral("activated == 2"))))
                                .isEmpty();
    // If the earlier copy had activated 2, the new one takes over that role. If it had 1 and
    // another preset has 2, the new one gets 1. If no preset has 2, the new one gets 2.
    const bool becomesMaster = earlierWasMaster || !hasMaster;

    // The JSON is captured by value because read ends with this function. The QPointer turns null
    // if the delegate is destroyed before the queued call runs, and the test below also stops it
    // when another delegate has become the shared one.
    pvl::clock().callAfter(0, [json, earlier, becomesMaster, delegate = QPointer<PivolanAppDelegate>(delegate)] {
        if (!delegate || delegate != PivolanAppDelegate::shared())
            return;
        PVLJSONImporter importer;
        importer.setImportConfirmedByUser(true);
        // The earlier copy goes in the import's own save: a cancelled or failed import keeps it.
        importer.setPresetToReplace(earlier);
        Preset* preset = importer.processJSONPresetDictionary(json, false, true);
        // Without an imported preset nothing is activated, saved or reselected here.
        if (!preset)
            return;
        // Set before saveAction, so the new state is already in place when the store is saved.
        preset->setActivated(becomesMaster ? 2 : 1);
        delegate->saveAction(nullptr);
        PVLMasterPresetSelection(*delegate).updateMasterPreset();
        PVLLog("PRESET", "auto-loaded preset %1", preset->name());
    });
}

} // namespace

namespace PVLPresetEntryPoints {

namespace {

bool isPresetObject(const QJsonDocument& doc)
{
    // Only the key's presence counts, not its type, so the code that shows the name checks for a
    // string itself.
    return doc.isObject() && doc.object().contains(L("PVLPresetName"));
}

bool isRecordsDocument(const QJsonDocument& doc)
{
    // Any array qualifies, even an empty one; its elements are not looked at here. An object
    // qualifies with any one of the three keys.
    return doc.isArray() ||
        (doc.isObject() &&
         (doc.object().contains(L("PVLTriggerClass")) || doc.object().contains(L("PVLAppBundleIdentifier")) ||
          doc.object().contains(L("PVLActivationGroupName"))));
}

} // namespace

bool isImportableJSONData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > PVLPresetGzip::kMaxPresetBytes)
        return false;
    // Text that does not parse gives a null document, which is neither object nor array, so both
    // tests return false.
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    return isPresetObject(doc) || isRecordsDocument(doc);
}

// An empty result does not by itself mean failure: a preset object returns it at once, before the
// user has been asked.
QString importJSONData(const QByteArray& data, APP* forApp, bool updateExisting, bool confirmed, QString* refusal)
{
    Q_UNUSED(updateExisting)
    if (data.isEmpty())
        return {};
    if (data.size() > PVLPresetGzip::kMaxPresetBytes) {
        // Shifting right by 20 bits divides by 1048576, which turns bytes into MiB.
        PVLLog("PRESET", "JSON data ignored: larger than %1 MiB", PVLPresetGzip::kMaxPresetBytes >> 20);
        return {};
    }
    const PVLPresetReader::Result read = PVLPresetReader::readData(data);
    if (!read.document) {
        PVLLog("PRESET", "JSON data ignored: %1", read.error);
        return {};
    }
    const QJsonDocument& doc = *read.document;
    // Tested before the records shape, so an object that has a preset name and a trigger class is
    // treated as a preset.
    if (isPresetObject(doc)) {
        const QJsonObject json = doc.object();
        // The object is captured by value since the parsed document is gone when the call runs.
        // The modal question is then shown from the queue and does not hold up the caller.
        pvl::clock().callAfter(0, [json, confirmed] {
            const QJsonValue name = json.value(L("PVLPresetName"));
            // The question is skipped when confirmed is set. A name that is not a string is shown
            // as empty text.
            if (!confirmed && !userAgreesToImport(name.isString() ? name.toString() : QString())) {
                PVLLog("PRESET", "preset import declined");
                return;
            }
            PVLJSONImporter importer;
            importer.setImportConfirmedByUser(true);
            importer.processJSONPresetDictionary(json);
        });
        return {};
    }
    if (!isRecordsDocument(doc)) {
        PVLLog("PRESET", "JSON data ignored: no trigger, app or preset");
        return {};
    }
    PVLJSONImporter importer;
    // Runs synchronously, as the identifier has to be ready for the return.
    const QString uuid = importer.importJSONDocument(doc, forApp);
    // Left untouched when an identifier came back, so callers should start with an empty string.
    if (refusal && uuid.isEmpty())
        *refusal = importer.firstSkipReason();
    return uuid;
}

bool openFile(const QString& given)
{
    // "Bundle.pvltouchbarplugin/" names the bundle too.
    const QString path = QDir::cleanPath(given);
    // cleanPath has removed a trailing slash by now; with it this test would fail, and the
    // bundle's file name would be empty in installPluginBundle.
    if (path.endsWith(QLatin1String("pvltouchbarplugin"))) {
        installPluginBundle(path);
        return true;
    }
    if (path.endsWith(QLatin1String("pvlpreset")) || path.endsWith(QLatin1String("pvlpresetcompressed"))) {
        pvl::desktop().activateIgnoringOtherApps();
        if (userAgreesToImport(path)) {
            PVLJSONImporter importer;
            importer.setImportConfirmedByUser(true);
            importer.importJSON(path);
        }
        // True tells that the kind of file was recognised, even when the user declined or the
        // import failed.
        return true;
    }
    return false;
}

void addDefaultApps()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = storeContext();
    // A context that is not null implies a delegate, since storeContext takes it from the same
    // shared one. The uses of delegate below rely on this.
    if (!context)
        return;
    if (context->fetch<Preset>(Preset::fetchRequest()).isEmpty()) {
        auto* preset = context->insert<Preset>();
        preset->setName(QStringLiteral("Default"));
        preset->setActivated(2);
        // The selection is updated before masterPreset() is read further down.
        PVLMasterPresetSelection(*delegate).updateMasterPreset();
    }
    // Static, so the format string is parsed only on the first call.
    static const pvl::Predicate masterApps =
        pvl::Predicate::fromFormat(QStringLiteral("ANY belongsToPresets.activated == 2"));
    QString error;
    const QList<APP*> apps = context->fetch<APP>(pvl::FetchRequest(APP::entityName(), masterApps), &error);
    // A failed fetch can look like an empty result. Without the error test it would be taken for a
    // master preset without apps, and the rows would be added a second time.
    if (!error.isEmpty() || !apps.isEmpty())
        return;
    Preset* master = delegate->masterPreset();
    if (!master)
        return;
    const std::pair<const char*, const char*> rows[] = {{"Global", "PV.G"}, {"Finder", "com.apple.finder"}};
    for (const auto& [name, bundle] : rows) {
        auto* app = context->insert<APP>();
        app->setName(QLatin1String(name));
        app->setBundleIdentifier(QLatin1String(bundle));
        // This link is what the fetch above looks for, so a later call finds the rows and adds no
        // more.
        app->addBelongsToPresetsObject(master);
    }
}

void autoloadConfig()
{
    pvl::clock().callAfter(0, [] { runAutoload(); });
}

std::optional<QJsonObject> readPluginBundleInfo(const QString& bundle, QString* why)
{
    const QFileInfo info(bundle + QLatin1Char('/') + kPluginInfoFile);
    // isFile follows links, so a description that is a link has to be refused separately.
    if (info.isSymLink() || !info.isFile()) {
        *why = QStringLiteral("it has no %1").arg(kPluginInfoFile);
        return std::nullopt;
    }
    QFile file(info.filePath());
    if (info.size() > kMaxPluginInfoBytes || !file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("its %1 cannot be read").arg(kPluginInfoFile);
        return std::nullopt;
    }
    QJsonParseError error;
    // The read is capped at 65537 bytes, so a file that grows after the size check still cannot
    // fill the memory.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxPluginInfoBytes + 1), &error);
    // A valid array is refused too, since the names are looked up as keys of an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *why = QStringLiteral("its %1 is no JSON object").arg(kPluginInfoFile);
        return std::nullopt;
    }
    const QJsonValue name = doc.object().value(L("PVLPluginName"));
    const QJsonValue identifier = doc.object().value(L("PVLPluginIdentifier"));
    // The type is tested first because toString gives an empty string for other types, which would
    // hide the difference between a wrong type and an empty name.
    if (!name.isString() || !identifier.isString() || !isPlainName(name.toString()) ||
        !isPlainName(identifier.toString())) {
        *why = QStringLiteral("its \"PVLPluginName\" or \"PVLPluginIdentifier\" is not a plain name");
        return std::nullopt;
    }
    return doc.object();
}

QString pluginsFolder()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    // Ends in a slash when there is a delegate and is empty when there is none, so callers should
    // not append to it unchecked.
    return delegate ? QStringLiteral("%1/Plugins/").arg(delegate->applicationSupportDirectory()) : QString();
}

void setPluginReloader(std::function<void()> reload)
{
    // Replaces the earlier callback; passing an empty function switches reloading off.
    pluginReloader() = std::move(reload);
}

} // namespace PVLPresetEntryPoints

void PVLInstallPresetEntryPoints(PivolanAppDelegate& delegate)
{
    // Bound by reference, so the assignments reach the delegate's own registry and not a copy. The
    // lambdas capture nothing and look up the shared delegate when they run.
    auto& services = delegate.engineRegistry().services;
    services.autoloadConfig = [] { PVLPresetEntryPoints::autoloadConfig(); };
    services.addDefaultApps = [] { PVLPresetEntryPoints::addDefaultApps(); };
}

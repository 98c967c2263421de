/*
 * Keeps two sets of plug-ins. Trigger plug-ins arrive as notification payloads, are checked by the
 * helpers at the top, get an index and end up in m_plugins, which is written to the user defaults
 * after each change; a later notification is turned into a gesture type from that index and passed
 * to the shortcutter. Bundles are found on disk, loaded as Qt plug-ins and held in m_pluginBundles
 * by identifier. The constructor subscribes, restores the registry, publishes this object and then
 * loads the bundles; the destructor takes those links back before the maps are cleared.
 */
#include "scripting/PVLPluginHandler.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "presets/entry/PVLPresetEntryPoints.h"
#include "scripting/PVLTouchBarPlugin.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>

namespace {

const QString kTag = QStringLiteral("PLUGIN");
const QString kRegistryKey = QStringLiteral("pluginDictionary");
const QString kBundleExtension = QStringLiteral(".pvltouchbarplugin");

// A positive decimal number written as such ("1", "27"); 0 for anything else.
qint64 positiveIndex(const QString& text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // Printing the number again and comparing rejects other spellings of it: "007" reads as 7 but
    // prints as "7", so it gives 0, as do "+7" and " 7". Each index thus has just one key in the
    // registry.
    return ok && n > 0 && QString::number(n) == text ? n : 0;
}

// A trigger id: a whole number, given as a number or a decimal text.
std::optional<qint64> triggerId(const QVariant& v)
{
    bool ok = false;
    qint64 n = 0;
    if (v.typeId() == QMetaType::QString) {
        n = v.toString().trimmed().toLongLong(&ok);
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // A fraction shows up as a difference after the round trip: 3.0 becomes 3 and is accepted,
        // while 3.5 becomes 3, differs from 3.5 and leaves ok false.
        ok = d == double(qint64(d));
        n = qint64(d);
    } else if (v.canConvert<qint64>() && v.typeId() != QMetaType::Bool && v.typeId() != QMetaType::QVariantMap &&
               v.typeId() != QMetaType::QVariantList) {
        n = v.toLongLong(&ok);
    }
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A plug-in's trigger map {id: name} when it has that shape; ids are decimal texts and
// names texts.
std::optional<QVariantMap> triggerMap(const QVariant& v)
{
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = v.toMap();
    QVariantMap clean;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // One bad key or value rejects the whole map, so a plug-in is not registered with part of
        // its triggers. An empty map passes.
        const std::optional<qint64> id = triggerId(it.key());
        if (!id || it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        // Keys are stored in plain decimal form, which the later lookup by QString::number relies
        // on. If " 7" and "7" are both present they fall together as "7", and the one later in key
        // order wins.
        clean.insert(QString::number(*id), it.value());
    }
    return clean;
}

// One registry entry {name: {id: name}} when it has that shape.
std::optional<std::pair<QString, QVariantMap>> registryEntry(const QVariant& v)
{
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = v.toMap();
    // Exactly one name per entry is what the other methods build on: they call firstKey() and
    // first() on entries without checking for an empty map.
    if (entry.size() != 1 || entry.firstKey().isEmpty())
        return std::nullopt;
    const std::optional<QVariantMap> triggers = triggerMap(entry.first());
    if (!triggers)
        return std::nullopt;
    return std::make_pair(entry.firstKey(), *triggers);
}

// Both bounds are inclusive, and a map without triggers passes. The keys must come from
// triggerMap, because a text that is no number would read as 0 here.
bool idsWithin(const QVariantMap& triggers, qint64 lowest, qint64 highest)
{
    for (auto it = triggers.constBegin(); it != triggers.constEnd(); ++it) {
        const qint64 id = it.key().toLongLong();
        if (id < lowest || id > highest)
            return false;
    }
    return true;
}

// The library of a bundle: the first plug-in library at its top level.
QString libraryOfBundle(const QString& bundle)
{
    // Sorting by name makes the choice repeatable when a bundle holds several libraries. Links are
    // left out, so the library is a real file of the bundle itself.
    const QFileInfoList files = QDir(bundle).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& f : files)
        if (QLibrary::isLibrary(f.fileName()))
            return f.absoluteFilePath();
    return {};
}

QImage iconOfBundle(const QString& bundle, const QString& name)
{
    // The name comes from the bundle's Info file. Refusing slashes and ".." keeps the lookup
    // inside the bundle's own folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return {};
    // For the name "icon" the order is icon.tiff, icon.png, then icon itself. A file that exists
    // but cannot be decoded does not end the search; the next candidate is tried, and a null image
    // means that none could be read.
    for (const QString& candidate : {name + QStringLiteral(".tiff"), name + QStringLiteral(".png"), name}) {
        const QFileInfo f(QDir(bundle).filePath(candidate));
        if (f.isFile() && !f.isSymLink()) {
            QImage image(f.absoluteFilePath());
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

} // namespace

PVLPluginHandler::PVLPluginHandler()
{
    pvl::DistributedNotificationCenter& center = pvl::DistributedNotificationCenter::shared();
    // The three subscriptions come before the ready notification is posted, so a plug-in that
    // answers it by registering finds a listener. The callbacks capture this, which is why the ids
    // are kept for removal in the destructor.
    m_observers << center.addObserver(
        QStringLiteral("PVLPluginRegistration"),
        [this](const QString&, const QString&, const QVariantMap& userInfo) { gotPluginRegistration(userInfo); });
    m_observers << center.addObserver(
        QStringLiteral("PVLPluginNotification"),
        [this](const QString&, const QString&, const QVariantMap& userInfo) { gotPluginNotification(userInfo); });
    m_observers << center.addObserver(
        QStringLiteral("PVLRemovePluginNotification"),
        [this](const QString&, const QString& object, const QVariantMap&) { removePluginNotification(object); });
    center.post(QStringLiteral("PVLReadyNotification"));

    // The stored registry, keeping only entries of the right shape.
    const QVariant stored = pvl::UserDefaults::standard().objectForKey(kRegistryKey);
    // A missing value or one of another type converts to an empty map, so the registry then starts
    // empty.
    const QVariantMap map = stored.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const std::optional<std::pair<QString, QVariantMap>> entry = registryEntry(it.value());
        // Entries are rebuilt from the checked pair instead of being copied, so trigger ids are in
        // plain decimal form here too. A rejected entry is only left out of memory at this point;
        // it leaves the stored registry with the next writeRegistry.
        if (positiveIndex(it.key()) > 0 && entry)
            m_plugins.insert(it.key(), QVariantMap{{entry->first, entry->second}});
        else
            PVLLog(kTag, "ignoring registry entry %1 of the wrong shape", it.key());
    }
    pvl::PVLData::setPluginRegistry(this);
    PVLPresetEntryPoints::setPluginReloader([this] { loadpluginBundles(); });
    loadpluginBundles();
}

// The reloader and the observers hold this object's address, so they are withdrawn while its
// members still exist. The registry pointer is cleared only if it still points here, which leaves
// a successor's registration alone.
PVLPluginHandler::~PVLPluginHandler()
{
    PVLPresetEntryPoints::setPluginReloader({});
    if (pvl::PVLData::pluginRegistry() == this)
        pvl::PVLData::setPluginRegistry(nullptr);
    for (pvl::ObserverId id : std::as_const(m_observers))
        pvl::DistributedNotificationCenter::shared().removeObserver(id);
    m_plugins.clear();
    m_pluginBundles.clear();
}

// ---- Trigger plug-ins ---------------------------------------------------------------------

void PVLPluginHandler::gotPluginRegistration(const QVariantMap& userInfo)
{
    registerApplicationWithDictionary(userInfo);
    pvl::DistributedNotificationCenter::shared().post(QStringLiteral("PVLDidRegisterPlugin"));
}

// Logs in every case, but shows the alert only when somebody can answer it. The flag is needed
// because a modal alert may let further notifications in while it is open; those would otherwise
// stack their own alerts on top.
void PVLPluginHandler::showAlert(const QString& message, const QString& text)
{
    PVLLog(kTag, "%1: %2", message, text);
    // Registrations come from any process: never more than one alert at a time.
    if (m_alertOpen || !pvl::desktop().userCanAnswerAlerts())
        return;
    m_alertOpen = true;
    pvl::AlertRequest alert;
    alert.style = pvl::AlertStyle::Informational;
    alert.messageText = message;
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    pvl::desktop().runModalAlert(alert);
    m_alertOpen = false;
}

// Searches by name because the map is keyed by index. Valid indexes start at 1, so 0 can stand for
// "not registered".
qint64 PVLPluginHandler::indexOfPlugin(const QString& name) const
{
    for (auto it = m_plugins.constBegin(); it != m_plugins.constEnd(); ++it)
        if (it.value().toMap().firstKey() == name)
            return positiveIndex(it.key());
    return 0;
}

void PVLPluginHandler::registerApplicationWithDictionary(const QVariantMap& userInfo)
{
    if (userInfo.isEmpty())
        return;
    // Several plug-ins in one payload lead to an alert, not to a refusal: the code goes on with
    // the first name in key order and leaves the others out.
    if (userInfo.size() >= 2)
        showAlert(QStringLiteral("only one plugin at once"),
                  QStringLiteral("sorry you can only register one plugin per notification!"));
    const QString name = userInfo.firstKey();
    const std::optional<QVariantMap> triggers = triggerMap(userInfo.first());
    if (name.isEmpty() || !triggers) {
        PVLLog(kTag, "ignoring a registration of the wrong shape");
        return;
    }
    // Both rules end at 999: id 1000 would be the first type of the next plug-in.
    qint64 index = indexOfPlugin(name);
    // A known name keeps its index, so the gesture types already assigned to its triggers stay
    // valid after an update.
    if (index > 0) {
        if (!idsWithin(*triggers, 1, kHighestTriggerId)) {
            showAlert(QStringLiteral("Plugin registration failed"),
                      QStringLiteral("The ID of a gesture must be between 1 and 1000"));
            return;
        }
    } else {
        if (!idsWithin(*triggers, 0, kHighestTriggerId)) {
            showAlert(QStringLiteral("Plugin registration failed"),
                      QStringLiteral("The ID of a gesture must be between 0 and 1000"));
            return;
        }
        // One more than the highest index in use: no entry is ever overwritten.
        index = 1;
        // With indexes 1 and 3 in use the result is 4; the gap at 2 is not filled. The maximum is
        // taken over numbers because the keys sort as text, with "10" before "2".
        for (const QString& key : m_plugins.keys())
            index = std::max(index, positiveIndex(key) + 1);
        PVLLog(kTag, "registered plugin %1 with index %2", name, index);
    }
    // The new trigger map replaces the old one as a whole: ids missing from an update are gone
    // from the registry and no longer fire.
    m_plugins.insert(QString::number(index), QVariantMap{{name, *triggers}});
    writeRegistry();
}

void PVLPluginHandler::writeRegistry()
{
    pvl::UserDefaults::standard().setObject(kRegistryKey, m_plugins);
}

// Index 1 gives 2000 and index 3 gives 4000, so each plug-in has a block of 1000 types that does
// not touch the next. Callers must test for a negative result before adding an id.
qint64 PVLPluginHandler::getStartingIDForPluginName(const QString& name) const
{
    const qint64 index = indexOfPlugin(name);
    return index > 0 ? kFirstTypeOfPlugins + kTypesPerPlugin * index : -1;
}

// The payload is {name: id}, and just its first entry is read. An unknown plug-in, an id that is
// no whole number or an id outside the registered map ends the call silently.
void PVLPluginHandler::gotPluginNotification(const QVariantMap& userInfo)
{
    if (userInfo.isEmpty())
        return;
    const QString name = userInfo.firstKey();
    const std::optional<qint64> id = triggerId(userInfo.first());
    const qint64 start = getStartingIDForPluginName(name);
    if (!id || start < 0)
        return;
    // Only ids the plug-in registered fire: others would reach the next plug-in's types.
    const QVariantMap triggers = m_plugins.value(QString::number(indexOfPlugin(name))).toMap().value(name).toMap();
    if (!triggers.contains(QString::number(*id)))
        return;
    // Trigger 5 of the plug-in with index 2 fires gesture type 3000 + 5 = 3005.
    PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(start + *id);
}

// The name arrives as the notification's object, not in its user info. The other plug-ins keep
// their indexes, so their gesture types do not shift.
void PVLPluginHandler::removePluginNotification(const QString& pluginName)
{
    const qint64 index = indexOfPlugin(pluginName);
    if (index <= 0)
        return;
    m_plugins.remove(QString::number(index));
    writeRegistry();
}

bool PVLPluginHandler::checkIfPluginIsUsedInApp(const QString& pluginName, const QString& app)
{
    const qint64 start = getStartingIDForPluginName(pluginName);
    if (start < 0)
        return false;
    bool used = false;
    // The lambda writes to used by reference, so the result depends on this call returning only
    // after the lambda has run. Without a delegate, a context or a valid predicate the answer
    // stays false.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
        if (!context)
            return;
        QString format;
        QVariantList args;
        // A null string selects this branch, an empty but non-null one does not: it would be
        // searched for as a bundle identifier.
        if (app.isNull()) {
            format = QStringLiteral("belongsToPreset.activated > 0 AND gestureType == %d");
            args = {start};
        } else if (app == QLatin1String("global")) {
            format = QStringLiteral("belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier == %@ AND "
                                    "gestureType >= %d AND gestureType <= %d");
            // Both ends of the range are included: for index 2 it covers 3000 to 3999, the whole
            // block of that plug-in.
            args = {APP::globalBundleIdentifier(), start, start + kHighestTriggerId};
        } else {
            format = QStringLiteral("belongsToPreset.activated > 0 AND (ANY gestures.bundleIdentifier == %@ OR "
                                    "ANY gestures.bundleIdentifier == %@) AND gestureType >= %d AND gestureType <= %d");
            args = {app, APP::globalBundleIdentifier(), start, start + kHighestTriggerId};
        }
        QString error;
        const pvl::Predicate predicate = pvl::Predicate::fromFormat(format, args, &error);
        if (!error.isEmpty())
            return;
        pvl::FetchRequest request(Gesture::entityName(), predicate);
        // Only existence matters, so one match is enough. A failed fetch counts as not used.
        request.fetchLimit = 1;
        used = !context->executeFetchRequest(request, &error).isEmpty() && error.isEmpty();
    });
    return used;
}

QList<pvl::PVLPluginRegistry::Plugin> PVLPluginHandler::registeredPlugins() const
{
    QList<Plugin> list;
    for (auto it = m_plugins.constBegin(); it != m_plugins.constEnd(); ++it) {
        const QVariantMap entry = it.value().toMap();
        Plugin p;
        p.index = positiveIndex(it.key());
        p.name = entry.firstKey();
        const QVariantMap triggers = entry.first().toMap();
        for (auto t = triggers.constBegin(); t != triggers.constEnd(); ++t)
            p.triggers.append({t.key().toLongLong(), t.value().toString()});
        std::sort(p.triggers.begin(), p.triggers.end());
        list.append(p);
    }
    // The map hands out its keys in text order, "10" before "2", so the list is sorted again by
    // the numeric index.
    std::sort(list.begin(), list.end(), [](const Plugin& a, const Plugin& b) { return a.index < b.index; });
    return list;
}

// ---- Touch Bar plug-in bundles -------------------------------------------------------------

QString PVLPluginHandler::pluginNameForBundleIdentifier(const QString& bundleIdentifier) const
{
    // An unknown identifier yields a default Bundle and therefore an empty name.
    return m_pluginBundles.value(bundleIdentifier).pluginName;
}

QList<pvl::PVLPluginRegistry::TouchBarBundle> PVLPluginHandler::touchBarPluginBundles() const
{
    QList<TouchBarBundle> bundles;
    for (const Bundle& b : m_pluginBundles)
        bundles << TouchBarBundle{b.pluginName, b.pluginIdentifier, b.pluginIcon};
    return bundles;
}

QVariantMap PVLPluginHandler::configurationFormItems(const QString& pluginIdentifier) const
{
    const auto it = m_pluginBundles.constFind(pluginIdentifier);
    if (it == m_pluginBundles.constEnd() || !it->pluginBundle)
        return {};
    // The configuration interface is optional and is looked for on the same root object that
    // serves as the factory. A null cast means the bundle describes no fields.
    const auto* configuration = qobject_cast<PVLTouchBarPluginConfiguration*>(it->pluginBundle->instance());
    return configuration ? configuration->configurationFormItems() : QVariantMap();
}

// Rebuilds the whole set on each call, so bundles removed from the folder disappear and a missing
// folder leaves none. The checks go from cheap to costly: folder name, Info file, library,
// metadata, and only then loading. A bundle that fails one is logged and skipped without stopping
// the rest.
void PVLPluginHandler::loadpluginBundles()
{
    m_pluginBundles.clear();
    const QString folder = PVLPresetEntryPoints::pluginsFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // Bundles are folders; links are never followed.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink() || !info.fileName().endsWith(kBundleExtension))
            continue;
        QString why;
        const std::optional<QJsonObject> plist = PVLPresetEntryPoints::readPluginBundleInfo(path, &why);
        if (!plist) {
            PVLLog(kTag, "skipping %1: %2", info.fileName(), why);
            continue;
        }
        const QString library = libraryOfBundle(path);
        if (library.isEmpty()) {
            PVLLog(kTag, "skipping %1: it holds no plug-in library", info.fileName());
            continue;
        }
        // The loader is shared because the Bundle copies in the map keep it for later calls to
        // instance(). Destroying a QPluginLoader does not unload its library, so the factory
        // pointers do not depend on the loader's lifetime.
        auto loader = std::make_shared<QPluginLoader>(library);
        // The library's metadata is read without running any of its code.
        if (loader->metaData().value(QStringLiteral("IID")).toString() != QLatin1String(PVLTouchBarPluginFactory_iid)) {
            PVLLog(kTag, "skipping %1: its library is no Pivolan Touch Bar plug-in", info.fileName());
            continue;
        }
        // This is the step that loads the library and runs its code. It returns null when loading
        // fails; the cast below then gives null as well, and errorString() supplies the reason for
        // the log.
        QObject* root = loader->instance();
        auto* factory = qobject_cast<PVLTouchBarPluginFactory*>(root);
        if (!factory) {
            PVLLog(kTag, "skipping %1: %2", info.fileName(), loader->errorString());
            continue;
        }
        Bundle bundle;
        bundle.pluginName = plist->value(QStringLiteral("PVLPluginName")).toString();
        bundle.pluginIdentifier = plist->value(QStringLiteral("PVLPluginIdentifier")).toString();
        bundle.path = path;
        bundle.pluginBundle = loader;
        bundle.factory = factory;
        bundle.pluginIcon = iconOfBundle(path, plist->value(QStringLiteral("PVLPluginIcon")).toString());
        PVLLog(kTag, "loaded %1 (%2)", bundle.pluginName, bundle.pluginIdentifier);
        // The identifier is the key, so of two bundles with the same one the bundle visited later
        // replaces the earlier.
        m_pluginBundles.insert(bundle.pluginIdentifier, bundle);
    }
}

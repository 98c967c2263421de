/*
 * Repairs and converts rows of the configuration store, each job a small function body handed to a
 * shared frame that checks a flag in the store's metadata, runs the body, sets the flag and saves.
 * The bodies fetch objects from the store's context and change them in place, leaving the save to
 * the frame. Touch Bar rows go through a rule table that returns JSON, which is written to the
 * row's trait before the old fields are emptied. Two callbacks shared by the whole program shrink
 * icons and read preset files; the icon callback has to be installed before the identifier repair
 * runs, since that repair is not repeated.
 */
#include "model/PVLDatabaseMigrationAndMaintenance.h"

#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLDuplicateDefaults.h"
#include "model/Trait.h"
#include "model/lifecycle/PVLConfigurationStore.h"
#include "model/lifecycle/PVLLifecycleLog.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QUuid>

namespace {

// Both callbacks are shared by all instances and stay empty until their setters run. Every use
// tests for an empty one first, because calling an empty std::function throws.
PVLDatabaseMigrationAndMaintenance::Thumbnailer g_thumbnailer;
PVLDatabaseMigrationAndMaintenance::PresetFileImporter g_presetFileImporter;

// The entities whose identifiers the repair checks, in its order, with the number its
// log line names for a repeated identifier (0: no line, for triggers).
struct IdentifiedEntity
{
    const char* name;
    int logNumber;
};
// The order decides who keeps a shared identifier: the first holder met does. A trigger and an app
// with the same one leave the trigger unchanged and give the app a new one.
const IdentifiedEntity kIdentifiedEntities[] = {
    {"Gesture", 0},     {"APP", 1},          {"AppSpecificSettings", 2},
    {"HLVCDisplay", 3}, {"HLVDragPoint", 4}, {"HLVDragPointApp", 5},
    {"PVLFile", 6},     {"Key", 7},          {"KeySequence", 8},
    {"Preset", 8},      {"Shortcut", 9},     {"Trait", 10},
};

// Function keys F1-F20, the arrows, home, end, page up and down, forward delete, help,
// keypad clear and the volume keys: their shortcuts always come with fn.
const QVariantList kFnKeyCodes = {64,  71,  72,  73,  74,  79,  80,  90,  96,  97,  98,  99,  100, 101, 103, 105, 106,
                                  107, 109, 111, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126};

// Gives the 36-character form with hyphens, without braces and in upper case.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void log(const QString& tag, const QString& message)
{
    pvl::lifecycleLog(tag, message);
}

} // namespace

// The pointer can still be null when there is no current store, so the methods that use it test
// it, or rely on runOnce having done so.
PVLDatabaseMigrationAndMaintenance::PVLDatabaseMigrationAndMaintenance(PVLConfigurationStore* store)
    : m_store(store ? store : PVLConfigurationStore::current())
{ }

void PVLDatabaseMigrationAndMaintenance::setIconThumbnailer(Thumbnailer thumbnailer)
{
    g_thumbnailer = std::move(thumbnailer);
}

void PVLDatabaseMigrationAndMaintenance::setPresetFileImporter(PresetFileImporter importer)
{
    g_presetFileImporter = std::move(importer);
}

// Bodies may use m_store and its context without testing them, because nothing runs until both are
// known to exist.
void PVLDatabaseMigrationAndMaintenance::runOnce(const QString& flag, const std::function<void()>& work)
{
    if (!m_store)
        return;
    // Leaving here does not set the flag, so a repair that found no store or context is tried
    // again at the next call.
    pvl::PersistentStore* store = m_store->currentPersistentStore();
    if (!store || !m_store->managedObjectContext())
        return;
    if (pvl::variantToBool(store->metadataValue(flag)))
        return;
    // The flag is set after the work and before the save, so that the repaired rows and the flag
    // go out in the same save.
    work();
    // Reaches the file with the next save that writes the store.
    store->setMetadataValue(flag, true);
    m_store->saveAction();
}

void PVLDatabaseMigrationAndMaintenance::fixDuplicateUUIDs()
{
    runOnce(QStringLiteral("UUIDFIX5"), [this] {
        log(QStringLiteral("migrate"), QStringLiteral("fixing uuids"));
        pvl::ObjectContext* context = m_store->managedObjectContext();
        // One set serves all entities, so an identifier repeated across two entity types is caught
        // as well as one repeated within a type.
        QSet<QString> seen;
        for (const IdentifiedEntity& entity : kIdentifiedEntities) {
            const QList<PVLBaseEntity*> objects =
                context->fetch<PVLBaseEntity>(pvl::FetchRequest(QString::fromLatin1(entity.name)));
            for (PVLBaseEntity* object : objects) {
                const QString identifier = object->uniqueIdentifier();
                if (identifier.isEmpty()) {
                    // An empty identifier is replaced without a log line; only repeated ones are
                    // reported, and only for entities with a number above 0.
                    object->setUniqueIdentifier(newUuid());
                } else if (seen.contains(identifier)) {
                    object->setUniqueIdentifier(newUuid());
                    if (entity.logNumber > 0)
                        log(QStringLiteral("migrate"), QStringLiteral("new uuid %1").arg(entity.logNumber));
                } else {
                    seen.insert(identifier);
                }
                // Icons exist on triggers only, and the entity name check is what makes the static
                // cast below valid.
                if (object->entity().name() == Gesture::entityName()) {
                    auto* gesture = static_cast<Gesture*>(object);
                    const QByteArray icon1 = shrunkIcon(gesture->icondata());
                    // shrunkIcon hands back its input when nothing has to change, so the setter is
                    // called only for icons that were really replaced.
                    if (icon1 != gesture->icondata())
                        gesture->setIcondata(icon1);
                    const QByteArray icon2 = shrunkIcon(gesture->icondata2());
                    if (icon2 != gesture->icondata2())
                        gesture->setIcondata2(icon2);
                    const QByteArray icon3 = shrunkIcon(gesture->icondata3());
                    if (icon3 != gesture->icondata3())
                        gesture->setIcondata3(icon3);
                }
            }
        }
    });
}

// Returns the input unchanged whenever it cannot or need not shrink it, so a caller never loses an
// icon.
QByteArray PVLDatabaseMigrationAndMaintenance::shrunkIcon(const QByteArray& data) const
{
    if (data.isEmpty() || !g_thumbnailer)
        return data;
    const QImage image = QImage::fromData(data);
    // Data that does not decode as an image is kept as it is.
    if (image.isNull())
        return data;
    // All three limits must hold for an icon to stay. One of 120 by 120 with 102400 bytes is kept,
    // while one of 121 by 50, or of 64 by 64 with 102401 bytes, goes to the thumbnailer.
    if (image.width() <= kIconMaxPoints && image.height() <= kIconMaxPoints && data.size() <= kIconMaxBytes)
        return data;
    const QByteArray thumbnail = g_thumbnailer(image);
    // An empty result counts as a failed thumbnail, and the original data survives.
    return thumbnail.isEmpty() ? data : thumbnail;
}

void PVLDatabaseMigrationAndMaintenance::fixSingleQuotes()
{
    // Every quote goes, not just a surrounding pair: 'com.example.app' loses both of its quotes,
    // and a name such as Bob's becomes Bobs.
    runOnce(QStringLiteral("SINGLEQUTEFIX"), [this] {
        const QList<APP*> apps = m_store->managedObjectContext()->fetch<APP>(APP::fetchRequest());
        for (APP* app : apps) {
            if (app->bundleIdentifier().contains(QLatin1Char('\'')))
                app->setBundleIdentifier(app->bundleIdentifier().remove(QLatin1Char('\'')));
            if (app->name().contains(QLatin1Char('\'')))
                app->setName(app->name().remove(QLatin1Char('\'')));
        }
    });
}

void PVLDatabaseMigrationAndMaintenance::fixChildAppRelations()
{
    runOnce(QStringLiteral("CHILDAPPRELATIONFIX"), [this] {
        const QList<Gesture*> rows = m_store->managedObjectContext()->fetch<Gesture>(Gesture::fetchRequest());
        for (Gesture* row : rows) {
            Gesture* parent = row->parent();
            // Top-level rows and rows that already have an app are left alone, so an existing
            // assignment is never replaced.
            if (!parent || !row->gestures().isEmpty())
                continue;
            // On a trigger, gestures() holds its apps. Only the first of the parent's apps is
            // taken over, and a parent without apps leaves the child as it was.
            const QList<APP*> parentApps = parent->gestures();
            if (!parentApps.isEmpty())
                row->addGesturesObject(parentApps.first());
        }
    });
}

void PVLDatabaseMigrationAndMaintenance::fixDuplicateDefaults()
{
    runOnce(QStringLiteral("SYNCDEFAULTSFIX"), [this] {
        // The count only decides whether a line is logged; the flag is set even when nothing was
        // folded.
        if (const int folded = PVLDuplicateDefaults::repair(*m_store->managedObjectContext()))
            log(QStringLiteral("migrate"), QStringLiteral("folded %1 duplicate default rows").arg(folded));
    });
}

void PVLDatabaseMigrationAndMaintenance::bringTouchBarToNewFormat()
{
    runOnce(QStringLiteral("TBMIG"), [this] {
        const QList<Gesture*> rows = m_store->managedObjectContext()->fetch<Gesture>(
            pvl::FetchRequest(Gesture::entityName(), pvl::Predicate::fromFormat(QStringLiteral("isTouchpad == 12"))));
        for (Gesture* row : rows)
            updateFormatForTouchBarTrigger(row);
    });
}

// Handles one row and does not save. It can be called again on a converted row, because the check
// for a JSON object stops it there.
void PVLDatabaseMigrationAndMaintenance::updateFormatForTouchBarTrigger(Gesture* gesture)
{
    Trait* trait = gesture->trait();
    // A row whose trait holds item settings already is in the current format; rebuilding
    // them from the (empty) old fields would wipe them.
    if (trait && QJsonDocument::fromJson(trait->bezierPath()).isObject())
        return;
    // The settings are computed before anything is changed, since the rules read the very fields
    // that are emptied below.
    const QJsonObject settings = touchBarSettingsFromOldFields(gesture->gestureType(), *gesture, trait);
    // With nothing to carry over, the row stays untouched and no trait is created for it.
    if (settings.isEmpty())
        return;
    // A row without a trait can still have settings taken from its own fields, and these need a
    // trait to be stored in.
    if (!trait) {
        trait = gesture->managedObjectContext()->insert<Trait>();
        gesture->setTrait(trait);
    }
    // The JSON has to be in place before the old fields are cleared, as it then holds the values
    // taken from them.
    trait->setBezierPath(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    // The value of locked now lives in the JSON, so the row's own field is reset to unset rather
    // than to false.
    gesture->setLocked(std::nullopt);
    for (const QString& field : oldTouchBarTraitFields())
        trait->setValueForKey(field, QVariant());
}

void PVLDatabaseMigrationAndMaintenance::enableGestures()
{
    // Both ends of the range are included, so the six types 644 to 649 are switched on, whatever
    // their earlier state.
    runOnce(QStringLiteral("TBENABGEST"), [this] {
        const QList<Gesture*> rows = m_store->managedObjectContext()->fetch<Gesture>(
            pvl::FetchRequest(Gesture::entityName(),
                              pvl::Predicate::fromFormat(
                                  QStringLiteral("isTouchpad == 12 AND gestureType >= 644 AND gestureType <= 649"))));
        for (Gesture* row : rows)
            row->setEnabledNew(true);
    });
}

// Guarded by a user default instead of store metadata, so it runs once per user settings and not
// once per store.
void PVLDatabaseMigrationAndMaintenance::importAllExstingPresets()
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    if (defaults.boolForKey(QStringLiteral("PVLMigratedToSQLLite")))
        return;
    const QString dir = m_store ? m_store->applicationSupportDirectory() : QString();
    for (const QVariant& entry : defaults.arrayForKey(QStringLiteral("presets"))) {
        const QString presetName = entry.toMap().value(QStringLiteral("presetName")).toString();
        const QString file = getFileForPresetName(presetName);
        if (!coordinatorWithPresetStoreFile(presetName, dir + QLatin1Char('/') + file))
            log(QStringLiteral("xw"), QStringLiteral("Error migrating"));
    }
    defaults.setBool(QStringLiteral("PVLMigratedToSQLLite"), true);
    defaults.synchronize();
}

// The coordinator call reports false for every file, so control reaches the registered importer;
// if none is installed, the file is only logged.
void PVLDatabaseMigrationAndMaintenance::importPresetWithFilePath(const QString& filePath)
{
    if (coordinatorWithPresetStoreFile(QFileInfo(filePath).fileName(), filePath))
        return;
    log(QStringLiteral("xw"), QStringLiteral("must be other format"));
    if (g_presetFileImporter)
        g_presetFileImporter(filePath);
}

QString PVLDatabaseMigrationAndMaintenance::getFileForPresetName(const QString& presetName) const
{
    if (presetName.isEmpty())
        return {};
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    for (const QVariant& entry : defaults.arrayForKey(QStringLiteral("presets"))) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("presetName")).toString() == presetName)
            return map.value(QStringLiteral("fileName")).toString();
    }
    // A lookup that fails changes the user defaults although the method is const, so it is not a
    // pure query.
    defaults.setString(QStringLiteral("currentStore"), QStringLiteral("Default"));
    return QStringLiteral("pvldata2");
}

bool PVLDatabaseMigrationAndMaintenance::coordinatorWithPresetStoreFile(const QString& presetName,
                                                                        const QString& storeFilePath) const
{
    Q_UNUSED(presetName);
    log(QStringLiteral("xw"), QStringLiteral("importing file %1").arg(storeFilePath));
    return false;
}

// Runs outside runOnce and may be repeated: rows that already carry the flag are skipped. The
// caller has to save.
void PVLDatabaseMigrationAndMaintenance::updateModifiersIfNecessary()
{
    pvl::ObjectContext* context = m_store ? m_store->managedObjectContext() : nullptr;
    if (!context)
        return;
    const QList<Gesture*> rows = context->fetch<Gesture>(pvl::FetchRequest(
        Gesture::entityName(),
        pvl::Predicate::fromFormat(QStringLiteral("isTouchpad == 9 AND keycode IN %@"), {QVariant(kFnKeyCodes)})));
    for (Gesture* row : rows) {
        // Only the fn bit is added and other modifiers stay, for example 0x100000 becomes
        // 0x900000.
        if (!(row->modifierKeys() & kFnModifierFlag))
            row->setModifierKeys(row->modifierKeys() | kFnModifierFlag);
    }
}

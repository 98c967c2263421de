/*
 * Opens the configuration store on first use and hands out the one context built on it. The first
 * call that needs the coordinator runs openStore: the file work of the life cycle, then the
 * opening of the SQLite file, then the repairs that its metadata does not mark as done. Those
 * repairs are given this object and may call back into it, so the coordinator and the current
 * store are set before they run, and m_opening tells a nested call from a first one. The opening
 * ends by scheduling a save, which also writes the pending metadata.
 */
#include "model/lifecycle/PVLConfigurationStore.h"

#include "model/PVLDatabaseMigrationAndMaintenance.h"
#include "model/PivolanDataModel.h"
#include "model/lifecycle/PVLLifecycleLog.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/UndoManager.h"

namespace {
// Borrowed: the caller of setCurrent keeps the ownership.
PVLConfigurationStore* g_current = nullptr;

const QString kMigratedToSQLLiteKey = QStringLiteral("PVLMigratedToSQLLite");
} // namespace

PVLPersistentStoreCoordinator::PVLPersistentStoreCoordinator(const pvl::ObjectModel& model) : m_model(model) { }

PVLPersistentStoreCoordinator::~PVLPersistentStoreCoordinator() = default;

pvl::PersistentStore* PVLPersistentStoreCoordinator::addPersistentStore(const QString& path, QString* error,
                                                                        bool* damaged)
{
    std::unique_ptr<pvl::PersistentStore> store = pvl::PersistentStore::open(path, m_model, error, damaged);
    // A failed opening leaves m_store as it was; it is replaced only once the new store is in
    // hand.
    if (!store)
        return nullptr;
    m_store = std::move(store);
    return m_store.get();
}

QList<pvl::PersistentStore*> PVLPersistentStoreCoordinator::persistentStores() const
{
    if (!m_store)
        return {};
    return {m_store.get()};
}

// The life cycle copies three hooks before m_hooks takes them all by move. This works because
// members are initialised in the order of their declaration and m_lifeCycle comes first; with the
// two declarations swapped, the copies would come from moved-from functions.
PVLConfigurationStore::PVLConfigurationStore(QString applicationSupportDirectory, QString shortVersion,
                                             qint64 buildNumber, Hooks hooks)
    : m_lifeCycle(applicationSupportDirectory, pvl::PVLStoreLifeCycle::storeFileNameFor(shortVersion, buildNumber),
                  buildNumber, {hooks.restartApp, hooks.terminate, hooks.revealFolder}),
      m_hooks(std::move(hooks))
{ }

PVLConfigurationStore::~PVLConfigurationStore()
{
    // The timer's callback captures this, so it is cancelled before the members go.
    m_delayedSave.cancel();
    m_archive.waitForFinished();
    // Another store may have been made current since; only the own entry is cleared.
    if (g_current == this)
        g_current = nullptr;
}

PVLConfigurationStore* PVLConfigurationStore::current()
{
    return g_current;
}

void PVLConfigurationStore::setCurrent(PVLConfigurationStore* store)
{
    g_current = store;
}

const pvl::ObjectModel* PVLConfigurationStore::managedObjectModel() const
{
    return &PivolanDataModel::model();
}

// The lock is recursive because code run by openStore can come back here on the same thread.
// m_opening keeps such a call from starting a second opening; what it gets is null until openStore
// has made the coordinator. When openStore returns null nothing is kept, so the next call runs the
// whole opening again.
PVLPersistentStoreCoordinator* PVLConfigurationStore::persistentStoreCoordinator()
{
    std::lock_guard lock(m_openLock);
    // A call from inside the opening gets the coordinator being built.
    if (m_coordinator || m_opening)
        return m_coordinator.get();
    m_opening = true;
    PVLPersistentStoreCoordinator* coordinator = openStore();
    m_opening = false;
    return coordinator;
}

// The lock is held for the whole opening, so only a nested call on the opening thread can see
// true; another thread waits and then reads false.
bool PVLConfigurationStore::openingUnderWay()
{
    std::lock_guard lock(m_openLock);
    return m_opening;
}

PVLPersistentStoreCoordinator* PVLConfigurationStore::openStore()
{
    // Restoring comes first: it puts a file under this build's name, and the steps after it then
    // find a store and have nothing to ask or copy.
    m_lifeCycle.restoreBackup();
    if (const QString newer = m_lifeCycle.newerBuildStore(); !newer.isEmpty() && !goOnWithoutNewerStore(newer)) {
        // Quitting: no store of this build is made, so the next start asks again.
        m_coordinator = std::make_unique<PVLPersistentStoreCoordinator>(*managedObjectModel());
        return m_coordinator.get();
    }
    // Asked before the switch. Afterwards the fresh copy bears this build's number and would be
    // the answer, and the file it was copied from would lose this protection from the clean-up.
    const QString lastUsed = m_lifeCycle.lastUsedStore();
    m_lifeCycle.switchToNewVersionDataStoreIfNecessary();
    m_lifeCycle.deleteLongNotUsed(lastUsed);
    if (!pvl::UserDefaults::standard().boolForKey(kMigratedToSQLLiteKey))
        PVLDatabaseMigrationAndMaintenance(this).importAllExstingPresets();

    if (std::optional<pvl::PVLError> error = m_lifeCycle.createApplicationSupportDirectoryIfNeeded()) {
        pvl::lifecycleLog(QStringLiteral("xw"),
                          QStringLiteral("Failed to create App Support directory %1 : %2")
                              .arg(applicationSupportDirectory(), error->localizedDescription));
        return nullptr;
    }

    // Kept at once: the steps below call back into the store and must find it.
    m_coordinator = std::make_unique<PVLPersistentStoreCoordinator>(*managedObjectModel());
    QString error;
    bool damaged = false;
    setCurrentPersistentStore(m_coordinator->addPersistentStore(m_lifeCycle.storePath(), &error, &damaged));
    // The coordinator is returned even without a store, so the program can go on; saveAction then
    // finds the empty list and writes nothing.
    if (!m_currentStore) {
        pvl::lifecycleLog(QStringLiteral("xw"), QStringLiteral("error %1").arg(error));
        exportDebugInfo();
        showUnusableStoreAlert(damaged, error);
        return m_coordinator.get();
    }
    runGuardedStoreSteps();
    return m_coordinator.get();
}

void PVLConfigurationStore::runGuardedStoreSteps()
{
    // A copy taken once: the checks below see the flags as they stood at the opening, whatever a
    // repair records meanwhile.
    const QVariantMap metadata = m_currentStore->metadata();
    auto done = [&](const char* flag) { return pvl::variantToBool(metadata.value(QString::fromLatin1(flag))); };
    if (!done("COMPRESSED18"))
        m_archive = m_lifeCycle.compressOldVersionBackups();
    if (!done("SINGLEQUTEFIX"))
        PVLDatabaseMigrationAndMaintenance(this).fixSingleQuotes();
    // Nothing records "UUIDFIX2ED2"; the repair's own flag decides whether it works.
    if (!done("UUIDFIX2ED2"))
        PVLDatabaseMigrationAndMaintenance(this).fixDuplicateUUIDs();
    if (!done("CHILDAPPRELATIONFIX"))
        PVLDatabaseMigrationAndMaintenance(this).fixChildAppRelations();
    if (!done("SYNCDEFAULTSFIX"))
        PVLDatabaseMigrationAndMaintenance(this).fixDuplicateDefaults();
    // Set once the archive step has been passed, without waiting for the job to end. The value is
    // only pending until the save below writes it.
    m_currentStore->setMetadataValue(QStringLiteral("COMPRESSED18"), true);
    m_delayedSave.cancel();
    m_delayedSave = pvl::clock().callAfter(0.5, [this] { saveAction(); });
}

void PVLConfigurationStore::showUnusableStoreAlert(bool damaged, const QString& error)
{
    const QString file = m_lifeCycle.displayedApplicationSupportDirectory() + QLatin1Char('/') + storeFileName();
    pvl::AlertRequest alert;
    alert.messageText = damaged ? QStringLiteral("Pivolan's settings file is damaged")
                                : QStringLiteral("Pivolan cannot open its settings file");
    // The file name is filled in before the second half is appended, and that half gets both its
    // values in one call. A "%2" inside the error text is therefore not taken for a placeholder.
    alert.informativeText = (damaged ? QStringLiteral("The settings file %1 is damaged and cannot be read.")
                                     : QStringLiteral("The settings file %1 cannot be opened."))
                                .arg(file) +
        QStringLiteral("\n\n%1\n\nOlder copies of the settings files are stored in %2. Pivolan can go on without "
                       "settings; nothing it does is saved then.")
            .arg(error, m_lifeCycle.displayedApplicationSupportDirectory());
    // The first button quits; the second goes on with a store that keeps nothing.
    alert.buttons = {QStringLiteral("Quit PVL"), QStringLiteral("Continue Without Settings")};
    // Index 0 is the quit button here, while in goOnWithoutNewerStore index 0 means go on.
    if (pvl::desktop().runModalAlert(alert).buttonIndex == 0 && m_hooks.terminate)
        m_hooks.terminate();
}

bool PVLConfigurationStore::goOnWithoutNewerStore(const QString& newerStore)
{
    const QString place = m_lifeCycle.displayedApplicationSupportDirectory();
    // The same lookup the switch makes afterwards, so the alert names the file that will be
    // copied.
    const QString older = m_lifeCycle.lastUsedStore();
    pvl::lifecycleLog(QStringLiteral("STORE"),
                      QStringLiteral("%1 was written by a later build than %2").arg(newerStore, storeFileName()));
    pvl::AlertRequest alert;
    alert.messageText = QStringLiteral("Settings of a newer Pivolan");
    alert.informativeText =
        QStringLiteral("The settings file %1 was written by a newer version of Pivolan (build %2), which this "
                       "version (build %3) cannot read.\n\nIf you go on, this version starts with %4. The newer "
                       "file is left as it is; the newer version reads it again when it runs.")
            .arg(place + QLatin1Char('/') + newerStore,
                 QString::number(pvl::PVLStoreLifeCycle::buildNumberOf(newerStore)),
                 QString::number(m_lifeCycle.buildNumber()),
                 older.isEmpty() ? QStringLiteral("new, empty settings")
                                 : QStringLiteral("the settings of an earlier version (%1/%2)").arg(place, older));
    alert.buttons = {QStringLiteral("Continue"), QStringLiteral("Quit PVL")};
    if (pvl::desktop().runModalAlert(alert).buttonIndex == 0)
        return true;
    if (m_hooks.terminate)
        m_hooks.terminate();
    // False even without a terminate hook, so the caller still leaves the store files alone.
    return false;
}

pvl::ObjectContext* PVLConfigurationStore::managedObjectContext()
{
    if (m_context)
        return m_context.get();
    // This can fill m_context: a repair run by the opening may ask for the context, which is why
    // it is checked again below.
    PVLPersistentStoreCoordinator* coordinator = persistentStoreCoordinator();
    if (!coordinator && openingUnderWay()) {
        // Asked from inside the opening (an event handled while its question waits for the
        // user): no context yet, and nothing has failed.
        pvl::lifecycleLog(QStringLiteral("STORE"), QStringLiteral("context asked for while the store opens"));
        return nullptr;
    }
    if (!coordinator) {
        if (m_hooks.presentError)
            m_hooks.presentError(pvl::PVLError::own(QStringLiteral("Failed to initialize the store"),
                                                    QStringLiteral("There was an error building up the data file.")));
        return nullptr;
    }
    if (m_context) // made by a step of the opening
        return m_context.get();
    QString error;
    // m_currentStore is null when the file could not be opened; the context is made all the same.
    // An error is only logged and the context is kept.
    m_context = std::make_unique<pvl::ObjectContext>(*managedObjectModel(), m_currentStore, &error);
    if (!error.isEmpty())
        pvl::lifecycleLog(QStringLiteral("xw"), QStringLiteral("error %1").arg(error));
    m_context->setUndoManager(std::make_unique<pvl::UndoManager>(kLevelsOfUndo));
    return m_context.get();
}

pvl::UndoManager* PVLConfigurationStore::undoManager()
{
    pvl::ObjectContext* context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

// Opens the store if nothing has done so yet, because it asks for the coordinator first.
void PVLConfigurationStore::saveAction()
{
    PVLPersistentStoreCoordinator* coordinator = persistentStoreCoordinator();
    if (!coordinator || coordinator->persistentStores().isEmpty()) {
        pvl::lifecycleLog(QStringLiteral("xw"), QStringLiteral("no persistent stores?!"));
        return;
    }
    pvl::ObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // Metadata alone (the flag of a repair that found nothing to change) is saved too:
    // otherwise the flag never reaches the file and the repair runs at every start.
    const bool objectChanges = context->hasChanges();
    if (!objectChanges && !(m_currentStore && m_currentStore->hasPendingMetadata()))
        return;
    QString error;
    if (!context->save(&error)) {
        pvl::lifecycleLog(QStringLiteral("xw"), QStringLiteral("saving the store failed: %1").arg(error));
        if (m_hooks.presentError)
            m_hooks.presentError(pvl::PVLError{QStringLiteral("PVLStoreErrorDomain"), 1,
                                               QStringLiteral("The configuration could not be saved."), error});
    }
    // objectChanges was taken before the save, and a failed save does not return early, so the
    // hook runs after either outcome.
    if (objectChanges && m_hooks.afterSave)
        m_hooks.afterSave();
}

void PVLConfigurationStore::exportDebugInfo()
{
    m_lifeCycle.exportDebugInfo();
}

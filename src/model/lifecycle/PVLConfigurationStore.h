#pragma once

#include "model/lifecycle/PVLError.h"
#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/Clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace pvl {
class ObjectContext;
class ObjectModel;
class PersistentStore;
class UndoManager;
} // namespace pvl

// The model and the SQLite store files behind the configuration: zero or one store
// (none when the store file could not be opened and the user chose to go on).
class PVLPersistentStoreCoordinator
{
public:
    explicit PVLPersistentStoreCoordinator(const pvl::ObjectModel& model);
    ~PVLPersistentStoreCoordinator();

    const pvl::ObjectModel& managedObjectModel() const { return m_model; }
    // Opens (or creates) the SQLite store at path, bringing its tables up to the model;
    // null and the error when the file cannot be used (damaged: because it is no sound
    // store file).
    pvl::PersistentStore* addPersistentStore(const QString& path, QString* error, bool* damaged = nullptr);
    QList<pvl::PersistentStore*> persistentStores() const;

private:
    const pvl::ObjectModel& m_model;
    std::unique_ptr<pvl::PersistentStore> m_store;
};

// The configuration store of the running program: opens the running build's store
// file on first use (after the file work of the life cycle and before the one-shot
// repairs), owns the main context with its undo manager, and saves through one save
// operation. The application delegate owns the one instance and forwards to it.
// Main thread only (the one-time archive does its file work on a background thread).
class PVLConfigurationStore
{
public:
    struct Hooks
    {
        std::function<void()> restartApp;
        std::function<void()> terminate;
        std::function<void(const QString& folder)> revealFolder;
        // Shows an error to the user.
        std::function<void(const pvl::PVLError& error)> presentError;
        // Runs after every save attempt that had changes to write (the trigger caches).
        std::function<void()> afterSave;
    };

    PVLConfigurationStore(QString applicationSupportDirectory, QString shortVersion, qint64 buildNumber,
                          Hooks hooks = {});
    ~PVLConfigurationStore();
    PVLConfigurationStore(const PVLConfigurationStore&) = delete;
    PVLConfigurationStore& operator=(const PVLConfigurationStore&) = delete;

    // The store the repairs and the rest of the model work on (the delegate's).
    static PVLConfigurationStore* current();
    static void setCurrent(PVLConfigurationStore* store);

    QString applicationSupportDirectory() const { return m_lifeCycle.applicationSupportDirectory(); }
    QString storeFileName() const { return m_lifeCycle.storeFileName(); }
    pvl::PVLStoreLifeCycle& lifeCycle() { return m_lifeCycle; }

    const pvl::ObjectModel* managedObjectModel() const;
    // Runs the opening sequence on the first call; null when the store cannot be kept.
    PVLPersistentStoreCoordinator* persistentStoreCoordinator();
    // The main context (null without a coordinator; the error is shown then).
    pvl::ObjectContext* managedObjectContext();
    // The main context when the store has been opened, without opening it.
    pvl::ObjectContext* managedObjectContextIfOpen() const { return m_context.get(); }
    pvl::PersistentStore* currentPersistentStore() const { return m_currentStore; }
    void setCurrentPersistentStore(pvl::PersistentStore* store) { m_currentStore = store; }
    pvl::UndoManager* undoManager();

    // Saves when the context has changes, then runs the afterSave hook; pending store
    // metadata without changed objects is saved alone, without the hook.
    void saveAction();
    void exportDebugInfo();

    // The one-time archive started by the opening (finished when there was none); the
    // store waits for it before it goes.
    pvl::BackgroundJob& archiveWork() { return m_archive; }

    static constexpr int kLevelsOfUndo = 10;

private:
    PVLPersistentStoreCoordinator* openStore();
    // True while the store is being opened (its questions may be waiting for the user).
    bool openingUnderWay();
    void runGuardedStoreSteps();
    // The store file could not be opened: the alert names the fault and the file.
    void showUnusableStoreAlert(bool damaged, const QString& error);
    // The running build has no store yet and a later build's store is there: the user
    // learns that this build cannot read it. False when the user chose to quit.
    bool goOnWithoutNewerStore(const QString& newerStore);

    pvl::PVLStoreLifeCycle m_lifeCycle;
    Hooks m_hooks;
    std::recursive_mutex m_openLock;
    bool m_opening = false;
    std::unique_ptr<PVLPersistentStoreCoordinator> m_coordinator;
    pvl::PersistentStore* m_currentStore = nullptr;
    std::unique_ptr<pvl::ObjectContext> m_context;
    pvl::BackgroundJob m_archive;
    pvl::Timer m_delayedSave;
};

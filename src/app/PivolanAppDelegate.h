#pragma once

#include "model/lifecycle/PVLStoreEngines.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PVLConfigurationStore;
class PVLPersistentStoreCoordinator;
class QWindow;

namespace pvl {
class ObjectContext;
class ObjectModel;
class PersistentStore;
class UndoManager;
} // namespace pvl

// The application delegate: the hub that starts the program and holds the state the
// other parts read.
class PivolanAppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit PivolanAppDelegate(QObject* parent = nullptr);
    ~PivolanAppDelegate() override;

    // The one instance of the process (null before it is made).
    static PivolanAppDelegate* shared();

    // Runs block at once on the main thread; from any other thread it runs it on the
    // main queue and waits until it has run.
    static void runOnMainQueueWithoutDeadlocking(const std::function<void()>& block);

    // The machine's hardware identifier (the machine id in the 8-4-4-4-12 form, upper
    // case), or an empty string when the system has none.
    static QString getMachineUUID();

    // =====================================================================================
    // Configuration store: the per-build store file, its opening with backups, clean-up
    // and repairs, the one save operation and the store switch.
    // Implemented in PivolanAppDelegate_Store.cpp. Main thread only.
    // =====================================================================================
public:
    // $XDG_DATA_HOME/Pivolan (normally ~/.local/share/Pivolan); creates nothing.
    QString applicationSupportDirectory() const;
    // "pvl_data_store.version_<version>_build_<build>" of the running build.
    QString storeFileName() const;
    // The running build's version and build number, read when the store is first used
    // (default: the application's version, build 1).
    void setBundleVersion(const QString& shortVersion, qint64 buildNumber);

    const pvl::ObjectModel* managedObjectModel() const;
    // Opens the store on the first call (backup restore, copy-forward, clean-up, repairs).
    PVLPersistentStoreCoordinator* persistentStoreCoordinator();
    pvl::ObjectContext* managedObjectContext();
    pvl::PersistentStore* currentPersistentStore();
    void setCurrentPersistentStore(pvl::PersistentStore* store);
    // The main context's undo manager, so the program's windows undo configuration edits.
    pvl::UndoManager* windowWillReturnUndoManager(QWindow* window = nullptr);
    PVLConfigurationStore& configurationStore();

    // Saves when the context has changes, then rebuilds the trigger caches.
    void saveAction(QObject* sender = nullptr);
    // Brings hot keys, context tracker, Touch Bar, input engines and snap areas in line
    // after the set of active presets changed; part of it runs again one second later.
    void changeStore(QObject* sender = nullptr);
    // Copies logs, store files and preferences to ~/Desktop/PivolanDebug/ and shows it.
    void exportDebugInfo(QObject* sender = nullptr);
    // Adds the fn flag to keyboard shortcuts of function and navigation keys (at start).
    void updateModifiersIfNecessary();

    // Set while a preset was removed: quitting then skips the save. changeStore clears it.
    bool removedPreset() const { return m_removedPreset; }
    void setRemovedPreset() { m_removedPreset = true; }

    // The engines saveAction and changeStore call; their subsystems register them.
    PVLStoreEngines& storeEngines() { return m_storeEngines; }

    // What the store's alerts and the debug export ask for. Quitting defaults to the
    // application's quit; the restart and the folder display are installed by their
    // subsystems (without one, the button or the display does nothing).
    std::function<void()> restartAppHandler;
    std::function<void()> terminateHandler;
    std::function<void(const QString& folder)> revealFolderHandler;

private:
    std::shared_ptr<PVLConfigurationStore> m_configurationStore;
    PVLStoreEngines m_storeEngines;
    QString m_bundleShortVersion;
    qint64 m_bundleBuildNumber = 1;
    bool m_removedPreset = false;
};

#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "presets/sync/ZODAccountLink.h"
#include "presets/sync/ZODSyncEngine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace pvl {
class ObjectContext;
}

// Decides when the configuration store is synchronised through the sync engine: after
// every save the engine reports, after downloads, every 60 seconds and once after
// set-up; requests within one second make one synchronisation. The first one leeches
// the store, the later ones merge. Counts running synchronisations and announces them
// with "ZODSyncActivityDidBegin" and "ZODSyncActivityDidEnd".
//
// The pending request, the activity count and the ensemble belong to the main thread:
// requests from other threads and the engine's completions hop there first.
class ZODSyncManager : public ZODPersistentStoreEnsembleDelegate
{
public:
    using Completion = std::function<void(const ZODSyncError& error)>;

    static constexpr const char* ensembleIdentifier = "MainStore.v2";
    static constexpr const char* dropboxAppKey = "k7rpw2ufx9bqna4";
    static constexpr const char* activityDidBeginNotification = "ZODSyncActivityDidBegin";
    static constexpr const char* activityDidEndNotification = "ZODSyncActivityDidEnd";
    // User defaults.
    static constexpr const char* cloudProviderKey = "PVLSyncCloudProvider";
    static constexpr const char* syncFolderKey = "PVLSyncFolder";
    static constexpr const char* cloudServiceKey = "ZODCloudServiceUserDefaultKey";
    static constexpr const char* shareOwnerKey = "ZODCloudKitShareOwnerDefaultKey";

    static constexpr double kCoalesceSeconds = 1.0;
    static constexpr double kAfterLeechSeconds = 2.0;
    static constexpr double kTimerSeconds = 60.0;
    static constexpr double kLongRetrieveSeconds = 5.0;

    // The process's manager, made on first use with the folder engine.
    static ZODSyncManager& sharedSyncManager();

    ZODSyncManager(std::shared_ptr<ZODSyncEngine> engine, std::shared_ptr<ZODAccountLink> link);
    ~ZODSyncManager() override;
    ZODSyncManager(const ZODSyncManager&) = delete;
    ZODSyncManager& operator=(const ZODSyncManager&) = delete;

    // ---- Set-up
    void setup() { setupEnsemble(); }
    void setupEnsemble();
    std::shared_ptr<ZODCloudFileSystem> makeCloudFileSystem();
    bool canSynchronize() const { return true; }

    // ---- Requests (any thread)
    void synchronizeWithCompletion(Completion completion);
    void performSync();
    void filesDidDownload(const pvl::Notification& notification);
    void didSaveMonitoredManagedObjectContext(const pvl::Notification& notification);
    void applicationDidBecomeActive(const pvl::Notification& notification);

    // ---- Activity (main thread)
    void incrementMergeCount();
    void decrementMergeCount();
    unsigned activeMergeCount() const { return m_activeMergeCount; }

    // ---- Service operations (main thread)
    void reset() { reset(true); }
    void reset(bool full);
    void connectToSyncService(const QString& serviceIdentifier, Completion completion);
    void disconnectFromSyncServiceWithCompletion(std::function<void()> completion);
    void retrieveCloudDataWithCompletion(std::function<void(bool tookLong, const ZODSyncError& error)> completion);
    void removeCloudData();
    // Asks for the account link of an online file system; the completion runs on the
    // main thread when the authorisation ends (not at all while the network is down).
    void linkSessionForFileSystem(Completion completion);
    // Completes an authorisation redirect; true when the URL was one.
    bool handleOpenURL(const QUrl& url);
    // Quit: lets the engine write out what is pending; false (and done is never
    // called) without an ensemble.
    bool processPendingChanges(std::function<void()> done);

    // ---- State
    ZODPersistentStoreEnsemble* ensemble() const { return m_ensemble.get(); }
    ZODCloudFileSystem* cloudFileSystem() const { return m_cloudFileSystem.get(); }
    QString storePath() const { return m_storePath; }
    void setStorePath(const QString& path) { m_storePath = path; }
    pvl::ObjectContext* managedObjectContext() const { return m_context; }
    void setManagedObjectContext(pvl::ObjectContext* context) { m_context = context; }
    bool hasPendingSynchronization() const { return m_pendingSync.isValid(); }

    // ---- Hooks of the running program (tests replace them)
    // The network is reachable. Only online file systems need it; the folder does not.
    std::function<bool()> networkReachable = [] { return true; };
    // Brings the program in line with merged changes (the delegate's changeStore).
    std::function<void()> storeDidChange;

    // ---- Engine callbacks
    QStringList globalIdentifiersForManagedObjects(const QList<pvl::ManagedObject*>& objects) override;
    void persistentStoreEnsembleDidSaveMergeChanges(const pvl::SaveChanges& changes) override;
    void persistentStoreEnsembleDidDeleech(const ZODSyncError& error) override;

private:
    void requestOnMain(Completion completion);
    void runDelayedSynchronization(Completion completion);
    void finishSynchronization(const Completion& completion, const ZODSyncError& error);
    bool isBusy() const;
    void showAlert(const char* title, const char* text);
    // Runs fn on the main thread: at once there, queued from other threads.
    static void onMain(std::function<void()> fn);

    std::shared_ptr<ZODSyncEngine> m_engine;
    std::shared_ptr<ZODAccountLink> m_link;
    std::shared_ptr<ZODCloudFileSystem> m_cloudFileSystem;
    std::shared_ptr<ZODPersistentStoreEnsemble> m_ensemble;
    QString m_storePath;
    pvl::ObjectContext* m_context = nullptr;

    unsigned m_activeMergeCount = 0;
    bool m_running = false; // a delayed synchronisation has started and not ended
    pvl::Timer m_pendingSync; // the one delayed synchronisation still to run
    std::vector<Completion> m_kept; // requests that came while a synchronisation ran
    bool m_hasKept = false;
    pvl::Timer m_syncTimer;
    Completion m_dropboxLinkSessionCompletion;
    QString m_linkState; // the state value sent with the pending authorisation
    bool m_linkSetUp = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<pvl::ScopedObserver> m_observers;
    std::unique_ptr<QObject> m_qtContext = std::make_unique<QObject>(); // ends the Qt connections
};

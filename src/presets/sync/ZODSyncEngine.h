#pragma once

#include "model/lifecycle/PVLError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pvl {
class ManagedObject;
class ObjectContext;
struct SaveChanges;
} // namespace pvl

// The sync engine as the sync manager uses it: an ensemble binds the configuration
// store to the change sets kept in a cloud file system, leeches (attaches) the store,
// merges the change sets of the other installations into it and deleeches it again.
// Completions may come on any thread; the manager moves them to the main thread.

using ZODSyncError = std::optional<pvl::PVLError>;
using ZODErrorCompletion = std::function<void(const ZODSyncError& error)>;

namespace ZODSync {
// The engine's error domain and the codes it reports.
inline constexpr const char* errorDomain = "ZODSyncErrorDomain";
enum ErrorCode : qint64
{
    CancelledError = 1001,
    NotLeechedError = 1002,
    AuthenticationFailedError = 1003,
    AlreadyLeechedError = 1004,
    FileAccessError = 1005,
    SaveError = 1006,
    NoEnsembleError = 1007,
    CloudDataRemovedError = 1008,
};
pvl::PVLError error(qint64 code, const QString& description);

// Posted on the in-process notification centre: a monitored context (one whose store
// is synced) was saved, and the cloud file system received files from elsewhere.
inline constexpr const char* monitoredContextDidSaveNotification = "ZODMonitoredManagedObjectContextDidSave";
inline constexpr const char* filesDidDownloadNotification = "ZODCloudFileSystemDidDownloadFiles";
// The merge option that retrieving the cloud data passes.
inline constexpr int mergeOptionRetrieve = 4;
} // namespace ZODSync

// Where the change sets live.
class ZODCloudFileSystem
{
public:
    virtual ~ZODCloudFileSystem() = default;
    // A short text for the log.
    virtual QString description() const = 0;
};

// What the engine asks of and tells its ensemble's owner; called on the main thread.
class ZODPersistentStoreEnsembleDelegate
{
public:
    virtual ~ZODPersistentStoreEnsembleDelegate() = default;
    // The global identifiers of the objects, in the same order.
    virtual QStringList globalIdentifiersForManagedObjects(const QList<pvl::ManagedObject*>& objects) = 0;
    // Changes of other installations were saved into the store's context.
    virtual void persistentStoreEnsembleDidSaveMergeChanges(const pvl::SaveChanges& changes) = 0;
    // The store was detached from the cloud data (with the reason when it was not asked for).
    virtual void persistentStoreEnsembleDidDeleech(const ZODSyncError& error) = 0;
};

class ZODPersistentStoreEnsemble
{
public:
    virtual ~ZODPersistentStoreEnsemble() = default;

    virtual void setDelegate(ZODPersistentStoreEnsembleDelegate* delegate) = 0;
    virtual bool isLeeched() const = 0;
    virtual bool isLeeching() const = 0;
    virtual bool isMerging() const = 0;

    virtual void leechPersistentStore(ZODErrorCompletion completion) = 0;
    virtual void merge(ZODErrorCompletion completion) = 0;
    virtual void mergeWithOptions(int options, ZODErrorCompletion completion) = 0;
    virtual void deleechPersistentStore(ZODErrorCompletion completion) = 0;
    // Writes out what the store's saves left to record; used before the program quits.
    virtual void processPendingChanges(ZODErrorCompletion completion) = 0;
    // Stops all work; the ensemble does nothing afterwards.
    virtual void dismantle() = 0;
};

class ZODSyncEngine
{
public:
    virtual ~ZODSyncEngine() = default;

    // The ensemble of the store at storePath, whose objects live in context (main thread).
    virtual std::shared_ptr<ZODPersistentStoreEnsemble> makeEnsemble(
        const QString& ensembleIdentifier, const QString& storePath, pvl::ObjectContext* context,
        const std::shared_ptr<ZODCloudFileSystem>& cloudFileSystem) = 0;
    // Deletes the change sets of every installation of the ensemble.
    virtual void removeCloudData(const QString& ensembleIdentifier,
                                 const std::shared_ptr<ZODCloudFileSystem>& cloudFileSystem,
                                 ZODErrorCompletion completion) = 0;
    // A cloud file system in the folder (a folder a file-sync client keeps in step).
    virtual std::shared_ptr<ZODCloudFileSystem> makeFolderFileSystem(const QString& folder) = 0;
};

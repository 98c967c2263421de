#pragma once

#include "platform/store/ObjectContext.h"
#include "presets/sync/ZODChangeSet.h"
#include "presets/sync/ZODSyncEngine.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class QFileSystemWatcher;

// The ensemble of one store in a sync folder. The store's metadata keeps this
// installation's id, the folder it is leeched to and, per other installation, the last
// change set applied. Saves of the store's context are recorded as change sets of this
// installation; merging applies the other installations' change sets not applied yet,
// in (time, installation id) order, in one save that is not recorded again.
//
// Files from other computers are checked before use: a set that cannot be read whole (a
// truncated or half-synced file) is tried again at the next merge, and nothing of the
// same installation after it, nor of the others later than it, is applied before it;
// conflict copies and temporary files are not change sets; unknown entities, keys and
// values of the wrong kind are ignored.
class ZODFolderEnsemble : public ZODPersistentStoreEnsemble, public std::enable_shared_from_this<ZODFolderEnsemble>
{
public:
    static constexpr const char* installationIdKey = "PVLSyncInstallationID";
    static constexpr const char* leechedFolderKey = "PVLSyncLeechedFolder";
    static constexpr const char* appliedKey = "PVLSyncApplied";

    ZODFolderEnsemble(const QString& ensembleIdentifier, const QString& storePath, pvl::ObjectContext* context,
                      const QString& folder);
    ~ZODFolderEnsemble() override;

    void setDelegate(ZODPersistentStoreEnsembleDelegate* delegate) override { m_delegate = delegate; }
    bool isLeeched() const override;
    bool isLeeching() const override { return m_leeching; }
    bool isMerging() const override { return m_merging; }
    void leechPersistentStore(ZODErrorCompletion completion) override;
    void merge(ZODErrorCompletion completion) override;
    void mergeWithOptions(int options, ZODErrorCompletion completion) override;
    void deleechPersistentStore(ZODErrorCompletion completion) override;
    void processPendingChanges(ZODErrorCompletion completion) override;
    void dismantle() override;

    QString installationId() const;
    // "<folder>/<ensemble identifier>".
    QString ensembleFolder() const { return m_root; }
    // The folder of the store's attached files ("Files" beside the store file).
    QString filesFolder() const { return m_filesFolder; }

private:
    struct Applied
    {
        qint64 sequence = -1;
        qint64 time = 0;
    };
    using IdMap = QHash<pvl::ManagedObject*, QString>;

    // Runs fn as a later turn of the main thread unless the ensemble is gone by then.
    void later(std::function<void(ZODFolderEnsemble&)> fn);
    ZODSyncError doLeech();
    ZODSyncError doMerge();
    ZODSyncError saveContextFirst();
    void forgetLeech();

    QList<pvl::ManagedObject*> liveObjects() const;
    IdMap identifiers(const QList<pvl::ManagedObject*>& objects);
    QJsonObject encodeObject(pvl::ManagedObject* o, const IdMap& ids) const;
    // The changes that bring the register table to the objects' current state.
    QList<ZODObjectChange> diff(const QList<pvl::ManagedObject*>& objects, const IdMap& ids,
                                const QStringList& deleted) const;
    void addAttachedFiles(ZODChangeSet& set, const QList<pvl::ManagedObject*>& objects, const IdMap& ids) const;
    bool writeChangeSet(ZODChangeSet& set);
    void captureSave(const pvl::SaveChanges& changes, const QStringList& deleted);
    static QStringList deletedIdentifiers(const pvl::SaveChanges& changes);
    bool captureAll();
    bool ensureHistoryLoaded();
    // Watches the other installations' folders: a change there is announced as
    // downloaded files, so that a merge follows within moments.
    void watchFolders();

    QHash<QString, Applied> appliedSets() const;
    QList<ZODChangeSet> pendingSets() const;
    ZODSyncError apply(const QList<ZODChangeSet>& sets);
    bool applyValue(pvl::ManagedObject* o, const QString& key, const QJsonValue& value,
                    const QHash<QString, pvl::ManagedObject*>& byId) const;
    void writeAttachedFiles(const ZODChangeSet& set, const QList<pvl::ManagedObject*>& touched) const;

    QString m_identifier;
    QString m_storePath;
    QString m_root;
    QString m_filesFolder;
    pvl::ObjectContext* m_context;
    ZODPersistentStoreEnsembleDelegate* m_delegate = nullptr;
    int m_saveObserver = 0;
    bool m_dismantled = false;
    bool m_leeching = false;
    bool m_merging = false;
    bool m_applying = false;

    ZODRegisterTable m_table;
    bool m_historyLoaded = false;
    bool m_needsFullCapture = false;
    qint64 m_nextSequence = 1;
    std::optional<pvl::SaveChanges> m_mergeSave; // filled by the merge's own save
    QStringList m_mergeDeleted; // the identifiers of what it deleted
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};

#pragma once

#include "presets/sync/ZODSyncEngine.h"

// The sync engine over a plain folder that a file-sync client keeps in step between
// computers. Under "<folder>/<ensemble identifier>/" each installation writes only its
// own subfolder: a baseline when it leeches, then one change set per save of the store.
// Work runs on the main thread, as later turns of its event loop.
class ZODFolderSyncEngine : public ZODSyncEngine
{
public:
    std::shared_ptr<ZODPersistentStoreEnsemble> makeEnsemble(
        const QString& ensembleIdentifier, const QString& storePath, pvl::ObjectContext* context,
        const std::shared_ptr<ZODCloudFileSystem>& cloudFileSystem) override;
    void removeCloudData(const QString& ensembleIdentifier, const std::shared_ptr<ZODCloudFileSystem>& cloudFileSystem,
                         ZODErrorCompletion completion) override;
    std::shared_ptr<ZODCloudFileSystem> makeFolderFileSystem(const QString& folder) override;
};

class ZODFolderFileSystem : public ZODCloudFileSystem
{
public:
    explicit ZODFolderFileSystem(QString folder) : m_folder(std::move(folder)) { }
    QString folder() const { return m_folder; }
    QString description() const override { return QStringLiteral("folder ") + m_folder; }

private:
    QString m_folder;
};

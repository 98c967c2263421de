#include "presets/sync/ZODFolderSyncEngine.h"

#include "platform/core/Clock.h"
#include "presets/sync/ZODFolderEnsemble.h"

#include <QDir>

std::shared_ptr<ZODPersistentStoreEnsemble> ZODFolderSyncEngine::makeEnsemble(
    const QString& ensembleIdentifier, const QString& storePath, pvl::ObjectContext* context,
    const std::shared_ptr<ZODCloudFileSystem>& cloudFileSystem)
{
    auto* folder = dynamic_cast<ZODFolderFileSystem*>(cloudFileSystem.get());
    if (!folder || !context)
        return nullptr;
    return std::make_shared<ZODFolderEnsemble>(ensembleIdentifier, storePath, context, folder->folder());
}

void ZODFolderSyncEngine::removeCloudData(const QString& ensembleIdentifier,
                                          const std::shared_ptr<ZODCloudFileSystem>& cloudFileSystem,
                                          ZODErrorCompletion completion)
{
    auto* folder = dynamic_cast<ZODFolderFileSystem*>(cloudFileSystem.get());
    const QString root = folder ? folder->folder() + QLatin1Char('/') + ensembleIdentifier : QString();
    pvl::clock().callAfter(0, [root, completion] {
        ZODSyncError error;
        if (root.isEmpty())
            error = ZODSync::error(ZODSync::FileAccessError, QStringLiteral("no sync folder"));
        else if (QDir(root).exists() && !QDir(root).removeRecursively())
            error = ZODSync::error(ZODSync::FileAccessError, QStringLiteral("could not remove %1").arg(root));
        if (completion)
            completion(error);
    });
}

std::shared_ptr<ZODCloudFileSystem> ZODFolderSyncEngine::makeFolderFileSystem(const QString& folder)
{
    return std::make_shared<ZODFolderFileSystem>(folder);
}

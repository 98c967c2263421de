#include "presets/sync/ZODSyncManager.h"

#include "app/PVLLog.h"
#include "model/PVLBaseEntity.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"
#include "presets/sync/ZODFolderSyncEngine.h"

#include <QGuiApplication>
#include <QUuid>

namespace {

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

QString errorText(const ZODSyncError& error)
{
    if (!error)
        return QStringLiteral("(null)");
    return QStringLiteral("%1 %2: %3").arg(error->domain).arg(error->code).arg(error->localizedDescription);
}

} // namespace

pvl::PVLError ZODSync::error(qint64 code, const QString& description)
{
    return pvl::PVLError{QString::fromLatin1(errorDomain), code, description, QString()};
}

ZODSyncManager& ZODSyncManager::sharedSyncManager()
{
    // Made once, thread-safe; lives as long as the process.
    static ZODSyncManager* manager =
        new ZODSyncManager(std::make_shared<ZODFolderSyncEngine>(), std::make_shared<ZODUnavailableAccountLink>());
    return *manager;
}

ZODSyncManager::ZODSyncManager(std::shared_ptr<ZODSyncEngine> engine, std::shared_ptr<ZODAccountLink> link)
    : m_engine(std::move(engine)), m_link(std::move(link))
{
    auto& center = pvl::NotificationCenter::defaultCenter();
    m_observers.emplace_back(center,
                             center.addObserver(QString::fromLatin1(ZODSync::filesDidDownloadNotification), nullptr,
                                                [this](const pvl::Notification& n) { filesDidDownload(n); }));
    m_observers.emplace_back(
        center,
        center.addObserver(QString::fromLatin1(ZODSync::monitoredContextDidSaveNotification), nullptr,
                           [this](const pvl::Notification& n) { didSaveMonitoredManagedObjectContext(n); }));
    if (qGuiApp)
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_qtContext.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 applicationDidBecomeActive(pvl::Notification{});
                         });
    m_syncTimer = pvl::clock().callEvery(kTimerSeconds, 0, [this] { performSync(); });
}

ZODSyncManager::~ZODSyncManager()
{
    *m_alive = false;
    m_syncTimer.cancel();
    m_pendingSync.cancel();
    if (m_ensemble)
        m_ensemble->setDelegate(nullptr);
}

void ZODSyncManager::onMain(std::function<void()> fn)
{
    if (pvl::MainThread::isMainThread())
        fn();
    else
        pvl::clock().callAfter(0, std::move(fn));
}

// ---- Set-up

void ZODSyncManager::setupEnsemble()
{
    if (!canSynchronize())
        return;
    m_cloudFileSystem = makeCloudFileSystem();
    if (!m_cloudFileSystem)
        return;
    PVLLog("sync", "modelurl %1", QStringLiteral("Pivolan_DataModel.momd"));
    if (m_ensemble) {
        m_ensemble->setDelegate(nullptr);
        m_ensemble->dismantle();
    }
    m_ensemble =
        m_engine->makeEnsemble(QString::fromLatin1(ensembleIdentifier), m_storePath, m_context, m_cloudFileSystem);
    if (m_ensemble)
        m_ensemble->setDelegate(this);
    synchronizeWithCompletion([](const ZODSyncError& error) { PVLLog("sync", "res %1", errorText(error)); });
}

std::shared_ptr<ZODCloudFileSystem> ZODSyncManager::makeCloudFileSystem()
{
    // Both providers use the folder the user chose; a file-sync client keeps it in step.
    const qint64 provider = defaults().integerForKey(QString::fromLatin1(cloudProviderKey));
    const QString folder = defaults().stringForKey(QString::fromLatin1(syncFolderKey)).trimmed();
    if (folder.isEmpty()) {
        showAlert("Choose a sync folder",
                  "Choose a folder that a file-sync client keeps in step between your computers in order to use sync.");
        return nullptr;
    }
    if (!m_linkSetUp) {
        m_link->setupWithAppKey(QString::fromLatin1(dropboxAppKey));
        m_linkSetUp = true;
    }
    PVLLog("sync", "using folder %1 (provider %2)", folder, provider);
    return m_engine->makeFolderFileSystem(folder);
}

void ZODSyncManager::showAlert(const char* title, const char* text)
{
    std::weak_ptr<bool> alive = m_alive;
    pvl::clock().callAfter(0, [alive, title, text] {
        if (alive.expired())
            return;
        pvl::desktop().activateIgnoringOtherApps();
        pvl::AlertRequest alert;
        alert.messageText = pvl::localizedString(title);
        alert.informativeText = pvl::localizedString(text);
        alert.buttons = {pvl::localizedString("Ok")};
        pvl::desktop().runModalAlert(alert);
    });
}

// ---- Requests

void ZODSyncManager::synchronizeWithCompletion(Completion completion)
{
    std::weak_ptr<bool> alive = m_alive;
    onMain([this, alive, completion = std::move(completion)]() mutable {
        if (!alive.expired())
            requestOnMain(std::move(completion));
    });
}

void ZODSyncManager::requestOnMain(Completion completion)
{
    if (!networkReachable())
        return;
    auto complete = [completion](const ZODSyncError& error) {
        if (completion)
            pvl::clock().callAfter(0, [completion, error] { completion(error); });
    };
    if (!m_ensemble) {
        // Nothing to synchronise with: said at once, and nothing is counted as running.
        complete(ZODSync::error(ZODSync::NoEnsembleError, QStringLiteral("sync is not set up")));
        return;
    }
    if (isBusy()) {
        // Runs once after the running synchronisation, with every completion kept.
        if (completion)
            m_kept.push_back(std::move(completion));
        m_hasKept = true;
        return;
    }
    m_pendingSync.cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_pendingSync = pvl::clock().callAfter(kCoalesceSeconds, [this, alive, completion] {
        if (!alive.expired())
            runDelayedSynchronization(completion);
    });
}

bool ZODSyncManager::isBusy() const
{
    return m_running || (m_ensemble && (m_ensemble->isLeeching() || m_ensemble->isMerging()));
}

void ZODSyncManager::runDelayedSynchronization(Completion completion)
{
    m_pendingSync = pvl::Timer();
    const auto ensemble = m_ensemble;
    if (!ensemble) {
        if (completion)
            completion(ZODSync::error(ZODSync::NoEnsembleError, QStringLiteral("sync is not set up")));
        return;
    }
    incrementMergeCount();
    m_running = true;
    std::weak_ptr<bool> alive = m_alive;
    // The engine may answer on a thread of its own; the answer is handled on the main one.
    auto answer = [alive](std::function<void()> fn) {
        return [alive, fn = std::move(fn)]() mutable {
            pvl::clock().callAfter(0, [alive, fn = std::move(fn)] {
                if (!alive.expired())
                    fn();
            });
        };
    };
    pvl::clock().callAfter(0, [this, alive, ensemble, completion, answer] {
        if (alive.expired())
            return;
        if (ensemble->isLeeched()) {
            ensemble->merge([this, answer, completion](const ZODSyncError& error) {
                answer([this, completion, error] {
                    decrementMergeCount();
                    if (error)
                        PVLLog("sync", "Error merging: %1", errorText(error));
                    finishSynchronization(completion, error);
                })();
            });
            return;
        }
        ensemble->leechPersistentStore([this, answer, completion, ensemble](const ZODSyncError& error) {
            answer([this, completion, error, ensemble] {
                decrementMergeCount();
                if (error && !ensemble->isLeeched()) {
                    PVLLog("sync", "Could not leech to ensemble: %1", errorText(error));
                    m_running = false;
                    // Requests kept for after this one learn of the failure too.
                    std::vector<Completion> waiting = std::move(m_kept);
                    m_kept.clear();
                    m_hasKept = false;
                    if (completion)
                        waiting.insert(waiting.begin(), completion);
                    // The ensemble goes; the chosen folder stays for the next switch on.
                    disconnectFromSyncServiceWithCompletion([waiting, error] {
                        for (const Completion& c : waiting)
                            c(error);
                    });
                    return;
                }
                finishSynchronization(completion, error);
                if (ensemble->isLeeched() && ensemble == m_ensemble) {
                    std::weak_ptr<bool> alive = m_alive;
                    pvl::clock().callAfter(kAfterLeechSeconds, [this, alive] {
                        if (!alive.expired())
                            synchronizeWithCompletion(nullptr);
                    });
                }
            })();
        });
    });
}

void ZODSyncManager::finishSynchronization(const Completion& completion, const ZODSyncError& error)
{
    m_running = false;
    if (completion)
        completion(error);
    if (!m_hasKept)
        return;
    std::vector<Completion> kept = std::move(m_kept);
    m_kept.clear();
    m_hasKept = false;
    requestOnMain([kept](const ZODSyncError& e) {
        for (const Completion& c : kept)
            c(e);
    });
}

void ZODSyncManager::performSync()
{
    // The timer runs for the life of the process; without an ensemble there is nothing
    // to do (and nothing worth a log line every minute).
    if (!m_ensemble)
        return;
    synchronizeWithCompletion([](const ZODSyncError& error) {
        if (error)
            PVLLog("sync", "Error in sync: %1", errorText(error));
    });
}

void ZODSyncManager::filesDidDownload(const pvl::Notification&)
{
    synchronizeWithCompletion(nullptr);
}

void ZODSyncManager::didSaveMonitoredManagedObjectContext(const pvl::Notification&)
{
    synchronizeWithCompletion([](const ZODSyncError& error) { PVLLog("sync", "x %1", errorText(error)); });
}

void ZODSyncManager::applicationDidBecomeActive(const pvl::Notification&)
{
    PVLLog("sync", "became active");
}

// ---- Activity

void ZODSyncManager::incrementMergeCount()
{
    if (++m_activeMergeCount == 1)
        pvl::NotificationCenter::defaultCenter().post(QString::fromLatin1(activityDidBeginNotification));
}

void ZODSyncManager::decrementMergeCount()
{
    if (m_activeMergeCount == 0)
        return;
    if (--m_activeMergeCount == 0)
        pvl::NotificationCenter::defaultCenter().post(QString::fromLatin1(activityDidEndNotification));
}

// ---- Service operations

void ZODSyncManager::reset(bool full)
{
    if (full) {
        if (m_link->hasAuthorizedClient()) {
            PVLLog("sync", "resetting dropbox");
            m_link->unlinkAndResetClients();
        }
        defaults().removeObjectForKey(QString::fromLatin1(cloudServiceKey));
        defaults().removeObjectForKey(QString::fromLatin1(shareOwnerKey));
        defaults().synchronize();
    } else {
        PVLLog("sync", "not resetting although there was an error");
    }
    if (m_ensemble) {
        m_ensemble->setDelegate(nullptr);
        m_ensemble->dismantle();
        m_ensemble.reset();
    }
    // A synchronisation of the dismantled ensemble no longer holds back requests; those
    // kept for after it are answered now (there is no ensemble to run them on).
    if (m_running) {
        m_running = false;
        if (m_hasKept)
            finishSynchronization(nullptr, std::nullopt);
    }
}

void ZODSyncManager::connectToSyncService(const QString& serviceIdentifier, Completion completion)
{
    defaults().setString(QString::fromLatin1(cloudServiceKey), serviceIdentifier);
    defaults().synchronize();
    setupEnsemble();
    synchronizeWithCompletion(std::move(completion));
}

void ZODSyncManager::disconnectFromSyncServiceWithCompletion(std::function<void()> completion)
{
    const auto ensemble = m_ensemble;
    if (!ensemble) {
        reset(true);
        if (completion)
            completion();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    ensemble->deleechPersistentStore([this, alive, completion](const ZODSyncError&) {
        pvl::clock().callAfter(0, [this, alive, completion] {
            if (alive.expired())
                return;
            reset(true);
            if (completion)
                completion();
        });
    });
}

void ZODSyncManager::retrieveCloudDataWithCompletion(std::function<void(bool, const ZODSyncError&)> completion)
{
    if (!m_ensemble) {
        if (completion)
            completion(false, ZODSync::error(ZODSync::NoEnsembleError, QStringLiteral("sync is not set up")));
        return;
    }
    const double started = pvl::clock().now();
    std::weak_ptr<bool> alive = m_alive;
    m_ensemble->mergeWithOptions(ZODSync::mergeOptionRetrieve, [alive, started, completion](const ZODSyncError& error) {
        pvl::clock().callAfter(0, [alive, started, completion, error] {
            if (!alive.expired() && completion)
                completion(pvl::clock().now() - started > kLongRetrieveSeconds, error);
        });
    });
}

void ZODSyncManager::removeCloudData()
{
    auto fileSystem = m_cloudFileSystem ? m_cloudFileSystem : makeCloudFileSystem();
    if (!fileSystem)
        return; // the folder alert was shown
    m_engine->removeCloudData(QString::fromLatin1(ensembleIdentifier), fileSystem,
                              [](const ZODSyncError& error) { PVLLog("sync", "removed data %1", errorText(error)); });
}

void ZODSyncManager::linkSessionForFileSystem(Completion completion)
{
    if (!networkReachable())
        return;
    if (m_link->hasAuthorizedClient()) {
        if (completion)
            pvl::clock().callAfter(0, [completion] { completion(std::nullopt); });
        return;
    }
    m_dropboxLinkSessionCompletion = std::move(completion);
    m_linkState = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_link->authorizeDesktopApplication(m_linkState, [](const QUrl& page) { pvl::desktop().openURL(page); });
}

bool ZODSyncManager::handleOpenURL(const QUrl& url)
{
    const ZODAuthorizationRedirect redirect = ZODAuthorizationRedirect::parse(url, QString::fromLatin1(dropboxAppKey));
    if (redirect.kind == ZODAuthorizationRedirect::Kind::NotARedirect)
        return false;
    // Only the answer to the authorisation this program started is taken; anything else
    // (no authorisation pending, another state) could come from any web page.
    if (m_linkState.isEmpty() || redirect.state != m_linkState) {
        PVLLog("sync", "refused an authorisation redirect that does not carry the state this program sent");
        return true;
    }
    m_linkState.clear();
    Completion completion = std::move(m_dropboxLinkSessionCompletion);
    m_dropboxLinkSessionCompletion = nullptr;
    ZODSyncError result;
    if (redirect.kind == ZODAuthorizationRedirect::Kind::Success) {
        showAlert("Dropbox Sync", "Pivolan is now synchronizing via Dropbox!");
        PVLLog("sync", "success");
        m_link->setAuthorizedClient(redirect.accessToken);
        PVLLog("sync", "client initialized");
    } else {
        PVLLog("sync", "error");
        result = ZODSync::error(ZODSync::AuthenticationFailedError, redirect.error);
    }
    if (completion)
        pvl::clock().callAfter(0, [completion, result] { completion(result); });
    return true;
}

bool ZODSyncManager::processPendingChanges(std::function<void()> done)
{
    if (!m_ensemble)
        return false;
    m_ensemble->processPendingChanges([done](const ZODSyncError&) {
        if (done)
            done();
    });
    return true;
}

// ---- Engine callbacks

QStringList ZODSyncManager::globalIdentifiersForManagedObjects(const QList<pvl::ManagedObject*>& objects)
{
    QStringList ids;
    ids.reserve(objects.size());
    for (pvl::ManagedObject* o : objects)
        ids.append(o ? o->valueForKey(QStringLiteral("uniqueIdentifier")).toString() : QString());
    return ids;
}

void ZODSyncManager::persistentStoreEnsembleDidSaveMergeChanges(const pvl::SaveChanges&)
{
    if (storeDidChange)
        storeDidChange();
}

void ZODSyncManager::persistentStoreEnsembleDidDeleech(const ZODSyncError& error)
{
    PVLLog("sync", "Store did deleech with error: %1", errorText(error));
    if (error)
        reset(false);
}

#include "presets/sync/PVLSyncSwitch.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/Preset.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "presets/PVLMasterPresetSelection.h"
#include "presets/sync/ZODSyncManager.h"

#include <QPointer>

PVLSyncSwitch::PVLSyncSwitch(PivolanAppDelegate& delegate, ManagerSource manager)
    : m_delegate(delegate), m_source(std::move(manager))
{ }

void PVLSyncSwitch::enableSync(bool on)
{
    if (!on) {
        if (m_manager) {
            m_manager->reset();
            m_manager = nullptr;
        }
        return;
    }
    if (m_manager)
        return;
    pvl::ObjectContext* context = m_delegate.managedObjectContext();
    if (!context) {
        PVLLog("sync", "no store to synchronise");
        return;
    }
    ZODSyncManager& manager = m_source();
    manager.setManagedObjectContext(context);
    manager.setStorePath(m_delegate.applicationSupportDirectory() + QLatin1Char('/') + m_delegate.storeFileName());
    QPointer<PivolanAppDelegate> delegate(&m_delegate);
    manager.storeDidChange = [delegate] {
        if (!delegate)
            return;
        // The merge saved the store itself: the caches that a save rebuilds are rebuilt
        // here, then everything else follows the new configuration.
        if (PVLTriggerCacheUpdater* caches = delegate->storeEngines().triggerCaches)
            caches->updateActivatedGestures();
        // A merge may have folded this installation's master preset into its twin from
        // another one: what is added from now on belongs to the preset that stays.
        const Preset* master = delegate->masterPreset();
        if (master && (master->isDeleted() || master->activated() != 2)) {
            PVLLog("sync", "the master preset changed in the merge");
            PVLMasterPresetSelection(*delegate).updateMasterPreset();
            return;
        }
        delegate->changeStore(nullptr);
    };
    m_manager = &manager;
    manager.setup();
}

bool PVLSyncSwitch::processPendingSyncChanges(std::function<void()> done)
{
    return m_manager && m_manager->processPendingChanges(std::move(done));
}

void PVLInstallSync(PivolanAppDelegate& delegate)
{
    static PVLSyncSwitch* sync = nullptr;
    delete sync;
    sync = new PVLSyncSwitch(delegate, []() -> ZODSyncManager& { return ZODSyncManager::sharedSyncManager(); });
    auto& services = delegate.engineRegistry().services;
    services.enableSync = [](bool on) { sync->enableSync(on); };
    services.processPendingSyncChanges = [](std::function<void()> done) {
        return sync->processPendingSyncChanges(std::move(done));
    };
}

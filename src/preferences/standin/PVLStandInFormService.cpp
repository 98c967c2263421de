#include "preferences/standin/PVLStandInFormService.h"

#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/standin/PVLStandInConfigurationVC.h"

namespace {

PVLStandInConfigurationVC* standInColumn(PVLRootPreferencesWC* root)
{
    // Gives null for another kind of column as well as for no root, so callers must test the
    // result.
    return root ? qobject_cast<PVLStandInConfigurationVC*>(root->configurationVC()) : nullptr;
}

} // namespace

PVLStandInFormService::PVLStandInFormService()
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_saveObserver = pvl::ScopedObserver(
        center, center.addObserver(QLatin1String(PVLPreferencesNotifications::kSaveFormIfNecessary), nullptr,
                                   [this](const pvl::Notification&) { saveIfNecessary(); }));
}

PVLStandInFormService::~PVLStandInFormService()
{
    // The timer callback captures this, so it must not fire once the service is gone.
    m_pending.cancel();
}

void PVLStandInFormService::setRootWC(PVLRootPreferencesWC* root)
{
    m_root = root;
}

void PVLStandInFormService::loadConfigurationForCurrentSelectionForceReload(bool force)
{
    m_pending.cancel();
    // A forced request stays forced when a plain one follows within the pause.
    m_force = m_force || force;
    m_pending = pvl::clock().callAfter(kLoadDelay, [this] {
        const bool forced = m_force;
        m_force = false;
        loadNow(forced);
    });
}

void PVLStandInFormService::forceReoadConfigurationForCurrentSelectionWithoutDebounce()
{
    m_pending.cancel();
    // The cancelled callback would have cleared this flag; left set, it would turn the next plain
    // request into a forced one.
    m_force = false;
    loadNow(true);
}

void PVLStandInFormService::loadNow(bool force)
{
    if (!m_root)
        return;
    const qint64 level = m_root->lastSelectedTableViewLevel();
    if (level == 0) {
        if (PVLStandInConfigurationVC* column = standInColumn(m_root)) {
            m_shownTrigger = nullptr;
            ++m_loadCount;
            column->showApp(m_root->appList() ? m_root->appList()->selectedApp() : nullptr);
        }
        return;
    }
    const bool action = level == 3;
    Gesture* single = action ? m_root->selectedAction() : m_root->selectedOverallTrigger();
    const QList<Gesture*>& several = action ? m_root->multiSelectedActions() : m_root->multiSelectedOverallTriggers();
    // Two or more rows without a single one count as a multiple selection; none at all goes on to
    // a load with a null trigger.
    if (!single && several.size() > 1) {
        loadFormForMultiSelection(several, action);
        return;
    }
    if (!force && single && single == m_shownTrigger)
        return;
    loadFormForTrigger(single, action);
}

void PVLStandInFormService::loadFormForTrigger(Gesture* trigger, bool showActionConfig)
{
    Q_UNUSED(showActionConfig);
    // saveIfNecessary asks the column, so it has to run while the column still holds the old
    // trigger's edits.
    if (m_shownTrigger && m_shownTrigger != trigger)
        saveIfNecessary();
    m_shownTrigger = trigger;
    if (PVLStandInConfigurationVC* column = standInColumn(m_root)) {
        ++m_loadCount;
        column->showTrigger(trigger);
    }
}

void PVLStandInFormService::loadFormForMultiSelection(const QList<Gesture*>& triggers, bool showActionConfig)
{
    Q_UNUSED(showActionConfig);
    saveIfNecessary();
    m_shownTrigger = nullptr;
    if (PVLStandInConfigurationVC* column = standInColumn(m_root)) {
        ++m_loadCount;
        column->showMultiSelection(int(triggers.size()));
    }
}

bool PVLStandInFormService::saveIfNecessary()
{
    PVLStandInConfigurationVC* column = standInColumn(m_root);
    if (!column || !column->hasPendingChanges())
        return false;
    column->save();
    return true;
}

void PVLStandInFormService::save()
{
    if (PVLStandInConfigurationVC* column = standInColumn(m_root))
        column->save();
}

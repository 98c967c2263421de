/*
 * Queries the store for presets by their `activated` value and brings the delegate in line with
 * the answer. The update path looks for masters, demotes surplus ones, or falls back to choosing
 * or creating one; a chosen preset is handed to the delegate through selectMaster, and the
 * dependants are refreshed after that. Instances hold only a reference to the delegate, so the
 * state lives there and in the presets.
 */
#include "presets/PVLMasterPresetSelection.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/Preset.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"

namespace {

// A forced re-evaluation of the frontmost app.
constexpr int kForcedRefreshReason = 3;

// An empty predicate string fetches without a condition. A missing context is reported through
// error, which must not be null, so callers can tell it from an empty result.
QList<Preset*> fetchPresets(pvl::ObjectContext* context, const QString& predicate, QString* error)
{
    if (!context) {
        *error = QStringLiteral("no store");
        return {};
    }
    pvl::FetchRequest request(Preset::entityName(),
                              predicate.isEmpty() ? pvl::Predicate() : pvl::Predicate::fromFormat(predicate));
    return context->fetch<Preset>(request, error);
}

} // namespace

void PVLMasterPresetSelection::updateMasterPreset()
{
    QString error;
    const QList<Preset*> masters =
        fetchPresets(m_delegate.managedObjectContext(), QStringLiteral("activated == 2"), &error);
    if (error.isEmpty() && !masters.isEmpty()) {
        selectMaster(masters.first());
        if (masters.size() >= 2) {
            PVLLog("xw", "found multiple master presets");
            // With masters A, B and C, A keeps 2 while B and C drop to 1, so the next query for 2
            // finds A alone.
            for (Preset* surplus : masters.mid(1))
                surplus->setActivated(1);
        }
    } else {
        PVLLog("xw", "error loading master preset");
        // Cleared first because the forced selection returns without choosing anything when there
        // is no store.
        m_delegate.setMasterPreset(nullptr);
        forceSelectSomeMasterPreset();
    }
    refreshDependants();
}

void PVLMasterPresetSelection::forceSelectSomeMasterPreset()
{
    pvl::ObjectContext* context = m_delegate.managedObjectContext();
    QString error;
    const QList<Preset*> all = fetchPresets(context, QString(), &error);
    Preset* master = nullptr;
    if (!error.isEmpty() || all.isEmpty()) {
        if (!context)
            return; // no store to insert into
        master = context->insert<Preset>();
        master->setName(QStringLiteral("Default"));
    } else {
        // The first preset is only the fallback: `activated` values 0, 1, 1 pick the second
        // preset, while 0, 0 keep the first.
        master = all.first();
        for (Preset* p : all) {
            if (p->activated() == 1) {
                master = p;
                break;
            }
        }
    }
    master->setActivated(2);
    selectMaster(master);
    refreshDependants();
}

// The master is part of the result too, since its 2 is above 0.
QSet<Preset*> PVLMasterPresetSelection::enabledPresetObjects() const
{
    QString error;
    const QList<Preset*> enabled =
        fetchPresets(m_delegate.managedObjectContext(), QStringLiteral("activated > 0"), &error);
    if (!error.isEmpty() || enabled.isEmpty()) {
        PVLLog("xw", "error loading presets");
        return {};
    }
    return QSet<Preset*>(enabled.begin(), enabled.end());
}

void PVLMasterPresetSelection::selectMaster(Preset* preset)
{
    m_delegate.setMasterPreset(preset);
    m_delegate.setMasterPresetName(preset->name());
}

void PVLMasterPresetSelection::refreshDependants()
{
    const PVLStoreEngines& e = m_delegate.storeEngines();
    // The tracker and the Touch Bar may be absent; the store change between them runs regardless.
    if (e.contextTracker)
        e.contextTracker->changedApp(kForcedRefreshReason);
    m_delegate.changeStore(nullptr);
    if (e.touchBar) {
        e.touchBar->resetTouchBar();
        e.touchBar->closeGroup();
    }
}

void PVLInstallMasterPresetSelection(PivolanAppDelegate& delegate)
{
    // The service captures this pointer and builds a short-lived selection object for each call,
    // so the delegate must outlive the service.
    PivolanAppDelegate* d = &delegate;
    delegate.engineRegistry().services.updateMasterPreset = [d] { PVLMasterPresetSelection(*d).updateMasterPreset(); };
}

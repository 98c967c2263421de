/*
 * Finds rows that exist twice and merges each group into the row a precedence function puts first.
 * The public repair lists the live master presets, then the built-in apps, and passes each list to
 * fold, which sorts it, re-links what hangs on a duplicate through absorb and only then deletes
 * the duplicate. survivorOf answers the same question for a single row with the same sameRow test
 * and precedence, but changes nothing. The precedence has to be a strict ordering, because it also
 * drives the sorts.
 */
#include "model/PVLDuplicateDefaults.h"

#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/HLVDragPoint.h"
#include "model/Preset.h"
#include "model/lifecycle/PVLLifecycleLog.h"
#include "platform/store/ObjectContext.h"

#include <QHash>

#include <algorithm>

namespace PVLDuplicateDefaults {

namespace {

// The apps every installation makes for its first preset: bundle identifier and name.
const std::pair<const char*, const char*> kBuiltInApps[] = {{"PV.G", "Global"}, {"com.apple.finder", "Finder"}};

// Both the identifier and the name have to match one entry, so a row with "com.apple.finder" under
// another name does not count and is left alone.
bool isBuiltIn(const APP* app)
{
    return std::any_of(std::begin(kBuiltInApps), std::end(kBuiltInApps), [app](const auto& b) {
        return app->bundleIdentifier() == QLatin1String(b.first) && app->name() == QLatin1String(b.second);
    });
}

// An activated value of 2 marks a master; repair writes 1 to keep a preset enabled without being
// master.
bool isMaster(const Preset* preset)
{
    return preset->activated() == 2;
}

// Rows of the same kind that are one row made twice: master presets of one name,
// built-in apps of one identifier and name.
bool sameRow(const PVLBaseEntity* a, const PVLBaseEntity* b)
{
    // This test comes first because the static_casts below are valid only when both rows are of
    // the same entity.
    if (a->entity().name() != b->entity().name())
        return false;
    if (a->entity().name() == Preset::entityName()) {
        const auto* p = static_cast<const Preset*>(a);
        const auto* q = static_cast<const Preset*>(b);
        return isMaster(p) && isMaster(q) && p->name() == q->name();
    }
    if (a->entity().name() == APP::entityName()) {
        const auto* p = static_cast<const APP*>(a);
        const auto* q = static_cast<const APP*>(b);
        // Testing p alone is enough: q must have the same identifier and name, so it is then
        // built-in as well.
        return isBuiltIn(p) && p->bundleIdentifier() == q->bundleIdentifier() && p->name() == q->name();
    }
    return false;
}

template <class T> QList<T*> live(pvl::ObjectContext& context)
{
    QList<T*> rows = context.fetch<T>(T::fetchRequest());
    // Deletions are not saved here, so rows already marked deleted are dropped, lest one be chosen
    // as survivor or folded a second time.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](T* r) { return r->isDeleted(); }), rows.end());
    return rows;
}

// One set of per-app settings per app and preset: each of the duplicate's moves to the
// survivor unless the survivor has one for the same other side (its app, or its preset)
// already; that one stays, and the duplicate's goes with the duplicate.
template <class Other>
void moveSettings(const QList<AppSpecificSettings*>& from, const QList<AppSpecificSettings*>& kept,
                  Other* (AppSpecificSettings::*other)() const, const std::function<void(AppSpecificSettings*)>& move)
{
    for (AppSpecificSettings* s : from) {
        // The other sides are compared as pointers. If the duplicate has settings for Finder and
        // Global and the survivor only for the same Finder row, just the Global settings move.
        const bool taken = std::any_of(kept.begin(), kept.end(),
                                       [&](AppSpecificSettings* k) { return (k->*other)() == (s->*other)(); });
        if (!taken)
            move(s);
    }
}

void absorbPreset(Preset* duplicate, Preset* survivor)
{
    // The model cascades from a preset to its gestures, drag points and per-app settings, so
    // whatever still belongs to the duplicate is deleted with it.
    for (Gesture* g : duplicate->presetGestures())
        g->setBelongsToPreset(survivor);
    for (HLVDragPoint* p : duplicate->presetDragPoints())
        p->setBelongsToPreset(survivor);
    for (APP* app : duplicate->presetApps())
        survivor->addPresetAppsObject(app); // an app already there keeps its place
    moveSettings(duplicate->appSpecificSettings(), survivor->appSpecificSettings(), &AppSpecificSettings::belongsToApp,
                 [survivor](AppSpecificSettings* s) { s->setBelongsToPreset(survivor); });
    // The survivor's own trait wins; the duplicate's is used only to fill a gap.
    if (!survivor->triggerTrait() && duplicate->triggerTrait())
        survivor->setTriggerTrait(duplicate->triggerTrait());
}

void absorbApp(APP* duplicate, APP* survivor)
{
    // Here `gestures` on a Gesture is the list of apps that own it, the inverse of Apps_Gestures,
    // so the app is swapped on the gesture's side.
    for (Gesture* g : duplicate->Apps_Gestures()) {
        g->removeGesturesObject(duplicate);
        g->addGesturesObject(survivor);
    }
    for (Preset* preset : duplicate->belongsToPresets()) {
        // The list is edited as a copy and set back whole, which keeps the order of the other
        // apps. With D the duplicate and S the survivor, [X, D, Y] becomes [X, S, Y], and [S, X,
        // D] becomes [S, X].
        QList<APP*> apps = preset->presetApps();
        // The index is valid as long as both sides of the relationship agree, since the preset was
        // reached through the duplicate's own belongsToPresets.
        const qsizetype at = apps.indexOf(duplicate);
        if (apps.contains(survivor))
            apps.removeAt(at);
        else
            apps[at] = survivor; // in the duplicate's place
        preset->setPresetApps(apps);
    }
    moveSettings(duplicate->specificAppSettings(), survivor->specificAppSettings(),
                 &AppSpecificSettings::belongsToPreset,
                 [survivor](AppSpecificSettings* s) { s->setBelongsToApp(survivor); });
}

// Folds each group of duplicates into its first row; the number folded.
template <class T> int fold(pvl::ObjectContext& context, const QList<T*>& rows, const Precedence& first)
{
    int folded = 0;
    QList<T*> kept;
    QList<T*> sorted = rows;
    // After sorting, the first row met of each group is the one to keep. Rows C, A, B of one
    // group, ordered by identifier, leave A in kept while B and C are folded into it, giving 2.
    std::stable_sort(sorted.begin(), sorted.end(), [&](T* a, T* b) { return first(a, b); });
    for (T* row : std::as_const(sorted)) {
        const auto survivor = std::find_if(kept.begin(), kept.end(), [row](T* k) { return sameRow(k, row); });
        if (survivor == kept.end()) {
            kept.append(row);
            continue;
        }
        pvl::lifecycleLog(
            QStringLiteral("sync"),
            QStringLiteral("%1 \"%2\" %3 folded into %4")
                .arg(row->entity().name(), row->name(), row->uniqueIdentifier(), (*survivor)->uniqueIdentifier()));
        // This has to precede the deletion, which would otherwise cascade to the rows still
        // attached to the duplicate.
        absorb(row, *survivor);
        context.deleteObject(row);
        ++folded;
    }
    return folded;
}

} // namespace

// The comparison is strict, so of two rows with equal identifiers neither comes first and
// survivorOf returns nullptr for both.
bool byIdentifier(const PVLBaseEntity* a, const PVLBaseEntity* b)
{
    return a->uniqueIdentifier() < b->uniqueIdentifier();
}

PVLBaseEntity* survivorOf(PVLBaseEntity* row, const Precedence& first)
{
    if (!row || row->isDeleted() || !row->managedObjectContext())
        return nullptr;
    QList<PVLBaseEntity*> candidates;
    if (row->entity().name() == Preset::entityName()) {
        for (Preset* p : live<Preset>(*row->managedObjectContext()))
            candidates << p;
    } else if (row->entity().name() == APP::entityName()) {
        for (APP* a : live<APP>(*row->managedObjectContext()))
            candidates << a;
    }
    PVLBaseEntity* best = nullptr;
    // Keeping the earliest match yields the row fold would keep: for C with duplicates A and B the
    // answer is A, not B. Rows of other entities have no candidates and end with nullptr.
    for (PVLBaseEntity* c : std::as_const(candidates))
        if (c != row && sameRow(c, row) && first(c, row) && (!best || first(c, best)))
            best = c;
    return best;
}

void absorb(PVLBaseEntity* duplicate, PVLBaseEntity* survivor)
{
    if (!duplicate || !survivor || duplicate == survivor)
        return;
    // Rows of different or other kinds are left untouched. Deleting the duplicate remains the
    // caller's task.
    if (duplicate->entity().name() == Preset::entityName() && survivor->entity().name() == Preset::entityName())
        absorbPreset(static_cast<Preset*>(duplicate), static_cast<Preset*>(survivor));
    else if (duplicate->entity().name() == APP::entityName() && survivor->entity().name() == APP::entityName())
        absorbApp(static_cast<APP*>(duplicate), static_cast<APP*>(survivor));
}

int repair(pvl::ObjectContext& context, const Precedence& first, bool demoteOtherMasters)
{
    // Presets first: folding them may bring two copies of an app into one preset.
    QList<Preset*> masters = live<Preset>(context);
    masters.erase(std::remove_if(masters.begin(), masters.end(), [](Preset* p) { return !isMaster(p); }),
                  masters.end());
    int changed = fold(context, masters, first);
    QList<APP*> apps = live<APP>(context);
    apps.erase(std::remove_if(apps.begin(), apps.end(), [](APP* a) { return !isBuiltIn(a); }), apps.end());
    changed += fold(context, apps, first);
    if (!demoteOtherMasters)
        return changed;
    // fold works on its own copy of the list, so the presets it deleted are still in masters.
    // Reading isDeleted here relies on deleteObject leaving the objects in memory.
    masters.erase(std::remove_if(masters.begin(), masters.end(), [](Preset* p) { return p->isDeleted(); }),
                  masters.end());
    if (masters.size() < 2)
        return changed;
    std::stable_sort(masters.begin(), masters.end(), [&](Preset* a, Preset* b) { return first(a, b); });
    for (Preset* other : masters.mid(1)) {
        pvl::lifecycleLog(QStringLiteral("sync"),
                          QStringLiteral("preset \"%1\" is master on another computer too: "
                                         "enabled in addition to \"%2\"")
                              .arg(other->name(), masters.first()->name()));
        // With two masters named "Default" and one named "Work", one "Default" is folded and the
        // later of the two remaining names is demoted, so presets add 2 to the result.
        other->setActivated(1);
        ++changed;
    }
    return changed;
}

} // namespace PVLDuplicateDefaults

/*
 * Summarises which trigger types, actions and trigger classes the rows of activated presets use,
 * and answers lookups from that summary. It can be made in one pass over the store, or kept up to
 * date by a builder that remembers which rows stand behind each entry. In the builder, noteSave()
 * collects written objects, update() works out the affected rows, takes them out and puts them
 * back with current values, and publish() settles the touched entries in a copy of the last
 * summary. rebuild() has to run first, since update() starts from the rows it counted. Published
 * summaries are replaced, not altered, so a reader can keep an older one.
 */
#include "app/TriggerUsageCaches.h"

#include "model/APP.h"
#include "model/Gesture.h"
#include "model/KeySequence.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace {
// Computed during static initialisation, so APP::globalBundleIdentifier() must not depend on
// globals of other source files, whose initialisation order is not fixed.
const QString kGlobalApp = APP::globalBundleIdentifier();
constexpr qint64 kKeySequenceClass = 13;

// Rows matched by process name may have no bundle identifier; they still count, under
// the empty identifier, instead of breaking the whole summary.
QString appKey(const TriggerUsageCaches::Row& row)
{
    return row.bundleIdentifier.isNull() ? QString("") : row.bundleIdentifier;
}

// The value of a type's entry: the action number, with 0 and a missing action as 1.
qint64 typeValue(const TriggerUsageCaches::Row& row)
{
    // Action 7 stays 7, while action 0 and a missing action both give 1. The lookups read 0 as
    // "not used", so storing a plain 0 would hide a trigger type that is in use.
    return (row.hasAction && row.action != 0) ? row.action : 1;
}

// Key-sequence rows count as their own class.
qint64 classKey(const TriggerUsageCaches::Row& row)
{
    // A key-sequence row with class 2 counts under 13 and not under 2. Callers test
    // hasTriggerClass first, so a key-sequence row without a stored class adds no class at all.
    return row.isKeySequence ? kKeySequenceClass : row.triggerClass;
}

// A null map stands for an app without an entry, and a type missing from the map reads as 0; both
// mean "not used".
bool hasNonZero(const TriggerUsageCaches::TypeToAction* map, qint64 type)
{
    return map && map->value(type, 0) != 0;
}
} // namespace

void TriggerUsageCaches::addRow(const Row& row)
{
    if (!row.hasApp)
        return;
    // The lookup creates the app's entry even if the row has no trigger type, so such an app
    // appears with an empty map. The builder keeps to the same rule.
    TypeToAction& app = appsGestures[appKey(row)];
    // The action goes in unconverted: a row with action 0 adds 0 here, although its type entry
    // below shows 1.
    if (row.hasAction)
        allUsedActionIDS.insert(row.action);
    if (row.hasGestureType) {
        allUsedGestureIDS.insert(row.gestureType, typeValue(row));
        app.insert(row.gestureType, typeValue(row));
    }
    if (row.hasTriggerClass)
        allUsedDeviceClasses.insert(classKey(row));
}

bool TriggerUsageCaches::checkIfGestureIsUsed(qint64 type, const QStringList& apps, bool onlyInThisApp) const
{
    return checkIfAnyOfTheGesturesAreUsed({type}, apps, onlyInThisApp);
}

bool TriggerUsageCaches::checkIfAnyOfTheGesturesAreUsed(const QList<qint64>& types, const QStringList& apps,
                                                        bool onlyInThisApp) const
{
    // Without apps there is nothing for onlyInThisApp to match, so the answer is false; otherwise
    // the map across all counted rows decides.
    if (apps.isEmpty()) {
        if (onlyInThisApp)
            return false;
        for (qint64 t : types)
            if (hasNonZero(&allUsedGestureIDS, t))
                return true;
        return false;
    }
    auto find = [this](const QString& id) -> const TypeToAction* {
        const auto it = appsGestures.constFind(id);
        return it == appsGestures.constEnd() ? nullptr : &it.value();
    };
    // Looked up once, as it is the same for each app in the list. With onlyInThisApp it stays null
    // and so matches nothing: if only the global app uses type 5, asking for 5 in another app
    // gives true without the flag and false with it.
    const TypeToAction* global = onlyInThisApp ? nullptr : find(kGlobalApp);
    for (const QString& app : apps) {
        const TypeToAction* own = find(app);
        for (qint64 t : types)
            if (hasNonZero(own, t) || hasNonZero(global, t))
                return true;
    }
    return false;
}

bool TriggerUsageCaches::checkIfDeviceClassIsUsed(qint64 triggerClass) const
{
    return allUsedDeviceClasses.contains(triggerClass);
}

bool TriggerUsageCaches::checkIfActionIsUsed(qint64 action) const
{
    return allUsedActionIDS.contains(action);
}

namespace {

// The fields of one trigger row the summary reads (whatever its preset).
TriggerUsageCaches::Row fieldsOf(const Gesture& g)
{
    TriggerUsageCaches::Row row;
    const QList<APP*> apps = g.gestures();
    row.hasApp = !apps.isEmpty();
    // Only the first app of the list is read, so a trigger linked to several apps counts for that
    // one alone.
    if (row.hasApp)
        row.bundleIdentifier = apps.first()->bundleIdentifier();
    const auto action = g.actionNumber();
    row.hasAction = action.has_value();
    // The flag is what tells a missing number from a stored 0, since both leave 0 in the value;
    // the same holds for the type and the class below.
    row.action = action.value_or(0);
    const auto type = g.gestureTypeNumber();
    row.hasGestureType = type.has_value();
    row.gestureType = type.value_or(0);
    const auto triggerClass = g.isTouchpadNumber();
    row.hasTriggerClass = triggerClass.has_value();
    row.triggerClass = triggerClass.value_or(0);
    // Both conditions are needed: a row that has a key sequence but a key code of 0 or more keeps
    // its own class.
    row.isKeySequence = g.keySequence() && g.keycode() < 0;
    return row;
}

} // namespace

std::shared_ptr<const TriggerUsageCaches> TriggerUsageCaches::fromStore(pvl::ObjectContext& context)
{
    auto caches = std::make_shared<TriggerUsageCaches>();
    // The same condition that rowOf() tests in memory; if one changes the other must follow, or
    // this summary and the builder's would cover different rows.
    const pvl::FetchRequest request(Gesture::entityName(),
                                    pvl::Predicate::fromFormat(QStringLiteral("belongsToPreset.activated > 0")));
    for (const Gesture* g : context.fetch<Gesture>(request))
        caches->addRow(fieldsOf(*g));
    return caches;
}

// ---- the builder that follows saves ------------------------------------------------------

// The entries a change may have altered; publish() settles exactly these.
struct TriggerUsageCachesBuilder::Touched
{
    // These are sets, so an entry touched by several rows, or by one row being removed and added
    // again, is settled once, from the final state.
    QSet<QString> apps;
    QSet<std::pair<QString, qint64>> appTypes;
    QSet<qint64> types;
    QSet<qint64> actions;
    QSet<qint64> classes;
};

// Gives the row as it should be counted now, or nothing if it is deleted, has no preset or an
// inactive one, or belongs to no app. The deletion test comes first, so no relationship of a
// deleted trigger is followed.
std::optional<TriggerUsageCaches::Row> TriggerUsageCachesBuilder::rowOf(const Gesture& gesture)
{
    if (gesture.isDeleted())
        return std::nullopt;
    const Preset* preset = gesture.belongsToPreset();
    if (!preset || preset->activated() <= 0)
        return std::nullopt;
    Row row = fieldsOf(gesture);
    if (!row.hasApp)
        return std::nullopt;
    return row;
}

namespace {

// Keeps the list sorted by id with one pair per id, which the binary search and the reading of the
// newest value from the back rely on. With (3,1) and (7,4) present, id 9 is appended, id 5 goes
// between them, and id 7 only has its value replaced.
void setOwner(std::vector<std::pair<qint64, qint64>>& owners, qint64 id, qint64 value)
{
    // Rows mostly come in id order: appending is the common case.
    auto it = owners.empty() || owners.back().first < id
        ? owners.end()
        : std::lower_bound(owners.begin(), owners.end(), std::make_pair(id, qint64(0)),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it != owners.end() && it->first == id)
        it->second = value;
    else
        owners.insert(it, {id, value});
}

// An id that is not in the list leaves it unchanged.
void dropOwner(std::vector<std::pair<qint64, qint64>>& owners, qint64 id)
{
    auto it = std::lower_bound(owners.begin(), owners.end(), std::make_pair(id, qint64(0)),
                               [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it != owners.end() && it->first == id)
        owners.erase(it);
}

} // namespace

// The id must not be counted already: the counters go up unconditionally, so adding a row twice
// would leave its entries behind after one remove(). update() therefore removes the old row first.
void TriggerUsageCachesBuilder::add(qint64 id, const Row& row, Touched* touched)
{
    m_rows.insert(id, row);
    const QString app = appKey(row);
    ++m_appRows[app];
    if (row.hasAction)
        ++m_actions[row.action];
    if (row.hasGestureType) {
        setOwner(m_appTypes[app][row.gestureType], id, typeValue(row));
        setOwner(m_types[row.gestureType], id, typeValue(row));
    }
    if (row.hasTriggerClass)
        ++m_classes[classKey(row)];
    if (!touched)
        return;
    touched->apps.insert(app);
    if (row.hasAction)
        touched->actions.insert(row.action);
    if (row.hasGestureType) {
        touched->appTypes.insert({app, row.gestureType});
        touched->types.insert(row.gestureType);
    }
    if (row.hasTriggerClass)
        touched->classes.insert(classKey(row));
}

// Undoes add(), and so needs the row as it was counted, not its present values: these fields are
// the keys under which the counts and owners were stored.
void TriggerUsageCachesBuilder::remove(qint64 id, const Row& row, Touched& touched)
{
    // A count that reaches zero is erased, because publish() takes the mere presence of a key as
    // "in use".
    auto release = [](QHash<qint64, int>& counts, qint64 key) {
        auto it = counts.find(key);
        if (it != counts.end() && --it.value() <= 0)
            counts.erase(it);
    };
    m_rows.remove(id);
    const QString app = appKey(row);
    if (--m_appRows[app] <= 0)
        m_appRows.remove(app);
    touched.apps.insert(app);
    if (row.hasAction) {
        release(m_actions, row.action);
        touched.actions.insert(row.action);
    }
    if (row.hasGestureType) {
        // Looked up with find(), so that a removal creates no empty entries. Owner lists that
        // become empty are erased, as their last element is read without a check elsewhere.
        auto appIt = m_appTypes.find(app);
        if (appIt != m_appTypes.end()) {
            auto typeIt = appIt->find(row.gestureType);
            if (typeIt != appIt->end()) {
                dropOwner(*typeIt, id);
                if (typeIt->empty())
                    appIt->erase(typeIt);
            }
            if (appIt->isEmpty())
                m_appTypes.erase(appIt);
        }
        auto typeIt = m_types.find(row.gestureType);
        if (typeIt != m_types.end()) {
            dropOwner(*typeIt, id);
            if (typeIt->empty())
                m_types.erase(typeIt);
        }
        touched.appTypes.insert({app, row.gestureType});
        touched.types.insert(row.gestureType);
    }
    if (row.hasTriggerClass) {
        release(m_classes, classKey(row));
        touched.classes.insert(classKey(row));
    }
}

TriggerUsageCachesPtr TriggerUsageCachesBuilder::publish(const Touched& touched)
{
    // The copy shares the untouched parts with the summary before (Qt's containers copy
    // on write), so a save costs what its rows touch. A container is written only where
    // an entry really changes: a write copies the whole container first.
    auto next = std::make_shared<TriggerUsageCaches>(*m_current);
    // Needs a non-empty list, which holds because remove() erases a type together with its last
    // owner.
    auto newest = [](const Owners& owners) { return owners.back().second; };
    // Whether key shows another value than value (none: the key is absent).
    auto differs = [](const TriggerUsageCaches::TypeToAction& map, qint64 key, std::optional<qint64> value) {
        const auto it = map.constFind(key);
        return value ? it == map.constEnd() || it.value() != *value : it != map.constEnd();
    };
    auto settle = [](TriggerUsageCaches::TypeToAction& map, qint64 key, std::optional<qint64> value) {
        if (value)
            map.insert(key, *value);
        else
            map.remove(key);
    };
    auto settleMember = [](QSet<qint64>& set, qint64 key, bool member) {
        if (member != set.contains(key)) {
            if (member)
                set.insert(key);
            else
                set.remove(key);
        }
    };
    // Apps are settled before their types: a new app gets its map here, and an app whose last row
    // has gone loses its whole map, so the loop below can skip its types.
    for (const QString& app : touched.apps) {
        if (!m_appRows.contains(app)) {
            if (next->appsGestures.contains(app))
                next->appsGestures.remove(app);
        } else if (!next->appsGestures.contains(app)) {
            next->appsGestures.insert(app, {});
        }
    }
    for (const auto& [app, type] : touched.appTypes) {
        const auto current = next->appsGestures.constFind(app);
        if (current == next->appsGestures.constEnd())
            continue;
        const auto appIt = m_appTypes.constFind(app);
        std::optional<qint64> value;
        if (appIt != m_appTypes.constEnd()) {
            const auto typeIt = appIt->constFind(type);
            if (typeIt != appIt->constEnd())
                value = newest(typeIt.value());
        }
        if (differs(current.value(), type, value))
            settle(next->appsGestures[app], type, value);
    }
    // If type 5 is owned by row 3 with value 1 and row 7 with value 4, it shows 4. Losing row 7
    // turns it into 1, losing row 3 changes nothing, and losing both removes the type.
    for (qint64 type : touched.types) {
        const auto it = m_types.constFind(type);
        const auto value = it != m_types.constEnd() ? std::optional<qint64>(newest(it.value())) : std::nullopt;
        if (differs(next->allUsedGestureIDS, type, value))
            settle(next->allUsedGestureIDS, type, value);
    }
    for (qint64 action : touched.actions)
        settleMember(next->allUsedActionIDS, action, m_actions.contains(action));
    for (qint64 triggerClass : touched.classes)
        settleMember(next->allUsedDeviceClasses, triggerClass, m_classes.contains(triggerClass));
    m_current = std::move(next);
    return m_current;
}

TriggerUsageCachesPtr TriggerUsageCachesBuilder::rebuild(pvl::ObjectContext& context)
{
    m_rows.clear();
    m_appRows.clear();
    m_appTypes.clear();
    m_types.clear();
    m_actions.clear();
    m_classes.clear();
    // Saves noted earlier can be dropped, since the fetches below read the present state of the
    // rows, apps and presets.
    m_pending.clear();
    m_appIdentifiers.clear();
    m_presetsOn.clear();
    for (const Gesture* g : context.fetch<Gesture>(pvl::FetchRequest(Gesture::entityName())))
        if (const std::optional<Row> row = rowOf(*g))
            add(g->objectID(), *row, nullptr);
    for (const APP* app : context.fetch<APP>(pvl::FetchRequest(APP::entityName())))
        m_appIdentifiers.insert(app->objectID(), app->bundleIdentifier());
    // Inactive presets are recorded too, so that update() can notice one being switched on by
    // comparing with the stored false.
    for (const Preset* preset : context.fetch<Preset>(pvl::FetchRequest(Preset::entityName())))
        m_presetsOn.insert(preset->objectID(), preset->activated() > 0);
    auto caches = std::make_shared<TriggerUsageCaches>();
    for (auto it = m_appRows.constBegin(); it != m_appRows.constEnd(); ++it) {
        // Creates the entry before looking for types, so an app whose rows have no trigger type
        // still gets an empty map.
        TriggerUsageCaches::TypeToAction& types = caches->appsGestures[it.key()];
        const auto appIt = m_appTypes.constFind(it.key());
        if (appIt == m_appTypes.constEnd())
            continue;
        for (auto t = appIt->constBegin(); t != appIt->constEnd(); ++t)
            types.insert(t.key(), t.value().back().second);
    }
    for (auto it = m_types.constBegin(); it != m_types.constEnd(); ++it)
        caches->allUsedGestureIDS.insert(it.key(), it.value().back().second);
    for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it)
        caches->allUsedActionIDS.insert(it.key());
    for (auto it = m_classes.constBegin(); it != m_classes.constEnd(); ++it)
        caches->allUsedDeviceClasses.insert(it.key());
    m_current = std::move(caches);
    return m_current;
}

// Only collects pointers, an object written by several saves being held once. They are
// dereferenced in update(), so the objects, deleted ones included, must stay alive until then or
// until a rebuild.
void TriggerUsageCachesBuilder::noteSave(const pvl::SaveChanges& changes)
{
    for (const QList<pvl::ManagedObject*>* list : {&changes.inserted, &changes.updated, &changes.deleted})
        for (pvl::ManagedObject* o : *list)
            m_pending.insert(o);
}

TriggerUsageCachesPtr TriggerUsageCachesBuilder::update()
{
    if (m_pending.isEmpty())
        return m_current;
    // The trigger rows whose entries may have changed: the rows written, and the rows of
    // the apps, presets and key sequences written. (A link that was cut shows on both
    // sides, so the rows of a deleted app or preset were written themselves.)
    QSet<Gesture*> rows;
    for (pvl::ManagedObject* o : std::as_const(m_pending)) {
        // Triggers are tested before the deletion check, because a deleted trigger still has to be
        // taken out of the counts.
        if (auto* g = dynamic_cast<Gesture*>(o)) {
            rows.insert(g);
        } else if (o->isDeleted()) {
            continue;
        } else if (auto* app = dynamic_cast<APP*>(o)) {
            // The rows read only the app's identifier: an app written because a trigger
            // joined or left it (which shows in that trigger) leaves its other rows be,
            // so an add to a large app costs one row.
            const QString identifier = app->bundleIdentifier();
            // An app not recorded yet counts as changed. One recorded as "a" that now reads "b"
            // has all its rows read again, which moves them from one entry to the other.
            const auto known = m_appIdentifiers.constFind(app->objectID());
            if (known != m_appIdentifiers.constEnd() && known.value() == identifier)
                continue;
            m_appIdentifiers.insert(app->objectID(), identifier);
            for (Gesture* g : app->Apps_Gestures())
                rows.insert(g);
        } else if (auto* preset = dynamic_cast<Preset*>(o)) {
            // Likewise the rows read only whether their preset is switched on.
            const bool on = preset->activated() > 0;
            const auto known = m_presetsOn.constFind(preset->objectID());
            if (known != m_presetsOn.constEnd() && known.value() == on)
                continue;
            m_presetsOn.insert(preset->objectID(), on);
            for (Gesture* g : preset->presetGestures())
                rows.insert(g);
        } else if (auto* sequence = dynamic_cast<KeySequence*>(o)) {
            if (Gesture* g = sequence->belongsToGesture())
                rows.insert(g);
        }
    }
    m_pending.clear();
    Touched touched;
    for (Gesture* g : std::as_const(rows)) {
        const qint64 id = g->objectID();
        const auto old = m_rows.constFind(id);
        // The copy is required: remove() takes the entry out of m_rows and goes on reading the row
        // afterwards, so a reference into the hash would dangle.
        if (old != m_rows.constEnd())
            remove(id, Row(old.value()), touched);
        // A row that no longer qualifies, for instance because its preset was switched off, simply
        // stays out; one that qualifies for the first time had nothing to remove.
        if (const std::optional<Row> row = rowOf(*g))
            add(id, *row, &touched);
    }
    // Reached even if no row was affected, in which case the result is a new object with equal
    // contents; a different pointer does not prove a change.
    return publish(touched);
}

#include "app/TriggerUsageCaches.h"

#include "model/APP.h"
#include "model/Gesture.h"
#include "platform/store/ObjectContext.h"

namespace {
const QString kGlobalApp = APP::globalBundleIdentifier();
constexpr qint64 kKeySequenceClass = 13;

bool hasNonZero(const TriggerUsageCaches::TypeToAction* map, qint64 type)
{
    return map && map->value(type, 0) != 0;
}
} // namespace

void TriggerUsageCaches::addRow(const Row& row)
{
    if (!row.hasApp)
        return;
    // Rows matched by process name may have no bundle identifier; they still count, under
    // the empty identifier, instead of breaking the whole summary.
    TypeToAction& app = appsGestures[row.bundleIdentifier.isNull() ? QString("") : row.bundleIdentifier];
    if (row.hasAction)
        allUsedActionIDS.insert(row.action);
    if (row.hasGestureType) {
        const qint64 value = (row.hasAction && row.action != 0) ? row.action : 1;
        allUsedGestureIDS.insert(row.gestureType, value);
        app.insert(row.gestureType, value);
    }
    if (row.hasTriggerClass)
        allUsedDeviceClasses.insert(row.isKeySequence ? kKeySequenceClass : row.triggerClass);
}

bool TriggerUsageCaches::checkIfGestureIsUsed(qint64 type, const QStringList& apps,
                                              bool onlyInThisApp) const
{
    return checkIfAnyOfTheGesturesAreUsed({type}, apps, onlyInThisApp);
}

bool TriggerUsageCaches::checkIfAnyOfTheGesturesAreUsed(const QList<qint64>& types,
                                                        const QStringList& apps,
                                                        bool onlyInThisApp) const
{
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

std::shared_ptr<const TriggerUsageCaches> TriggerUsageCaches::fromStore(pvl::ObjectContext& context)
{
    auto caches = std::make_shared<TriggerUsageCaches>();
    const pvl::FetchRequest request(Gesture::entityName(),
                                    pvl::Predicate::fromFormat(QStringLiteral("belongsToPreset.activated > 0")));
    for (const Gesture* g : context.fetch<Gesture>(request)) {
        Row row;
        const QList<APP*> apps = g->gestures();
        row.hasApp = !apps.isEmpty();
        if (row.hasApp)
            row.bundleIdentifier = apps.first()->bundleIdentifier();
        const auto action = g->actionNumber();
        row.hasAction = action.has_value();
        row.action = action.value_or(0);
        const auto type = g->gestureTypeNumber();
        row.hasGestureType = type.has_value();
        row.gestureType = type.value_or(0);
        const auto triggerClass = g->isTouchpadNumber();
        row.hasTriggerClass = triggerClass.has_value();
        row.triggerClass = triggerClass.value_or(0);
        row.isKeySequence = g->keySequence() && g->keycode() < 0;
        caches->addRow(row);
    }
    return caches;
}

// The dispatcher's questions to the trigger usage caches. They read the delegate's
// immutable snapshot on the calling thread (often the multitouch thread), so a rebuild on
// the main thread never changes what a running query sees.

#include "dispatch/PVLShortcutter.h"

#include "app/PivolanAppDelegate.h"
#include "app/TriggerUsageCaches.h"
#include "dispatch/PVLDispatchContext.h"
#include "platform/desktop/Desktop.h"

std::shared_ptr<const TriggerUsageCaches> PVLShortcutter::usageCaches() const
{
    static const auto empty = std::make_shared<const TriggerUsageCaches>();
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    return delegate ? delegate->triggerUsageCaches() : empty;
}

QStringList PVLShortcutter::frontmostAppsAndGroups() const
{
    QStringList apps;
    const QString front = frontmostBundleIdentifier();
    if (!front.isEmpty())
        apps.append(front);
    if (PVLDispatchContext* c = m_context.load(std::memory_order_acquire))
        apps.append(c->trueActivationGroups());
    return apps;
}

bool PVLShortcutter::checkIfGestureIsUsed(qint64 gestureId, const QStringList& appsOrActivationGroups,
                                          bool onlyInThisApp) const
{
    return usageCaches()->checkIfGestureIsUsed(gestureId, appsOrActivationGroups, onlyInThisApp);
}

bool PVLShortcutter::checkIfGestureIsUsedInFrontmostApp(qint64 gestureId) const
{
    // Without any frontmost app or true group the list is empty and the answer is
    // whether any row uses the type.
    return usageCaches()->checkIfGestureIsUsed(gestureId, frontmostAppsAndGroups(), false);
}

bool PVLShortcutter::checkIfAnyOfTheGesturesAreUsed(const QList<qint64>& gestureIds,
                                                    const QStringList& appsOrActivationGroups, bool onlyInThisApp) const
{
    return usageCaches()->checkIfAnyOfTheGesturesAreUsed(gestureIds, appsOrActivationGroups, onlyInThisApp);
}

bool PVLShortcutter::checkIfDeviceClassIsUsed(qint64 triggerClass) const
{
    // The snapshot is safe on any thread; the answer is the same as on the main thread.
    return checkIfDeviceClassIsUsedMT(triggerClass);
}

bool PVLShortcutter::checkIfDeviceClassIsUsedMT(qint64 triggerClass) const
{
    return usageCaches()->checkIfDeviceClassIsUsed(triggerClass);
}

bool PVLShortcutter::checkIfActionIsUsed(qint64 action) const
{
    return usageCaches()->checkIfActionIsUsed(action);
}

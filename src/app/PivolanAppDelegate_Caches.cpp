// The application delegate's trigger usage caches: computed from the store on the main
// thread, published as one immutable snapshot that any thread may read.

#include "app/PivolanAppDelegate.h"

#include "platform/core/MainThread.h"
#include "platform/store/ObjectContext.h"

TriggerUsageCachesPtr PivolanAppDelegate::triggerUsageCaches() const
{
    std::lock_guard<std::mutex> lock(m_triggerUsageCachesMutex);
    return m_triggerUsageCaches;
}

void PivolanAppDelegate::setTriggerUsageCaches(TriggerUsageCachesPtr caches)
{
    if (!caches)
        caches = std::make_shared<const TriggerUsageCaches>();
    std::lock_guard<std::mutex> lock(m_triggerUsageCachesMutex);
    m_triggerUsageCaches.swap(caches);
    // The old summary is released after the lock, by whoever holds it last.
}

void PivolanAppDelegate::updateActivatedGestures()
{
    runOnMainQueueWithoutDeadlocking([this] {
        if (pvl::ObjectContext* context = managedObjectContext())
            updateActivatedGestures(*context);
    });
}

void PivolanAppDelegate::updateActivatedGestures(pvl::ObjectContext& context)
{
    runOnMainQueueWithoutDeadlocking([&] {
        if (!m_usageFollower || m_usageFollower->context != &context) {
            m_usageFollower = std::make_shared<UsageFollower>();
            m_usageFollower->context = &context;
            std::weak_ptr<UsageFollower> follower = m_usageFollower;
            context.addSaveObserver([follower](const pvl::SaveChanges& changes) {
                if (const auto f = follower.lock())
                    f->builder.noteSave(changes);
            });
        }
        // The new summary is complete before it replaces the old one.
        setTriggerUsageCaches(m_usageFollower->builder.rebuild(context));
        Q_EMIT activatedGesturesUpdated();
    });
}

void PivolanAppDelegate::updateActivatedGesturesAfterSave()
{
    runOnMainQueueWithoutDeadlocking([this] {
        if (pvl::ObjectContext* context = managedObjectContext())
            updateActivatedGesturesAfterSave(*context);
    });
}

void PivolanAppDelegate::updateActivatedGesturesAfterSave(pvl::ObjectContext& context)
{
    runOnMainQueueWithoutDeadlocking([&] {
        if (!m_usageFollower || m_usageFollower->context != &context || context.hasChanges()) {
            updateActivatedGestures(context);
            return;
        }
        setTriggerUsageCaches(m_usageFollower->builder.update());
        Q_EMIT activatedGesturesUpdated();
    });
}

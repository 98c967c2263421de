// The application delegate's trigger usage caches: computed from the store on the main
// thread, published as one immutable snapshot that any thread may read.

#include "app/PivolanAppDelegate.h"

#include "platform/core/MainThread.h"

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
        // The new summary is complete before it replaces the old one.
        setTriggerUsageCaches(TriggerUsageCaches::fromStore(context));
        Q_EMIT activatedGesturesUpdated();
    });
}

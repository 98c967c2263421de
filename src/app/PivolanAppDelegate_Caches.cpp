// The application delegate's trigger usage caches: computed from the store on the main
// thread, published as one immutable snapshot that any thread may read.

#include "app/PivolanAppDelegate.h"

#include "platform/core/MainThread.h"

TriggerUsageCachesPtr PivolanAppDelegate::triggerUsageCaches() const
{
    return m_triggerUsageCaches.load(std::memory_order_acquire);
}

void PivolanAppDelegate::setTriggerUsageCaches(TriggerUsageCachesPtr caches)
{
    if (!caches)
        caches = std::make_shared<const TriggerUsageCaches>();
    m_triggerUsageCaches.store(std::move(caches), std::memory_order_release);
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

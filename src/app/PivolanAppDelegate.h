#pragma once

#include "app/TriggerUsageCaches.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace pvl {
class ObjectContext;
}

// The application delegate: the hub that starts the program and holds the state the
// other parts read.
class PivolanAppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit PivolanAppDelegate(QObject* parent = nullptr);
    ~PivolanAppDelegate() override;

    // The one instance of the process (null before it is made).
    static PivolanAppDelegate* shared();

    // Runs block at once on the main thread; from any other thread it runs it on the
    // main queue and waits until it has run.
    static void runOnMainQueueWithoutDeadlocking(const std::function<void()>& block);

    // ---- Trigger usage caches (PivolanAppDelegate_Caches.cpp) ----------------------
public:
    // The summary of the active presets' trigger rows (appsGestures, allUsedGestureIDS,
    // allUsedActionIDS, allUsedDeviceClasses). Safe on any thread: the snapshot is
    // immutable and is replaced as a whole, so a reader keeps a complete old or new one
    // alive for as long as it holds the pointer. Empty until the first computation.
    TriggerUsageCachesPtr triggerUsageCaches() const;
    void setTriggerUsageCaches(TriggerUsageCachesPtr caches);
    // Recomputes the caches from the store on the main thread (it hops there when
    // called elsewhere), publishes them and emits activatedGesturesUpdated.
    void updateActivatedGestures(pvl::ObjectContext& context);
Q_SIGNALS:
    // After every recomputation, on the main thread; the context tracker recomputes its
    // per-app flags on it.
    void activatedGesturesUpdated();
private:
    std::atomic<TriggerUsageCachesPtr> m_triggerUsageCaches{std::make_shared<const TriggerUsageCaches>()};
    // ---- end of trigger usage caches ------------------------------------------------
};

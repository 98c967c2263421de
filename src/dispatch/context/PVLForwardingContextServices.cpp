/*
 * Wraps the start-up slot that makes the context tracker, so that each run also places a newly
 * built forwarding set before the tracker's current services.
 */
#include "dispatch/context/PVLForwardingContextServices.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLSwitchObserver.h"

void PVLInstallContextServices(
    PivolanAppDelegate& delegate,
    std::function<std::unique_ptr<PVLForwardingContextServices>(PVLContextServices* inner)> make)
{
    auto& registry = delegate.engineRegistry();
    // The slot is a std::function and must be copyable, so the unique_ptr sits inside a
    // shared_ptr; copies of the closure then share one owner, which keeps the set alive.
    auto services = std::make_shared<std::unique_ptr<PVLForwardingContextServices>>();
    registry.switchObserver = [&delegate, inner = registry.switchObserver, services, make = std::move(make)] {
        // The earlier slot runs first, so the tracker is looked up only after that slot has had
        // its turn; with no tracker, nothing is installed.
        auto engine = inner ? inner() : nullptr;
        if (PVLSwitchObserver* tracker = delegate.switchObserver()) {
            // The neighbours are copied, changed in one pointer and set back, which leaves the
            // other installed neighbours as they were.
            PVLContextNeighbours n = tracker->neighbours();
            *services = make(n.services);
            n.services = services->get();
            tracker->setNeighbours(n);
        }
        return engine;
    };
}

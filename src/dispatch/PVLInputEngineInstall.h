#pragma once

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLSwitchObserver.h"

#include <memory>

// Helpers of the input engines' start-up slots: the engines are made before the
// context tracker, so each attaches itself as the tracker's neighbour once the tracker
// exists, and takes itself back when it goes.

// Sets one neighbour of the tracker (when there is a tracker); with `clear`, takes it
// back if it is still `value`.
template <typename T>
void PVLSetTrackerNeighbour(const PivolanAppDelegate* delegate, T* PVLContextNeighbours::*slot, T* value,
                            bool clear = false)
{
    PVLSwitchObserver* tracker = delegate ? delegate->switchObserver() : nullptr;
    if (!tracker)
        return;
    auto n = tracker->neighbours();
    if (clear && n.*slot != value)
        return;
    n.*slot = clear ? nullptr : value;
    tracker->setNeighbours(n);
}

// Fills `slot` with a factory of Engine (constructed from the delegate and the links
// given, which outlive the delegate's engines) and makes the tracker's factory call the
// engine's attachToTracker() once the tracker is made.
template <typename Engine, typename Interface, typename... Links>
void PVLInstallInputEngine(PivolanAppDelegate& delegate, PVLEngineRegistry::Factory<Interface>& slot, Links&... links)
{
    auto engine = std::make_shared<std::weak_ptr<Engine>>();
    slot = [&delegate, engine, ... links = &links] {
        auto e = std::make_shared<Engine>(delegate, *links...);
        *engine = e;
        return e;
    };
    auto& registry = delegate.engineRegistry();
    auto makeTracker = registry.switchObserver;
    registry.switchObserver = [makeTracker, engine]() -> std::shared_ptr<PVLContextTrackerEngine> {
        auto tracker = makeTracker ? makeTracker() : nullptr;
        if (auto e = engine->lock())
            e->attachToTracker();
        return tracker;
    };
}

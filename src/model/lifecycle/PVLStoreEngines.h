#pragma once

// The parts of the running program that the store's save and store-switch operations
// bring in line with the configuration. Each subsystem implements its own interface
// and registers it with the application delegate; a missing one is skipped.

// Brings the trigger usage caches in line with the store after every save.
class PVLTriggerCacheUpdater
{
public:
    virtual ~PVLTriggerCacheUpdater() = default;
    // From scratch (start-up, imports, store changes).
    virtual void updateActivatedGestures() = 0;
    // After a save: an updater that follows the saved objects does less than a rebuild.
    virtual void updateActivatedGesturesAfterSave() { updateActivatedGestures(); }
};

// The hot-key registration of the keyboard input.
class PVLHotKeyRegistration
{
public:
    virtual ~PVLHotKeyRegistration() = default;
    virtual void unregisterAll() = 0;
    virtual void registerAllHotKeys() = 0;
    // Drops the hot keys that neither the global triggers nor the frontmost app need.
    virtual void unregisterAllNotNeeded() = 0;
};

// The context tracker: re-runs the app change for a reason number and reloads the
// conditional activation groups.
class PVLContextRefresh
{
public:
    virtual ~PVLContextRefresh() = default;
    virtual void changedApp(int reason) = 0;
    virtual void updateActivationGroups() = 0;
};

// The Touch Bar controller.
class PVLTouchBarRefresh
{
public:
    virtual ~PVLTouchBarRefresh() = default;
    virtual void resetTouchBar() = 0;
    virtual void showTouchbarForCurrentApp() = 0;
    virtual void showTouchbarForCurrentAppForceUpdate(bool forceUpdate) = 0;
    virtual void forceUpdate() = 0;
    // Closes the open Touch Bar group, if any (a controller without groups does nothing).
    virtual void closeGroup() { }
};

// An input engine (the event handler, the trackpad input) that can reset its state as
// after a wake from sleep.
class PVLInputEngineReset
{
public:
    virtual ~PVLInputEngineReset() = default;
    virtual void resetAfterSleep() = 0;
};

// The snap-area controller.
class PVLSnapAreaRefresh
{
public:
    virtual ~PVLSnapAreaRefresh() = default;
    virtual void finishAddingOrDeleting() = 0;
    virtual void checkIfSnapAreasAreUsed() = 0;
};

// The engines the delegate calls; each pointer is borrowed and may be null.
struct PVLStoreEngines
{
    PVLTriggerCacheUpdater* triggerCaches = nullptr;
    PVLHotKeyRegistration* hotKeys = nullptr;
    PVLContextRefresh* contextTracker = nullptr;
    PVLTouchBarRefresh* touchBar = nullptr;
    PVLInputEngineReset* eventHandler = nullptr;
    PVLInputEngineReset* trackpad = nullptr;
    PVLSnapAreaRefresh* snapAreas = nullptr;
};

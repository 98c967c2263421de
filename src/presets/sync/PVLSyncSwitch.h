#pragma once

#include <functional>

class PivolanAppDelegate;
class ZODSyncManager;

// Sync switched on and off for the application delegate: while on, it holds the
// delegate's sync-manager reference. Main thread.
class PVLSyncSwitch
{
public:
    using ManagerSource = std::function<ZODSyncManager&()>;

    // manager gives the manager to use (the process's shared one in the program).
    PVLSyncSwitch(PivolanAppDelegate& delegate, ManagerSource manager);

    // On: hands the store to the manager and sets it up; off: resets it fully. Switching
    // to the state it is in does nothing.
    void enableSync(bool on);
    ZODSyncManager* syncManager() const { return m_manager; }
    // Quit: lets the sync engine finish; false when sync is off or not set up.
    bool processPendingSyncChanges(std::function<void()> done);

private:
    PivolanAppDelegate& m_delegate;
    ManagerSource m_source;
    ZODSyncManager* m_manager = nullptr;
};

// Fills the registry's sync services of the program with one switch over the shared
// manager.
void PVLInstallSync(PivolanAppDelegate& delegate);

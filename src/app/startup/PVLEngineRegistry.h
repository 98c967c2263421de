#pragma once

#include "app/startup/PVLContextTrackerEngine.h"
#include "app/startup/PVLDispatcherEngine.h"
#include "app/startup/PVLEngine.h"
#include "app/startup/PVLInputEngines.h"
#include "app/startup/PVLRemoteServerEngine.h"
#include "app/startup/PVLTouchBarEngine.h"
#include "app/startup/PVLUpdaterEngine.h"
#include "app/startup/PVLWebServerEngine.h"
#include "app/startup/PVLWindowEngines.h"

#include <functional>
#include <memory>

// What start-up creates and calls in the subsystems built above the application core:
// one factory slot per engine and one slot per service of another subsystem. The
// executable fills the slots of the subsystems it links before the launch handler runs;
// tests fill them with recording fakes. An empty factory creates nothing and an empty
// service does nothing, so the program starts without what is not there yet.
//
// What the delegate itself offers is called directly (the status menu, the store's
// repairs); what the store's save path already reaches (the trigger caches, the hot
// keys) is called through the delegate's storeEngines(); the named actions of menus and
// windows ("showWindow:") through its menuActions().
struct PVLEngineRegistry
{
    template <typename Engine> using Factory = std::function<std::shared_ptr<Engine>()>;

    // ---- Engines, in the order start-up creates them
    Factory<PVLDispatcherEngine> dispatcher; // PVLShortcutter with its action engine
    Factory<PVLEngine> pluginHandler; // PVLPluginHandler
    Factory<PVLUpdaterEngine> updater; // the software-update service
    Factory<PVLTouchEngine> touch; // PVLTouch, trackpad input
    Factory<PVLEventHandlerEngine> eventHandler; // PVLEventHandler, mouse input
    Factory<PVLEngine> keyboardShortcutHandler; // PVLKeyboardShortcutHandler
    // PVLSwitchObserver, the context tracker; the slot also installs it as the
    // delegate's switchObserver().
    Factory<PVLContextTrackerEngine> switchObserver;
    Factory<PVLEngine> otherTriggersObserver; // PVLOtherTriggersObserver
    // Filled only where the program can show its Touch Bar.
    Factory<PVLTouchBarEngine> touchBarCenter; // PVLTouchBarCenter
    Factory<PVLEngine> bluetoothScanner; // PVLBluetoothScanner
    Factory<PVLEngine> dragPointCenter; // HLVDragPointCenter, snap areas
    Factory<PVLEngine> clipboardManager; // PVLClipboardManager
    Factory<PVLWebServerEngine> webServer; // PVLWebServer

    // ---- Made later by the application delegate, each when it is asked for
    Factory<PVLRemoteServerEngine> remoteServer; // PVLRemoteServer, the phone remote
    Factory<PVLEngine> brightnessSynchronizer; // PVLScreenBrightnessSynchronizer
    Factory<PVLLegacyPreferencesEngine> legacyPreferences; // the legacy preferences window (once)
    Factory<PVLPreferencesWindowEngine> newPreferences; // one more current preferences window
    Factory<PVLWindowEngine> liveView; // TouchViewWC, the Live View (once)

    // ---- Services of other subsystems that the launch calls
    struct Services
    {
        // Presets and sync
        std::function<void()> updateMasterPreset;
        std::function<void()> autoloadConfig;
        std::function<void()> addDefaultApps;
        std::function<void(bool)> enableSync;
        // Scripting
        std::function<void()> registerURLScheme;
        // Update feed
        std::function<void()> setUpdateURL;
        std::function<void()> checkForUpdatesInBackground;
        // Permissions and windows
        std::function<void()> askForInitialSettings;
        std::function<void()> showAccessibilityConfiguration;
        // Disabling, sleep, wake and sessions
        std::function<void()> disable;
        std::function<void()> sessionBegin;
        std::function<void()> sessionEnd;
        std::function<void()> workspaceWillSleep;
        std::function<void()> workspaceDidWake;
        std::function<void()> accessibilityChanged;
        // Delegate services
        std::function<void(bool)> enableRemoteServer;
        std::function<void()> getCurrentBatteryState;
        // Keyboard input
        std::function<void()> registerKeyCodeTransformer;
        // Network reachability monitor
        std::function<void()> startReachabilityMonitor;

        // ---- What disabling, sleep, wake and quit call in other subsystems (the hot keys
        // through storeEngines())
        // The infrared remote (PVLRemoteController).
        std::function<void()> remoteControllerStartListening;
        std::function<void()> remoteControllerStopListening;
        // Window management: keeps the window list for the next start.
        std::function<void()> saveWindowList;
        // Sync: asks the sync engine to process its pending changes and returns YES, or
        // returns NO when sync is off. The closure is called once when it is done.
        std::function<bool(std::function<void()> done)> processPendingSyncChanges;
        // The clipboard manager's window is visible.
        std::function<bool()> clipboardWindowVisible;
    } services;
};

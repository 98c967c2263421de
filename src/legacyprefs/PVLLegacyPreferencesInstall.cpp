/*
 * Registers the legacy sheets and the action selector popover, then gives the delegate's engine
 * registry a function that fetches the shared window controller only when called, not during
 * installation.
 */
#include "legacyprefs/PVLLegacyPreferencesInstall.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "legacyprefs/PVLLegacyActionSelectorPopover.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/WindowController.h"

void PVLInstallLegacyPreferences(PivolanAppDelegate& delegate)
{
    PVLSheets::registerLegacySheets();
    PVLLegacyActionSelectorPopover::install();
    delegate.engineRegistry().legacyPreferences = []() -> std::shared_ptr<PVLLegacyPreferencesEngine> {
        return WindowController::sharedPrefsWindowController();
    };
}

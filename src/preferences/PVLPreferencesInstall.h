#pragma once

class PivolanAppDelegate;

// Registers the interface files of the preferences window (with stand-ins for the
// columns other subsystems build) and lets the application delegate open windows.
void PVLRegisterPreferencesInterfaces();
void PVLInstallPreferences(PivolanAppDelegate& delegate);

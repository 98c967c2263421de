#pragma once

class PivolanAppDelegate;

// Fills the settings services with the program's subsystems and lets the preferences
// window (and anything posting "PVLShowSettings") open the settings window.
void PVLInstallSettings(PivolanAppDelegate& delegate);

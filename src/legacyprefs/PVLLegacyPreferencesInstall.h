#pragma once

class PivolanAppDelegate;

// Lets the application delegate open the legacy preferences window (one at a time).
void PVLInstallLegacyPreferences(PivolanAppDelegate& delegate);

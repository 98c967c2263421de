#pragma once

class PivolanAppDelegate;

// Fills the delegate's snap-area slot: start-up creates the snap-area centre (unless
// snap areas are switched off), which then serves the event handler, the window
// manager's release, the store's refreshes and the preset importer's display matching.
// After the window manager and the edge previews are installed.
void PVLInstallSnapAreas(PivolanAppDelegate& delegate);

#pragma once

class PivolanAppDelegate;

// Fills the start-up's `eventHandler` slot with the event-tap owner (PVLEventHandler) on
// the program's tap chain. The handler becomes the delegate's eventHandler, the store's
// event-handler reset and, once the context tracker is made, the tracker's event-handler
// neighbour.
void PVLInstallMouseStartupEngine(PivolanAppDelegate& delegate);

#pragma once

class PivolanAppDelegate;
class PVLEventHandlerLinks;

// Fills the start-up's `eventHandler` slot with the event-tap owner (PVLEventHandler) on
// the program's tap chain. The handler becomes the delegate's eventHandler, the store's
// event-handler reset and, once the context tracker is made, the tracker's event-handler
// neighbour. `links` reach the parts built above the mouse input; they outlive the
// delegate's engines.
void PVLInstallMouseStartupEngine(PivolanAppDelegate& delegate, PVLEventHandlerLinks& links);

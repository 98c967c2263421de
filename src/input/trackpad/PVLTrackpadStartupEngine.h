#pragma once

class PivolanAppDelegate;
class PVLTouchInputLinks;

// Fills the start-up's `touch` slot with the multitouch input (PVLTouch) over the
// program's device layer. The input becomes the delegate's touchObserver, the store's
// trackpad reset, the dispatcher's trackpad input and, once the context tracker is
// made, the tracker's touch neighbour. Also fills the `liveView` slot with the Live
// View's window controller. `links` reach the parts above the trackpad input (the event
// handler, the action engine, the window manager) and outlive the delegate's engines.
// Call after the dispatch engines are installed.
void PVLInstallTrackpadStartupEngine(PivolanAppDelegate& delegate, PVLTouchInputLinks& links);

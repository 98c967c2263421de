#pragma once

class PivolanAppDelegate;

// Fills the start-up's slots for the trigger dispatcher (PVLShortcutter) and the context
// tracker (PVLSwitchObserver), so that the launch creates them in their place of the
// start-up order. The tracker is installed as the delegate's switchObserver(), as the
// store's context refresh and as the dispatcher's context. What these engines need from
// subsystems not built yet (the action engine's trackpad settings and pinch reset, the
// start-up triggers, the tracker's input neighbours) stays unset until those subsystems
// plug in.
void PVLInstallDispatchStartupEngines(PivolanAppDelegate& delegate);

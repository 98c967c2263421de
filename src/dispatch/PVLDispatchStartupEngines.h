#pragma once

class PivolanAppDelegate;

// Fills the start-up's slots for the trigger dispatcher (PVLShortcutter), the context
// tracker (PVLSwitchObserver) and the observer of the distributed-notification triggers
// (PVLOtherTriggersObserver), so that the launch creates them in their place of the
// start-up order.
//
// The tracker comes with the activation groups and the focused-element observer as its
// neighbours, and with the daily usage log, which the dispatcher counts uses in and
// which saves its counters when the program quits. The tracker is installed as the
// delegate's switchObserver(), as the store's context refresh and as the dispatcher's
// context. Until an action engine is installed, the dispatcher hands its actions to a
// stand-in that logs each one ("ACT"). What these engines need from subsystems not built
// yet (the action engine's trackpad settings and pinch reset, the start-up triggers, the
// tracker's input neighbours) stays unset until those subsystems plug in.
void PVLInstallDispatchStartupEngines(PivolanAppDelegate& delegate);

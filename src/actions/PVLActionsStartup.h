#pragma once

class PivolanAppDelegate;

// Installs the action primitives in the program: the dispatcher slot of the start-up
// creates them as the dispatcher's `perform` (in place of the dispatcher's logging
// stand-in) and forwards start-up's action-engine calls to them; the context tracker
// gets them as the reader of the system's trackpad settings. Until the subsystems behind
// a topic are linked, a stand-in logs each operation as not available yet; until a real
// event poster is installed, posted events are logged. Call after the dispatcher's own
// installation and before the launch.
void PVLInstallActionEngine(PivolanAppDelegate& delegate);

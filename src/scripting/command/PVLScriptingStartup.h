#pragma once

class PivolanAppDelegate;

// Fills the delegate's plug-in handler slot, gives the context tracker the plug-in use
// check, installs the command table's services and exports the scripting command on the
// session bus once the program has launched.
void PVLInstallScripting(PivolanAppDelegate& delegate);

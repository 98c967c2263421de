#pragma once

class PivolanAppDelegate;
namespace pvl {
class DisplayPower;
}

// Installs the phone remote in the program: the start-up's remoteServer slot makes a
// PVLRemoteServer wired to the action primitives, the dispatcher, the configuration
// store and the program's TLS identity, announced through the desktop's service
// announcer; the context tracker's app switches reach it. Call after the action
// engine's installation. The display's power notices (when given) tell a running server
// that the display went dark.
void PVLInstallRemoteServer(PivolanAppDelegate& delegate, pvl::DisplayPower* display = nullptr);

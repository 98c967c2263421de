#pragma once

#include "app/startup/PVLEngine.h"

// The phone remote-control server (PVLRemoteServer) with its transport: what the
// application core asks of it.
class PVLRemoteServerEngine : public PVLEngine
{
public:
    // Disconnects every connected phone.
    virtual void disconnectAllClients() = 0;
    // Disconnects the client and detaches the server from its transport, so that nothing
    // the transport still receives reaches the server. The server is unusable afterwards.
    virtual void disconnectClient() = 0;
    // Puts the pointer back as it was before the remote moved it (at quit).
    virtual void resetCursor() = 0;
    // The system's accessibility permission changed.
    virtual void accessibilityChanged() = 0;
};

#pragma once

#include "input/mouse/PVLMouseTouchShared.h"

#include <functional>
#include <memory>

class PivolanAppDelegate;
class PVLTouchInputLinks;
class PVLDeviceAccessMediator;
class PVLMagicMouse;
class PVLSiriRemote;
class PVLSiriRemoteHIDManager;

// The Magic Mouse and Siri Remote recognisers of the running program, made with the
// trackpad input's touch observer, whose state and frame callbacks they share.
struct PVLTouchDevices
{
    PVLMouseTouchShared shared;
    std::unique_ptr<PVLMagicMouse> magicMouse;
    std::unique_ptr<PVLSiriRemote> siriRemote;

    // The device-access mediator of the remote: its grants start and stop the remote's
    // button input.
    static std::unique_ptr<PVLDeviceAccessMediator> createSiriRemoteMediator(std::weak_ptr<PVLTouchDevices> devices);
};

// Wraps the trackpad input's engine slot so that the recognisers are made with it; the
// Siri Remote gets its button manager from siriRemoteButtons (empty: none here).
std::shared_ptr<PVLTouchDevices> PVLInstallMagicMouseAndSiriRemote(
    PivolanAppDelegate& delegate, PVLTouchInputLinks& links,
    std::function<std::unique_ptr<PVLSiriRemoteHIDManager>()> siriRemoteButtons);

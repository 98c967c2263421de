/*
 * Sends one speed to the touchpads among the libinput devices and flushes the connection.
 */
#include "platform/x11/X11TouchpadSpeed.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PointerAcceleration.h"

namespace pvl {

bool setX11TouchpadAccelSpeed(X11Connection& x, double speed)
{
    X11ServerAccelerationStore store(x);
    bool taken = false;
    // The setter stands left of the ||, so a success never skips later touchpads.
    for (const auto& device : store.libinputDevices())
        if (device.touchpad)
            taken = store.setDeviceSpeed(device.id, speed) || taken;
    x.flush();
    return taken;
}

} // namespace pvl

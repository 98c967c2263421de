#pragma once

namespace pvl {

class X11Connection;

// The pointer speed of the X server's touchpads driven by libinput: their
// "libinput Accel Speed" property (-1 slowest to 1 fastest). Touchpads are the devices
// that also have "libinput Tapping Enabled". False when no touchpad took the value.
bool setX11TouchpadAccelSpeed(X11Connection& x, double speed);

} // namespace pvl

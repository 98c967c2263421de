#pragma once

#include "platform/core/Clock.h"
#include "platform/power/DisplayPower.h"

#include <optional>

namespace pvl {

class X11Connection;

// The display's power state as the X server's DPMS extension reports it: the state is
// read every second on the main thread once a listener is added; a change from on to
// standby, suspend or off is reported as the display going to sleep, and the change back
// as the display being on. Waking forces the monitor on and resets the screen saver.
class X11DisplayPower : public DisplayPower
{
public:
    static constexpr double kPollInterval = 1.0;

    explicit X11DisplayPower(X11Connection& connection);
    ~X11DisplayPower() override;

    void wakeDisplay() override;

    // Whether the monitor is not on now; nothing when the server has no DPMS.
    std::optional<bool> displayAsleep() const;
    // Reads the state and reports a change (the timer calls it).
    void poll();

protected:
    void listenersChanged() override;

private:
    X11Connection& m_x;
    Timer m_timer;
    bool m_asleep = false;
};

} // namespace pvl

#pragma once

#include "platform/core/Clock.h"
#include "platform/power/DisplayPower.h"

#include <optional>

namespace pvl {

class X11Connection;

// The display's power state as the X server's DPMS extension reports it: the state is
// read every second on the main thread while a sleep handler is installed, and a change
// from on to standby, suspend or off is reported as the display going to sleep. Waking
// forces the monitor on and resets the screen saver.
class X11DisplayPower : public DisplayPower
{
public:
    static constexpr double kPollInterval = 1.0;

    explicit X11DisplayPower(X11Connection& connection);
    ~X11DisplayPower() override;

    void setSleepHandler(std::function<void()> handler) override;
    void wakeDisplay() override;

    // Whether the monitor is not on now; nothing when the server has no DPMS.
    std::optional<bool> displayAsleep() const;
    // Reads the state and reports a change to sleep (the timer calls it).
    void poll();

private:
    X11Connection& m_x;
    std::function<void()> m_handler;
    Timer m_timer;
    bool m_asleep = false;
};

} // namespace pvl

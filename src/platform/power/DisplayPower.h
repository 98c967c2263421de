#pragma once

#include <functional>

namespace pvl {

// The display's power state: tells when the display goes to sleep and wakes it.
class DisplayPower
{
public:
    virtual ~DisplayPower() = default;
    // Called on the main thread each time the display goes to sleep.
    virtual void setSleepHandler(std::function<void()> handler) = 0;
    virtual void wakeDisplay() = 0;
};

// A display that tests put to sleep; wakes are counted.
class SimDisplayPower : public DisplayPower
{
public:
    void setSleepHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void wakeDisplay() override { ++wakes; }
    void sleepDisplay()
    {
        if (m_handler)
            m_handler();
    }
    int wakes = 0;

private:
    std::function<void()> m_handler;
};

} // namespace pvl

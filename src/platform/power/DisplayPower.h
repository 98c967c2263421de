#pragma once

#include <functional>
#include <vector>

namespace pvl {

// The display's power state: tells its listeners when the display goes to sleep and when
// it is on again, and wakes it.
class DisplayPower
{
public:
    // Called on the main thread with true when the display goes to sleep and with false
    // when it is on again. Listeners stay for the life of the object.
    using PowerHandler = std::function<void(bool asleep)>;

    virtual ~DisplayPower() = default;
    void addPowerHandler(PowerHandler handler)
    {
        m_handlers.push_back(std::move(handler));
        listenersChanged();
    }
    virtual void wakeDisplay() = 0;

protected:
    bool hasListeners() const { return !m_handlers.empty(); }
    // Called after a listener was added (the real display starts watching then).
    virtual void listenersChanged() { }
    void notifyPower(bool asleep)
    {
        // A copy: a listener may add another while being told.
        const auto handlers = m_handlers;
        for (const PowerHandler& h : handlers)
            h(asleep);
    }

private:
    std::vector<PowerHandler> m_handlers;
};

// A display that tests put to sleep and switch on; wakes are counted.
class SimDisplayPower : public DisplayPower
{
public:
    void wakeDisplay() override { ++wakes; }
    void sleepDisplay() { notifyPower(true); }
    void displayOn() { notifyPower(false); }
    int wakes = 0;
};

} // namespace pvl

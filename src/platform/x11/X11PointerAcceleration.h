#pragma once

#include "platform/events/PointerSystem.h"

#include <QList>

#include <map>
#include <optional>

namespace pvl {

class X11Connection;

// Where an X server keeps the pointer's acceleration: per device in the
// "libinput Accel Speed" property of the devices Xorg's libinput driver runs (-1
// slowest to 1 fastest), which ignore the core pointer control; for every other device
// in the core pointer control (a multiplier, what `xset q` shows).
class X11AccelerationStore
{
public:
    struct Device
    {
        int id = 0;
        // Touchpads are the libinput devices that can also tap.
        bool touchpad = false;
    };
    virtual ~X11AccelerationStore() = default;
    // The pointing devices that have the libinput speed.
    virtual QList<Device> libinputDevices() = 0;
    virtual std::optional<double> deviceSpeed(int device) = 0;
    virtual bool setDeviceSpeed(int device, double speed) = 0;
    virtual std::optional<double> coreAcceleration() = 0;
    virtual bool setCoreAcceleration(double value) = 0;
};

// The acceleration of mice and of touchpads as the program reads and sets it (0 slowest,
// 1 the usual): through the libinput speed of the devices of that kind where there are
// any (speed = value - 1), else through the core pointer control (the value as it is).
//
// A value set back as it was read gives every device the speed it had at that read, so
// that devices with speeds of their own keep them through a slow-down and its end.
class X11PointerAcceleration
{
public:
    using Kind = PointerSystem::AccelerationDevice;

    explicit X11PointerAcceleration(X11AccelerationStore& store) : m_store(store) { }

    std::optional<double> read(Kind kind);
    bool set(Kind kind, double value);

private:
    QList<X11AccelerationStore::Device> devicesOf(Kind kind);

    X11AccelerationStore& m_store;
    // Per kind: the value the last read gave and each device's speed at that read.
    struct Snapshot
    {
        double value = 0;
        std::map<int, double> speeds;
    };
    std::map<Kind, Snapshot> m_read;
};

// The store of a real server, on the program's connection.
class X11ServerAccelerationStore : public X11AccelerationStore
{
public:
    explicit X11ServerAccelerationStore(X11Connection& connection) : m_x(connection) { }

    QList<Device> libinputDevices() override;
    std::optional<double> deviceSpeed(int device) override;
    bool setDeviceSpeed(int device, double speed) override;
    std::optional<double> coreAcceleration() override;
    bool setCoreAcceleration(double value) override;

private:
    X11Connection& m_x;
};

} // namespace pvl

// The choice between the libinput speed of each device and the core pointer control, and
// the restore of what was read, against a store of devices of the test's own.

#include "platform/x11/X11PointerAcceleration.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using Kind = pvl::PointerSystem::AccelerationDevice;

class FakeStore : public pvl::X11AccelerationStore
{
public:
    QList<Device> libinputDevices() override
    {
        QList<Device> out;
        for (const auto& [id, d] : devices)
            out.append(Device{id, d.touchpad});
        return out;
    }
    std::optional<double> deviceSpeed(int device) override
    {
        const auto it = devices.find(device);
        return it == devices.end() ? std::nullopt : it->second.speed;
    }
    bool setDeviceSpeed(int device, double speed) override
    {
        const auto it = devices.find(device);
        if (it == devices.end() || !it->second.speed)
            return false;
        it->second.speed = speed;
        return true;
    }
    std::optional<double> coreAcceleration() override { return core; }
    bool setCoreAcceleration(double value) override
    {
        core = value;
        ++coreWrites;
        return true;
    }

    struct Dev
    {
        bool touchpad = false;
        std::optional<double> speed;
    };
    std::map<int, Dev> devices;
    double core = 2.0;
    int coreWrites = 0;
};

// The slow mouse as the event handler runs it: read both kinds, set the slow value,
// then set back what was read.
struct Case
{
    const char* name;
    std::map<int, FakeStore::Dev> devices;
    // Speeds while slow, then the core acceleration while slow.
    std::map<int, double> slowSpeeds;
    double slowCore;
};

TEST(X11PointerAccelerationTest, SlowDownAndRestoreTakeEachDeviceWhereItsSpeedIs)
{
    const Case cases[] = {
        {"no libinput device: the core control for both kinds", {}, {}, 0.0},
        {"a libinput mouse: its speed; touchpads fall back to the core",
         {{7, {false, 0.25}}},
         {{7, -1.0}},
         0.0},
        {"mice and a touchpad with speeds of their own: each its own back",
         {{7, {false, 0.25}}, {8, {false, -0.5}}, {9, {true, 0.75}}},
         {{7, -1.0}, {8, -1.0}, {9, -1.0}},
         2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStore store;
        store.devices = c.devices;
        pvl::X11PointerAcceleration acceleration(store);
        const auto mouse = acceleration.read(Kind::Mouse);
        const auto trackpad = acceleration.read(Kind::Trackpad);
        ASSERT_TRUE(mouse && trackpad);
        acceleration.set(Kind::Mouse, 0.0);
        acceleration.set(Kind::Trackpad, 0.0);
        for (const auto& [id, speed] : c.slowSpeeds)
            EXPECT_EQ(store.devices[id].speed, std::optional<double>(speed)) << id;
        EXPECT_DOUBLE_EQ(store.core, c.slowCore);

        acceleration.set(Kind::Mouse, *mouse);
        acceleration.set(Kind::Trackpad, *trackpad);
        for (const auto& [id, d] : c.devices)
            EXPECT_EQ(store.devices[id].speed, d.speed) << id;
        EXPECT_DOUBLE_EQ(store.core, 2.0);
    }
}

TEST(X11PointerAccelerationTest, ValuesMapOntoTheLibinputRange)
{
    FakeStore store;
    store.devices = {{3, {false, 0.0}}};
    pvl::X11PointerAcceleration acceleration(store);
    // The usual speed reads as 1; values beyond the range are held at its ends.
    EXPECT_EQ(acceleration.read(Kind::Mouse), std::optional<double>(1.0));
    for (const auto& [value, speed] : std::map<double, double>{{0.0, -1.0}, {0.5, -0.5}, {1.5, 0.5}, {5.0, 1.0}}) {
        EXPECT_TRUE(acceleration.set(Kind::Mouse, value));
        EXPECT_EQ(store.devices[3].speed, std::optional<double>(speed)) << value;
    }
    EXPECT_EQ(store.coreWrites, 0);
    // A device whose speed cannot be read gives nothing to restore.
    store.devices = {{3, {false, std::nullopt}}};
    EXPECT_EQ(acceleration.read(Kind::Mouse), std::nullopt);
    EXPECT_FALSE(acceleration.set(Kind::Mouse, 1.0));
}

} // namespace

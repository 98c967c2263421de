// The monitor's power state of a real X server (Xvfb): `xset dpms force off` is seen as
// the display going to sleep; waking turns the monitor on as `xset q` reports it.

#include "PvlXDisplaySuite.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayPower.h"

#include <gtest/gtest.h>

namespace {

class X11DisplayPowerTest : public PvlXDisplaySuite<::testing::Test>
{
protected:
    void SetUp() override
    {
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
        power = std::make_unique<pvl::X11DisplayPower>(*x);
    }
    void TearDown() override { display->run("xset", {"dpms", "force", "on"}); }
    bool monitorOnAsXsetSeesIt()
    {
        const auto out = display->run("xset", {"q"});
        return out && out->contains("Monitor is On");
    }
    std::unique_ptr<pvl::X11Connection> x;
    std::unique_ptr<pvl::X11DisplayPower> power;
};

TEST_F(X11DisplayPowerTest, SleepIsReportedOnceAndWakingTurnsTheMonitorOn)
{
    ASSERT_TRUE(display->run("xset", {"+dpms"}));
    ASSERT_TRUE(display->run("xset", {"dpms", "force", "on"}));
    int sleeps = 0;
    power->setSleepHandler([&] { ++sleeps; });
    ASSERT_EQ(power->displayAsleep(), std::optional<bool>(false));
    ASSERT_TRUE(display->run("xset", {"dpms", "force", "off"}));
    ASSERT_TRUE(pvlWaitUntil([&] {
        power->poll();
        return sleeps > 0;
    }, PvlXDisplay::kTimeoutMs));
    power->poll();
    EXPECT_EQ(sleeps, 1);
    power->wakeDisplay();
    EXPECT_TRUE(pvlWaitUntil([&] { return monitorOnAsXsetSeesIt(); }, PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(power->displayAsleep(), std::optional<bool>(false));
}

} // namespace

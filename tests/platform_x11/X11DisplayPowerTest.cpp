// The display's power state on a server without DPMS (Xvfb has none): watching it, waking
// it and putting it to sleep ask nothing of the missing extension, so the shared
// connection stays open for everyone else.

#include "PvlTest.h"
#include "PvlXDisplaySuite.h"

#include "platform/x11/LinuxSystemControls.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayPower.h"

#include <xcb/xcb.h>

namespace {

class X11DisplayPowerTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        x = std::make_unique<pvl::X11Connection>(display->name());
        ASSERT_TRUE(x->isConnected());
    }
    void TearDown() override
    {
        x.reset();
        PvlTest::TearDown();
    }
    // A round trip that only an open connection answers.
    bool connectionAnswers()
    {
        xcb_connection_t* c = x->connection();
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const bool ok = reply != nullptr && xcb_connection_has_error(c) == 0;
        std::free(reply);
        return ok;
    }
    std::unique_ptr<pvl::X11Connection> x;
};

} // namespace

TEST_F(X11DisplayPowerTest, WithoutTheExtensionNothingIsAskedAndTheConnectionStaysOpen)
{
    pvl::X11DisplayPower power(*x);
    int told = 0;
    power.addPowerHandler([&](bool) { ++told; });
    EXPECT_FALSE(power.displayAsleep().has_value());
    advance(3 * pvl::X11DisplayPower::kPollInterval);
    power.wakeDisplay();
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(connectionAnswers());

    pvl::LinuxSystemControls controls(x.get());
    EXPECT_FALSE(controls.setDisplaySleeping(true));
    EXPECT_FALSE(controls.setDisplaySleeping(false));
    EXPECT_TRUE(connectionAnswers());
}

// The executable's trackpad engine: created through its start-up slot and wired to the
// store's reset, the dispatcher and the context tracker.

#include "PvlTest.h"
#include "PvlWaitUntil.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDispatchStartupEngines.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/trackpad/PVLTrackpadStartupEngine.h"
#include "platform/multitouch/SimMultitouch.h"

class TrackpadStartupEngineTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setMultitouchFramework(&framework);
    }
    void TearDown() override
    {
        delegate.reset();
        pvl::setMultitouchFramework(nullptr);
        PvlTest::TearDown();
    }

    pvl::SimMultitouchFramework framework;
    std::unique_ptr<PivolanAppDelegate> delegate = std::make_unique<PivolanAppDelegate>();
};

TEST_F(TrackpadStartupEngineTest, launchWiresTheTouchInputToItsNeighbours)
{
    auto pad = framework.addDevice(QString());
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallTrackpadStartupEngine(*delegate);
    delegate->applicationDidFinishLaunching();
    advance(2.0);

    ASSERT_NE(delegate->touchObserver(), nullptr);
    EXPECT_EQ(delegate->touchObserver()->description(), QStringLiteral("PVLTouch"));
    EXPECT_EQ(delegate->storeEngines().trackpad, delegate->touchObserver());
    ASSERT_NE(delegate->switchObserver(), nullptr);
    PVLTouchContextInput* touch = delegate->switchObserver()->neighbours().touch;
    ASSERT_NE(touch, nullptr);
    // The tracker switching trackpad triggers on starts the touchpad.
    touch->setTouchpadUsed(true);
    // The restart runs on the input's background queue, a thread of its own.
    EXPECT_TRUE(pvlWaitUntil([&] { return pad->isStarted(); }, 10000));

    // Gone with the engines: nothing is left registered on the device.
    delegate.reset();
    EXPECT_EQ(pad->contactFrameCallbackCount(), 0);
}

// The executable's mouse engine: created through its start-up slot and wired to the
// store's reset and the context tracker.

#include "PvlTest.h"
#include "QuietEventHandlerEnvironment.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDispatchStartupEngines.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/mouse/PVLMouseStartupEngine.h"
#include "platform/events/EventTapChain.h"
#include "platform/events/SimEventTapSource.h"
#include "platform/sim/SimPermissions.h"

class MouseStartupEngineTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setEventTapChain(&chain);
        permissions.setProcessTrusted(true);
        pvl::setPermissions(&permissions);
    }
    void TearDown() override
    {
        delegate.reset();
        pvl::setPermissions(nullptr);
        pvl::setEventTapChain(nullptr);
        PvlTest::TearDown();
    }

    pvl::EventTapChain chain;
    pvl::SimEventTapSource source{chain};
    pvl::SimPermissions permissions;
    // The parts above the mouse input, answering nothing.
    QuietEventHandlerEnvironment links;
    std::unique_ptr<PivolanAppDelegate> delegate = std::make_unique<PivolanAppDelegate>();
};

TEST_F(MouseStartupEngineTest, launchMakesTheEventHandlerWithItsTapsAndWiresItToItsNeighbours)
{
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallMouseStartupEngine(*delegate, links);
    delegate->applicationDidFinishLaunching();
    advance(2.0);

    ASSERT_NE(delegate->eventHandler(), nullptr);
    EXPECT_EQ(delegate->eventHandler()->description(), QStringLiteral("PVLEventHandler"));
    EXPECT_EQ(delegate->storeEngines().eventHandler, delegate->eventHandler());
    ASSERT_NE(delegate->switchObserver(), nullptr);
    PVLEventHandlerContextInput* taps = delegate->switchObserver()->neighbours().eventHandler;
    ASSERT_NE(taps, nullptr);
    EXPECT_TRUE(chain.wants(pvl::TapEventType::LeftMouseDown));
    EXPECT_TRUE(chain.wants(pvl::TapEventType::FlagsChanged));

    // Disabling the program reaches the taps; the modifier tap stays.
    delegate->eventHandler()->disable(true);
    EXPECT_FALSE(chain.wants(pvl::TapEventType::LeftMouseDown));
    EXPECT_TRUE(chain.wants(pvl::TapEventType::FlagsChanged));
    delegate->eventHandler()->disable(false);
    taps->enabeEventTapDragIntercept();
    EXPECT_TRUE(chain.wants(pvl::TapEventType::LeftMouseDragged));

    // Gone with the engines: no tap is left in the chain.
    delegate.reset();
    EXPECT_FALSE(chain.wants(pvl::TapEventType::FlagsChanged));
}

#include "PvlTest.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDispatchStartupEngines.h"
#include "dispatch/PVLSwitchObserver.h"

// The launch creates the dispatcher and the context tracker through their slots and
// installs the tracker where the program reaches it.
class StartupEnginesTest : public PvlTest
{
};

TEST_F(StartupEnginesTest, LaunchInstallsTheContextTracker)
{
    {
        PivolanAppDelegate delegate;
        PVLInstallDispatchStartupEngines(delegate);
        delegate.applicationDidFinishLaunching();
        ASSERT_NE(delegate.switchObserverEngine(), nullptr);
        ASSERT_NE(delegate.switchObserver(), nullptr);
        EXPECT_EQ(delegate.storeEngines().contextTracker, delegate.switchObserver());
        EXPECT_EQ(delegate.switchObserverEngine()->description(), delegate.switchObserver()->description());
        ASSERT_NE(delegate.dispatcher(), nullptr);
        EXPECT_FALSE(delegate.dispatcher()->checkIfGestureIsUsed(616));
        advance(10);
    }
    processEvents();
}

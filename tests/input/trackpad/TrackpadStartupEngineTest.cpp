// The executable's trackpad engine: created through its start-up slot and wired to the
// store's reset, the dispatcher and the context tracker.

#include "PvlTest.h"
#include "PvlWaitUntil.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDispatchStartupEngines.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/trackpad/PVLProgramTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadStartupEngine.h"
#include "platform/multitouch/SimMultitouch.h"
#include "platform/sim/SimPointerSystem.h"

// The parts above the trackpad input as the program links them, each call a line.
class RecordingTouchInputLinks : public PVLTouchInputLinks
{
public:
    void upThemAll(quint64 mask) override { calls << QStringLiteral("up 0x%1").arg(mask, 0, 16); }
    void enableEventTapWithGestures() override { calls << "+gestures"; }
    void disableEventTapWithGestures() override { calls << "-gestures"; }
    void resetZoomAndRotate() override { calls << "reset zoom"; }
    void forceCADClickUP() override { calls << "click up"; }
    void noCmdTab() override { calls << "no cmd-tab"; }
    void disableMagicMouseBlock() override { calls << "no mouse block"; }
    void stopRelativeWindowMoving() override { calls << "stop moving"; }
    void enableEventTapScroll() override { calls << "+scroll"; }
    void enableEventTapMouseMoved() override { calls << "+moves"; }
    bool threeFingerRightClicked() const override { return rightClicked; }
    bool rightClicked = false;
    QStringList calls;
};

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
    RecordingTouchInputLinks links;
    std::unique_ptr<PivolanAppDelegate> delegate = std::make_unique<PivolanAppDelegate>();
};

TEST_F(TrackpadStartupEngineTest, launchWiresTheTouchInputToItsNeighbours)
{
    auto pad = framework.addDevice(QString());
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallTrackpadStartupEngine(*delegate, links);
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

// The hooks that reach above the trackpad input go through the program's links, and the
// pointer hides through the pointer system; none of them is left without an answer.
TEST_F(TrackpadStartupEngineTest, theProgramEnvironmentPassesTheInputHooksOn)
{
    PVLProgramTouchEnvironment env(*delegate, links);
    struct Case
    {
        void (*call)(PVLTouchEnvironment&);
        const char* line;
    };
    const Case cases[] = {
        {[](PVLTouchEnvironment& e) { e.upThemAll(0x100000); }, "up 0x100000"},
        {[](PVLTouchEnvironment& e) { e.enableEventTapWithGestures(); }, "+gestures"},
        {[](PVLTouchEnvironment& e) { e.disableEventTapWithGestures(); }, "-gestures"},
        {[](PVLTouchEnvironment& e) { e.resetZoomAndRotate(); }, "reset zoom"},
        {[](PVLTouchEnvironment& e) { e.forceCADClickUP(); }, "click up"},
        {[](PVLTouchEnvironment& e) { e.noCmdTab(); }, "no cmd-tab"},
        {[](PVLTouchEnvironment& e) { e.disableMagicMouseBlock(); }, "no mouse block"},
        {[](PVLTouchEnvironment& e) { e.stopRelativeWindowMoving(); }, "stop moving"},
        {[](PVLTouchEnvironment& e) { e.enableEventTapScroll(); }, "+scroll"},
        {[](PVLTouchEnvironment& e) { e.enableEventTapMouseMoved(); }, "+moves"},
    };
    for (const Case& c : cases) {
        links.calls.clear();
        c.call(env);
        EXPECT_EQ(links.calls, QStringList{c.line});
    }
    EXPECT_FALSE(env.threeFingerRightClicked());
    links.rightClicked = true;
    EXPECT_TRUE(env.threeFingerRightClicked());

    pvl::SimPointerSystem pointer;
    pvl::setPointerSystem(&pointer);
    env.setPointerHidden(true);
    EXPECT_TRUE(pointer.cursorHidden());
    env.setPointerHidden(false);
    EXPECT_FALSE(pointer.cursorHidden());
    pvl::setPointerSystem(nullptr);
}

// The executable's installation of the action primitives: created by the dispatcher's
// start-up slot in place of the logging stand-in, reached by the context tracker, and
// gone with the delegate.

#include "PvlLogLines.h"
#include "PvlTest.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLActions.h"
#include "actions/PVLActionsStartup.h"
#include "actions/PVLMouseInputLinks.h"
#include "app/PVLNotAvailable.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDispatchStartupEngines.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "platform/events/EventFlags.h"
#include "platform/events/EventPoster.h"
#include "platform/sim/SimEventPoster.h"
#include "platform/sim/SimPermissions.h"
#include "windows/VXWindowManagerInstall.h"

// The mouse and trackpad input as the primitives reach it, each call a line.
class RecordingMouseInputLinks : public PVLMouseInputLinks
{
public:
    // Each switch is written as a short mark, plus for on and minus for off, so that the tests can
    // strip the tap switches by exact text.
    void disableEventTapWithGestures() override { calls << "-gestures"; }
    void disableEventTapWithoutGestures() override { calls << "-clicks"; }
    void enableEventTapWithGestures() override { calls << "+gestures"; }
    void enableEventTapWithoutGestures() override { calls << "+clicks"; }
    void toggleSlowMouse() override { calls << "slow mouse"; }
    // The event is left out of the line, so a test can compare only the click type. The answer is
    // false for every click.
    bool executeWindowButtonAction(const pvl::SyntheticEvent&, int clickType) override
    {
        calls << QStringLiteral("window button %1").arg(clickType);
        return false;
    }
    void enableSynthDrag(int dragType) override { calls << QStringLiteral("drag %1").arg(dragType); }
    void disableSynthDrag() override { calls << "drag off"; }
    bool isCmdDown() override { return false; }
    // A bool goes through arg as a number, so the line reads "moving 1" or "moving 0".
    void setWindowMoving(bool on) override { calls << QStringLiteral("moving %1").arg(on); }
    void setWindowResizing(bool on) override { calls << QStringLiteral("resizing %1").arg(on); }
    void disableEventTapMouseMoved() override { calls << "-moves"; }
    void invalidateDrawingTimer() override { calls << "drawing timer off"; }
    void setTrackpadMoving(bool on) override { calls << QStringLiteral("trackpad moving %1").arg(on); }
    void setTrackpadResizing(bool on) override { calls << QStringLiteral("trackpad resizing %1").arg(on); }
    void disableGesturesForSeconds(double seconds) override { calls << QStringLiteral("gestures off %1").arg(seconds); }
    QStringList calls;
};

// Holds a delegate and the recorded input for tests that run the real start-up. Each test that
// launches calls the install functions itself, before applicationDidFinishLaunching, because the
// engines are created during launch.
class ActionsStartupTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        logger = std::make_unique<PvlTestLogger>(homePath());
        // Haptic feedback and the like are reported once only. Forgetting what earlier tests
        // reported lets the notice appear again in this one.
        PVLNotAvailableForgetLogged();
    }
    void TearDown() override
    {
        logger.reset();
        // A test that has already ended the delegate leaves null here, and reset then does
        // nothing.
        delegate.reset();
        pvl::setEventPoster(nullptr);
        PvlTest::TearDown();
    }
    std::unique_ptr<PvlTestLogger> logger;
    RecordingMouseInputLinks input;
    // Declared after input and therefore destroyed before it, since the installed engine keeps
    // calling the input it was given by reference.
    std::unique_ptr<PivolanAppDelegate> delegate = std::make_unique<PivolanAppDelegate>();
};

TEST_F(ActionsStartupTest, LaunchInstallsThePrimitivesWhereTheProgramReachesThem)
{
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallActionEngine(*delegate, input);
    delegate->applicationDidFinishLaunching();

    PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
    ASSERT_NE(dynamic_cast<PVLActions*>(dispatcher->perform()), nullptr);
    ASSERT_NE(delegate->switchObserver(), nullptr);
    EXPECT_NE(delegate->switchObserver()->neighbours().services, nullptr);
    EXPECT_TRUE(delegate->runningOnCatalina());
    EXPECT_FALSE(delegate->runningOnLion());

    // Performed through the dispatcher without a row. The changed default shows that the action
    // went all the way through the primitives.
    dispatcher->performAction(265, nullptr);
    EXPECT_TRUE(defaults->boolForKey("PVLMenubarIconsHidden"));

    // The shared dispatcher outlives the delegate, so the pointer taken above can still be asked;
    // its engine must be gone by then.
    delegate.reset();
    EXPECT_EQ(dispatcher->perform(), nullptr);
}

TEST_F(ActionsStartupTest, ADragStillHeldIsLetGoWhenTheProgramIsDisabled)
{
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallActionEngine(*delegate, input);
    pvl::SimEventPoster poster;
    // The poster is in place before launch, so whatever the primitives post from then on is caught
    // here.
    pvl::setEventPoster(&poster);
    delegate->applicationDidFinishLaunching();

    PVLShortcutter::sharedInstance()->performAction(65, nullptr); // start drag
    ASSERT_EQ(poster.postedEvents().size(), 1);
    // Taking the events also empties the poster, so the next take holds just what disable() posts.
    EXPECT_EQ(poster.takePostedEvents()[0].type, pvl::SyntheticEvent::Type::LeftMouseDown);
    delegate->disable();
    const QList<pvl::SyntheticEvent> released = poster.takePostedEvents();
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0].type, pvl::SyntheticEvent::Type::LeftMouseUp);
    // The button was let go by disable(), so ending the delegate must not post a second release.
    delegate.reset();
    EXPECT_TRUE(poster.takePostedEvents().isEmpty());
}

TEST_F(ActionsStartupTest, TheMouseActionsReachTheInputTheProgramLinks)
{
    pvl::SimPermissions permissions;
    // The simulated permissions report a trusted process and are installed before the window
    // manager and the launch.
    permissions.setProcessTrusted(true);
    pvl::setPermissions(&permissions);
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallWindowManager(*delegate);
    PVLInstallActionEngine(*delegate, input);
    pvl::SimEventPoster poster;
    pvl::setEventPoster(&poster);
    delegate->applicationDidFinishLaunching();
    PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
    // Performs one action and returns the input calls it caused, in order, as one text. The tap
    // switches are removed so that each expectation names only the calls under test. The match is
    // on whole entries, so "gestures off 0" survives the removal of "-gestures".
    const auto callsOf = [&](qint64 action) {
        input.calls.clear();
        dispatcher->performAction(action, nullptr);
        QStringList calls = input.calls;
        calls.removeAll("+gestures");
        calls.removeAll("-gestures");
        calls.removeAll("+clicks");
        calls.removeAll("-clicks");
        return calls.join(", ");
    };
    EXPECT_EQ(callsOf(126), "slow mouse");
    // With no row to give a duration, the seconds arrive as 0.
    EXPECT_EQ(callsOf(144), "gestures off 0");
    // Move and resize modes reach the event handler and the trackpad both.
    EXPECT_EQ(callsOf(69), "trackpad moving 1, moving 1");
    EXPECT_EQ(callsOf(70), "trackpad moving 0, moving 0");
    EXPECT_EQ(callsOf(71), "trackpad resizing 1, resizing 1");
    EXPECT_EQ(callsOf(72), "trackpad resizing 0, resizing 0");
    // A synthetic drag is the event handler's to follow.
    EXPECT_EQ(callsOf(65), "drag 6");
    // Haptic feedback says once that it has no way here.
    EXPECT_EQ(callsOf(255), "");
    // This is the second run of action 255, after the one inside callsOf, yet the log must hold a
    // single LINK line.
    dispatcher->performAction(255, nullptr);
    EXPECT_EQ(logger->messages("LINK"), QStringList{PVLUnavailableText(PVLUnavailable::HapticFeedback)});
    // The delegate ends here, while the local poster and permissions still exist; TearDown runs
    // after both are destroyed.
    delegate.reset();
    pvl::setPermissions(nullptr);
}

// The keyboard input lets go of a modifier the engine holds down itself, and of nothing
// else: a modifier the user holds is not the engine's to release.
TEST_F(ActionsStartupTest, OnlyTheEnginesOwnModifiersAreReleased)
{
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallActionEngine(*delegate, input);
    pvl::SimEventPoster poster;
    pvl::setEventPoster(&poster);
    delegate->applicationDidFinishLaunching();
    PVLActionEngine* engine = PVLShortcutter::sharedInstance()->perform();
    ASSERT_NE(engine, nullptr);

    // Nothing has been pressed by the engine yet, so asking for control posts nothing.
    engine->releaseSyntheticModifiers(pvl::EventFlags::kControl);
    EXPECT_TRUE(poster.takePostedEvents().isEmpty());
    PVLShortcutter::sharedInstance()->performAction(182, nullptr); // control down
    ASSERT_EQ(poster.takePostedEvents().size(), 1);
    // Control is held now, but shift is not, so this request posts nothing and leaves control
    // down.
    engine->releaseSyntheticModifiers(pvl::EventFlags::kShift);
    EXPECT_TRUE(poster.takePostedEvents().isEmpty());
    // Two modifiers are asked for and one is held: a single event comes out, with the control bit
    // cleared.
    engine->releaseSyntheticModifiers(pvl::EventFlags::kControl | pvl::EventFlags::kShift);
    const QList<pvl::SyntheticEvent> released = poster.takePostedEvents();
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0].flags & pvl::EventFlags::kControl, 0u);
    // The release was remembered, so a repeated request finds nothing to let go.
    engine->releaseSyntheticModifiers(pvl::EventFlags::kControl);
    EXPECT_TRUE(poster.takePostedEvents().isEmpty());
}

TEST(ActionTopicRouterTest, OperationsReachTheirHandlerElseTheFallback)
{
    // Answers with the operation's name, so the test can tell a fallback answer from the handler's
    // number.
    struct Fallback : PVLActionTopic
    {
        QVariant perform(const PVLOperation& op) override { return "fallback " + op.name; }
    } fallback;
    PVLActionTopicRouter router;
    // Adds one to the first argument: call() passes 41, so 42 proves that both the argument and
    // the result pass through the router.
    router.add("moveWindowLeft", [](const PVLOperation& op) { return QVariant(op.arguments.value(0).toInt() + 1); });
    const auto call = [&](const char* name) {
        return router.perform(PVLOperation{PVLActionTopicId::Windows, name, {41}});
    };
    EXPECT_EQ(call("moveWindowLeft").toInt(), 42);
    EXPECT_FALSE(call("moveWindowRight").isValid()); // nobody answers: logged only
    router.setFallback(&fallback);
    EXPECT_EQ(call("moveWindowRight").toString(), "fallback moveWindowRight");
    // A registered handler still comes before the fallback once one is set.
    EXPECT_EQ(call("moveWindowLeft").toInt(), 42);
}

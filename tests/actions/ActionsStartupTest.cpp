// The executable's installation of the action primitives: created by the dispatcher's
// start-up slot in place of the logging stand-in, reached by the context tracker, and
// gone with the delegate.

#include "PvlTest.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLActions.h"
#include "actions/PVLActionsStartup.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLDispatchStartupEngines.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "platform/events/EventPoster.h"
#include "platform/sim/SimEventPoster.h"

class ActionsStartupTest : public PvlTest
{
protected:
    void TearDown() override
    {
        delegate.reset();
        pvl::setEventPoster(nullptr);
        PvlTest::TearDown();
    }
    std::unique_ptr<PivolanAppDelegate> delegate = std::make_unique<PivolanAppDelegate>();
};

TEST_F(ActionsStartupTest, LaunchInstallsThePrimitivesWhereTheProgramReachesThem)
{
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallActionEngine(*delegate);
    delegate->applicationDidFinishLaunching();

    PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
    ASSERT_NE(dynamic_cast<PVLActions*>(dispatcher->perform()), nullptr);
    ASSERT_NE(delegate->switchObserver(), nullptr);
    EXPECT_NE(delegate->switchObserver()->neighbours().services, nullptr);
    EXPECT_TRUE(delegate->runningOnCatalina());
    EXPECT_FALSE(delegate->runningOnLion());

    dispatcher->performAction(265, nullptr);
    EXPECT_TRUE(defaults->boolForKey("PVLMenubarIconsHidden"));

    delegate.reset();
    EXPECT_EQ(dispatcher->perform(), nullptr);
}

TEST_F(ActionsStartupTest, ADragStillHeldIsLetGoWhenTheProgramIsDisabled)
{
    PVLInstallDispatchStartupEngines(*delegate);
    PVLInstallActionEngine(*delegate);
    pvl::SimEventPoster poster;
    pvl::setEventPoster(&poster);
    delegate->applicationDidFinishLaunching();

    PVLShortcutter::sharedInstance()->performAction(65, nullptr); // start drag
    ASSERT_EQ(poster.postedEvents().size(), 1);
    EXPECT_EQ(poster.takePostedEvents()[0].type, pvl::SyntheticEvent::Type::LeftMouseDown);
    delegate->disable();
    const QList<pvl::SyntheticEvent> released = poster.takePostedEvents();
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0].type, pvl::SyntheticEvent::Type::LeftMouseUp);
    delegate.reset();
    EXPECT_TRUE(poster.takePostedEvents().isEmpty());
}

TEST(ActionTopicRouterTest, OperationsReachTheirHandlerElseTheFallback)
{
    struct Fallback : PVLActionTopic
    {
        QVariant perform(const PVLOperation& op) override { return "fallback " + op.name; }
    } fallback;
    PVLActionTopicRouter router;
    router.add("moveWindowLeft", [](const PVLOperation& op) { return QVariant(op.arguments.value(0).toInt() + 1); });
    const auto call = [&](const char* name) {
        return router.perform(PVLOperation{PVLActionTopicId::Windows, name, {41}});
    };
    EXPECT_EQ(call("moveWindowLeft").toInt(), 42);
    EXPECT_FALSE(call("moveWindowRight").isValid()); // nobody answers: logged only
    router.setFallback(&fallback);
    EXPECT_EQ(call("moveWindowRight").toString(), "fallback moveWindowRight");
    EXPECT_EQ(call("moveWindowLeft").toInt(), 42);
}

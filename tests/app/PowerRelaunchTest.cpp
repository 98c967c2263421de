#include "PowerTestSupport.h"

#include <QWidget>

// Restarting the program: through the relaunch helper, and without it.
class PowerRelaunchTest : public PowerTest
{
protected:
    void SetUp() override
    {
        PowerTest::SetUp();
        startsBefore = processes->starts().size(); // the launch started its helper
    }
    // What was started since the launch.
    QList<pvl::SimProcessTable::Start> starts() const { return processes->starts().mid(startsBefore); }
    qsizetype startsBefore = 0;
};

TEST_F(PowerRelaunchTest, HelperRestartsAfterThisProcessEnds)
{
    processes->addApplication("com.diduzuro.PVLRelaunch");
    delegate->restartApp();
    EXPECT_EQ(restartRequests(), 1);
    EXPECT_TRUE(delegate->willRestart());
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    EXPECT_EQ(logLinesTagged("xw").mid(logLinesTagged("xw").indexOf("should relaunch")),
              (QStringList{"should relaunch", "PVLRelaunch found", "PVLRelaunch call seems successfull"}));
    advance(0.009);
    EXPECT_FALSE(calls.list.contains("terminated"));
    advance(0.001);
    EXPECT_TRUE(calls.list.contains("terminated"));
    // This process ended: no forced start of another copy.
    advance(2);
    EXPECT_TRUE(starts().isEmpty());
}

TEST_F(PowerRelaunchTest, WithoutTheHelperTheProgramIsStartedDirectly)
{
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt > 1) {
            freshStart(); // the help counter stays in the settings...
            defaults->setInteger("PVLRelaunchHelp", attempt - 1); // ...which freshStart removed
        }
        delegate->relaunchNow();
        ASSERT_EQ(desktop.alertsShown().size(), attempt);
        const auto alert = desktop.alertsShown().last();
        EXPECT_EQ(alert.messageText, "Could not restart");
        EXPECT_EQ(alert.buttons, QStringList{"Ok"});
        // The helper's folder is shown the first three times only.
        EXPECT_EQ(desktop.revealedPaths().size(), std::min(attempt, 3));
        EXPECT_EQ(defaults->integerForKey("PVLRelaunchHelp"), std::min(attempt, 3));
        EXPECT_GE(desktop.activationCount(), 1);

        advance(1.49);
        EXPECT_TRUE(starts().isEmpty());
        advance(0.01);
        ASSERT_EQ(starts().size(), 1);
        // The program itself, with an argument list: no shell reads its path.
        EXPECT_EQ(starts()[0].program, PivolanAppDelegate::programPath());
        EXPECT_TRUE(starts()[0].arguments.isEmpty());
        EXPECT_TRUE(calls.list.contains("terminated"));
        EXPECT_TRUE(logLinesTagged("xw").contains("forcing relaunch due to unkown issue"));
    }
    EXPECT_EQ(desktop.revealedPaths().last(), PivolanAppDelegate::relaunchHelperPath());
}

TEST_F(PowerRelaunchTest, ForcedRestartFollowsADelayedQuitButNotACancelledOne)
{
    struct Case
    {
        const char* name;
        bool saveFails;
        bool restarted;
    };
    // A quit that waits for sync still ends in the forced restart; a quit the user
    // cancelled after a failed save keeps this copy, with its unsaved changes, running.
    const Case cases[] = {{"quit waits for sync", false, true}, {"quit cancelled", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStart();
        startsBefore = processes->starts().size();
        processes->addApplication("com.diduzuro.PVLRelaunch");
        openStore();
        context->insert<Preset>()->setName("Unsaved");
        delegate->engineRegistry().services.processPendingSyncChanges = [](std::function<void()>) { return true; };
        if (c.saveFails) {
            breakTheStoreFile();
            desktop.queueAlertResponse({1}); // "Cancel"
        }
        delegate->relaunchNow();
        advance(0.01);
        EXPECT_FALSE(calls.list.contains("terminated"));
        advance(1.49);
        EXPECT_EQ(starts().size(), c.restarted ? 1 : 0);
        if (c.restarted) {
            EXPECT_EQ(starts()[0].program, PivolanAppDelegate::programPath());
        }
        if (!c.restarted) {
            EXPECT_FALSE(calls.list.contains("terminated")); // the copy with the changes runs on
        }
        EXPECT_EQ(context->hasChanges(), c.saveFails);
    }
}

TEST_F(PowerRelaunchTest, RestartFromAWindowClosesIt)
{
    QWidget window;
    auto* button = new QWidget(&window);
    window.show();
    processes->addApplication("com.diduzuro.PVLRelaunch");
    delegate->restartApp(button);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(restartRequests(), 1);
}

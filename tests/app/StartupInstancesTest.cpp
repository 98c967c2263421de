/*
 * Checks how copies of the program find and end one another, and how the relaunch helper is
 * started. There are two ways to end a copy: an announcement on the bus makes an older copy of the
 * same user quit by itself, while killAllOtherInstances() goes through the process table by
 * application identifier. The fixture's process table records every end and start in order, and
 * advance() moves time across the three second waits that both the sweep and the helper's second
 * attempt use.
 */
#include "StartupTestSupport.h"

// Other copies of the program and the relaunch helper.
class StartupInstancesTest : public StartupTest
{
protected:
    // Returns the whole posts rather than a count, so that tests can look at the user info as
    // well.
    QList<pvl::InMemoryNotificationBus::Posted> announcements() const
    {
        QList<pvl::InMemoryNotificationBus::Posted> out;
        for (const auto& p : bus.log())
            if (p.name == "PivolanInstanceStarted")
                out << p;
        return out;
    }
};

TEST_F(StartupInstancesTest, AnnouncesItselfWithTheUserId)
{
    // Set before the launch, because the launch takes the user id and puts it in the announcement.
    processes->setCurrentUserId(1234);
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(PivolanAppDelegate::launchedForUserID(), 1234u);
    EXPECT_EQ(processes->applicationProcesses("com.diduzuro.Pivolan"), QList<qint64>{processes->currentProcessId()});
    const auto posted = announcements();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted[0].darwin);
    EXPECT_EQ(posted[0].userInfo.value("userId").toLongLong(), 1234);
    EXPECT_EQ(takeCalls().count("terminate"), 0); // its own announcement does not end it
}

TEST_F(StartupInstancesTest, NewerCopyOfTheSameUserEndsTheOlderOne)
{
    delegate->applicationDidFinishLaunching();
    takeCalls();

    // A second copy on the same bus (as another process would be).
    PivolanAppDelegate newer;
    StartupCalls newerCalls;
    // The second copy keeps its own record, so the checks below can tell which of the two was
    // ended.
    newer.terminateHandler = [&] { newerCalls("terminate"); };
    // This one call both listens and announces: the older copy receives the post and quits, while
    // the newer one must not react to it.
    newer.listenToOtherPVLInstanceLaunches();

    EXPECT_EQ(takeCalls(), QStringList{"terminate"});
    EXPECT_TRUE(newerCalls.list.isEmpty());
    EXPECT_TRUE(logLinesTagged("LAUNCH").contains("quit: a newer Pivolan instance started"));
}

TEST_F(StartupInstancesTest, AnnouncementsThatDoNotEndThisCopy)
{
    struct Case
    {
        const char* name;
        QVariantMap userInfo;
    };
    // Each case names a different instance, so none is passed over as this copy's own post. What
    // remains to decide is the user id: 99 is not 1000, one is absent, and "me" is no number.
    const Case cases[] = {
        {"another user's copy", {{"userId", 99}, {"instance", "other"}}},
        {"no user id", {{"instance", "other"}}},
        {"not a number", {{"userId", "me"}, {"instance", "other"}}},
    };
    processes->setCurrentUserId(1000);
    // This copy has now announced itself, so a post with the matching user id would end it.
    delegate->listenToOtherPVLInstanceLaunches();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        distributed->post("PivolanInstanceStarted", {}, c.userInfo);
        EXPECT_FALSE(takeCalls().contains("terminate"));
    }
}

TEST_F(StartupInstancesTest, AnnouncementBeforeItsOwnComesFromAnOlderCopy)
{
    // The user id matches the one in the message below, so only the order of the announcements
    // keeps this copy running.
    processes->setCurrentUserId(1000);
    // Delivered before this copy announced itself: the older copy is ended by this one's
    // sweep of the process table, not the other way round.
    delegate->pivolanInstanceLaunched({{"userId", 1000}, {"instance", "older"}});
    EXPECT_FALSE(takeCalls().contains("terminate"));
}

TEST_F(StartupInstancesTest, EndsOtherCopiesAndOldHelpersButNeverItself)
{
    const qint64 own = processes->currentProcessId();
    // Puts this process in the table under the same identifier as the others, so the sweep really
    // meets it and has to leave it out.
    processes->registerApplication("com.diduzuro.Pivolan");
    const qint64 other = processes->addApplication("com.diduzuro.Pivolan");
    const qint64 edition = processes->addApplication("com.diduzuro.pivolan-keldora");
    const qint64 helper1 = processes->addApplication("com.diduzuro.PVLRelaunch");
    const qint64 helper2 = processes->addApplication("com.diduzuro.PVLRelaunch");
    // Begins with the program's identifier but goes on, so a match by prefix would wrongly end it.
    const qint64 unrelated = processes->addApplication("com.diduzuro.PivolanNotes");
    const qint64 stubborn = processes->addApplication("com.diduzuro.Pivolan");
    // Stays in the table after a polite request, which makes the forced second step necessary.
    processes->setIgnoresTermination(stubborn);

    delegate->killAllOtherInstances();
    // Copies are asked to end (so they save); helpers are ended at once.
    auto ended = [this] {
        QList<std::pair<qint64, bool>> out;
        for (const auto& e : processes->ends())
            out << std::make_pair(e.pid, e.forced);
        return out;
    };
    // The order is part of the check: first the copies with the main identifier, as they were
    // added, then the other edition, then the helpers. The flag is true where the end was forced.
    EXPECT_EQ(ended(),
              (QList<std::pair<qint64, bool>>{
                  {other, false}, {stubborn, false}, {edition, false}, {helper1, true}, {helper2, true}}));

    // A copy still there after the grace time is ended at once; the others are not
    // touched again.
    advance(2.9);
    // Still the five ends from the sweep at 2.9 seconds; the sixth comes at 3.0.
    EXPECT_EQ(processes->ends().size(), 5);
    advance(0.1);
    EXPECT_EQ(ended().mid(5), (QList<std::pair<qint64, bool>>{{stubborn, true}}));

    EXPECT_EQ(processes->applicationProcesses("com.diduzuro.Pivolan"), QList<qint64>{own});
    EXPECT_EQ(processes->applicationProcesses("com.diduzuro.PivolanNotes"), QList<qint64>{unrelated});
    EXPECT_TRUE(processes->applicationProcesses("com.diduzuro.PVLRelaunch").isEmpty());
    // One line for each process in the first round. The forced end of the stubborn copy adds none.
    EXPECT_EQ(logLinesTagged("LAUNCH"),
              (QStringList{"quit other Pivolan instance", "quit other Pivolan instance",
                           "quit other Pivolan Keldora instance", "closing previous instance of Pivolan relaunch",
                           "closing previous instance of Pivolan relaunch"}));
}

TEST_F(StartupInstancesTest, StartsTheHelperWithTheProgramPathAndTriesAgainOnce)
{
    const QString helper = PivolanAppDelegate::relaunchHelperPath();
    const QStringList args = {"-pvlPath", QCoreApplication::applicationFilePath()};
    // The helper is expected in the same folder as the program's own executable.
    EXPECT_EQ(QFileInfo(helper).fileName(), "pivolan-relaunch");
    EXPECT_EQ(QFileInfo(helper).absolutePath(), QCoreApplication::applicationDirPath());

    // Running: no second attempt.
    processes->setIdentifierForProgram(helper, "com.diduzuro.PVLRelaunch");
    delegate->launchPVLRelaunchApp();
    advance(3);
    ASSERT_EQ(processes->starts().size(), 1);
    EXPECT_EQ(processes->starts()[0].program, helper);
    EXPECT_EQ(processes->starts()[0].arguments, args);

    // Missing: one more attempt after 3 seconds, and the launch goes on.
    freshStart();
    processes->setProgramMissing(helper);
    delegate->launchPVLRelaunchApp();
    // The attempts fall at 0 and 3.0 seconds, so there is still one at 2.9. Ten more seconds bring
    // no third, which shows that the retry does not repeat itself.
    advance(2.9);
    EXPECT_EQ(processes->starts().size(), 1);
    advance(0.1);
    ASSERT_EQ(processes->starts().size(), 2);
    EXPECT_EQ(processes->starts()[1].arguments, args);
    advance(10);
    EXPECT_EQ(processes->starts().size(), 2);
}

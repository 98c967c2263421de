// End to end, with real processes on a private session bus (run under dbus-run-session):
// a second copy of the program ends the first, the relaunch helper restarts the program,
// and the liveness question is answered.

#include "ProgramUnderTest.h"

#include "platform/core/DistributedNotificationCenter.h"

#include <QDBusConnection>

namespace {

class StartupEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(pivolan.home.isValid());
        center = std::make_unique<pvl::DBusDistributedCenter>();
        ASSERT_TRUE(center->isConnected());
        center->addObserver("PivolanInstanceStarted",
                            [this](const QString&, const QString&, const QVariantMap& info) { announcements << info; });
        center->addDarwinObserver("com.diduzuro.Pivolan.isStillAlive", [this](const QString&) { ++livenessAnswers; });
    }

    void TearDown() override { pivolan.endAll(); }

    QProcess* startProgram() { return pivolan.start(); }
    static bool waitUntil(const std::function<bool()>& condition) { return ProgramUnderTest::waitUntil(condition); }

    static constexpr int kTimeoutMs = ProgramUnderTest::kTimeoutMs;
    ProgramUnderTest pivolan;
    pvl::SystemProcessTable& table = pivolan.table;
    std::unique_ptr<pvl::DBusDistributedCenter> center;
    QList<QVariantMap> announcements;
    int livenessAnswers = 0;
};

TEST_F(StartupEndToEndTest, SecondCopyEndsTheFirst)
{
    QProcess* first = startProgram();
    ASSERT_TRUE(waitUntil([&] { return announcements.size() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return !table.applicationProcesses("com.diduzuro.PVLRelaunch").isEmpty(); }));
    const QList<qint64> firstHelpers = table.applicationProcesses("com.diduzuro.PVLRelaunch");

    QProcess* second = startProgram();
    ASSERT_TRUE(first->waitForFinished(kTimeoutMs));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit); // it ended by its own quit path
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(second->state(), QProcess::Running);

    ASSERT_TRUE(waitUntil([&] { return announcements.size() >= 2; }));
    const auto& older = announcements[announcements.size() - 2];
    const auto& newer = announcements.last();
    EXPECT_EQ(older.value("userId").toLongLong(), qint64(table.currentUserId()));
    EXPECT_EQ(newer.value("userId").toLongLong(), qint64(table.currentUserId()));
    EXPECT_NE(older.value("instance"), newer.value("instance"));

    // The old helper is gone and the new copy runs a helper of its own.
    ASSERT_TRUE(waitUntil([&] {
        const auto helpers = table.applicationProcesses("com.diduzuro.PVLRelaunch");
        return helpers.size() == 1 && !firstHelpers.contains(helpers.first());
    }));
    EXPECT_EQ(table.applicationProcesses("com.diduzuro.Pivolan"), QList<qint64>{second->processId()});
}

TEST_F(StartupEndToEndTest, HelperRestartsTheProgram)
{
    QProcess* running = startProgram();
    ASSERT_TRUE(waitUntil([&] { return announcements.size() >= 1; }));
    const qsizetype before = announcements.size();
    ASSERT_TRUE(waitUntil([&] { return !table.applicationProcesses("com.diduzuro.PVLRelaunch").isEmpty(); }));

    // The liveness question is answered.
    const int answersBefore = livenessAnswers;
    center->postDarwin("com.diduzuro.Pivolan.stillAlive");
    EXPECT_TRUE(waitUntil([&] { return livenessAnswers > answersBefore; }));

    // The program asks for a restart and ends; the helper starts it again.
    center->postDarwin("com.diduzuro.Pivolan.restart");
    running->terminate();
    ASSERT_TRUE(running->waitForFinished(kTimeoutMs));
    ASSERT_TRUE(waitUntil([&] { return announcements.size() > before; }));
    const QList<qint64> now = table.applicationProcesses("com.diduzuro.Pivolan");
    ASSERT_EQ(now.size(), 1);
    EXPECT_NE(now.first(), running->processId());
    EXPECT_NE(announcements[before - 1].value("instance"), announcements.last().value("instance"));
}

} // namespace

/*
 * Checks when a helper restarts a program: a request starts it again once its process has left the
 * table or a time limit has passed, and a program that leaves without a request ends the helper
 * with no start. The fixture installs a simulated process table, adds the program to it and only
 * then starts the helper, whose end arrives as a status number in a list. Tests move time with
 * advance() and compare that list with the starts the table recorded.
 */
#include "../app/QtPrinters.h"
#include "PvlTest.h"

#include "platform/sim/SimProcessTable.h"
#include "relaunch/PVLRelaunchHelper.h"

#include <QCoreApplication>

class RelaunchHelperTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setProcessTable(&processes);
        programPid = processes.addApplication("com.diduzuro.Pivolan");
        helper = std::make_unique<PVLRelaunchHelper>(program, *distributed, [this](int status) { statuses << status; });
        helper->start();
    }
    void TearDown() override
    {
        // The helper goes first, while the table and the notification object it was given still
        // exist. The global table pointer is cleared next, because it points at a member of this
        // fixture.
        helper.reset();
        pvl::setProcessTable(nullptr);
        PvlTest::TearDown();
    }
    QStringList startedPrograms() const
    {
        QStringList out;
        for (const auto& s : processes.starts())
            out << s.program + (s.arguments.isEmpty() ? QString() : " " + s.arguments.join(' '));
        return out;
    }

    const QString program = "/opt/pivolan/pivolan";
    pvl::SimProcessTable processes;
    qint64 programPid = 0;
    std::unique_ptr<PVLRelaunchHelper> helper;
    QList<int> statuses;
};

TEST_F(RelaunchHelperTest, RestartsTheProgramOnceItHasEnded)
{
    distributed->postDarwin("com.diduzuro.Pivolan.restart");
    advance(1);
    EXPECT_TRUE(startedPrograms().isEmpty()); // still running: it waits
    processes.removeProcess(programPid);
    advance(0.1);
    EXPECT_EQ(startedPrograms(), QStringList{program}); // no arguments, no shell
    EXPECT_EQ(statuses, QList<int>{0});
    // Done: a second request starts nothing more.
    distributed->postDarwin("com.diduzuro.Pivolan.restart");
    advance(20);
    EXPECT_EQ(startedPrograms().size(), 1);
    EXPECT_EQ(statuses, QList<int>{0});
}

TEST_F(RelaunchHelperTest, ProgramThatDoesNotEndIsStartedAnywayAfterTheLimit)
{
    helper->restartRequested();
    helper->restartRequested();
    // The limit is ten seconds from the request: 9.9 s is still short of it, and the next 0.1 s
    // reaches it.
    advance(9.9);
    EXPECT_TRUE(startedPrograms().isEmpty());
    advance(0.1);
    EXPECT_EQ(startedPrograms(), QStringList{program});
    EXPECT_EQ(statuses, QList<int>{0});
}

TEST_F(RelaunchHelperTest, FailedStartEndsWithAnError)
{
    processes.setProgramMissing(program);
    processes.removeProcess(programPid);
    // The program is already gone, so the start is tried and its failure reported within this
    // call, with no advance().
    helper->restartRequested();
    EXPECT_EQ(statuses, QList<int>{1});
}

TEST_F(RelaunchHelperTest, EndsWhenTheProgramIsGoneWithoutAsking)
{
    advance(10);
    EXPECT_TRUE(statuses.isEmpty());
    processes.removeProcess(programPid);
    // Nobody asked for a restart, so the helper has to notice the missing process by itself within
    // these two seconds.
    advance(2);
    EXPECT_EQ(statuses, QList<int>{0});
    EXPECT_TRUE(startedPrograms().isEmpty());
}

TEST(RelaunchHelperArgumentsTest, TakesOnlyAnAbsoluteExecutable)
{
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;
    const QString plain = dir.path() + "/plain";
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Readable and writable but not executable, so this absolute, existing path can fail on the
    // execute permission alone.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.close();
    struct Case
    {
        QStringList arguments;
        QString expected;
    };
    const Case cases[] = {
        {{"helper", "-pvlPath", self}, self},
        {{"helper", "-x", "1", "-pvlPath", self}, self},
        {{"helper"}, {}},
        {{"helper", "-pvlPath"}, {}},
        {{"helper", "-pvlPath", "relative/pivolan"}, {}},
        {{"helper", "-pvlPath", "/nonexistent/pivolan"}, {}},
        {{"helper", "-pvlPath", plain}, {}}, // not executable
        {{"helper", "-pvlPath", dir.path()}, {}}, // a folder
        {{"-pvlPath", self}, {}}, // the program name comes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(PVLRelaunchHelper::programPathFromArguments(c.arguments), c.expected);
    }
}

// End to end, with real processes on a private session bus (run under dbus-run-session):
// a restart of the program starts a new process, through the relaunch helper and, without
// it, directly. The program is this test process with its application delegate; the
// program the restart starts is a small script that writes down its process id.

#include "PvlTest.h"
#include "PvlWaitUntil.h"

#include "app/PivolanAppDelegate.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/process/ProcessTable.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>

namespace {

constexpr int kTimeoutMs = 60000;
const char* const kProgramIdentifier = "com.diduzuro.Pivolan";
const char* const kHelperIdentifier = "com.diduzuro.PVLRelaunch";

class PowerRelaunchEndToEndTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        helper = qEnvironmentVariable("PVL_RELAUNCH");
        ASSERT_FALSE(helper.isEmpty()) << "PVL_RELAUNCH names the relaunch helper";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        center = std::make_unique<pvl::DBusDistributedCenter>();
        ASSERT_TRUE(center->isConnected());
        pvl::DistributedNotificationCenter::setShared(center.get());
        pvl::setProcessTable(&table);
        // No helper of an earlier test is left.
        ASSERT_TRUE(pvlWaitUntil([this] { return table.applicationProcesses(kHelperIdentifier).isEmpty(); }));

        // The program a restart starts: it writes its process id beside itself.
        stub = homePath() + "/restarted-program";
        pidFile = stub + ".pid";
        QFile script(stub);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ > \"$0.pid\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->setRelaunchProgramPath(stub);
        delegate->terminateHandler = [this] {
            ended = true;
            // The program's process is gone for the session.
            QDBusConnection::sessionBus().interface()->unregisterService(kProgramIdentifier);
        };
    }
    void TearDown() override
    {
        delegate.reset();
        if (helperProcess.state() != QProcess::NotRunning) {
            helperProcess.kill();
            helperProcess.waitForFinished(kTimeoutMs);
        }
        pvl::setProcessTable(nullptr);
        pvl::DistributedNotificationCenter::setShared(distributed.get());
        center.reset();
        PvlTest::TearDown();
    }

    // The process id the restarted program wrote, 0 before it did.
    qint64 restartedPid() const
    {
        QFile f(pidFile);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readAll().trimmed().toLongLong();
    }

    QString helper;
    QString stub;
    QString pidFile;
    std::unique_ptr<pvl::DBusDistributedCenter> center;
    pvl::SystemProcessTable table;
    QProcess helperProcess;
    std::unique_ptr<PivolanAppDelegate> delegate;
    bool ended = false;
};

TEST_F(PowerRelaunchEndToEndTest, HelperStartsANewProcessOnceThisOneHasEnded)
{
    table.registerApplication(kProgramIdentifier);
    helperProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    helperProcess.start(helper, {"-pvlPath", stub});
    ASSERT_TRUE(helperProcess.waitForStarted(kTimeoutMs));
    ASSERT_TRUE(pvlWaitUntil([this] { return !table.applicationProcesses(kHelperIdentifier).isEmpty(); }));

    delegate->restartApp();
    EXPECT_TRUE(delegate->willRestart());
    advance(0.01);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(desktop.alertsShown().isEmpty());

    ASSERT_TRUE(pvlWaitUntil([this] { return restartedPid() > 0; }));
    EXPECT_NE(restartedPid(), QCoreApplication::applicationPid());
    EXPECT_NE(restartedPid(), helperProcess.processId());
    // Its work done, the helper ends.
    ASSERT_TRUE(pvlWaitUntil([this] { return helperProcess.state() == QProcess::NotRunning; }));
    EXPECT_EQ(helperProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helperProcess.exitCode(), 0);
}

TEST_F(PowerRelaunchEndToEndTest, WithoutTheHelperTheProgramStartsANewProcessItself)
{
    delegate->relaunchNow();
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown()[0].messageText, "Could not restart");
    advance(1.5);
    EXPECT_TRUE(ended);
    ASSERT_TRUE(pvlWaitUntil([this] { return restartedPid() > 0; }));
    EXPECT_NE(restartedPid(), QCoreApplication::applicationPid());
}

} // namespace

// The application and system-control actions against real peers of a private session
// bus: the desktop's trash filled with gio, distributed notifications read by
// dbus-monitor, shell commands, and the unlock password stored with secret-tool in a
// keyring daemon and read back through QtKeychain.

#include "../actions/AppActionsTest.h"

#include "PvlKeyringDaemon.h"
#include "PvlWaitUntil.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/secretservice/SecretServiceKeychain.h"
#include "platform/x11/LinuxSystemControls.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

class LinuxAppActionsTest : public appstest::AppActionsTest
{
protected:
    void TearDown() override
    {
        for (QProcess* p : m_processes) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        AppActionsTest::TearDown();
    }
    // A child process ended by pid at the end of the test.
    QProcess* start(const QString& program, const QStringList& arguments)
    {
        auto* p = new QProcess;
        m_processes << p;
        p->start(program, arguments);
        return p;
    }
    static bool has(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }
    Gesture* rowWith(qint64 action, const QString& launchPath)
    {
        Gesture* g = row(action);
        g->setLaunchPath(launchPath);
        return g;
    }

    QList<QProcess*> m_processes;
};

TEST_F(LinuxAppActionsTest, TrashFilledWithGioIsEmptied)
{
    ASSERT_TRUE(has("gio")) << "gio (libglib2.0-bin)";
    pvl::LinuxSystemControls linuxControls(nullptr);
    pvl::setSystemControls(&linuxControls);
    makeApps();
    const QString trash = pvl::homeTrashFolder();
    QStringList names = {"report.txt", "folder"};
    QFile(homePath() + "/report.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(homePath() + "/folder/inner");
    QFile(homePath() + "/folder/inner/deep.txt").open(QIODevice::WriteOnly);
    for (const QString& name : names) {
        QProcess gio;
        gio.start("gio", {"trash", homePath() + "/" + name});
        ASSERT_TRUE(gio.waitForFinished(30000));
        ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
        ASSERT_TRUE(QFileInfo::exists(trash + "/files/" + name)) << trash.toStdString();
        ASSERT_TRUE(QFileInfo::exists(trash + "/info/" + name + ".trashinfo"));
    }
    actions->performActionReal(156, row(156), {}, {});
    EXPECT_TRUE(pvlWaitUntil([&] { return QDir(trash + "/files").isEmpty() && QDir(trash + "/info").isEmpty(); }));
    // gio sees an empty trash too.
    QProcess list;
    list.start("gio", {"list", "trash://"});
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_EQ(list.readAllStandardOutput().trimmed(), QByteArray());
    pvl::setSystemControls(&controls);
}

TEST_F(LinuxAppActionsTest, PostedNotificationReachesDbusMonitor)
{
    ASSERT_TRUE(has("dbus-monitor")) << "dbus-monitor (dbus)";
    pvl::DBusDistributedCenter center;
    ASSERT_TRUE(center.isConnected());
    pvl::DistributedNotificationCenter::setShared(&center);
    makeApps();
    QProcess* monitor =
        start("dbus-monitor", {"--session", "type='signal',interface='org.pivolan.DistributedNotification'"});
    QByteArray seen;
    // dbus-monitor announces itself (its name on the bus) once it listens.
    ASSERT_TRUE(pvlWaitUntil([&] {
        monitor->waitForReadyRead(20);
        seen += monitor->readAllStandardOutput();
        return seen.contains("NameAcquired") || monitor->state() != QProcess::Running;
    }));
    actions->performActionReal(136, rowWith(136, "com.example.build finished"), {}, {});
    EXPECT_TRUE(pvlWaitUntil([&] {
        monitor->waitForReadyRead(20);
        seen += monitor->readAllStandardOutput();
        return seen.contains("string \"com.example.build finished\"");
    })) << seen.toStdString();
    EXPECT_TRUE(seen.contains("member=Posted"));
    pvl::DistributedNotificationCenter::setShared(nullptr);
}

TEST_F(LinuxAppActionsTest, ShellCommandsRunBlockingAndNot)
{
    makeApps();
    const QString dir = homePath();
    // Blocking: the file is there when the action returns.
    actions->performActionReal(246, rowWith(246, "cd '" + dir + "' && printf '%s' \"$((6*7))\" > blocking.txt"), {},
                               {});
    QFile blocking(dir + "/blocking.txt");
    ASSERT_TRUE(blocking.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocking.readAll(), "42");

    // Not blocking: the command waits for a line on a pipe the test writes only after
    // the action has returned.
    ASSERT_EQ(QProcess::execute("mkfifo", {dir + "/go"}), 0);
    actions->performActionReal(137, rowWith(137, "cd '" + dir + "' && read line < go && echo \"$line\" > after.txt"),
                               {}, {});
    EXPECT_FALSE(QFileInfo::exists(dir + "/after.txt"));
    QFile go(dir + "/go");
    ASSERT_TRUE(go.open(QIODevice::WriteOnly)); // waits for the command to open its end
    go.write("released\n");
    go.close();
    EXPECT_TRUE(pvlWaitUntil([&] {
        QFile after(dir + "/after.txt");
        return after.open(QIODevice::ReadOnly) && after.readAll() == "released\n";
    }));
}

TEST_F(LinuxAppActionsTest, UnlockPasswordFromTheKeyringIsTyped)
{
    PvlKeyringDaemon keyring;
    const QString why = keyring.start("unlock-test-keyring");
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    // The item as the unlock action's form stores it: service and account "Pivolan".
    QProcess store;
    store.start(
        "secret-tool",
        {"store", "--label=Pivolan unlock password", "user", "Pivolan", "server", "Pivolan", "type", "plaintext"});
    ASSERT_TRUE(store.waitForStarted(30000));
    store.write("kc pass 7");
    store.closeWriteChannel();
    ASSERT_TRUE(store.waitForFinished(30000));
    ASSERT_EQ(store.exitCode(), 0) << store.readAllStandardError().toStdString();

    pvl::SecretServiceKeychain secrets;
    pvl::Keychain::setShared(&secrets);
    makeApps();
    controls.setSessionLocked(true);
    controlActions->unlockScreen();
    const QString typed = "text:typeString:withDelay:(kc pass 7,40000)";
    QStringList lines;
    EXPECT_TRUE(pvlWaitUntil([&] {
        lines += take();
        return lines.contains(typed);
    })) << lines.join('\n').toStdString();
    pvl::Keychain::setShared(&keychain);
    // Nothing of it in the log.
    for (const QString& line : logged("ACT"))
        EXPECT_FALSE(line.contains("kc pass"));
}

} // namespace

// End to end, on a private session bus (run under dbus-run-session): dbus-send, as any
// other program of the session would, posts distributed notifications; the host process
// (the program's notification centre, dispatcher and notification-trigger observer over a
// store with type-607 rows) fires the row of a watched name and nothing else.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 60000;

class NotificationTriggerEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = qEnvironmentVariable("PVL_NOTIFICATION_HOST");
        ASSERT_FALSE(host.isEmpty()) << "PVL_NOTIFICATION_HOST names the host program";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        dbusSend = QStandardPaths::findExecutable("dbus-send");
        ASSERT_FALSE(dbusSend.isEmpty()) << "dbus-send is part of the dbus package";
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(kTimeoutMs);
        }
    }

    // Reads the host's output until a line starts with prefix; that line, or nothing
    // when the host ended or the time ran out.
    QString waitForLine(const QString& prefix)
    {
        const QDeadlineTimer deadline(kTimeoutMs);
        while (!deadline.hasExpired()) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                lines << line;
                if (line.startsWith(prefix))
                    return line;
            }
            if (process.state() == QProcess::NotRunning)
                return {};
            process.waitForReadyRead(200);
        }
        return {};
    }

    // Posts the notification the way the program's centre expects it on the bus.
    void post(const QString& name)
    {
        const int status = QProcess::execute(dbusSend, {"--session", "--type=signal", "/",
                                                        "org.pivolan.DistributedNotification.Posted",
                                                        "string:" + name, "string:", "string:{}"});
        ASSERT_EQ(status, 0) << "dbus-send failed for " << name.toStdString();
    }

    QString host;
    QString dbusSend;
    QProcess process;
    QStringList lines;
};

TEST_F(NotificationTriggerEndToEndTest, WatchedNameFromAnotherProcessFiresItsTrigger)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardOutput);
    process.start(host, {});
    ASSERT_TRUE(process.waitForStarted(kTimeoutMs));
    const QString watching = waitForLine("watching ");
    ASSERT_EQ(watching, "watching PivolanE2E.OtherApp,PivolanE2E.Watched") << lines.join('\n').toStdString();

    post("PivolanE2E.Unwatched");
    post("PivolanE2E.OtherApp"); // a row of an app that is not frontmost
    post("PivolanE2E.Watched");
    EXPECT_EQ(waitForLine("fired "), "fired 1 PivolanE2E.Watched") << lines.join('\n').toStdString();

    // Posted after the others from the same kind of sender; once it has fired, the earlier
    // notifications have been handled and fired nothing.
    post("PivolanE2E.Watched");
    EXPECT_EQ(waitForLine("fired "), "fired 1 PivolanE2E.Watched");
    EXPECT_EQ(lines.filter("fired ").size(), 2) << lines.join('\n').toStdString();
}

} // namespace

// End to end, on a private session bus (run under dbus-run-session): the program's
// script-runner clients against the real runner services the bus starts, on the
// program's virtual clock.

#include "ScriptRunnerBus.h"

#include "PvlTest.h"
#include "actions/PVLScriptRunnerClients.h"
#include "app/PVLLog.h"
#include "app/PVLLogger.h"

#include <csignal>
#include <mutex>

namespace {

using namespace scriptrunnerbus;

const QString kCounter = "var n = (n || 0) + 1; n";
const QString kAllRunners[] = {kGeneralRunner, kAppleScriptRunner, kShellRunner};

// The answer of one request, which arrives on the clients' own thread.
class Answer
{
public:
    PVLReply reply()
    {
        return [this](const QVariant& value) {
            std::lock_guard lock(m_mutex);
            ++m_calls;
            m_value = value;
        };
    }
    bool answered() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls > 0;
    }
    // Waits for the answer.
    QVariant value() const
    {
        EXPECT_TRUE(pvlWaitUntil([&] { return answered(); }, kTimeoutMs));
        std::lock_guard lock(m_mutex);
        EXPECT_EQ(m_calls, 1);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    int m_calls = 0;
    QVariant m_value;
};

class ScriptRunnerClientsTest : public PvlTest
{
protected:
    static void SetUpTestSuite()
    {
        installServicesAndBecomeTheProgram();
        servicesFolder() = PVLScriptRunnerServicesFolder();
        // Files parked by a run that was stopped midway would keep the folder from being
        // parked again.
        QDir(servicesFolder() + ".parked").removeRecursively();
    }
    static QString& servicesFolder()
    {
        static QString folder;
        return folder;
    }

    void SetUp() override
    {
        PvlTest::SetUp();
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
    }
    void TearDown() override
    {
        clients.reset();
        PVLLogRemoveLogger(logger);
        PvlTest::TearDown();
    }

    void startClients()
    {
        clients = std::make_unique<PVLScriptRunnerClients>();
        ASSERT_TRUE(pvlWaitUntil(
            [] {
                return std::all_of(std::begin(kAllRunners), std::end(kAllRunners),
                                   [](const QString& s) { return servicePid(s) != 0; });
            },
            kTimeoutMs));
    }

    // How often the text occurs in the log written so far.
    int occurrencesInLog(const QString& text) const
    {
        PVLLogFlush();
        int n = 0;
        for (const QString& path : logger->sortedLogFilePaths()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                n += QString::fromUtf8(file.readAll()).count(text);
        }
        return n;
    }
    QString logText() const
    {
        PVLLogFlush();
        QString text;
        for (const QString& path : logger->sortedLogFilePaths()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    // Lines of the log whose message is exactly this text.
    int logged(const QString& message) const { return occurrencesInLog("|" + message + "|"); }
    bool waitLogged(const QString& message, int times) const
    {
        return pvlWaitUntil([&] { return logged(message) >= times; }, kTimeoutMs);
    }

    // True while the process is on a processor rather than waiting for events.
    static bool isRunning(qint64 pid)
    {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "R";
    }

    static void endService(const QString& service, int signal)
    {
        const qint64 pid = servicePid(service);
        ASSERT_NE(pid, 0) << service.toStdString();
        ::kill(pid_t(pid), signal);
        ASSERT_TRUE(pvlWaitUntil([&] { return servicePid(service) != pid; }, kTimeoutMs)) << service.toStdString();
    }

    // Takes the service files away and ends the running services (in this order, so that
    // the bus cannot start them again): nothing can be reached. A service the bus is still
    // starting (for a call of the test before) would take its name only afterwards: each
    // one is started, or its start waited for, first, so that every one has a process to end.
    static void makeServicesUnreachable()
    {
        for (const QString& service : kAllRunners)
            ASSERT_EQ(QDBusConnection::sessionBus().call(busCall("StartServiceByName", {service, 0u})).type(),
                      QDBusMessage::ReplyMessage)
                << service.toStdString();
        ASSERT_TRUE(QDir().rename(servicesFolder(), servicesFolder() + ".parked"));
        ASSERT_EQ(QDBusConnection::sessionBus().call(busCall("ReloadConfig")).type(), QDBusMessage::ReplyMessage);
        for (const QString& service : kAllRunners) {
            if (servicePid(service) != 0)
                endService(service, SIGTERM);
        }
    }
    static void makeServicesReachable()
    {
        ASSERT_TRUE(QDir().rename(servicesFolder() + ".parked", servicesFolder()));
        ASSERT_EQ(QDBusConnection::sessionBus().call(busCall("ReloadConfig")).type(), QDBusMessage::ReplyMessage);
    }

    std::shared_ptr<PVLLogger> logger;
    std::unique_ptr<PVLScriptRunnerClients> clients;
};

const QString kLost = "Lost Connection Will try to reconnect every 10 seconds. X: ";

TEST_F(ScriptRunnerClientsTest, ScriptsGoToTheGeneralRunnerUnlessItIsBusy)
{
    defaults->setObject("PVLAppleScriptTimeout", 1); // a limit of 1 second
    startClients();

    // The first script goes to the general runner and keeps it busy until its limit.
    Answer endless;
    clients->runAppleScriptInBackground("while (true) {}", true, endless.reply());
    EXPECT_TRUE(clients->isWaitingForReplyFromAppleScript());
    // Meanwhile the next goes to the script runner of this system; had it gone to the
    // busy general runner, the end of the endless script would have answered it "".
    Answer meanwhile;
    clients->runAppleScriptInBackground(kCounter, true, meanwhile.reply());
    EXPECT_EQ(meanwhile.value(), QVariant("1"));

    EXPECT_EQ(endless.value(), QVariant(""));
    EXPECT_FALSE(clients->isWaitingForReplyFromAppleScript());
    // The general runner ended its process; once that is noticed, the next script goes
    // there again, to a new process that has never seen it.
    ASSERT_TRUE(pvlWaitUntil([&] { return clients->interruptionCount() >= 1; }, kTimeoutMs));
    Answer next;
    clients->runAppleScriptInBackground(kCounter, true, next.reply());
    EXPECT_EQ(next.value(), QVariant("1"));

    // Handler calls and shell tasks pass the services' answers on unchanged.
    Answer broken, shell;
    clients->runAppleScriptInBackground("function f( {", "f", {}, true, broken.reply());
    EXPECT_EQ(broken.value(), QVariant("e1"));
    clients->runShellTaskWithLaunchPath("/bin/sh", "-c", "printf \"$A\"", "A=from the shell", shell.reply());
    EXPECT_EQ(shell.value(), QVariant("from the shell"));
}

TEST_F(ScriptRunnerClientsTest, AnEndedServiceAnswersAtOnceAndIsWokenOncePerWindow)
{
    startClients();
    // The general runner serves this connection...
    Answer first;
    clients->runAppleScriptInBackground("'first'", true, first.reply());
    ASSERT_EQ(first.value(), QVariant("first"));
    const qint64 general = servicePid(kGeneralRunner);

    // ...and is busy with the next script when it is killed.
    Answer killed;
    clients->runAppleScriptInBackground("while (true) {}", true, killed.reply());
    ASSERT_TRUE(pvlWaitUntil([&] { return isRunning(general); }, kTimeoutMs));
    ::kill(pid_t(general), SIGKILL);
    EXPECT_FALSE(killed.value().isValid()); // answered with nothing
    EXPECT_FALSE(clients->isWaitingForReplyFromAppleScript());
    // The warm-up after the interruption started the service again.
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            const qint64 pid = busctlPid(kGeneralRunner);
            return pid != 0 && pid != general;
        },
        kTimeoutMs));
    EXPECT_TRUE(waitLogged("interrupt reply", 1));
    ASSERT_TRUE(pvlWaitUntil([&] { return clients->interruptionCount() == 1; }, kTimeoutMs));

    // Two more services end within the same 5 seconds: no warm-up for them.
    endService(kAppleScriptRunner, SIGTERM);
    endService(kShellRunner, SIGTERM);
    ASSERT_TRUE(pvlWaitUntil([&] { return clients->interruptionCount() == 3; }, kTimeoutMs));
    EXPECT_EQ(logged("apple script contains error and crashes PVL"), 1);
    EXPECT_EQ(logged("shell script contains error and crashes PVL"), 0);
    EXPECT_EQ(servicePid(kAppleScriptRunner), 0);
    EXPECT_EQ(servicePid(kShellRunner), 0);

    // Past the window the next end is answered with a warm-up again.
    advance(6);
    const qint64 generalNow = servicePid(kGeneralRunner);
    endService(kGeneralRunner, SIGTERM);
    ASSERT_TRUE(pvlWaitUntil([&] { return clients->interruptionCount() == 4; }, kTimeoutMs));
    EXPECT_EQ(logged("apple script contains error and crashes PVL"), 2);
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            const qint64 pid = servicePid(kGeneralRunner);
            return pid != 0 && pid != generalNow;
        },
        kTimeoutMs));
}

TEST_F(ScriptRunnerClientsTest, UnreachableServicesAreTriedAgainEveryTenSeconds)
{
    // No service files and no running services: nothing can be reached.
    ASSERT_NO_FATAL_FAILURE(makeServicesUnreachable());

    clients = std::make_unique<PVLScriptRunnerClients>();
    ASSERT_TRUE(pvlWaitUntil(
        [&] { return occurrencesInLog("|" + kLost + "org.freedesktop.DBus.Error.ServiceUnknown") == 3; }, kTimeoutMs));
    // Meanwhile a script is answered with nothing rather than never.
    Answer unreachable;
    clients->runAppleScriptInBackground("1", true, unreachable.reply());
    EXPECT_FALSE(unreachable.value().isValid());

    // The services come back; at the next tick the connections are made again.
    ASSERT_NO_FATAL_FAILURE(makeServicesReachable());
    advance(9);
    EXPECT_EQ(logged("invalidate"), 0);
    advance(1);
    EXPECT_EQ(logged("invalidate"), 1);
    EXPECT_TRUE(waitLogged("Reconnect Apple Script XPC", 1));
    EXPECT_TRUE(waitLogged("error init apple script xpc", 3));
    // The timer has stopped.
    advance(30);
    EXPECT_EQ(logged("invalidate"), 1);

    // Made again on purpose once the general runner's warm-up is answered (an answer
    // that comes after it proves that): the old connection's handler, the first to run,
    // forgets only itself, not the new connection in its place.
    Answer reachable;
    clients->runAppleScriptInBackground("'reachable'", true, reachable.reply());
    ASSERT_EQ(reachable.value(), QVariant("reachable"));
    clients->initHelperConnection();
    EXPECT_TRUE(waitLogged("Invalidate Apple Script XPC", 1));
    Answer still;
    clients->runAppleScriptInBackground("'still here'", true, still.reply());
    EXPECT_EQ(still.value(), QVariant("still here"));
}

TEST_F(ScriptRunnerClientsTest, AnUnreachableServiceIsLoggedOnceNotAtEveryAttempt)
{
    const QString unknown = "|" + kLost + "org.freedesktop.DBus.Error.ServiceUnknown";
    ASSERT_NO_FATAL_FAILURE(makeServicesUnreachable());
    clients = std::make_unique<PVLScriptRunnerClients>();
    ASSERT_TRUE(pvlWaitUntil([&] { return occurrencesInLog(unknown) == 3; }, kTimeoutMs));

    // An attempt is over once a script sent after its warm-ups is answered (with nothing):
    // the warm-ups' failures come first on the same connections.
    const auto attempt = [&] {
        advance(10);
        Answer answer;
        clients->runAppleScriptInBackground("1", true, answer.reply());
        EXPECT_FALSE(answer.value().isValid());
        processEvents();
    };
    // The first attempt says that the old connections went; later ones say nothing, and
    // no attempt repeats the loss.
    attempt();
    EXPECT_EQ(logged("invalidate"), 1);
    EXPECT_TRUE(waitLogged("error init apple script xpc", 3));
    for (int i = 0; i < 5; ++i)
        attempt();
    EXPECT_EQ(occurrencesInLog(unknown), 3);
    // A connection ended while its warm-up waited fails that warm-up with another error,
    // which is logged once as well: no loss is logged twice.
    QStringList losses;
    for (const QString& line : logText().split('\n'))
        if (line.contains(kLost))
            losses << line.section('|', 2);
    EXPECT_EQ(QSet<QString>(losses.begin(), losses.end()).size(), losses.size()) << logText().toStdString();
    EXPECT_EQ(logged("invalidate"), 1);
    EXPECT_EQ(logged("error init apple script xpc"), 3);

    // Reachable again, and lost again: the new loss is logged once more.
    ASSERT_NO_FATAL_FAILURE(makeServicesReachable());
    advance(10);
    ASSERT_TRUE(waitLogged("Reconnect Apple Script XPC", 1));
    Answer reachable;
    clients->runAppleScriptInBackground("'reachable'", true, reachable.reply());
    ASSERT_EQ(reachable.value(), QVariant("reachable"));
    const int lostBefore = occurrencesInLog(kLost);
    ASSERT_NO_FATAL_FAILURE(makeServicesUnreachable());
    EXPECT_TRUE(pvlWaitUntil([&] { return occurrencesInLog(kLost) > lostBefore; }, kTimeoutMs))
        << logText().toStdString();
    clients.reset();
    ASSERT_NO_FATAL_FAILURE(makeServicesReachable());
}

} // namespace

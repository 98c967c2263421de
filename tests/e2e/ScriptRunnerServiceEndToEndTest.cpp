// End to end, on a private session bus (run under dbus-run-session): the runner services
// started by the bus from their service files, called over the bus as the program calls
// them, and refused to anyone else.

#include "ScriptRunnerBus.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTemporaryDir>

#include <csignal>

namespace {

using namespace scriptrunnerbus;

// A text, or none: a list of at most one string.
QStringList text(const QString& s) { return {s}; }
const QStringList kNone;

// Counts its runs in a global: the same script object answers 1, 2, 3...
const QString kCounter = "var n = (n || 0) + 1; n";
const QString kCounterHandler = "var n = (n || 0) + 1; function count() { return n; }";

class ScriptRunnerServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { installServicesAndBecomeTheProgram(); }

    // A bus connection of its own, as each of the program's runner connections has.
    static QDBusConnection newConnection()
    {
        static int n = 0;
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString("test-%1").arg(++n));
    }

    static Call source(QDBusConnection c, const QStringList& source, double timeout = 100, bool js = true)
    {
        return Call(c, kAppleScriptRunner, "runAppleScript", {source, timeout, js});
    }
    static Call handler(QDBusConnection c, const QString& source, const QString& function,
                        const QVariantList& arguments = {}, bool js = true)
    {
        return Call(c, kAppleScriptRunner, "runAppleScriptFunction",
                    {source, function, QVariant::fromValue(arguments), js});
    }
};

TEST_F(ScriptRunnerServiceTest, SourceRequestsKeepTheirScriptsPerConnection)
{
    QDBusConnection first = newConnection();
    QDBusConnection second = newConnection();
    EXPECT_EQ(source(first, kNone).text(), "");
    EXPECT_EQ(source(first, text("6 * 7")).text(), "42");
    EXPECT_EQ(source(first, text("")).text(), "");
    // Compiled once per connection: the script's globals live on between runs.
    EXPECT_EQ(source(first, text(kCounter)).text(), "1");
    EXPECT_EQ(source(first, text(kCounter)).text(), "2");
    EXPECT_EQ(source(second, text(kCounter)).text(), "1");
    // Errors and sources that do not parse answer "" and leave the service running.
    EXPECT_EQ(source(first, text("throw new Error('no')")).text(), "");
    EXPECT_EQ(source(first, text("throw 5")).text(), "");
    EXPECT_EQ(source(first, text("function (")).text(), "");
    EXPECT_EQ(source(first, text("undefined")).text(), "");
    EXPECT_EQ(source(first, text("6 * 7")).text(), "42");

}

TEST_F(ScriptRunnerServiceTest, HandlerCallsCompileUnlessCachedAndAnswerErrorCodes)
{
    QDBusConnection uncached = newConnection(); // no source request ever: no cache
    QDBusConnection cached = newConnection();
    ASSERT_EQ(source(cached, kNone).text(), "");

    const QString broken = "function count( {";
    const struct
    {
        const char* what;
        QDBusConnection connection;
        QString source;
        QString function;
        QVariantList arguments;
        QString answer; // a trailing "*" means "begins with"
    } cases[] = {
        {"uncached: made anew every time", uncached, kCounterHandler, "count", {}, "1"},
        {"uncached, again", uncached, kCounterHandler, "count", {}, "1"},
        {"cached: made once", cached, kCounterHandler, "count", {}, "1"},
        {"cached, again", cached, kCounterHandler, "count", {}, "2"},
        {"whole script", cached, "1 + 1", "", {}, "2"},
        {"uncached, broken", uncached, broken, "count", {}, "e1"},
        {"uncached, broken again", uncached, broken, "count", {}, "e1"},
        {"cached, broken: first compile", cached, broken, "count", {}, "e1"},
        {"cached, broken: the stored script runs", cached, broken, "count", {}, "e2 SyntaxError*"},
        {"cached, broken, whole script", cached, broken, "", {}, "e3"},
        {"no such function", cached, "1", "missing", {}, "e2 TypeError*"},
        {"function throws", cached, "function f() { throw new Error('bad') }", "f", {}, "e2 Error: bad*"},
        {"whole script throws", cached, "throw new Error('x')", "", {}, "e3"},
        {"a thrown value that is no error", cached, "function h() { throw 'oops' }", "h", {}, "e2 oops"},
        {"whole script throws a value", cached, "throw 5", "", {}, "e3"},
        {"numbers arrive at single precision", cached, "function f(x) { return x }", "f", {0.1},
         "0.100000001490116*"},
        {"texts and numbers in order", cached, "function f() { return Array.prototype.join.call(arguments, '|') }",
         "f", {"a b", 2, qint64(3), "c"}, "a b|2|3|c"},
        {"other kinds are left out", cached, "function g() { return arguments.length }", "g",
         {true, QVariant::fromValue(QDBusVariant(QVariant(QStringList{"x"})))}, "0"},
        {"no arguments", cached, "function g2() { return arguments.length }", "g2", {}, "0"},
    };
    for (const auto& c : cases) {
        const QString answer = handler(c.connection, c.source, c.function, c.arguments).text();
        if (c.answer.endsWith("*"))
            EXPECT_TRUE(answer.startsWith(c.answer.chopped(1))) << c.what << ": " << answer.toStdString();
        else
            EXPECT_EQ(answer, c.answer) << c.what;
    }
    EXPECT_NE(handler(cached, "function f(x) { return x }", "f", {0.1}).text(), "0.1");
}

TEST_F(ScriptRunnerServiceTest, AppleScriptIsAnsweredAsUnavailable)
{
    QDBusConnection c = newConnection();
    QTemporaryDir dir;
    const QString file = dir.filePath("script.applescript");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("return 1");
    f.close();

    EXPECT_EQ(source(c, text("return 1"), 100, false).text(), "AppleScript is not available on this system");
    EXPECT_EQ(handler(c, "on run\nend run", "run", {}, false).text(), "e1");
    EXPECT_EQ(Call(c, kAppleScriptRunner, "runAppleScriptAtPath", {file, 100.0}).text(),
              "AppleScript is not available on this system");
    EXPECT_EQ(Call(c, kAppleScriptRunner, "runAppleScriptAtPath", {dir.filePath("missing"), 100.0}).text(), "");
    // The general runner answers the same requests alike.
    EXPECT_EQ(Call(c, kGeneralRunner, "runAppleScript", {text("'general'"), 100.0, true}).text(), "general");
    // A request with arguments of the wrong kinds is refused, not misread.
    EXPECT_EQ(Call(c, kAppleScriptRunner, "runAppleScript", {"6 * 7", 100.0, true}).text(),
              "<org.freedesktop.DBus.Error.UnknownMethod>");
}

TEST_F(ScriptRunnerServiceTest, ShellTasksRunTheInterpreterWithArgumentsAndEnvironment)
{
    QDBusConnection c = newConnection();
    QTemporaryDir dir;
    const QString marker = dir.filePath("marker");
    auto task = [&](const QStringList& launchPath, const QStringList& parameters, const QStringList& script,
                    const QStringList& environment) {
        return Call(c, kShellRunner, "runShellTaskWithLaunchPath", {launchPath, parameters, script, environment}).text();
    };
    EXPECT_EQ(task(kNone, kNone, kNone, kNone), "");
    EXPECT_EQ(task(text("/bin/sh"), text("-c"), text("printf '%s|%s' \"$GREETING\" \"$OTHER\""),
                   text("GREETING=hello world\nOTHER=x")),
              "hello world|x");
    // The texts are arguments, never one shell line: nothing in them runs.
    EXPECT_EQ(task(text("/bin/echo"), text("-n \"a  b\" c"), text("$(touch " + marker + ")"), kNone),
              "a  b c $(touch " + marker + ")");
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(task(text(dir.filePath("no-such-interpreter")), text("-c"), text("echo x"), kNone), "");
}

TEST_F(ScriptRunnerServiceTest, OthersThanTheProgramAreRefused)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("marker");
    const QStringList calls[] = {
        {kAppleScriptRunner, "runAppleScript", "['6 * 7']", "100.0", "true"},
        {kGeneralRunner, "runAppleScriptFunction", "'function f() {}'", "'f'", "@av []", "true"},
        {kShellRunner, "runShellTaskWithLaunchPath", "['/bin/sh']", "['-c']", "['touch " + marker + "']", "@as []"},
    };
    for (const QStringList& call : calls) {
        QProcess gdbus;
        gdbus.start("gdbus", QStringList{"call", "--session", "--dest", call[0], "--object-path", "/", "--method",
                                         call[0] + "Protocol." + call[1], "--"}
                                 + call.mid(2));
        ASSERT_TRUE(gdbus.waitForFinished(kTimeoutMs));
        EXPECT_NE(gdbus.exitCode(), 0) << call[0].toStdString();
        EXPECT_TRUE(gdbus.readAllStandardError().contains("org.freedesktop.DBus.Error.AccessDenied"))
            << call[0].toStdString();
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ScriptRunnerServiceTest, AnOverrunEndsTheProcessAfterAnsweringEveryWaitingRequest)
{
    // Started here rather than by the bus, to see how it ends.
    if (const qint64 running = servicePid(kAppleScriptRunner)) {
        ::kill(pid_t(running), SIGTERM);
        ASSERT_TRUE(pvlWaitUntil([&] { return servicePid(kAppleScriptRunner) == 0; }, kTimeoutMs));
    }
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(runnerExecutable(), {"--service", kAppleScriptRunner});
    ASSERT_TRUE(pvlWaitUntil([&] { return servicePid(kAppleScriptRunner) == service.processId(); }, kTimeoutMs));

    QDBusConnection first = newConnection();
    QDBusConnection second = newConnection();
    EXPECT_EQ(source(first, text(kCounter)).text(), "1");
    // A script that never ends under a long limit, and behind it, from another
    // connection, a request whose short limit runs out while it waits.
    Call endless = source(first, text("while (true) {}"), 1000);
    Call queued = source(second, text(kCounter), 0.2);
    EXPECT_EQ(queued.text(), "");
    EXPECT_EQ(endless.text(), "");
    ASSERT_TRUE(pvlWaitUntil([&] { return service.state() == QProcess::NotRunning; }, kTimeoutMs));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);

    // The next request starts a new process, with empty caches.
    EXPECT_EQ(source(first, text(kCounter)).text(), "1");
    EXPECT_NE(servicePid(kAppleScriptRunner), 0);
    EXPECT_NE(servicePid(kAppleScriptRunner), service.processId());
}

} // namespace

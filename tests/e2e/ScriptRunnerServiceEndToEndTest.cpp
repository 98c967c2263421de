// End to end, on a private session bus (run under dbus-run-session): the runner services
// started by the bus from their service files, called over the bus as the program calls
// them, and refused to anyone else.

#include "PvlPrinters.h"
#include "ScriptRunnerBus.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

namespace {

using namespace scriptrunnerbus;

// A text, or none: a list of at most one string.
QStringList text(const QString& s)
{
    return {s};
}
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
        {"numbers arrive at double precision", cached, "function f(x) { return x }", "f", {0.46}, "0.46"},
        {"texts and numbers in order",
         cached,
         "function f() { return Array.prototype.join.call(arguments, '|') }",
         "f",
         {"a b", 2, qint64(3), "c"},
         "a b|2|3|c"},
        {"other kinds are left out",
         cached,
         "function g() { return arguments.length }",
         "g",
         {true, QVariant::fromValue(QDBusVariant(QVariant(QStringList{"x"})))},
         "0"},
        {"no arguments", cached, "function g2() { return arguments.length }", "g2", {}, "0"},
    };
    for (const auto& c : cases) {
        const QString answer = handler(c.connection, c.source, c.function, c.arguments).text();
        if (c.answer.endsWith("*"))
            EXPECT_TRUE(answer.startsWith(c.answer.chopped(1))) << c.what << ": " << answer.toStdString();
        else
            EXPECT_EQ(answer, c.answer) << c.what;
    }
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
        return Call(c, kShellRunner, "runShellTaskWithLaunchPath", {launchPath, parameters, script, environment})
            .text();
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
        gdbus.start("gdbus",
                    QStringList{"call", "--session", "--dest", call[0], "--object-path", "/", "--method",
                                call[0] + "Protocol." + call[1], "--"} +
                        call.mid(2));
        ASSERT_TRUE(gdbus.waitForFinished(kTimeoutMs));
        EXPECT_NE(gdbus.exitCode(), 0) << call[0].toStdString();
        EXPECT_TRUE(gdbus.readAllStandardError().contains("org.freedesktop.DBus.Error.AccessDenied"))
            << call[0].toStdString();
    }
    EXPECT_FALSE(QFile::exists(marker));
}

// A process of the user that asks for the program's bus name (queued behind the test,
// then asking to replace it) and calls the runners: prints the two answers to the name
// requests and, per runner call, "served" or the error's name. With "hold" it waits for
// a line on its standard input before calling, after printing "asked".
const char* const kNameTaker = R"(
import dbus, sys
bus = dbus.SessionBus()
first = bus.request_name("com.diduzuro.Pivolan", 0)
second = bus.request_name("com.diduzuro.Pivolan", dbus.bus.NAME_FLAG_REPLACE_EXISTING)
print(first, second, flush=True)
if sys.argv[2] == "hold":
    print("asked", flush=True)
    sys.stdin.readline()
def call(service, method, *arguments):
    try:
        getattr(dbus.Interface(bus.get_object(service, "/", introspect=False), service + "Protocol"), method)(*arguments)
        print("served", flush=True)
    except dbus.exceptions.DBusException as error:
        print(error.get_dbus_name(), flush=True)
call("com.diduzuro.PivolanAppleScriptRunner", "runAppleScript", dbus.Array(["6 * 7"], signature="s"), 100.0, True)
call("com.diduzuro.PivolanShellScriptRunner", "runShellTaskWithLaunchPath", dbus.Array(["/bin/sh"], signature="s"),
     dbus.Array(["-c"], signature="s"), dbus.Array(["touch " + sys.argv[1]], signature="s"), dbus.Array([], signature="s"))
)";

TEST_F(ScriptRunnerServiceTest, OnlyThePrimaryOwnerOfTheProgramsNameIsServedCheckedPerCall)
{
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QTemporaryDir dir;
    const QString marker = dir.filePath("marker");

    // Queued for the name behind the program, it is not served, and it cannot take the
    // name from the program either.
    QProcess queued;
    queued.start(python, {"-c", kNameTaker, marker, "now"});
    ASSERT_TRUE(queued.waitForFinished(kTimeoutMs));
    EXPECT_EQ(
        QString::fromUtf8(queued.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
        QStringList({"2 2", "org.freedesktop.DBus.Error.AccessDenied", "org.freedesktop.DBus.Error.AccessDenied"}))
        << queued.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(marker));

    // The name changes hands: the runners follow at the next call.
    QDBusConnection c = newConnection();
    EXPECT_EQ(source(c, text("6 * 7")).text(), "42");
    const QString program = QString::fromLatin1(pvl::kProgramIdentifier);
    ASSERT_TRUE(QDBusConnection::sessionBus().unregisterService(program));
    QProcess owner;
    QByteArray said;
    QObject::connect(&owner, &QProcess::readyReadStandardOutput, [&] { said += owner.readAllStandardOutput(); });
    owner.start(python, {"-c", kNameTaker, marker, "hold"});
    ASSERT_TRUE(
        pvlWaitUntil([&] { return said.contains("asked") || owner.state() == QProcess::NotRunning; }, kTimeoutMs));
    EXPECT_EQ(source(c, text("6 * 7")).text(), "<org.freedesktop.DBus.Error.AccessDenied>");
    owner.write("\n");
    owner.closeWriteChannel();
    ASSERT_TRUE(owner.waitForFinished(kTimeoutMs));
    said += owner.readAllStandardOutput();
    // The name's owner now (1: primary owner, 4: already the owner) is served.
    EXPECT_EQ(QString::fromUtf8(said).split('\n', Qt::SkipEmptyParts),
              QStringList({"1 4", "asked", "served", "served"}))
        << owner.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(marker));

    pvl::SystemProcessTable table;
    table.registerApplication(program);
    ASSERT_TRUE(pvlWaitUntil([&] { return table.applicationProcesses(program).contains(table.currentProcessId()); },
                             kTimeoutMs));
    EXPECT_EQ(source(c, text("6 * 7")).text(), "42");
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

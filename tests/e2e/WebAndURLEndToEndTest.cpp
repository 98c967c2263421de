// End to end, on a private session bus: the running program as the handler of "pvl"
// links (its desktop entry and default in the test's own XDG folders, asked with
// xdg-mime and opened with xdg-open, which starts a second copy that hands the link over),
// and its HTTP server asked with curl, openssl s_client and a python3-websockets client;
// sqlite3 reads what the server's commands stored.

#include "ProgramUnderTest.h"
#include "SessionKeyring.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/UserDefaults.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

class WebAndURLEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        for (const char* tool : {"xdg-open", "xdg-mime", "curl", "openssl", "python3", "gdbus"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool;
        env.insert("HOME", pivolan.home.path());
        env.insert("XDG_DATA_HOME", pivolan.dataHome());
        env.insert("XDG_CONFIG_HOME", pivolan.configHome());
        // xdg-open in its generic form, as on a desktop it does not know.
        env.remove("XDG_CURRENT_DESKTOP");
        env.remove("DESKTOP_SESSION");
        env.remove("BROWSER");
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override { pivolan.endAll(); }

    void setDefaults(bool encrypted)
    {
        pivolan.inProgramFolders([&] {
            pvl::UserDefaults defaults;
            defaults.setBool("PVLHTTPServerEnabled", true);
            defaults.setBool("PVLHTTPServerEncrypted", encrypted);
            defaults.setBool("useAppleRemotePlugin", false);
            ASSERT_TRUE(defaults.synchronize());
        });
    }
    // Starts the program and waits until its server listens; answers the port.
    int startProgram()
    {
        const qsizetype before = pivolan.logLines().size();
        running = pivolan.start();
        int port = 0;
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
            port = pivolan.loggedWebServerPort(before);
            return port != 0 || running->state() == QProcess::NotRunning;
        }));
        return port;
    }
    QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
    {
        return ProgramUnderTest::runTool(env, program, arguments, input);
    }
    QString command(const QString& name, const QString& parameters)
    {
        return run("gdbus",
                   {"call", "--session", "--dest", "com.diduzuro.Pivolan", "--object-path",
                    "/com/diduzuro/Pivolan/Scripting", "--method", "com.diduzuro.Pivolan.Scripting.Command", name,
                    parameters})
            .trimmed();
    }
    // curl -i: the status line and the headers, lower-cased, and the body.
    QString curl(const QStringList& arguments) { return run("curl", QStringList{"-s", "-i", "-k"} + arguments); }

    ProgramUnderTest pivolan;
    SessionKeyring keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess* running = nullptr;
};

TEST_F(WebAndURLEndToEndTest, LinksAndTheLocalServer)
{
    ASSERT_NO_FATAL_FAILURE(keyring.start(pivolan));
    // URL scripting was allowed for good earlier.
    ASSERT_NO_FATAL_FAILURE(keyring.store("PVLAllowExternalURLScripting", "GRN5"));
    ASSERT_NO_FATAL_FAILURE(setDefaults(false));
    QDir().mkpath(pivolan.dataHome() + "/Pivolan/PVLWebServer");
    QFile page(pivolan.dataHome() + "/Pivolan/PVLWebServer/index.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<p>e2e</p>");
    page.close();

    const int port = startProgram();
    ASSERT_NE(port, 0);
    ASSERT_EQ(running->state(), QProcess::Running);

    // The program registered itself as the handler of both schemes.
    for (const char* type : {"x-scheme-handler/pvl", "x-scheme-handler/pvlfeedback"})
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
            return run("xdg-mime", {"query", "default", type}).trimmed() == "com.diduzuro.Pivolan.desktop";
        })) << type;

    // A link opened by the desktop reaches the running copy through a second start.
    // xdg-open asks the scheme handlers only where a display is named; the programs run
    // offscreen and never open it.
    env.insert("DISPLAY", ":pvl-e2e-none");
    ASSERT_EQ(run("xdg-open", {"pvl://set_string_variable/?variableName=a&to=b%2526c"}), "");
    env.remove("DISPLAY");
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return command("get_string_variable", "{'variableName': <'a'>}") == "([<'b&c'>],)";
    })) << command("get_string_variable", "{'variableName': <'a'>}").toStdString();
    EXPECT_FALSE(pivolan.logLines().filter("handed OpenURL to the running copy").isEmpty());

    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString reply = curl({base + "/get_string_variable/?variableName=a"});
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith("\r\n\r\nb&c")) << reply.toStdString();
    EXPECT_FALSE(reply.toLower().contains("access-control-allow-origin")) << reply.toStdString();
    const QString file = curl({base + "/index.html"});
    EXPECT_TRUE(file.startsWith("HTTP/1.1 200")) << file.toStdString();
    EXPECT_TRUE(file.toLower().contains("access-control-allow-origin: *")) << file.toStdString();
    EXPECT_TRUE(file.endsWith("<p>e2e</p>")) << file.toStdString();
    const QString head = curl({"-I", base + "/get_string_variable/?variableName=a"});
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.toStdString();
    EXPECT_TRUE(head.toLower().contains("content-length: 3")) << head.toStdString();
    for (const QStringList& forged : {QStringList{"-H", QStringLiteral("Host: evil.example:%1").arg(port)},
                                      QStringList{"-H", "Origin: http://evil.example"}}) {
        const QString refused = curl(forged + QStringList{base + "/get_string_variable/?variableName=a"});
        EXPECT_TRUE(refused.startsWith("HTTP/1.1 403")) << refused.toStdString();
    }
    // A head of 100 KiB is answered 431.
    const QString big =
        curl({"-H", "X-Big: " + QString(100 * 1024, 'a'), base + "/get_string_variable/?variableName=a"});
    EXPECT_TRUE(big.startsWith("HTTP/1.1 431")) << big.left(200).toStdString();
    // A secret stored while the server runs guards the next connection; it is looked for
    // in the URI as sent, where an escaped letter is no letter.
    ASSERT_NO_FATAL_FAILURE(keyring.store("PVLHTTPServerSharedSecret", "hidden"));
    for (const auto& [query, status] :
         {std::pair{"", "403"}, std::pair{"&s=%68idden", "403"}, std::pair{"&s=hidden", "200"}}) {
        const QString guarded = curl({base + "/get_string_variable/?variableName=a" + QLatin1String(query)});
        EXPECT_TRUE(guarded.startsWith(QStringLiteral("HTTP/1.1 %1").arg(QLatin1String(status))))
            << query << ": " << guarded.toStdString();
    }
    // URIs stay out of the log.
    EXPECT_TRUE(pivolan.logLines().filter("variableName").isEmpty());

    // A web-socket client on "/service" gets the date.
    // Debian's python3, where python3-websockets is installed.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const QString date = run(python,
                             {"-c", R"(
import asyncio, sys, websockets
async def main():
    async with websockets.connect(sys.argv[1]) as socket:
        await socket.send("hello")
        print(await socket.recv())
asyncio.run(main())
)",
                              QStringLiteral("ws://127.0.0.1:%1/service").arg(port)});
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\\s*$").match(date).hasMatch())
        << date.toStdString();

    // With TLS on, the server shows the installation's own certificate, made once.
    pivolan.endAll();
    ASSERT_NO_FATAL_FAILURE(setDefaults(true));
    const int tlsPort = startProgram();
    ASSERT_EQ(tlsPort, port) << "the port is kept";
    const QString shown = run("openssl", {"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port)}, "Q\n");
    EXPECT_TRUE(shown.contains("CN = PivolanRemote_New") || shown.contains("CN=PivolanRemote_New"))
        << shown.left(2000).toStdString();
    const QString secured =
        curl({QStringLiteral("https://127.0.0.1:%1/get_string_variable/?variableName=x&s=hidden").arg(port)});
    EXPECT_TRUE(secured.startsWith("HTTP/1.1 200")) << secured.toStdString();
}

TEST_F(WebAndURLEndToEndTest, NamedTriggersThatRunThemselvesAreRefusedNotFatal)
{
    ASSERT_NO_FATAL_FAILURE(setDefaults(false));
    const int port = startProgram();
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // Named triggers whose action runs a named trigger, made over HTTP: one that runs
    // itself, and two that run each other.
    for (const auto& [name, runs] : {std::pair{"self", "self"}, std::pair{"ping", "pong"}, std::pair{"pong", "ping"}}) {
        const QJsonObject record{{"PVLTriggerType", 643},
                                 {"PVLTriggerClass", "PVLTriggerTypeOtherTriggers"},
                                 {"PVLTriggerName", name},
                                 {"PVLPredefinedActionType", 248},
                                 {"PVLNamedTriggerToTrigger", runs}};
        // Sent as a form body (where "+" is a blank, unlike in a query).
        const QString added = curl({"--data-urlencode",
                                    "json=" + QString::fromUtf8(QJsonDocument(record).toJson()),
                                    base + "/add_new_trigger/"});
        ASSERT_TRUE(added.startsWith("HTTP/1.1 200")) << added.toStdString();
        EXPECT_TRUE(added.contains(QRegularExpression("[0-9A-F-]{36}$"))) << added.toStdString();
    }
    for (const char* name : {"self", "ping"}) {
        SCOPED_TRACE(name);
        const QString reply = curl({base + "/trigger_named/?trigger_name=" + QLatin1String(name)});
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.toStdString();
        EXPECT_TRUE(reply.contains(QRegularExpression("\r\n\r\nerror: named trigger \"\\w+\" not run")))
            << reply.toStdString();
        ASSERT_EQ(running->state(), QProcess::Running);
    }
    EXPECT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return pivolan.logLines().filter("refused: named triggers run each other").size() == 2; }));
    // Still serving.
    const QString after = curl({base + "/get_active_touch_bar_group/?"});
    EXPECT_TRUE(after.startsWith("HTTP/1.1 200")) << after.toStdString();
}

// Trigger settings sent over HTTP in another JSON kind than the program reads are stored
// in the kind it reads (sqlite3's json_type tells from outside); one that does not
// convert refuses the record with an error that names the key, and nothing is stored.
TEST_F(WebAndURLEndToEndTest, TriggerSettingsAreStoredInTheKindTheyAreRead)
{
    const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
    ASSERT_FALSE(sqlite3.isEmpty()) << "sqlite3 is listed in scripts/common.sh";
    const QString store =
        pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
    // sqlite3's answer: the kind of each named setting of the trigger's stored settings.
    const auto kinds = [&](const QString& uuid, const QStringList& keys) {
        QStringList columns;
        for (const QString& key : keys)
            columns << QStringLiteral("ifnull(json_type(CAST(t.bezierPath AS TEXT), '$.%1'), 'none')").arg(key);
        QProcess p;
        p.start(sqlite3, {"-readonly", store,
                          QStringLiteral("SELECT %1 FROM Gesture g JOIN Trait t ON g.trait = t.id "
                                         "WHERE g.uniqueIdentifier = '%2';")
                              .arg(columns.join(" || '|' || "), uuid)});
        if (!p.waitForFinished(ProgramUnderTest::kTimeoutMs) || p.exitCode() != 0)
            return "sqlite3 failed: " + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    ASSERT_NO_FATAL_FAILURE(setDefaults(false));
    const int port = startProgram();
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const auto send = [&](const QString& command, const QJsonObject& config, const QString& uuid = {}) {
        const QJsonObject record{{"PVLTriggerType", 631},
                                 {"PVLTriggerClass", "PVLTriggerTypeTouchBar"},
                                 {"PVLTriggerConfig", config}};
        QStringList arguments{"--data-urlencode", "json=" + QString::fromUtf8(QJsonDocument(record).toJson())};
        if (!uuid.isEmpty())
            arguments << "--data-urlencode" << "uuid=" + uuid;
        return curl(arguments << base + "/" + command + "/");
    };
    const QStringList keys{"PVLTouchBarButtonFontSize", "PVLTouchBarLine1Format", "PVLTouchBarOnlyShowIcon",
                           "PVLTBName"};

    const QString added = send("add_new_trigger", {{"PVLTouchBarButtonFontSize", "14"},
                                                   {"PVLTouchBarLine1Format", 7},
                                                   {"PVLTouchBarOnlyShowIcon", "true"},
                                                   {"PVLTBName", 5}});
    ASSERT_TRUE(added.startsWith("HTTP/1.1 200")) << added.toStdString();
    const QRegularExpressionMatch uuid = QRegularExpression("\r\n\r\n([0-9A-F-]{36})$").match(added);
    ASSERT_TRUE(uuid.hasMatch()) << added.toStdString();
    // The item's name is read by nothing of the program: it stays as it came.
    EXPECT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return kinds(uuid.captured(1), keys) == "integer|text|true|integer"; }))
        << kinds(uuid.captured(1), keys).toStdString();

    const QString refused = send("update_trigger", {{"PVLTouchBarButtonFontSize", "big"}}, uuid.captured(1));
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 200")) << refused.toStdString();
    EXPECT_TRUE(refused.endsWith("\r\n\r\nerror: trigger not updated: \"PVLTouchBarButtonFontSize\" not a number"))
        << refused.toStdString();
    const QString updated = send("update_trigger", {{"PVLTouchBarButtonFontSize", 12.5}, {"PVLTouchBarLine1Format", 1.5}},
                                 uuid.captured(1));
    EXPECT_TRUE(updated.startsWith("HTTP/1.1 200")) << updated.toStdString();
    EXPECT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return kinds(uuid.captured(1), keys) == "real|text|true|integer"; }))
        << kinds(uuid.captured(1), keys).toStdString();
    ASSERT_EQ(running->state(), QProcess::Running);
}

} // namespace

// End to end, on a private session bus (run under dbus-run-session): other programs drive
// the running program through its scripting command on the bus, with gdbus as the
// caller; a trigger plug-in registers and fires through dbus-send; the scripting secret
// comes from a real keyring daemon, stored there with secret-tool.

#include "ProgramUnderTest.h"
#include "PvlPrinters.h"
#include "SessionKeyring.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The trigger type of the plug-in's trigger 13: the first plug-in owns 2000-2999.
constexpr qint64 kPluginTrigger = 2013;
// "Save selected text to variable selected_text": without a display nothing is selected,
// so it sets the variable to the empty text.
constexpr qint64 kSaveSelectionAction = 256;

class ScriptingCommandEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"gdbus", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool;
        pivolan.inProgramFolders([&] {
            pvl::UserDefaults writerDefaults(pivolan.home.path() + "/writer/defaults.plist",
                                             pivolan.home.path() + "/writer/global.plist");
            pvl::UserDefaults::setStandard(&writerDefaults);
            QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
            PivolanAppDelegate writer;
            pvl::ObjectContext* store = writer.managedObjectContext();
            ASSERT_NE(store, nullptr);
            Preset* master = PvlRows::addPreset(*store, "Master", 2);
            APP* global = PvlRows::addApp(*store, "PV.G", {master}, "Global");
            PvlRows::addTrigger(*store, global, master, kPluginTrigger, 3, kSaveSelectionAction);
            writer.saveAction();
            pvl::UserDefaults::setStandard(nullptr);
            // The infrared remote would register as the first plug-in 1.5 s after launch;
            // without it the test's plug-in is the first, with the types 2000-2999.
            pvl::UserDefaults programDefaults;
            programDefaults.setBool("useAppleRemotePlugin", false);
            ASSERT_TRUE(programDefaults.synchronize());
        });
    }
    void TearDown() override { pivolan.endAll(); }

    // The answer of one Command call as gdbus prints it: "([<'text'>],)" for a reply,
    // "(@av [],)" for none; empty when the call failed.
    QString command(const QString& name, const QString& parameters)
    {
        return ProgramUnderTest::scriptingCommand(name, parameters);
    }
    // The bus error a Command call was answered with, as gdbus names it; empty when the
    // call did not fail.
    QString commandError(const QString& name, const QString& parameters)
    {
        QString error;
        if (!ProgramUnderTest::scriptingCommand(name, parameters, &error).isEmpty())
            return {};
        const QRegularExpressionMatch match = QRegularExpression("GDBus\\.Error:([\\w.]+)").match(error);
        return match.hasMatch() ? match.captured(1) : QStringLiteral("(no error name)");
    }
    // Starts the program and waits until it has launched (the plug-in host listens) and
    // its command answers on the bus.
    void startProgram()
    {
        running = pivolan.start();
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !pivolan.logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !command("get_active_touch_bar_group", "{}").isEmpty() || running->state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(running->state(), QProcess::Running);
    }
    void signal(const QString& name, const QString& object, const QString& userInfoJson)
    {
        ASSERT_EQ(QProcess::execute("dbus-send",
                                    {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                                     "string:" + name, "string:" + object, "string:" + userInfoJson}),
                  0);
    }

    ProgramUnderTest pivolan;
    QProcess* running = nullptr;
    SessionKeyring keyring;
};

TEST_F(ScriptingCommandEndToEndTest, SecretFromTheKeyringGuardsTheCommand)
{
    // This test comes first: a program of a later test may have the bus start a keyring
    // daemon of its own (without a login keyring) when it reads the keychain.
    ASSERT_NO_FATAL_FAILURE(keyring.start(pivolan));
    // The item as docs/scripting.md tells a user to store it with secret-tool (by
    // "server" and "user" alone), and as the program's own keychain stores it.
    const struct
    {
        const char* what;
        SessionKeyring::Attributes attributes;
        QString secret;
    } rows[] = {{"as documented", SessionKeyring::Attributes::AsDocumented, "e2e-secret"},
                {"as the program stores it", SessionKeyring::Attributes::AsTheProgramStores, "other-secret"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(keyring.clear("PVLScriptingSharedSecret"));
        ASSERT_NO_FATAL_FAILURE(keyring.store("PVLScriptingSharedSecret", row.secret.toUtf8(), row.attributes));
        running = pivolan.start();
        const QString with =
            QStringLiteral("{'variableName': <'guarded'>, 'to': <'yes'>, 'shared_secret': <'%1'>}").arg(row.secret);
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return command("set_string_variable", with) == "([<'success'>],)" || running->state() != QProcess::Running;
        }));
        // Without the secret (or with a wrong one) nobody can be asked here: refused at once.
        EXPECT_EQ(command("get_string_variable", "{'variableName': <'guarded'>}"), "(@av [],)");
        QString wrong = row.secret;
        wrong.back() = wrong.back().toUpper();
        EXPECT_EQ(command("get_string_variable",
                          QStringLiteral("{'variableName': <'guarded'>, 'shared_secret': <'%1'>}").arg(wrong)),
                  "(@av [],)");
        EXPECT_EQ(command("get_string_variable",
                          QStringLiteral("{'variableName': <'guarded'>, 'shared_secret': <'%1'>}").arg(row.secret)),
                  "([<'yes'>],)");
        // The secret never reaches the log.
        EXPECT_TRUE(pivolan.logLines().filter(row.secret).isEmpty());
        pivolan.endAll();
    }
}

TEST_F(ScriptingCommandEndToEndTest, VariableSetThroughTheBusIsReadBack)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'e2e'>}"), "(@av [],)");
    EXPECT_EQ(command("set_string_variable", "{'variableName': <'e2e'>, 'to': <'from gdbus'>}"), "([<'success'>],)");
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'e2e'>}"), "([<'from gdbus'>],)");
    // Values of other types are answered with a bus error; numbers come back as numbers.
    EXPECT_EQ(commandError("set_string_variable", "{'variableName': <'e2e'>, 'to': <['a', 'b']>}"),
              "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(commandError("get_string_variable", "{'variableName': <objectpath '/e2e'>}"),
              "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'e2e'>}"), "([<'from gdbus'>],)");
    EXPECT_EQ(command("set_number_variable", "{'variableName': <'n'>, 'to': <'2.5 cups'>}"), "([<'success'>],)");
    EXPECT_EQ(command("get_number_variable", "{'variableName': <'n'>}"), "([<2.5>],)");
    EXPECT_EQ(command("no_such_command", "{}"), "(@av [],)");
    // Dock badges come from the window manager: without a Dock here there is none, and
    // the window manager says so in the log.
    EXPECT_EQ(command("get_dock_badge_for", "{'app': <'Mail'>, 'update_interval': <2>}"), "(@av [],)");
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !pivolan.logLines().filter("Dock items not available on this system").isEmpty();
    })) << pivolan.logLines().join('\n').toStdString();
}

TEST_F(ScriptingCommandEndToEndTest, LargeCallsAtOnceLeaveTheCommandAnswering)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // Callers of their own, each sending at once, as three programs of the user would.
    struct LargeCall
    {
        QDBusConnection connection;
        std::shared_ptr<std::optional<QDBusMessage>> answer = std::make_shared<std::optional<QDBusMessage>>();
    };
    auto send = [](const QString& connectionName, const QString& variable, qsizetype characters) {
        LargeCall call{QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)};
        QDBusMessage message = QDBusMessage::createMethodCall("com.diduzuro.Pivolan", "/com/diduzuro/Pivolan/Scripting",
                                                              "com.diduzuro.Pivolan.Scripting", "Command");
        message << QStringLiteral("set_string_variable")
                << QVariantMap{{"variableName", QVariant::fromValue(QDBusVariant(variable))},
                               {"to", QVariant::fromValue(QDBusVariant(QString(characters, QLatin1Char('x'))))}};
        auto* watcher = new QDBusPendingCallWatcher(call.connection.asyncCall(message, ProgramUnderTest::kTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, answer = call.answer] {
            *answer = watcher->reply();
            watcher->deleteLater();
        });
        return call;
    };
    auto allAnswered = [](const QList<LargeCall>& calls) {
        return std::all_of(calls.begin(), calls.end(), [](const LargeCall& c) { return c.answer->has_value(); });
    };

    // Three calls of 60 Mi characters: over the command's limit, refused at once with an
    // error; held together they are more than a bus connection holds before it stops
    // reading.
    QList<LargeCall> oversized;
    for (int i = 0; i < 3; ++i)
        oversized << send(QString("large-%1").arg(i), "large", 60 << 20);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return allAnswered(oversized); }));
    for (const LargeCall& call : oversized)
        EXPECT_EQ(call.answer->value().errorName(), "org.freedesktop.DBus.Error.LimitsExceeded")
            << call.answer->value().errorMessage().toStdString();

    // Six calls of 12 Mi characters each, within the limit: all served.
    QList<LargeCall> accepted;
    for (int i = 0; i < 6; ++i)
        accepted << send(QString("sizable-%1").arg(i), QString("sizable%1").arg(i), 12 << 20);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return allAnswered(accepted); }));
    for (const LargeCall& call : accepted)
        EXPECT_EQ(call.answer->value().type(), QDBusMessage::ReplyMessage)
            << call.answer->value().errorMessage().toStdString();

    // The program still answers everyone, Introspect too.
    EXPECT_EQ(command("get_active_touch_bar_group", "{}"), "([<''>],)");
    EXPECT_EQ(command("set_string_variable", "{'variableName': <'after'>, 'to': <'still here'>}"), "([<'success'>],)");
    QProcess introspect;
    introspect.start("gdbus",
                     {"introspect", "--session", "--dest", "com.diduzuro.Pivolan", "--object-path",
                      "/com/diduzuro/Pivolan/Scripting"});
    ASSERT_TRUE(introspect.waitForFinished(ProgramUnderTest::kTimeoutMs));
    EXPECT_TRUE(introspect.readAllStandardOutput().contains("com.diduzuro.Pivolan.Scripting"));
    for (int i = 0; i < 3; ++i)
        QDBusConnection::disconnectFromBus(QString("large-%1").arg(i));
    for (int i = 0; i < 6; ++i)
        QDBusConnection::disconnectFromBus(QString("sizable-%1").arg(i));
}

TEST_F(ScriptingCommandEndToEndTest, PluginRegisteredOverTheBusFiresItsTrigger)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(command("set_string_variable", "{'variableName': <'selected_text'>, 'to': <'before'>}"),
              "([<'success'>],)");
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'selected_text'>}"), "([<'before'>],)");
    ASSERT_NO_FATAL_FAILURE(signal("PVLPluginRegistration", "", R"({"E2E Plugin": {"13": "Center"}})"));
    // A trigger the plug-in never registered fires nothing.
    ASSERT_NO_FATAL_FAILURE(signal("PVLPluginNotification", "", R"({"E2E Plugin": "14"})"));
    ASSERT_NO_FATAL_FAILURE(signal("PVLPluginNotification", "", R"({"E2E Plugin": "13"})"));
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return command("get_string_variable", "{'variableName': <'selected_text'>}") == "([<''>],)";
    })) << pivolan.logLines().filter(QRegularExpression("PLUGIN|ACT|DISPATCH|selected")).join('\n').toStdString();
}

} // namespace

// End to end, on a private session bus (run under dbus-run-session): other programs drive
// the running program through its scripting command on the bus, with gdbus as the
// caller; a trigger plug-in registers and fires through dbus-send; the scripting secret
// comes from a real keyring daemon, stored there with secret-tool.

#include "ProgramUnderTest.h"
#include "SessionKeyring.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QRegularExpression>
#include <QStandardPaths>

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
    void TearDown() override
    {
        pivolan.endAll();
    }

    // The answer of one Command call as gdbus prints it: "([<'text'>],)" for a reply,
    // "(@av [],)" for none; empty when the call failed.
    QString command(const QString& name, const QString& parameters)
    {
        QProcess gdbus;
        gdbus.start("gdbus", {"call", "--session", "--dest", "com.diduzuro.Pivolan", "--object-path",
                              "/com/diduzuro/Pivolan/Scripting", "--method", "com.diduzuro.Pivolan.Scripting.Command",
                              name, parameters});
        if (!gdbus.waitForFinished(ProgramUnderTest::kTimeoutMs) || gdbus.exitCode() != 0)
            return {};
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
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
        ASSERT_EQ(QProcess::execute("dbus-send", {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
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
    ASSERT_NO_FATAL_FAILURE(keyring.store("PVLScriptingSharedSecret", "e2e-secret"));

    running = pivolan.start();
    const QString with = "{'variableName': <'guarded'>, 'to': <'yes'>, 'shared_secret': <'e2e-secret'>}";
    ASSERT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return command("set_string_variable", with) == "([<'success'>],)" || running->state() != QProcess::Running; }));
    // Without the secret (or with a wrong one) nobody can be asked here: refused at once.
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'guarded'>}"), "(@av [],)");
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'guarded'>, 'shared_secret': <'e2e-secreT'>}"),
              "(@av [],)");
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'guarded'>, 'shared_secret': <'e2e-secret'>}"),
              "([<'yes'>],)");
    // The secret never reaches the log.
    EXPECT_TRUE(pivolan.logLines().filter("e2e-secret").isEmpty());
}

TEST_F(ScriptingCommandEndToEndTest, VariableSetThroughTheBusIsReadBack)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'e2e'>}"), "(@av [],)");
    EXPECT_EQ(command("set_string_variable", "{'variableName': <'e2e'>, 'to': <'from gdbus'>}"), "([<'success'>],)");
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'e2e'>}"), "([<'from gdbus'>],)");
    // Values of other types count as absent; numbers come back as numbers.
    EXPECT_EQ(command("set_string_variable", "{'variableName': <'e2e'>, 'to': <['a', 'b']>}"), "([<'error setting'>],)");
    EXPECT_EQ(command("set_number_variable", "{'variableName': <'n'>, 'to': <'2.5 cups'>}"), "([<'success'>],)");
    EXPECT_EQ(command("get_number_variable", "{'variableName': <'n'>}"), "([<2.5>],)");
    EXPECT_EQ(command("no_such_command", "{}"), "(@av [],)");
    // Dock badges come from the window manager: without a Dock here there is none, and
    // the window manager says so in the log.
    EXPECT_EQ(command("get_dock_badge_for", "{'app': <'Mail'>, 'update_interval': <2>}"), "(@av [],)");
    EXPECT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return !pivolan.logLines().filter("Dock items not available on this system").isEmpty(); }))
        << pivolan.logLines().join('\n').toStdString();
}

TEST_F(ScriptingCommandEndToEndTest, PluginRegisteredOverTheBusFiresItsTrigger)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(command("set_string_variable", "{'variableName': <'selected_text'>, 'to': <'before'>}"), "([<'success'>],)");
    EXPECT_EQ(command("get_string_variable", "{'variableName': <'selected_text'>}"), "([<'before'>],)");
    ASSERT_NO_FATAL_FAILURE(signal("PVLPluginRegistration", "", R"({"E2E Plugin": {"13": "Center"}})"));
    // A trigger the plug-in never registered fires nothing.
    ASSERT_NO_FATAL_FAILURE(signal("PVLPluginNotification", "", R"({"E2E Plugin": "14"})"));
    ASSERT_NO_FATAL_FAILURE(signal("PVLPluginNotification", "", R"({"E2E Plugin": "13"})"));
    EXPECT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return command("get_string_variable", "{'variableName': <'selected_text'>}") == "([<''>],)"; }))
        << pivolan.logLines().filter(QRegularExpression("PLUGIN|ACT|DISPATCH|selected")).join('\n').toStdString();
}

} // namespace

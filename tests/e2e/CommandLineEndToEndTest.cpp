// End to end, the program's command line as a user types it: --help and --version print
// and end without starting anything (no log, no store, no second copy), a wrong option
// ends with the error and the usage, and --autostart starts the program only when the
// user asked for that.

#include "ProgramUnderTest.h"

#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

class CommandLineEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    }
    void TearDown() override { pivolan.endAll(); }

    // Runs the program to its end with these arguments, in its own folders.
    Outcome run(const QStringList& arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", pivolan.home.path());
        env.insert("XDG_DATA_HOME", pivolan.dataHome());
        env.insert("XDG_CONFIG_HOME", pivolan.configHome());
        p.setProcessEnvironment(env);
        p.start(pivolan.program, arguments);
        Outcome r;
        if (!p.waitForFinished(ProgramUnderTest::kTimeoutMs)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << arguments.join(' ').toStdString() << " did not end";
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    bool programFoldersExist() const
    {
        return QFileInfo::exists(pivolan.dataHome() + "/Pivolan") ||
            QFileInfo::exists(pivolan.configHome() + "/Pivolan");
    }
    QList<qint64> runningCopies() { return pivolan.table.applicationProcesses("com.diduzuro.Pivolan"); }

    ProgramUnderTest pivolan;
};

TEST_F(CommandLineEndToEndTest, HelpVersionAndWrongOptionsEndBeforeAnythingStarts)
{
    const QString usage = "Usage: pivolan [options] [file|link...]\n";
    const QString version = "Pivolan " PVL_VERSION "\n";
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString out; // the whole standard output
        QString errStart; // what the error output begins with (empty: it is empty)
    };
    const Case cases[] = {
        {{"--help"}, 0, usage, {}},
        {{"-h"}, 0, usage, {}},
        {{"-help", "preset.pvlpreset"}, 0, usage, {}},
        {{"--version"}, 0, version, {}},
        {{"-version"}, 0, version, {}},
        {{"--bogus"}, 2, {}, "pivolan: Unknown option 'bogus'.\n\n" + usage},
        {{"-x"}, 2, {}, "pivolan: Unknown option 'x'.\n\n" + usage},
        {{"-platform"}, 2, {}, "pivolan: Missing value after '-platform'.\n\n" + usage},
        {{"--version=2"}, 2, {}, "pivolan: Unexpected value after '--version'.\n\n" + usage},
        {{"--help", "--bogus"}, 2, {}, "pivolan: Unknown option 'bogus'."},
    };
    for (const Case& c : cases) {
        const std::string label = c.arguments.join(' ').toStdString();
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << label;
        if (c.out == usage) {
            EXPECT_TRUE(r.out.startsWith(usage)) << label << ": " << r.out.toStdString();
            for (const char* option : {"-h, --help", "-v, --version", "--autostart", "file|link"})
                EXPECT_TRUE(r.out.contains(option)) << label << ": " << option;
            // What a second start does, with files and without.
            for (const char* said : {"hands them to the copy that runs already", "replaces the running copy"})
                EXPECT_TRUE(r.out.simplified().contains(said)) << label << ": " << said;
            // Qt's own options are known but not listed.
            EXPECT_FALSE(r.out.contains("-platform")) << label;
        } else {
            EXPECT_EQ(r.out, c.out) << label;
        }
        if (c.errStart.isEmpty())
            EXPECT_EQ(r.err, QString()) << label;
        else
            EXPECT_TRUE(r.err.startsWith(c.errStart)) << label << ": " << r.err.toStdString();
    }
    // Nothing was started: no folders of the program, no copy, no helper.
    EXPECT_FALSE(programFoldersExist());
    EXPECT_TRUE(runningCopies().isEmpty());
    EXPECT_TRUE(pivolan.table.applicationProcesses("com.diduzuro.PVLRelaunch").isEmpty());
}

TEST_F(CommandLineEndToEndTest, HelpLeavesTheRunningCopyAlone)
{
    // Every copy that starts announces itself on the bus.
    pvl::DBusDistributedCenter center;
    ASSERT_TRUE(center.isConnected());
    int announcements = 0;
    center.addObserver("PivolanInstanceStarted",
                       [&](const QString&, const QString&, const QVariantMap&) { ++announcements; });

    QProcess* running = pivolan.start();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !pivolan.logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return announcements == 1; }));
    for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"--version"}, QStringList{"--bogus"}}) {
        const Outcome r = run(arguments);
        EXPECT_NE(r.exitCode, -1);
        EXPECT_EQ(running->state(), QProcess::Running) << arguments.join(' ').toStdString();
    }
    // A copy that started would have announced itself before it ended: a call through the
    // bus after the runs brings in what was sent before it.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                      "org.freedesktop.DBus", "GetId"));
    QCoreApplication::processEvents();
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(runningCopies(), QList<qint64>{running->processId()});
}

TEST_F(CommandLineEndToEndTest, AutostartStartsOnlyWhenLaunchAtLoginIsOn)
{
    // Off (never set): it ends at once and leaves nothing behind.
    Outcome off = run({"--autostart"});
    EXPECT_EQ(off.exitCode, 0);
    EXPECT_EQ(off.out + off.err, QString());
    EXPECT_FALSE(QFileInfo::exists(pivolan.dataHome() + "/Pivolan")); // no log, no store
    EXPECT_TRUE(runningCopies().isEmpty());

    pivolan.inProgramFolders([] {
        pvl::UserDefaults settings;
        settings.setBool("launchOnStartup", false);
        settings.synchronize();
    });
    off = run({"--autostart"});
    EXPECT_EQ(off.exitCode, 0);
    EXPECT_TRUE(pivolan.logLines().isEmpty());

    // On: the program starts as it does without the option.
    pivolan.inProgramFolders([] {
        pvl::UserDefaults settings;
        settings.setBool("launchOnStartup", true);
        settings.synchronize();
    });
    pivolan.arguments = {"--autostart"};
    QProcess* running = pivolan.start();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !pivolan.logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
    }));
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace

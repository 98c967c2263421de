// End to end, on a private session bus (run under dbus-run-session): dbus-send, as any
// other program of the session would, posts distributed notifications; the program, over
// a configuration store with type-607 rows, fires the row of a watched name and nothing
// else. Without a display the program logs each event it would post, and each action
// whose subsystem it does not have yet; the test reads that from the program's log file. A row that hides the menu-bar icons shows an
// action's effect as another program sees it: in the defaults file, read by Python.

#include "ProgramUnderTest.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QDir>
#include <QStandardPaths>

namespace {

constexpr qint64 kNotificationTrigger = 607;

class NotificationTriggerEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(pivolan.home.isValid());
        dbusSend = QStandardPaths::findExecutable("dbus-send");
        ASSERT_FALSE(dbusSend.isEmpty()) << "dbus-send is part of the dbus package";
        ASSERT_NO_FATAL_FAILURE(writeConfiguration());
    }
    void TearDown() override { pivolan.endAll(); }

    // Writes the store the program opens: a master preset with the global pseudo-app's
    // row watching a name, a row without a name (it must not answer every notification)
    // and a row of an app that is not frontmost (its notification runs nothing). The
    // store is named and opened the way the program does, in the program's folders.
    void writeConfiguration()
    {
        pivolan.inProgramFolders([&] {
            // This process's settings stay out of the program's folders.
            pvl::UserDefaults writerDefaults(pivolan.home.path() + "/writer/defaults.plist",
                                             pivolan.home.path() + "/writer/global.plist");
            pvl::UserDefaults::setStandard(&writerDefaults);
            QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
            // The program's log folder, made as the program makes it before it opens its store.
            logsFolder = pvl::Paths::applicationSupportDirectory() + "/Logs";
            defaultsFile = pvl::Paths::configDirectory() + "/" + pvl::Paths::bundleIdentifier() + ".plist";
            writeRows(); // a failed assertion ends only writeRows: what follows still runs
            pvl::UserDefaults::setStandard(nullptr);
        });
    }
    void writeRows()
    {
        PivolanAppDelegate writer;
        pvl::ObjectContext* store = writer.managedObjectContext();
        ASSERT_NE(store, nullptr);
        Preset* master = PvlRows::addPreset(*store, "Master", 2);
        APP* global = PvlRows::addApp(*store, "PV.G", {master}, "Global");
        PvlRows::addNamedTrigger(*store, global, master, kNotificationTrigger, "PivolanE2E.Watched", 1);
        PvlRows::addNamedTrigger(*store, global, master, kNotificationTrigger, QString(), 3);
        PvlRows::addNamedTrigger(*store, global, master, kNotificationTrigger, "PivolanE2E.HideIcons", 265, 4);
        APP* other = PvlRows::addApp(*store, "org.example.other", {master});
        PvlRows::addNamedTrigger(*store, other, master, kNotificationTrigger, "PivolanE2E.OtherApp", 2);
        writer.saveAction();
        EXPECT_FALSE(store->hasChanges());
    }

    // The lines of the program's log files, oldest file first.
    QStringList logLines() const
    {
        QStringList lines;
        const QDir dir(logsFolder);
        for (const QString& name : dir.entryList({"*.log"}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        return lines;
    }
    // The log lines that contain the text.
    QStringList logged(const QString& text) const { return logLines().filter(text); }
    // Waits until the program's log holds count lines with the text (it writes on a
    // thread of its own); false when it did not in time or the program ended.
    bool waitForLogged(const QString& text, qsizetype count = 1)
    {
        return ProgramUnderTest::waitUntil(
                   [&] { return logged(text).size() >= count || running->state() == QProcess::NotRunning; }) &&
            logged(text).size() >= count;
    }

    // Posts the notification the way the program's centre expects it on the bus.
    void post(const QString& name)
    {
        const int status =
            QProcess::execute(dbusSend,
                              {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                               "string:" + name, "string:", "string:{}"});
        ASSERT_EQ(status, 0) << "dbus-send failed for " << name.toStdString();
    }

    std::string log() const { return logLines().join('\n').toStdString(); }

    ProgramUnderTest pivolan;
    QProcess* running = nullptr;
    QString dbusSend;
    QString logsFolder;
    QString defaultsFile;
};

TEST_F(NotificationTriggerEndToEndTest, WatchedNameFromAnotherProcessFiresItsTrigger)
{
    running = pivolan.start();
    ASSERT_TRUE(waitForLogged("DIDLaunch END")) << log();
    const QStringList watching = logged("watching distributed notifications: ");
    ASSERT_EQ(watching.size(), 1) << log();
    // "<time>|<tag>|<message>|"
    EXPECT_TRUE(watching.first().endsWith(
        "|watching distributed notifications: PivolanE2E.HideIcons,PivolanE2E.OtherApp,PivolanE2E.Watched|"))
        << watching.first().toStdString();

    // The middle click of the watched row posts a middle-button press, which the program
    // without a display logs as not posted.
    const QString fired = QStringLiteral("|ACT|event 7 (key 0, flags 0x0) not posted");
    post("PivolanE2E.Unwatched");
    post("PivolanE2E.OtherApp"); // a row of an app that is not frontmost
    post("PivolanE2E.Watched");
    ASSERT_TRUE(waitForLogged(fired)) << log();

    // Posted after the others from the same kind of sender; once it has fired, the earlier
    // notifications have been handled and fired nothing.
    post("PivolanE2E.Watched");
    ASSERT_TRUE(waitForLogged(fired, 2)) << log();
    // The other rows' left and command clicks never ran: no left-button press.
    EXPECT_TRUE(logged("|ACT|event 3 ").isEmpty()) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(NotificationTriggerEndToEndTest, HideIconsActionReachesTheDefaultsFile)
{
    running = pivolan.start();
    ASSERT_TRUE(waitForLogged("DIDLaunch END")) << log();
    // The system the program runs on, in its start-up lines: the distribution as the
    // shell reads /etc/os-release, and the kernel.
    const QString distribution = ProgramUnderTest::runTool(QProcessEnvironment::systemEnvironment(), "sh",
                                                           {"-c",
                                                            "if [ -e /etc/os-release ]; then . /etc/os-release; else . "
                                                            "/usr/lib/os-release; fi; echo \"${PRETTY_NAME:-Linux}\""})
                                     .trimmed();
    const QString kernel =
        ProgramUnderTest::runTool(QProcessEnvironment::systemEnvironment(), "uname", {"-sr"}).trimmed();
    ASSERT_FALSE(distribution.isEmpty());
    EXPECT_EQ(logged(QString("|SYS|Running on %1, kernel %2 (").arg(distribution, kernel)).size(), 1) << log();
    EXPECT_TRUE(logged("|SYS|Running on macOS").isEmpty()) << log();
    EXPECT_EQ(logged("|SYS|PVL Version: " PVL_VERSION "|").size(), 1) << log();
    EXPECT_EQ(logged("|SYS|Device: ").size(), 1) << log();
    post("PivolanE2E.HideIcons");
    // The program writes its defaults file shortly after the change.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        QFile file(defaultsFile);
        return (file.open(QIODevice::ReadOnly) && file.readAll().contains("PVLMenubarIconsHidden")) ||
            running->state() == QProcess::NotRunning;
    })) << log();
    QProcess python;
    python.start("python3",
                 {"-c",
                  "import plistlib, sys\n"
                  "with open(sys.argv[1], 'rb') as f:\n"
                  "    print(plistlib.load(f).get('PVLMenubarIconsHidden'))",
                  defaultsFile});
    ASSERT_TRUE(python.waitForFinished(ProgramUnderTest::kTimeoutMs));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), "True");
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace

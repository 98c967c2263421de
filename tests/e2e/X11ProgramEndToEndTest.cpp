// End to end, the program on a real X display (Xvfb with openbox): it takes the real
// desktop, its context tracker finds the app that is really frontmost, and its alerts
// are windows that the user (here xdotool) answers.

#include "ProgramUnderTest.h"
#include "PvlXDisplayFixture.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/Paths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Stands in for the desktop's notification service on the test's session bus: keeps the
// summaries of the notifications shown.
class NotificationService : public QDBusVirtualObject
{
public:
    QStringList summaries;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Notify"))
            return false;
        summaries << message.arguments().value(3).toString();
        connection.send(message.createReply(QVariant::fromValue(uint(summaries.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class X11ProgramEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
        if (m_servesNotifications) {
            QDBusConnection::sessionBus().unregisterObject("/org/freedesktop/Notifications");
            QDBusConnection::sessionBus().unregisterService("org.freedesktop.Notifications");
        }
    }

    // Makes the service the desktop's notification service on the test's session bus.
    void serveNotifications(NotificationService* service)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
        ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/Notifications", service));
        m_servesNotifications = true;
    }

    QProcess* startProgram() { return pivolan.startOnDisplay(display.name()); }
    QString supportFolder() const { return pivolan.dataHome() + "/Pivolan"; }
    QStringList logLines() const { return pivolan.logLines(); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    NotificationService notifications;

private:
    bool m_servesNotifications = false;
};

TEST_F(X11ProgramEndToEndTest, ContextTrackerFindsTheRealFrontmostApp)
{
    ASSERT_TRUE(display.startClient("xterm", {"-T", "pvl frontmost"}));
    const auto window = display.run("xdotool", {"search", "--sync", "--onlyvisible", "--classname", "^xterm$"});
    ASSERT_TRUE(window);
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window->section('\n', 0, 0)}));

    QProcess* running = startProgram();
    ASSERT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return !logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning; }));
    EXPECT_EQ(logLines().filter("desktop: X11 display " + display.name()).size(), 1);
    const QStringList launchEnd = logLines().filter("DIDLaunch END");
    ASSERT_EQ(launchEnd.size(), 1);
    EXPECT_TRUE(launchEnd.first().contains("frontmostApp: debian-xterm,")) << launchEnd.first().toStdString();
}

// openbox offers no system tray.
TEST_F(X11ProgramEndToEndTest, WithoutATrayTheUserIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(serveNotifications(&notifications));

    QProcess* running = startProgram();
    ASSERT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return !notifications.summaries.isEmpty() || running->state() == QProcess::NotRunning; }));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !logLines().filter("DIDLaunch END").isEmpty(); }));
    EXPECT_EQ(notifications.summaries.count("Pivolan runs without a status icon"), 1);
}

// A settings file that cannot be read is kept beside the new one; the log and a
// notification say where.
TEST_F(X11ProgramEndToEndTest, ADamagedSettingsFileIsKeptAndReported)
{
    ASSERT_NO_FATAL_FAILURE(serveNotifications(&notifications));
    QString settings;
    pivolan.inProgramFolders(
        [&] { settings = pvl::Paths::configDirectory() + "/" + pvl::Paths::bundleIdentifier() + ".plist"; });
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    QFile damaged(settings);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>PVLHTTPServerEnabled</key><tr");
    damaged.close();

    QProcess* running = startProgram();
    ASSERT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return !logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning; }));
    const QStringList kept =
        QDir(QFileInfo(settings).path()).entryList({QFileInfo(settings).fileName() + ".damaged-*"});
    ASSERT_EQ(kept.size(), 1);
    QFile copy(QFileInfo(settings).path() + "/" + kept.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().endsWith("<key>PVLHTTPServerEnabled</key><tr"));
    EXPECT_EQ(logLines().filter("could not be read: kept as " + copy.fileName()).size(), 1)
        << logLines().join('\n').toStdString();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return notifications.summaries.contains("Pivolan's settings file was damaged");
    })) << notifications.summaries.join(", ").toStdString();
}

TEST_F(X11ProgramEndToEndTest, AnAlertWaitsForTheUsersAnswer)
{
    // A store that cannot be opened: the program asks before it quits.
    ASSERT_TRUE(QDir().mkpath(supportFolder()));
    QFile store(supportFolder() + "/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(QByteArray(4096, 'x'));
    store.close();

    QProcess* running = startProgram();
    const auto alert =
        display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "settings file is damaged"});
    ASSERT_TRUE(alert);
    EXPECT_EQ(running->state(), QProcess::Running); // nobody answered for the user

    // "Quit PVL", the default button.
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", alert->section('\n', 0, 0), "key", "Return"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return running->state() == QProcess::NotRunning; }));
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
}

// A plug-in bundle opened with the program, by a second start while it runs and as the
// first start, also named with the slash a shell's completion adds: the question stays
// until the user answers it, and "Yes, install" puts the bundle into the Plugins folder.
TEST_F(X11ProgramEndToEndTest, AnOpenedPluginBundleIsInstalledOnTheUsersYes)
{
    const QString plugins = supportFolder() + "/Plugins";
    auto installed = [&] {
        const QStringList found =
            QDir(plugins).entryList({"*Sample.pvltouchbarplugin"}, QDir::Dirs | QDir::NoDotAndDotDot);
        return found.size() == 1 && QFileInfo::exists(plugins + "/" + found.first() + "/Info.json");
    };
    const struct
    {
        const char* name;
        bool whileRunning;
        const char* suffix;
    } cases[] = {
        {"opened while the program runs", true, ""},
        {"opened by the first start", false, ""},
        {"named with a trailing slash while the program runs", true, "/"},
        {"named with a trailing slash by the first start", false, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool whileRunning = c.whileRunning;
        QDir(plugins).removeRecursively();
        const QString bundle = pivolan.home.path() + "/Sample.pvltouchbarplugin";
        ASSERT_TRUE(QDir().mkpath(bundle));
        QFile info(bundle + "/Info.json");
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(R"({"PVLPluginName": "Sample", "PVLPluginIdentifier": "com.example.sample"})");
        info.close();

        const qsizetype linesBefore = logLines().size();
        if (whileRunning) {
            QProcess* running = startProgram();
            ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
                return logLines().mid(linesBefore).filter("DIDLaunch END").size() == 1 ||
                    running->state() == QProcess::NotRunning;
            }));
        }
        pivolan.arguments = {bundle + c.suffix};
        QProcess* opener = startProgram();
        pivolan.arguments.clear();
        if (whileRunning) {
            ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return opener->state() == QProcess::NotRunning; }));
            EXPECT_EQ(opener->exitCode(), 0);
        }

        const auto question =
            display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "Install Pivolan Plugin"});
        ASSERT_TRUE(question);
        const QString window = question->section('\n', 0, 0);
        // Nobody answers for the user: the question is still there once the program is idle.
        ASSERT_TRUE(ProgramUnderTest::waitUntil(
            [&] { return !logLines().mid(linesBefore).filter("DIDLaunch END").isEmpty(); }));
        ASSERT_TRUE(display.run("xdotool", {"getwindowname", window})) << "the question closed by itself";
        EXPECT_FALSE(installed());

        // "Yes, install", the default button, pressed while the question has the focus: a
        // window the program opens meanwhile (its preferences at start) takes the focus from
        // it, and the key would reach that window instead. Pressed again only once the
        // question stayed open with the focus.
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            if (!display.run("xdotool", {"getwindowname", window}))
                return true;
            if (display.run("xdotool", {"getactivewindow"}).value_or(QString()).trimmed() != window) {
                display.run("xdotool", {"windowactivate", "--sync", window});
                return false;
            }
            display.run("xdotool", {"key", "Return"});
            pvlWaitUntil([&] { return !display.run("xdotool", {"getwindowname", window}); }, 10000);
            return false;
        })) << "the question stayed open";
        EXPECT_TRUE(ProgramUnderTest::waitUntil(installed)) << logLines().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(bundle));
        pivolan.endAll();
    }
}

} // namespace

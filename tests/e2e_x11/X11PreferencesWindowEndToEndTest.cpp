// End to end on a real X display (Xvfb, openbox) in a private session bus: the
// "showpvlprefs" notification sent with dbus-send opens a preferences window of the
// running program, Control+N in it opens a second one, and a size given with xdotool
// comes back after a restart (xwininfo). A screenshot of the column view (xwd, converted
// with ImageMagick) shows the columns.

#include "../e2e/ProgramStore.h"
#include "PvlXevWindow.h"

#include "platform/core/Paths.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>

namespace {

const QString kWindowName = QStringLiteral("^Pivolan Preferences$");

class X11PreferencesWindowEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext&, Preset*, APP*) {}));
        pivolan.inProgramFolders(
            [&] { defaultsFile = pvl::Paths::configDirectory() + "/" + pvl::Paths::bundleIdentifier() + ".plist"; });
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // Starts the program and waits until it has launched (the log keeps earlier runs).
    QProcess* startProgram()
    {
        const qsizetype launched = pivolan.logLines().filter("DIDLaunch END").size();
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
            return pivolan.logLines().filter("DIDLaunch END").size() > launched ||
                running->state() == QProcess::NotRunning;
        })) << log();
        return running;
    }

    static void postShowPreferences()
    {
        ASSERT_EQ(QProcess::execute("dbus-send",
                                    {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                                     "string:showpvlprefs", "string:com.diduzuro.pvlprefs", "string:{}"}),
                  0);
    }

    // The visible preferences windows (polled: windows that come and go during the start
    // make a synchronous search fail).
    QStringList windows()
    {
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", kWindowName});
        return found ? found->split('\n', Qt::SkipEmptyParts) : QStringList();
    }
    bool waitForWindows(int count)
    {
        return ProgramUnderTest::waitUntil([&] { return windows().size() == count; });
    }

    QSize size(const QString& window)
    {
        return display.windowInfo(window).value_or(PvlXDisplay::WindowInfo{}).client.size();
    }

    QImage screenshot(const QString& window, const QString& name)
    {
        const QString xwd = pivolan.home.filePath(name + ".xwd");
        const QString png = pivolan.home.filePath(name + ".png");
        if (!display.run("xwd", {"-id", window, "-silent", "-out", xwd}) || !display.run("convert", {xwd, png}))
            return {};
        // Kept beside the test's temporary files for a look after the run.
        QFile::remove(QDir::temp().filePath("pivolan-preferences-columns.png"));
        QFile::copy(png, QDir::temp().filePath("pivolan-preferences-columns.png"));
        return QImage(png);
    }

    // The window the program opens at start (no status area here) is set aside first, so
    // that only the notification can bring one back.
    bool openedByNotification()
    {
        if (!pvlMinimizePreferencesWindow(display))
            return false;
        postShowPreferences();
        return ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); });
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QString defaultsFile;
};

TEST_F(X11PreferencesWindowEndToEndTest, TheNotificationOpensAWindowThatKeepsItsSizeAcrossARestart)
{
    QProcess* running = startProgram();
    ASSERT_TRUE(openedByNotification()) << log();
    const QString first = windows().first();
    const int opened = int(windows().size());

    // Control+N in the window opens one more.
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", first}));
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+n"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return windows().size() > opened; })) << log();

    // The column view in front: the window's light background with the columns' text
    // and lines on it, once it is drawn.
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", first}));
    QImage shot;
    int light = 0, dark = 0;
    const bool drawn = pvlWaitUntil(
        [&] {
            shot = screenshot(first, "columns");
            light = dark = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2) {
                    const int grey = qGray(shot.pixel(x, y));
                    light += grey > 200;
                    dark += grey < 100;
                }
            const int samples = (shot.width() / 2) * (shot.height() / 2);
            return !shot.isNull() && light > samples / 2 && dark > 100;
        },
        5000);
    // What the shot showed, for the one who looks at it (kept as
    // pivolan-preferences-columns.png in the temporary folder).
    RecordProperty("columnViewDrawn", drawn ? "yes" : "no");
    RecordProperty("lightSamples", light);
    RecordProperty("darkSamples", dark);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), size(first));

    // A size given by the user is kept.
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", first, "900", "650"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        QFile file(defaultsFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("PVLPrefsWindowFrame");
    })) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
    pivolan.endAll();

    startProgram();
    ASSERT_TRUE(openedByNotification()) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return size(windows().first()) == QSize(900, 650); }))
        << size(windows().first()).width() << "x" << size(windows().first()).height();
}

} // namespace

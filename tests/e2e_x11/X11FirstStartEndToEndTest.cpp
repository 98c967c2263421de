// The first start of a new user on a real X display (Xvfb, openbox) in a private session
// bus, from an empty home with the session's accessibility bus switched off: the
// first-run window goes through consent, the crash-report page and the page that turns
// the bus on (read back with gdbus), with no page about permissions this desktop does not
// have; "Start Using Pivolan" opens the preferences window in the same process (no
// restart), on the keyboard's shortcuts of a machine without a Magic Mouse or trackpad.

#include "PvlFirstRun.h"
#include "X11PreferencesWindowFixture.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace {

class X11FirstStartEndToEndTest : public X11PreferencesWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "gdbus"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }

    static bool busEnabled()
    {
        QProcess get;
        get.start(QStringLiteral("gdbus"),
                  {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                   "org.freedesktop.DBus.Properties.Get", "org.a11y.Status", "IsEnabled"});
        return get.waitForFinished(PvlXDisplay::kTimeoutMs) && get.readAllStandardOutput().contains("true");
    }
};

TEST_F(X11FirstStartEndToEndTest, FromAnEmptyHomeToThePreferencesWindowWithoutARestart)
{
    ASSERT_TRUE(pvlSetAccessibilityBus(false));
    ASSERT_FALSE(busEnabled());
    QProcess* running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    const qint64 pid = running->processId();
    const auto atSpi = [&](const QStringList& arguments) { return pvlAtSpi(display, pid, arguments); };
    const auto firstRun = [&] { return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan$"}); };
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return firstRun().has_value(); })) << log();

    ASSERT_TRUE(atSpi({"--shown", "push button", "^Agree & Continue$", "press"})) << log();
    ASSERT_TRUE(atSpi({"--shown", "push button", "^Continue$", "press"})) << log();
    // The bus page, and none of the permission pages of other desktops.
    ASSERT_TRUE(atSpi({"--shown", "push button", "^Turn On Accessibility Bus$", "where"})) << log();
    EXPECT_FALSE(atSpi({"--shown", "push button",
                        "^(Open Accessibility Settings|Allow Screen Recording|Request Input Monitoring)$", "where"}));
    ASSERT_TRUE(atSpi({"--shown", "push button", "^Turn On Accessibility Bus$", "press"})) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return busEnabled(); }));

    // Xvfb has no touchpad: the last page comes next, and it opens the preferences.
    ASSERT_TRUE(atSpi({"--shown", "push button", "^Start Using Pivolan$", "press"})) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !firstRun().has_value() && !windows().isEmpty(); })) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(running->processId(), pid);
    EXPECT_EQ(pivolan.logLines().filter("DIDLaunch END").size(), 1) << "started once: " << log();
    EXPECT_TRUE(atSpi({"--shown", "push button", "^Keyboard Shortcuts$", "where"})) << log();
}

} // namespace

// End to end on a real X display (Xvfb, openbox): dbus-send posts a distributed
// notification, the running program fires its type-607 row, and the row's keyboard
// shortcut (cmd+c, "55,8") reaches xev as Control+c through XTest.

#include "../e2e/ProgramStore.h"
#include "PvlXevWindow.h"

#include <QDBusConnection>
#include <QDir>
#include <QRegularExpression>

namespace {

class X11ShortcutEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(writeStore());
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // The global pseudo-app's 607 row watching a name, with a keyboard shortcut.
    void writeStore()
    {
        pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
            constexpr qint64 kKeyboardShortcutAction = -1;
            PvlRows::addNamedTrigger(store, global, master, 607, "PivolanE2E.Type", kKeyboardShortcutAction)
                ->setShortcut("55,8");
        });
    }

    QStringList logLines() const { return pivolan.logLines(); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_F(X11ShortcutEndToEndTest, ANotificationTriggerTypesItsShortcutIntoAnotherClient)
{
    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
    })) << logLines().join('\n').toStdString();
    ASSERT_EQ(logLines().filter("watching distributed notifications: PivolanE2E.Type").size(), 1)
        << logLines().join('\n').toStdString();

    ASSERT_TRUE(pvlWaitForProgramWindow(display, *running)) << logLines().join('\n').toStdString();

    // The keys go to xev: focused, with the pointer inside it.
    ASSERT_TRUE(xev->focus(display))
        << display.run("xdotool", {"getwindowfocus", "getwindowname"}).value_or("?").toStdString() << " "
        << display.run("wmctrl", {"-l"}).value_or("?").toStdString();

    ASSERT_EQ(QProcess::execute("dbus-send",
                                {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                                 "string:PivolanE2E.Type", "string:", "string:{}"}),
              0);
    QString text;
    static const QRegularExpression controlC(
        QStringLiteral(R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state 0x4, keycode 54 \(keysym 0x63, c\))"));
    EXPECT_TRUE(pvlWaitUntil([&] {
        text += QString::fromUtf8(xev->process->readAllStandardOutput());
        return controlC.match(text).hasMatch();
    })) << text.toStdString()
        << logLines().join('\n').toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace

// End to end on a real X display (Xvfb, openbox): the running program holds a
// command-K keyboard shortcut (Control+k on X) whose trigger types command-C. xdotool
// presses Control+k: the program's grab takes the key, the trigger runs (the program's
// log says so) and a focused xev sees the Control+c it typed but no k. With the row
// switched off the program grabs nothing and the k reaches xev.

#include "../e2e/ProgramStore.h"
#include "PvlXevWindow.h"

#include <QDBusConnection>
#include <QRegularExpression>

namespace {

constexpr qint64 kKeyboardShortcutClass = 9;
constexpr qint64 kVirtualK = 40;
constexpr qint64 kCommandFlag = 0x100000;
constexpr qint64 kTypeShortcutAction = -1;

class X11HotKeyEndToEndTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // The global pseudo-app's command-K row, typing command-C, switched on or off.
    void writeStore(bool enabled)
    {
        pvlWriteProgramStore(pivolan, [enabled](pvl::ObjectContext& store, Preset* master, APP* global) {
            Gesture* row = PvlRows::addTrigger(store, global, master, 0, kKeyboardShortcutClass, kTypeShortcutAction);
            row->setKeycode(kVirtualK);
            row->setModifierKeys(kCommandFlag);
            row->setTriggerOnDown(1);
            row->setIsEnabled(enabled);
            row->setShortcut("55,8");
        });
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_P(X11HotKeyEndToEndTest, ControlKFiresItsTriggerAndIsSwallowedOnlyWhileTheRowIsOn)
{
    const bool enabled = GetParam();
    ASSERT_NO_FATAL_FAILURE(writeStore(enabled));
    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
    // The keyboard input comes a moment after the launch; its tap and grabs with it.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !pivolan.logLines().filter("|short|eventtap success").isEmpty() ||
            running->state() == QProcess::NotRunning;
    })) << log();
    ASSERT_EQ(running->state(), QProcess::Running) << log();
    ASSERT_TRUE(pvlWaitForProgramWindow(display, *running)) << log();

    ASSERT_TRUE(xev->focus(display));

    // Control is held while k goes down and up, and let go once the program has answered,
    // as a hand does: xdotool's own ctrl+k lets go of Control within microseconds, before
    // the program's Control+c is posted.
    ASSERT_TRUE(display.run("xdotool", {"keydown", "ctrl", "key", "k"}));
    // xev: "KeyPress event, ...\n    root ..., state 0x4, keycode 54 (keysym 0x63, c), ..."
    static const QRegularExpression controlC(
        QStringLiteral(R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state 0x4, keycode 54 \(keysym 0x63, c\))"));
    static const QRegularExpression pressK(
        QStringLiteral(R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state 0x4, keycode 45 \(keysym 0x6b, k\))"));
    static const QRegularExpression releaseControl(
        QStringLiteral(R"(KeyRelease event,[^\n]*\n[^\n]*\n\s*state 0x4, keycode 37 )"));
    QString text;
    const auto readXev = [&] {
        text += QString::fromUtf8(xev->process->readAllStandardOutput());
        return text;
    };
    if (enabled) {
        EXPECT_TRUE(pvlWaitUntil([&] { return controlC.match(readXev()).hasMatch(); })) << text.toStdString() << log();
        // The program writes its log on a thread of its own.
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !pivolan.logLines().filter("|short|hot key ran its trigger on key down").isEmpty();
        })) << log();
    } else {
        EXPECT_TRUE(pvlWaitUntil([&] { return pressK.match(readXev()).hasMatch(); })) << text.toStdString();
    }
    ASSERT_TRUE(display.run("xdotool", {"keyup", "ctrl"}));
    // The release of Control comes after the k: once xev has it, a k press would have
    // arrived.
    EXPECT_TRUE(pvlWaitUntil([&] { return releaseControl.match(readXev()).hasMatch(); })) << text.toStdString();
    EXPECT_EQ(pressK.match(text).hasMatch(), !enabled) << text.toStdString();
    if (!enabled) {
        EXPECT_TRUE(pivolan.logLines().filter("|short|hot key ran its trigger").isEmpty()) << log();
    }

    // The same shortcut in bursts, as tools and remote desktops send it: Control is let go
    // of before k, with no time between the events. Every Control reaches xev down and
    // up (the trigger's own Control+c may add pairs of its own), with the row on no k
    // press does and every burst runs the trigger, whose c comes with Control.
    static const QRegularExpression anyControl(
        QStringLiteral(R"(Key(Press|Release) event,[^\n]*\n[^\n]*\n[^\n]*keycode 37 )"));
    const auto controls = [&](const QString& kind) {
        int n = 0;
        for (auto it = anyControl.globalMatch(readXev()); it.hasNext();)
            n += it.next().captured(1) == kind;
        return n;
    };
    static const QRegularExpression anyC(
        QStringLiteral(R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state (0x[0-9a-f]+), keycode 54 )"));
    const auto cPresses = [&](bool withControl) {
        int n = 0;
        for (auto it = anyC.globalMatch(readXev()); it.hasNext();)
            n += (it.next().captured(1) == QLatin1String("0x4")) == withControl;
        return n;
    };
    const auto runs = [&] { return pivolan.logLines().filter("|short|hot key ran its trigger on key down").size(); };
    const int pressesBefore = controls("Press");
    const int releasesBefore = controls("Release");
    const int cBefore = cPresses(true);
    const qsizetype runsBefore = runs();
    constexpr int kBursts = 5;
    for (int i = 1; i <= kBursts; ++i) {
        ASSERT_TRUE(display.run("xdotool", {"key", "--delay", "0", "ctrl+k"}));
        EXPECT_TRUE(pvlWaitUntil([&] { return controls("Release") - releasesBefore >= i; }))
            << "burst " << i << "\n"
            << text.toStdString();
        if (enabled) {
            EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return runs() - runsBefore == i; })) << "burst " << i << log();
            EXPECT_TRUE(pvlWaitUntil([&] { return cPresses(true) - cBefore == i; })) << "burst " << i << "\n"
                                                                                   << text.toStdString();
        }
    }
    EXPECT_TRUE(pvlWaitUntil([&] { return controls("Press") - pressesBefore == controls("Release") - releasesBefore; }))
        << text.toStdString();
    EXPECT_GE(controls("Press") - pressesBefore, kBursts) << text.toStdString();
    EXPECT_EQ(pressK.match(text).hasMatch(), !enabled) << text.toStdString();
    EXPECT_EQ(cPresses(false), 0) << text.toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(RowOnAndOff, X11HotKeyEndToEndTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "RowOn" : "RowOff");
                         });

} // namespace

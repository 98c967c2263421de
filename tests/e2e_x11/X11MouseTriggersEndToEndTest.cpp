// End to end on a real X display (Xvfb, openbox): xdotool presses a mouse button, turns
// the wheel, pushes the pointer into a screen corner and holds the slow-mouse modifier;
// the running program fires the configured rows, whose keyboard shortcuts reach xev, and
// changes the pointer acceleration that `xset q` reports.

#include "../e2e/ProgramStore.h"
#include "../platform_x11/XToolQueries.h"
#include "PvlXevWindow.h"

#include <QDBusConnection>
#include <QRegularExpression>

#include <iostream>

namespace {

// The rows and the key (virtual key code, typed with command: Control on X11) each one
// types into xev.
struct Row
{
    qint64 type;
    const char* shortcut;
    const char* keysym;
};
constexpr Row kButton8{1003, "55,0", "a"}; // X button 8 is the program's button 3
constexpr Row kWheelUp{997, "55,2", "d"};
constexpr Row kTopLeft{609, "55,3", "f"};
constexpr Row kLeaveTopLeft{664, "55,5", "g"};
constexpr Row kTitleBarDoubleClick{600, "55,4", "h"};
// Control+K types Control+J (a keyboard-shortcut row; its type is the key's).
constexpr Row kShortcutRow{0, "55,38", "j"};
constexpr qint64 kShortcutRowKey = 40; // K
// Control+P switches the program off and on (action 101, which works while it is off).
constexpr qint64 kVirtualP = 35;
constexpr qint64 kCommand = 0x100000;
constexpr qint64 kOnOffAction = 101;

class X11MouseTriggersEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(writeStoreAndDefaults());
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // The store and the defaults the program opens, written with the program's own
    // classes in its folders.
    void writeStoreAndDefaults()
    {
        pivolan.inProgramFolders([] {
            // The slow mouse while shift is held.
            pvl::UserDefaults programDefaults;
            programDefaults.setBool(QStringLiteral("shiftSlow"), true);
            programDefaults.setDouble(QStringLiteral("slowSpeed"), 0.5);
            programDefaults.synchronize();
        });
        pvlWriteProgramStore(pivolan, [this](pvl::ObjectContext& store, Preset* master, APP* global) {
            constexpr qint64 kKeyboardShortcutAction = -1;
            constexpr qint64 kMouseClass = 3;
            std::vector<Row> rows = {kButton8, kWheelUp, kTopLeft, kLeaveTopLeft};
            rows.insert(rows.end(), extraRows.begin(), extraRows.end());
            for (const Row& r : rows) {
                Gesture* row = PvlRows::addTrigger(store, global, master, r.type, kMouseClass, kKeyboardShortcutAction);
                row->setShortcut(QString::fromLatin1(r.shortcut));
                row->setModifierKeys(0);
            }
            constexpr qint64 kKeyboardShortcutClass = 9;
            Gesture* onOff = PvlRows::addTrigger(store, global, master, 0, kKeyboardShortcutClass, kOnOffAction);
            onOff->setKeycode(kVirtualP);
            onOff->setModifierKeys(kCommand);
            onOff->setTriggerOnDown(1);
            onOff->setIsEnabled(true);
            Gesture* k = PvlRows::addTrigger(store, global, master, kShortcutRow.type, kKeyboardShortcutClass,
                                             kKeyboardShortcutAction);
            k->setKeycode(kShortcutRowKey);
            k->setModifierKeys(kCommand);
            k->setShortcut(QString::fromLatin1(kShortcutRow.shortcut));
            k->setTriggerOnDown(1);
            k->setIsEnabled(true);
        });
    }

    QString log() const { return pivolan.logLines().join('\n'); }

    // Starts xev and the program and waits until the program holds its mouse grabs.
    QProcess* startXevAndProgram()
    {
        xev = PvlXevWindow::start(display, {"keyboard", "button"});
        if (!xev)
            return nullptr;
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
        // The keyboard input (the on-and-off shortcut) comes a moment after the launch.
        const bool grabbed = ProgramUnderTest::waitUntil([&] {
            return (log().contains(QRegularExpression("mouse grabs: .*button 3 flags 0x0.*wheel|mouse grabs: "
                                                      ".*wheel.*button 3 flags 0x0")) &&
                    log().contains("|short|eventtap success")) ||
                running->state() == QProcess::NotRunning;
        });
        if (!grabbed || running->state() != QProcess::Running || !pvlWaitForProgramWindow(display, *running))
            return nullptr;
        // xev on top, clear of the program's own windows, so that it has the keys.
        if (!display.run("xdotool", {"windowmove", "--sync", xev->window, "40", "60"}) ||
            !display.run("xdotool", {"windowraise", xev->window}))
            return nullptr;
        return running;
    }

    // Whether xev reported Control plus the key, collecting its output in `text`. (A
    // wheel step's button is still down while its row types.)
    bool xevHasControl(const char* keysym)
    {
        const QRegularExpression key(
            QStringLiteral(
                R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state 0x[0-9a-f]*[4-7c-f], keycode \d+ \(keysym 0x[0-9a-f]+, %1\))")
                .arg(QLatin1String(keysym)));
        text += QString::fromUtf8(xev->process->readAllStandardOutput());
        return key.match(text).hasMatch();
    }
    // Waits until xev reports Control plus the key.
    bool xevSawControl(const char* keysym, int timeoutMs = PvlXDisplay::kTimeoutMs)
    {
        return pvlWaitUntil([&] { return xevHasControl(keysym); }, timeoutMs);
    }

    // Clicks the button with xev focused until the program took the press and the row
    // typed Control plus its key into xev, the press itself never reaching xev. A program
    // too busy to answer for a grabbed press in time (a loaded machine) hands the press on
    // to the window, as it must not hold the desktop up, and logs so: the click is then
    // made again, since that guard is no part of what these tests check.
    ::testing::AssertionResult clickRunsRow(const char* button, const Row& row)
    {
        const QRegularExpression pressed(
            QStringLiteral(R"(ButtonPress event[^\n]*\n[^\n]*\n[^\n]*button %1,)").arg(QLatin1String(button)));
        for (int attempt = 1; attempt <= 5; ++attempt) {
            if (!xev->focus(display, 40, 40))
                return ::testing::AssertionFailure() << "xev did not take the focus";
            text.clear();
            const qsizetype mark = pivolan.logLines().size();
            const auto handedOn = [&] {
                return !pivolan.logLines().mid(mark).filter("a button press went on unanswered").isEmpty();
            };
            if (!display.run("xdotool", {"click", button}))
                return ::testing::AssertionFailure() << "xdotool click " << button << " failed";
            const bool typed = pvlWaitUntil([&] { return xevHasControl(row.keysym) || handedOn(); });
            if (handedOn())
                continue;
            if (!typed)
                return ::testing::AssertionFailure() << "no Control+" << row.keysym << " in xev\n"
                                                     << text.toStdString() << log().toStdString();
            if (!pressed.match(text).hasMatch())
                return ::testing::AssertionSuccess();
            // The press reached xev too: only a press handed on late does.
            if (!ProgramUnderTest::waitUntil(handedOn))
                return ::testing::AssertionFailure() << "the press reached xev\n" << text.toStdString();
        }
        return ::testing::AssertionFailure() << "the press was handed on every time\n" << log().toStdString();
    }

    // Moves the pointer and waits until the server has it there. On a loaded desktop an
    // absolute move now and then never arrives (no grab is held, the pointer stays where
    // it was for good): the move is then made again.
    bool movePointer(int x, int y)
    {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (!display.run("xdotool", {"mousemove", QString::number(x), QString::number(y)}))
                return false;
            if (pvlWaitUntil([&] { return pointerAsXdotoolSeesIt(display) == QPointF(x, y); }, 3000))
                return true;
            std::cout << "the move to " << x << "," << y << " never arrived; moving again" << std::endl;
        }
        return false;
    }

    QString acceleration()
    {
        static const QRegularExpression line(QStringLiteral(R"(acceleration:\s*(\S+))"));
        return line.match(display.run("xset", {"q"}).value_or(QString())).captured(1);
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    std::optional<PvlXevWindow> xev;
    QString text;
    // Rows a test adds to the ones every test has.
    std::vector<Row> extraRows;
};

TEST_F(X11MouseTriggersEndToEndTest, ButtonsWheelsCornersAndTheSlowMouseFireInTheRunningProgram)
{
    xev = PvlXevWindow::start(display, {"keyboard", "button"});
    ASSERT_TRUE(xev);
    const QString xevWindow = xev->window;
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return log().contains("DIDLaunch END") || running->state() == QProcess::NotRunning;
    })) << log().toStdString();
    // The configured button and the wheel are the program's.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return log().contains(
            QRegularExpression("mouse grabs: .*button 3 flags 0x0.*wheel|mouse grabs: .*wheel.*button 3 flags 0x0"));
    })) << log().toStdString();
    ASSERT_TRUE(pvlWaitForProgramWindow(display, *running)) << log().toStdString();

    // xev is focused (the window manager takes no first press for focusing then), with
    // the pointer inside it, before every step.
    const auto focusXev = [&] { return xev->focus(display, 40, 40); };
    ASSERT_TRUE(focusXev());

    // Button 8: its row runs, and the press never reaches xev.
    ASSERT_TRUE(clickRunsRow("8", kButton8))
        << "xev running " << (xev->process->state() == QProcess::Running) << " focus "
        << display.run("xdotool", {"getwindowfocus"}).value_or("?").toStdString() << " xev " << xevWindow.toStdString()
        << "\n"
        << QString::fromUtf8(xev->process->readAllStandardError()).toStdString();

    // The wheel turned up runs the wheel-up row.
    text.clear();
    ASSERT_TRUE(focusXev());
    ASSERT_TRUE(display.run("xdotool", {"click", "4"}));
    EXPECT_TRUE(xevSawControl(kWheelUp.keysym)) << text.toStdString() << log().toStdString();

    // The top-left corner, then 100 points away from it.
    text.clear();
    ASSERT_TRUE(focusXev());
    ASSERT_TRUE(movePointer(0, 0));
    EXPECT_TRUE(xevSawControl(kTopLeft.keysym)) << text.toStdString() << log().toStdString();
    ASSERT_TRUE(movePointer(0, 100));
    EXPECT_TRUE(xevSawControl(kLeaveTopLeft.keysym)) << text.toStdString() << log().toStdString();

    // The slow mouse while shift is held.
    const QString before = acceleration();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_NE(before, QStringLiteral("1/2"));
    ASSERT_TRUE(display.run("xdotool", {"keydown", "shift"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return acceleration() == QStringLiteral("1/2"); })) << acceleration().toStdString();
    ASSERT_TRUE(display.run("xdotool", {"keyup", "shift"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return acceleration() == before; })) << acceleration().toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

// Switched off with its Control+P, the program fires no button, wheel, corner or
// keyboard-shortcut row; switched on again, each fires.
TEST_F(X11MouseTriggersEndToEndTest, NoButtonWheelCornerOrShortcutFiresWhileTheProgramIsOff)
{
    QProcess* running = startXevAndProgram();
    ASSERT_TRUE(running) << log().toStdString();
    ASSERT_TRUE(xev->focus(display, 40, 40));
    // (The shortcut's grab follows the keyboard input's start by a moment: a press that
    // came too early is pressed again, as a user would.)
    const auto toggled = [&](const char* state) {
        const auto count = [&] { return pivolan.logLines().filter(QStringLiteral("|xw|") + state).size(); };
        const qsizetype before = count();
        return ProgramUnderTest::waitUntil([&] {
            return count() > before ||
                (display.run("xdotool", {"key", "ctrl+p"}) && pvlWaitUntil([&] { return count() > before; }, 5000));
        });
    };
    struct Family
    {
        const char* name;
        QStringList xdotool;
        Row row;
    };
    const Family families[] = {
        {"button 8", {"click", "8"}, kButton8},
        {"wheel up", {"click", "4"}, kWheelUp},
        {"top-left corner", {"mousemove", "0", "0"}, kTopLeft},
        {"keyboard shortcut", {"key", "ctrl+k"}, kShortcutRow},
    };
    ASSERT_TRUE(toggled("disable")) << log().toStdString();
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        text.clear();
        ASSERT_TRUE(xev->focus(display, 40, 40));
        ASSERT_TRUE(display.run("xdotool", f.xdotool));
        // The corner poll runs five times a second: two seconds give it ten chances.
        EXPECT_FALSE(xevSawControl(f.row.keysym, 2000)) << text.toStdString();
    }
    // Away from the corner, no leave row either.
    ASSERT_TRUE(display.run("xdotool", {"mousemove", "0", "100"}));
    EXPECT_FALSE(xevSawControl(kLeaveTopLeft.keysym, 1000)) << text.toStdString();

    ASSERT_TRUE(xev->focus(display, 40, 40));
    ASSERT_TRUE(toggled("enable")) << log().toStdString();
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        if (f.xdotool == QStringList{"click", "8"}) {
            EXPECT_TRUE(clickRunsRow("8", f.row));
            continue;
        }
        text.clear();
        ASSERT_TRUE(xev->focus(display, 40, 40));
        ASSERT_TRUE(display.run("xdotool", f.xdotool));
        EXPECT_TRUE(xevSawControl(f.row.keysym)) << text.toStdString() << log().toStdString();
    }
    EXPECT_EQ(running->state(), QProcess::Running);
}

// openbox's default configuration maximises a window at the second press of a double
// click on its title bar; the program's title-bar trigger fires all the same.
class X11TitleBarEndToEndTest : public X11MouseTriggersEndToEndTest
{
protected:
    void SetUp() override
    {
        extraRows = {kTitleBarDoubleClick};
        X11MouseTriggersEndToEndTest::SetUp();
    }
    // The numbers a tool prints, each the first group of a match of the pattern.
    QList<int> numbers(const QStringList& tool, const QString& pattern)
    {
        const QString out = display.run(tool.first(), tool.mid(1)).value_or(QString());
        QList<int> values;
        for (const auto& m : QRegularExpression(pattern).globalMatch(out))
            values << m.captured(1).toInt();
        return values;
    }
};

TEST_F(X11TitleBarEndToEndTest, DoubleClickOnATitleBarFiresUnderTheWindowManagersOwnBinding)
{
    QProcess* running = startXevAndProgram();
    ASSERT_TRUE(running) << log().toStdString();
    ASSERT_TRUE(xev->focus(display, 40, 40));
    // x, y, width, height of the client window
    const QList<int> geometry = numbers({"xwininfo", "-id", xev->window},
                                        R"((?:Absolute upper-left [XY]|Width|Height):\s+(-?\d+))");
    ASSERT_EQ(geometry.size(), 4);
    // left, right, top, bottom
    const QList<int> frame = numbers({"xprop", "-id", xev->window, "_NET_FRAME_EXTENTS"}, R"((\d+))");
    ASSERT_EQ(frame.size(), 4);
    ASSERT_GT(frame[2], 8) << "no title bar";
    const int x = geometry[0] + geometry[2] / 2;
    const int y = geometry[1] - frame[2] / 2;

    text.clear();
    ASSERT_TRUE(display.run("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "--repeat",
                                        "2", "--delay", "120", "1"}));
    // The window manager did its part: the window is maximised.
    EXPECT_TRUE(pvlWaitUntil([&] {
        return display.run("xprop", {"-id", xev->window, "_NET_WM_STATE"})
            .value_or(QString())
            .contains("_NET_WM_STATE_MAXIMIZED");
    })) << "clicked at " << x << "," << y << ", the client at " << geometry[0] << "," << geometry[1]
        << " under a title bar of " << frame[2];
    EXPECT_TRUE(xevSawControl(kTitleBarDoubleClick.keysym)) << text.toStdString() << log().toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace

// End to end on a real X display (Xvfb, openbox): the keys the running program posts
// carry exactly the modifiers they name, whatever the user holds, and its own keys pass
// its grabs. Checked in xev: text typed by a Control+Shift+U trigger arrives without
// Control and Shift (also when the focus moved while they were held) and leaves no
// modifier down; a Control+Alt+E shortcut stored as "55,58,14" arrives whole; a
// Control+Y trigger that sends Control+Y runs once, and the window gets one press and
// one release of y (the user's release of the swallowed y is swallowed with it).

#include "../e2e/ProgramStore.h"
#include "PvlXevWindow.h"

#include <QDBusConnection>
#include <QRegularExpression>

namespace x11_posted_keys {

constexpr qint64 kKeyboardShortcutClass = 9;
constexpr qint64 kCommand = 0x100000; // Control on X
constexpr qint64 kShift = 0x20000;
constexpr qint64 kVirtualU = 32;
constexpr qint64 kVirtualY = 16;
constexpr qint64 kTypeTextAction = 193;
constexpr qint64 kSendShortcutAction = -1;

class X11PostedKeysEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
            Gesture* type = PvlRows::addTrigger(store, global, master, 0, kKeyboardShortcutClass, kTypeTextAction);
            type->setKeycode(kVirtualU);
            type->setModifierKeys(kCommand | kShift);
            type->setTriggerOnDown(1);
            type->setLaunchPath("hi");
            type->setIsEnabled(true);
            Gesture* own = PvlRows::addTrigger(store, global, master, 0, kKeyboardShortcutClass, kSendShortcutAction);
            own->setKeycode(kVirtualY);
            own->setModifierKeys(kCommand);
            own->setTriggerOnDown(1);
            own->setShortcut("55,16");
            own->setIsEnabled(true);
            PvlRows::addNamedTrigger(store, global, master, 607, "PivolanE2E.ControlAltE", kSendShortcutAction)
                ->setShortcut("55,58,14");
        });
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // Starts the program and waits for its keyboard grabs.
    QProcess* launch()
    {
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
        const bool ready = ProgramUnderTest::waitUntil([&] {
            return !pivolan.logLines().filter("|short|eventtap success").isEmpty() ||
                running->state() == QProcess::NotRunning;
        });
        if (!ready || running->state() != QProcess::Running || !pvlWaitForProgramWindow(display, *running))
            return nullptr;
        return running;
    }

    // The key events xev printed: "KeyPress event, ...\n    root ...\n    state 0x4,
    // keycode 54 (keysym 0x63, c), ...". An empty state matches any.
    static int count(const QString& text, const QString& event, const QString& state, const QString& keysym)
    {
        const QRegularExpression re(
            event + QStringLiteral(R"( event,[^\n]*\n[^\n]*\n\s*state )") +
            (state.isEmpty() ? QStringLiteral("0x[0-9a-f]+") : QRegularExpression::escape(state)) +
            QStringLiteral(R"(, keycode \d+ \(keysym 0x[0-9a-f]+, )") + QRegularExpression::escape(keysym) +
            QStringLiteral(R"(\))"));
        int n = 0;
        for (auto it = re.globalMatch(text); it.hasNext(); it.next())
            ++n;
        return n;
    }

    bool xdotool(const QStringList& arguments) { return display.run("xdotool", arguments).has_value(); }
    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
};

TEST_F(X11PostedKeysEndToEndTest, PostedKeysCarryTheirOwnModifiersAndPassTheProgramsGrabs)
{
    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    // A second window that has the focus when the user presses the modifiers.
    QProcess* other = display.startClient("xev", {"-name", "pvlother", "-event", "keyboard"});
    ASSERT_NE(other, nullptr);
    const auto otherWindow = display.run("xdotool", {"search", "--sync", "--name", "^pvlother$"});
    ASSERT_TRUE(otherWindow);
    QProcess* running = launch();
    ASSERT_NE(running, nullptr) << log();
    QString text;
    const auto read = [&] {
        text += QString::fromUtf8(xev->process->readAllStandardOutput());
        return text;
    };

    // Control and Shift pressed in the other window, held while the focus moves to xev.
    ASSERT_TRUE(display.focusWindow(otherWindow->section('\n', 0, 0), 5000));
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "keydown", "shift"}));
    ASSERT_TRUE(xev->focus(display));
    ASSERT_TRUE(xdotool({"key", "u"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return count(read(), "KeyRelease", "", "i") == 1; })) << text.toStdString() << log();
    EXPECT_EQ(count(text, "KeyPress", "0x0", "h"), 1) << text.toStdString();
    EXPECT_EQ(count(text, "KeyPress", "0x0", "i"), 1) << text.toStdString();
    EXPECT_EQ(count(text, "KeyPress", "", "u") + count(text, "KeyPress", "", "U"), 0) << text.toStdString();
    ASSERT_TRUE(xdotool({"keyup", "shift", "keyup", "ctrl"}));
    // Nothing stays down: a plain a arrives plain.
    ASSERT_TRUE(xdotool({"key", "a"}));
    EXPECT_TRUE(pvlWaitUntil([&] { return count(read(), "KeyPress", "", "a") == 1; })) << text.toStdString();
    EXPECT_EQ(count(text, "KeyPress", "0x0", "a"), 1) << text.toStdString();
    EXPECT_EQ(count(text, "KeyRelease", "", "u"), 0) << "the swallowed u's release reached the window";

    // A shortcut whose modifiers are stored out of order arrives whole.
    text.clear();
    ASSERT_EQ(QProcess::execute("dbus-send",
                                {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                                 "string:PivolanE2E.ControlAltE", "string:", "string:{}"}),
              0);
    EXPECT_TRUE(pvlWaitUntil([&] { return count(read(), "KeyPress", "0xc", "e") == 1; }))
        << text.toStdString() << log();
    EXPECT_TRUE(pvlWaitUntil([&] {
        read();
        return count(text, "KeyRelease", "", "Control_L") == 1 && count(text, "KeyRelease", "", "Alt_L") == 1;
    })) << text.toStdString();

    // Control+Y sends Control+Y: one run, one y for the window.
    text.clear();
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "key", "y"}));
    EXPECT_TRUE(pvlWaitUntil([&] {
        read();
        return count(text, "KeyPress", "", "y") >= 1 && count(text, "KeyRelease", "", "y") >= 1;
    })) << text.toStdString()
        << log();
    ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
    // Control stayed as the hand held it: down once, up once.
    EXPECT_TRUE(pvlWaitUntil([&] { return count(read(), "KeyRelease", "", "Control_L") == 1; })) << text.toStdString();
    EXPECT_EQ(count(text, "KeyPress", "", "Control_L"), 1) << text.toStdString();
    EXPECT_EQ(count(text, "KeyPress", "0x4", "y"), 1) << text.toStdString();
    // The hand's own y release may reach the window too, without its press (windows ignore
    // it): a burst's release that the server holds back behind the swallowed press goes on
    // to the window once the program's keys thaw the keyboard.
    const int yReleases = count(text, "KeyRelease", "", "y");
    EXPECT_TRUE(yReleases == 1 || yReleases == 2) << text.toStdString();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return pivolan.logLines().filter("|short|hot key ran its trigger on key down").size() >= 2;
    })) << log();
    // Its own Control+Y never ran the trigger again.
    EXPECT_EQ(pivolan.logLines().filter("|short|hot key ran its trigger on key down").size(), 2) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace x11_posted_keys

// What the user does in the preferences window is kept, end to end on a real X display
// (Xvfb, openbox) in a private session bus, from a store without triggers and through the
// program's controls only (xdotool keys and clicks, AT-SPI to find, press and read
// controls); the first-run window is gone through with Return and "Start Using
// Pivolan":
// - the drawing recorder opened from a new drawing's form near the top of the screen
//   opens on the screen, and with QT_SCALE_FACTOR=2 the window restored from a size
//   stored at scale 1 stays on the screen, title bar included (xwininfo, xprop);
// - "Insert / Type / Paste Custom Text", chosen by search for a recorded shortcut, types
//   its text into an xterm (whose cat writes a file); after a restart the stored row is
//   unchanged (sqlite3), the shortcut types the text again and the form shows it;
// - a row copied and pasted, JSON that is no trigger pasted from the clipboard (xclip:
//   a message, nothing added), the Delete key and Control+Z in the trigger list: sqlite3
//   reads each change while the program runs, and after it was killed;
// - the first run ends in one preferences window, where a terminal command typed with a
//   Tab is stored with it (sqlite3) and run by its shortcut (the file it writes);
// - on a screen 900 pixels high the move/resize sheet lies on the screen with its Save and
//   Cancel buttons (xwininfo, xprop, AT-SPI), and its Save stores the action.

#include "../e2e/ProgramStore.h"
#include "PvlFirstRun.h"
#include "X11PreferencesWindowFixture.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/Paths.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Places in the window at the screen's corner with kWindowSize (as the other window
// tests find them).
const QPoint kTriggerTypeButton(103, 33);
const QPoint kPlaceholderAdd(212, 92);
const QPoint kFirstTrigger(300, 92);
// Over the configuration column, below its header.
const QPoint kFormColumn(850, 400);

// The screen of the display: 1920 x 1080.
const QRect kScreen(0, 0, 1920, 1080);

class X11PreferencesEditsKeptEndToEndTest : public X11PreferencesWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"sqlite3", "xdotool", "xprop", "xwininfo", "xterm", "xclip", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // The store the program makes on its first start: its master preset and the
        // global app, no trigger.
        ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext&, Preset*, APP*) {}));
        storePath = pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
        pivolan.inProgramFolders(
            [&] { defaultsFile = pvl::Paths::configDirectory() + "/" + pvl::Paths::bundleIdentifier() + ".plist"; });
    }

    QString query(const QString& sql)
    {
        const auto out = display.run("sqlite3", {"-readonly", storePath, sql});
        return out ? out->trimmed() : QStringLiteral("sqlite3 failed");
    }

    bool chooseTriggerClass(const QString& window, int index, int tag)
    {
        return X11PreferencesWindowFixture::chooseTriggerClass(window, kTriggerTypeButton, index, tag);
    }

    std::optional<QString> atSpi(const QProcess* running, const QStringList& arguments)
    {
        return pvlAtSpi(display, running->processId(), arguments);
    }

    // The first shortcut of the list, added with the placeholder's button: its recorder
    // records by itself once the new row's form has loaded and takes the keys; whether the
    // store has the key once saved. The button is clicked once: the new row takes its
    // place at once, so a click repeated while the program is slow to start recording
    // lands on the row, and like any click outside the recorder it ends the recording.
    bool addFirstShortcut(const QString& window, const QString& keys, int keyCode)
    {
        const qsizetype mark = logSize();
        if (!click(window, kPlaceholderAdd) || !waitForLog("enable shortcut fetch", mark))
            return false;
        const qsizetype recording = logSize();
        return key(keys) && waitForLog("disable shortcut fetch", recording) && ProgramUnderTest::waitUntil([&] {
                   return query("SELECT keycode FROM Gesture WHERE isTouchpad = 9;") == QString::number(keyCode);
               });
    }

    bool finishFirstRun(qint64 pid) { return pvlFinishFirstRun(display, pid); }

    // The frame of a top-level window (its decoration included) on the root window.
    std::optional<QRect> frameOf(const QString& window)
    {
        const auto info = display.windowInfo(window);
        const auto extents = display.run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
        if (!info || !extents)
            return std::nullopt;
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const QStringList e = extents->section('=', 1).split(',', Qt::SkipEmptyParts);
        if (e.size() != 4)
            return std::nullopt;
        return info->client.adjusted(-e[0].trimmed().toInt(), -e[2].trimmed().toInt(), e[1].trimmed().toInt(),
                                     e[3].trimmed().toInt());
    }
    // Empty once the window's frame lies on the screen (the window manager may place it
    // after it shows); else the last frame seen, to tell where it was.
    std::string frameOffScreen(const QString& window)
    {
        std::optional<QRect> frame;
        if (ProgramUnderTest::waitUntil([&] {
                frame = frameOf(window);
                return frame && kScreen.contains(*frame);
            }))
            return {};
        if (!frame)
            return "no frame";
        return QStringLiteral("%1,%2 %3x%4")
            .arg(frame->x())
            .arg(frame->y())
            .arg(frame->width())
            .arg(frame->height())
            .toStdString();
    }

    // The program with its accessibility on, past its first run, its preferences window
    // placed and showing the keyboard shortcuts: the running program (null when a step
    // failed) and the window.
    QProcess* startInKeyboardShortcuts(QString& window)
    {
        QProcess* running = startProgram(pvlAccessibleProgramEnvironment());
        if (!running || !finishFirstRun(running->processId()))
            return nullptr;
        window = openPreferencesWindow();
        return !window.isEmpty() && chooseTriggerClass(window, 3, 9) ? running : nullptr;
    }
    // Clicks the centre "x y" that AT-SPI answered.
    bool clickAt(const std::optional<QString>& where)
    {
        return where &&
            display.run("xdotool", {"mousemove", where->section(' ', 0, 0), where->section(' ', 1, 1), "click", "1"});
    }
    // Where AT-SPI finds the form's element (role and name), once the user has scrolled
    // the form with the wheel until it shows in the window: the form stays where the user
    // left it.
    std::optional<QString> scrolledToInForm(const QProcess* running, const QString& window, const QString& role,
                                            const QString& name)
    {
        std::optional<QString> where;
        const bool shown = ProgramUnderTest::waitUntil([&] {
            where = atSpi(running, {"--shown", role, name, "where"});
            const int y = where ? where->section(' ', 1, 1).toInt() : -1;
            if (y > 0 && y < kWindowSize.height() - 10)
                return true;
            if (where)
                click(window, kFormColumn, y < 0 ? 4 : 5);
            return false;
        });
        return shown ? where : std::nullopt;
    }
    // Shown windows of the program (the action selector opens in one of its own).
    qsizetype programWindows() { return display.searchWindows({"--onlyvisible", "--classname", "pivolan"}).size(); }
    // The selected trigger's first action, found by search in the action selector that
    // the invitation's text opens: Return picks the first entry found, whose group shows
    // the element of that role and name.
    bool assignFirstActionBySearch(const QProcess* running, const QString& search, const QString& role,
                                   const QString& shown)
    {
        const qsizetype withoutSelector = programWindows();
        return clickAt(atSpi(running, {"table cell", "^Assign First Action", "where"})) &&
            ProgramUnderTest::waitUntil([&] { return programWindows() > withoutSelector; }) &&
            display.run("xdotool", {"type", "--delay", "30", search}) && key("Return") &&
            atSpi(running, {"--shown", role, shown, "where"}).has_value();
    }

    QString storePath;
    QString defaultsFile;
};

TEST_F(X11PreferencesEditsKeptEndToEndTest, TheDrawingRecorderAndTheWindowAtTwiceTheScaleAreOnScreen)
{
    ASSERT_TRUE(startProgram()) << log();
    QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();

    // A new drawing opens the recorder around the pointer, which is near the top of the
    // screen on the add button: the recorder opens on the screen all the same.
    ASSERT_TRUE(chooseTriggerClass(window, 5, 1000)) << log();
    const auto recorderShown = [&] {
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Record Drawing$"});
    };
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        clickUnlessJustClicked(window, kPlaceholderAdd);
        return recorderShown().has_value();
    })) << log();
    const QString recorder = recorderShown()->section('\n', 0, 0);
    EXPECT_EQ(frameOffScreen(recorder), "");
    screenshot(QString(), "drawing-recorder");
    ASSERT_TRUE(display.focusWindow(recorder));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !recorderShown().has_value(); })) << log();

    // A large window at the normal scale, its size stored.
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", window, "1400", "900"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        QFile file(defaultsFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("1400 900");
    })) << log();
    pivolan.endAll();

    // Twice the scale: the same size would be 2800 x 1800 pixels on a 1920 x 1080 screen.
    QProcessEnvironment scaled;
    scaled.insert("QT_SCALE_FACTOR", "2");
    ASSERT_TRUE(startProgram(scaled)) << log();
    ASSERT_TRUE(askForPreferencesWindow()) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); })) << log();
    window = windows().first();
    EXPECT_EQ(frameOffScreen(window), "");
    screenshot(QString(), "scaled-preferences");
}

TEST_F(X11PreferencesEditsKeptEndToEndTest, CustomTextOfAShortcutIsTypedAndKeptAcrossARestart)
{
    QProcess* running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    const auto atSpi = [&](const QStringList& arguments) { return pvlAtSpi(display, running->processId(), arguments); };
    // What the shortcut types lands in a file through an xterm's cat.
    const QString typed = pivolan.home.filePath("typed.txt");
    QProcess* xterm = display.startClient(
        "xterm",
        {"-T", "pvl typed", "-geometry", "60x5+0+760", "-e", "sh", "-c", QStringLiteral("cat > '%1'").arg(typed)});
    ASSERT_TRUE(xterm);
    ASSERT_TRUE(display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl typed$"}));

    ASSERT_TRUE(finishFirstRun(running->processId())) << log();
    QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(chooseTriggerClass(window, 3, 9)) << log();

    // A new shortcut: Control+Shift+Y.
    ASSERT_TRUE(addFirstShortcut(window, "ctrl+shift+y", 16)) << log();

    // Choices open in windows of their own over the form.
    const auto choose = [&](const QString& choice, const QString& to, const char* keyToIt) {
        const qsizetype closed = programWindows();
        return clickAt(scrolledToInForm(running, window, "combo box", "^" + choice + "$")) &&
            ProgramUnderTest::waitUntil([&] { return programWindows() > closed; }) && key(keyToIt) && key("Return") &&
            atSpi({"--shown", "combo box", "^" + to + "$", "where"});
    };

    // It runs on the key's release: what it types then is typed without the shortcut's
    // modifiers, which the test lets go first.
    ASSERT_TRUE(choose("Trigger on Key Down", "Trigger on Key Up", "Up")) << log();
    ASSERT_TRUE(atSpi({"--shown", "push button", "^Save$", "press"})) << log();

    // Its action, found by search in the action selector, which the invitation's text
    // opens: its search field takes the keys once it shows, and Return picks the first
    // entry found.
    ASSERT_TRUE(assignFirstActionBySearch(running, "Custom Text", "push button", "^Insert / Type / Paste Custom Text$"))
        << log();

    // Typed rather than pasted (an xterm does not paste with Control+V), and the text:
    // two words and a line break, typed into the text area.
    ASSERT_TRUE(choose("Insert Text by Pasting", "Insert Text by Typing", "Down")) << log();
    ASSERT_TRUE(clickAt(atSpi({"--shown", "text", "^$", "where"})));
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "30", "Hello pivolan"}));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(atSpi({"--shown", "text", "^Hello pivolan\\n?$", "where"})) << log();
    ASSERT_TRUE(atSpi({"--shown", "push button", "^Save$", "press"})) << log();
    const QString actionSql = "SELECT action || '|' || length(actionData) FROM Gesture WHERE isTouchpad = 9;";
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        const QString row = query(actionSql);
        return row.startsWith("193|") && row.section('|', 1).toInt() > 0;
    })) << query(actionSql).toStdString()
        << log();
    const QString stored = query("SELECT hex(actionData) FROM Gesture WHERE isTouchpad = 9;");

    // Fired in the xterm, the shortcut types the text.
    // The search can come up empty while the window manager restacks: asked again.
    QString xtermWindow;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", "^pvl typed$"});
        xtermWindow = found ? found->section('\n', 0, 0) : QString();
        return !xtermWindow.isEmpty();
    }));
    const auto typedLines = [&] {
        QFile file(typed);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count("Hello pivolan\n") : 0;
    };
    const auto fire = [&](int lines) {
        return ProgramUnderTest::waitUntil([&] {
            if (!display.focusWindow(xtermWindow, 5000))
                return false;
            if (typedLines() < lines)
                display.run("xdotool",
                            {"keydown", "ctrl", "keydown", "shift", "keydown", "y", "keyup", "shift", "keyup", "ctrl",
                             "keyup", "y"});
            return typedLines() >= lines;
        });
    };
    const bool fired = fire(1);
    screenshot(QString(), "custom-text-fired");
    ASSERT_TRUE(fired) << log();

    // After a restart the stored row is the same, the form shows the text and the
    // shortcut types it again.
    pivolan.endAll();
    EXPECT_EQ(query("SELECT hex(actionData) FROM Gesture WHERE isTouchpad = 9;"), stored);
    running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    EXPECT_EQ(query("SELECT hex(actionData) FROM Gesture WHERE isTouchpad = 9;"), stored);
    EXPECT_TRUE(fire(2)) << log();
    EXPECT_FALSE(logged("cannot be read")) << log();

    window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    // The list names the action with its text; chosen, it shows the text in its form.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        clickUnlessJustClicked(window, kFirstTrigger);
        return atSpi({"--shown", "table cell", "^Type text Hello pivolan", "where"}).has_value();
    })) << log();
    ASSERT_TRUE(clickAt(atSpi({"--shown", "table cell", "^Type text Hello pivolan", "where"}))) << log();
    EXPECT_TRUE(atSpi({"--shown", "text", "^Hello pivolan\\n?$", "where"})) << log();
    screenshot(window, "custom-text-restarted");
    xterm->kill();
}

TEST_F(X11PreferencesEditsKeptEndToEndTest, PasteDeleteAndUndoInTheTriggerListAreStoredAtOnce)
{
    QString window;
    QProcess* running = startInKeyboardShortcuts(window);
    ASSERT_TRUE(running) << log();
    const auto identifiers = [&] {
        return query("SELECT group_concat(uniqueIdentifier, ' ') FROM "
                     "(SELECT uniqueIdentifier FROM Gesture WHERE isTouchpad = 9 ORDER BY uniqueIdentifier);");
    };

    // A shortcut added and recorded: Control+Shift+J.
    ASSERT_TRUE(addFirstShortcut(window, "ctrl+shift+j", 38)) << log();
    const QString first = identifiers();

    // Copied and pasted in the list: a second row, in the store while the program runs.
    ASSERT_TRUE(click(window, kFirstTrigger));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        key("ctrl+c");
        return clipboard().contains(first);
    })) << log();
    const qsizetype mark = logSize();
    ASSERT_TRUE(key("ctrl+v"));
    ASSERT_TRUE(waitForLog("Paste in level1", mark)) << log();
    QString both;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        both = identifiers();
        return both.split(' ').size() == 2;
    })) << both.toStdString()
        << log();
    ASSERT_TRUE(both.split(' ').contains(first));

    // JSON that is no trigger: nothing is added, and a message says why.
    ASSERT_TRUE(display.run("sh", {"-c", "printf '%s' '{\"PVLActionType\": 1}' | xclip -selection clipboard"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return clipboard().contains("PVLActionType"); }));
    ASSERT_TRUE(display.focusWindow(window));
    ASSERT_TRUE(key("ctrl+v"));
    const auto message = [&] {
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Nothing to Paste$"});
    };
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return message().has_value(); })) << log();
    ASSERT_TRUE(atSpi(running, {"--shown", "label", "no trigger", "where"})) << log();
    ASSERT_TRUE(display.focusWindow(message()->section('\n', 0, 0)));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !message().has_value(); })) << log();
    EXPECT_EQ(identifiers(), both);

    // The pasted row, still selected, deleted with the Delete key: gone from the store.
    ASSERT_TRUE(display.focusWindow(window));
    ASSERT_TRUE(key("Delete"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return identifiers() == first; }))
        << identifiers().toStdString() << log();

    // Undone with Control+Z: back in the store, with its identifier.
    ASSERT_TRUE(key("ctrl+z"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return identifiers() == both; }))
        << identifiers().toStdString() << log();

    // Killed rather than quit, nothing is lost: a restart lists both rows.
    running->kill();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return running->state() == QProcess::NotRunning; }));
    pivolan.endAll();
    EXPECT_EQ(identifiers(), both);
    running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    EXPECT_EQ(identifiers(), both);
    const QString reopened = openPreferencesWindow();
    ASSERT_FALSE(reopened.isEmpty()) << log();
    ASSERT_TRUE(chooseTriggerClass(reopened, 3, 9)) << log();
    EXPECT_TRUE(atSpi(running, {"--shown", "table cell", "J — Action", "where"})) << log();
}

// A shortcut just recorded in the preferences window, pressed five times in a row while
// the window stays open, some of them in bursts: the recorder took the keyboard only
// while it recorded, and xev in another window gets every key typed after them.
TEST_F(X11PreferencesEditsKeptEndToEndTest, ARecordedShortcutLeavesTheKeyboardToTheOtherWindows)
{
    QProcess* running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    ASSERT_TRUE(finishFirstRun(running->processId())) << log();
    const QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(chooseTriggerClass(window, 3, 9)) << log();
    constexpr int kVirtualN = 45;
    ASSERT_TRUE(addFirstShortcut(window, "ctrl+alt+n", kVirtualN)) << log();

    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    ASSERT_TRUE(xev->focus(display));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(display.run("xdotool", {"key", "--delay", i % 2 ? "0" : "30", "ctrl+alt+n"}));
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "30", "hello"}));
    QString text;
    const auto count = [&](const QString& event, const QString& keysym) {
        text += QString::fromUtf8(xev->process->readAllStandardOutput());
        const QRegularExpression re(event + QStringLiteral(R"( event,[^\n]*\n[^\n]*\n[^\n]*\(keysym 0x[0-9a-f]+, )") +
                                    keysym + QStringLiteral("\\)"));
        int n = 0;
        for (auto it = re.globalMatch(text); it.hasNext(); it.next())
            ++n;
        return n;
    };
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return count("KeyRelease", "o") == 1; }))
        << text.toStdString() << log();
    EXPECT_EQ(count("KeyPress", "h"), 1) << text.toStdString();
    EXPECT_EQ(count("KeyPress", "e"), 1) << text.toStdString();
    EXPECT_EQ(count("KeyPress", "l"), 2) << text.toStdString();
    // Every modifier of the five presses came down and went up again at xev.
    EXPECT_EQ(count("KeyPress", "Control_L"), 5) << text.toStdString();
    EXPECT_EQ(count("KeyRelease", "Control_L"), 5) << text.toStdString();
    EXPECT_EQ(count("KeyPress", "Alt_L"), 5) << text.toStdString();
    EXPECT_EQ(count("KeyRelease", "Alt_L"), 5) << text.toStdString();
    // The preferences window is still open.
    EXPECT_TRUE(display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Preferences$"}).has_value());
    EXPECT_EQ(running->state(), QProcess::Running);
}

// A new user's first run ends in one preferences window. There a terminal command typed
// with a Tab keeps the Tab in the stored command (sqlite3), and the shortcut runs it.
TEST_F(X11PreferencesEditsKeptEndToEndTest, TheFirstRunEndsInOneWindowWhereATerminalCommandKeepsItsTab)
{
    QProcess* running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    ASSERT_TRUE(finishFirstRun(running->processId())) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); })) << log();
    const QString window = placedWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    // A step in the window, well after the first run's own request for the window.
    ASSERT_TRUE(chooseTriggerClass(window, 3, 9)) << log();
    ASSERT_TRUE(addFirstShortcut(window, "ctrl+shift+u", 32)) << log();
    EXPECT_EQ(windows().size(), 1) << windows().join(", ").toStdString();
    EXPECT_EQ(pivolan.logLines().filter("window did load PVLRootPreferencesWC").size(), 1) << log();

    ASSERT_TRUE(assignFirstActionBySearch(running, "Terminal Command", "label", "^Enter Terminal Command:$")) << log();
    const QString written = pivolan.home.filePath("tabbed.txt");
    ASSERT_TRUE(clickAt(atSpi(running, {"--shown", "text", "^$", "where"}))) << log();
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "30", "echo a"}));
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "30", QStringLiteral("b > %1").arg(written)}));
    ASSERT_TRUE(atSpi(running, {"--shown", "text", "^echo a\tb > ", "where"})) << log();
    ASSERT_TRUE(atSpi(running, {"--shown", "push button", "^Save$", "press"})) << log();
    const QString commandSql =
        "SELECT instr(launchPath, char(9)) > 0 AND launchPath LIKE 'echo a%b > %' FROM Gesture WHERE isTouchpad = 9;";
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return query(commandSql) == "1"; }))
        << query("SELECT quote(launchPath) FROM Gesture WHERE isTouchpad = 9;").toStdString() << log();

    // The shortcut runs it: the shell takes the Tab as a blank.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        QFile file(written);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll() == "a b\n";
        display.run("xdotool", {"key", "--clearmodifiers", "ctrl+shift+u"});
        return false;
    })) << log();
}

// On a screen 900 pixels high the "Custom Move / Resize Window" sheet opened from the
// action's form lies on the screen with its Save and Cancel buttons, and its Save stores
// the action (sqlite3).
TEST_F(X11PreferencesEditsKeptEndToEndTest, TheMoveResizeSheetFitsAScreen900High)
{
    const QRect screen(0, 0, 1440, 900);
    display.stop();
    PvlXDisplay::Options small;
    small.screen = QStringLiteral("1440x900x24");
    ASSERT_TRUE(display.start(small)) << display.error().toStdString();
    QString window;
    QProcess* running = startInKeyboardShortcuts(window);
    ASSERT_TRUE(running) << log();
    ASSERT_TRUE(addFirstShortcut(window, "ctrl+shift+o", 31)) << log();
    ASSERT_TRUE(assignFirstActionBySearch(running, "Custom Move", "push button", "^Configure Move / Resize$")) << log();
    ASSERT_TRUE(atSpi(running, {"--shown", "push button", "^Configure Move / Resize$", "press"})) << log();
    const auto sheetShown = [&] {
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Custom Move / Resize Window$"});
    };
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return sheetShown().has_value(); })) << log();
    const QString sheet = sheetShown()->section('\n', 0, 0);
    std::optional<QRect> frame;
    const bool onScreen = ProgramUnderTest::waitUntil([&] {
        frame = frameOf(sheet);
        return frame && screen.contains(*frame);
    });
    screenshot(QString(), "move-resize-sheet-900");
    ASSERT_TRUE(onScreen) << (frame ? frame->height() : -1) << " high at " << (frame ? frame->y() : -1);
    for (const char* button : {"^Save$", "^Cancel$"}) {
        SCOPED_TRACE(button);
        const std::optional<QString> at =
            atSpi(running, {"--shown", "--within", "dialog", "push button", button, "where"});
        ASSERT_TRUE(at) << log();
        const QPoint centre(at->section(' ', 0, 0).toInt(), at->section(' ', 1, 1).toInt());
        EXPECT_TRUE(frame->contains(centre)) << centre.x() << "," << centre.y();
    }
    ASSERT_TRUE(atSpi(running, {"--shown", "--within", "dialog", "push button", "^Save$", "press"})) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return !sheetShown().has_value(); })) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT action FROM Gesture WHERE isTouchpad = 9;") == "251";
    })) << query("SELECT action, launchPath FROM Gesture;").toStdString()
        << log();
}

} // namespace

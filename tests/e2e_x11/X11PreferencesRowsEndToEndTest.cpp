// Rows made off the main road of the preferences window run as they are shown, end to
// end on a real X display (Xvfb, openbox) in a private session bus, from a store without
// triggers and through the program's controls only (xdotool keys and clicks, AT-SPI to
// find, press and read controls), checked from outside (files written by the actions,
// sqlite3 on the store, the usage page read through the web engine's debugging port):
// - a key sequence added with the list's add button, recorded in its sheet as soon as the
//   sheet says it has the keyboard and given a terminal command, typed into xev: the
//   command writes its file, also after a restart;
// - a normal-mouse row added with the list's add button, its recorder clicked as a user
//   arms it and then given a middle click with Control held: the middle button is
//   stored and shown, not the arming click;
// - a keyboard shortcut whose second and third actions were added with the action
//   list's add button: all three commands write their lines, in order;
// - Presets > Import with a preset file (its rows are listed) and with a file that is no
//   preset (an error says so, nothing is added);
// - the usage window shows the uses of a fired shortcut, also after a restart;
// - a shortcut on an arrow key whose action is "Maximize Window Left" puts an xterm on the
//   left half of the screen (xwininfo), also after the program was killed and started
//   again.

#include "../common/PvlUnassignedPort.h"
#include "../e2e/ProgramStore.h"
#include "PvlFirstRun.h"
#include "PvlTextClients.h"
#include "X11PreferencesWindowFixture.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <functional>
#include <utility>

namespace {

// Places in the window at the screen's corner with kWindowSize (as the other window
// tests find them).
const QPoint kTriggerTypeButton(103, 33);
const QPoint kPlaceholderAdd(212, 92);

class X11PreferencesRowsEndToEndTest : public X11PreferencesWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"sqlite3", "xdotool", "xev", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // The store the program makes on its first start: its master preset and the
        // global app, no trigger.
        ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext&, Preset*, APP*) {}));
        storePath = pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
    }

    QString query(const QString& sql)
    {
        const auto out = display.run("sqlite3", {"-readonly", storePath, sql});
        return out ? out->trimmed() : QStringLiteral("sqlite3 failed");
    }
    std::optional<QString> atSpi(const QStringList& arguments)
    {
        return pvlAtSpi(display, running->processId(), arguments);
    }
    bool clickAt(const std::optional<QString>& where)
    {
        return where &&
            display.run("xdotool", {"mousemove", where->section(' ', 0, 0), where->section(' ', 1, 1), "click", "1"});
    }
    // Shown windows of the program.
    int programWindows() { return int(display.searchWindows({"--onlyvisible", "--classname", "pivolan"}).size()); }

    // The program with its accessibility on, past the first-run window (Return on its
    // first pages, "Start Using Pivolan" on the last), and a preferences
    // window placed at the screen's corner.
    QString startAndOpenWindow()
    {
        running = startProgram(pvlAccessibleProgramEnvironment());
        if (!running || !pvlFinishFirstRun(display, running->processId()))
            return {};
        return openPreferencesWindow();
    }
    bool chooseTriggerClass(const QString& window, int index, int tag)
    {
        return X11PreferencesWindowFixture::chooseTriggerClass(window, kTriggerTypeButton, index, tag);
    }
    // "Keyboard Shortcuts" and a first shortcut added with the placeholder's button; its
    // recorder records by itself and takes the keys. Keys pressed while the recorder was
    // still getting the keyboard are pressed again: it ends with the first shortcut it gets.
    bool addRecordedShortcut(const QString& window, const QString& keys)
    {
        if (!chooseTriggerClass(window, 3, 9))
            return false;
        const qsizetype mark = logSize();
        if (!click(window, kPlaceholderAdd) || !waitForLog("enable shortcut fetch", mark))
            return false;
        constexpr int kMissedAfterMs = 10000;
        for (int attempt = 0; attempt < 5; ++attempt)
            if (key(keys) && pvlWaitUntil([&] { return logged("disable shortcut fetch", mark); }, kMissedAfterMs))
                return true;
        return false;
    }
    // Keys typed into xev, 30 ms apart (a recorded key sequence allows 0.3 s between its
    // keys, which a busy machine must not exceed), until the file holds at least the lines.
    // They are typed again only when the program missed them, with nothing more written
    // long after the keys (a program just started may not listen yet): xev getting the
    // keys tells nothing (the program has run shortcuts whose keys reached xev as well),
    // and keys typed twice would run the actions twice.
    bool fireIntoXev(const QStringList& keys, const QString& file, int lines)
    {
        const auto xev = PvlXevWindow::start(display, {"keyboard"});
        if (!xev)
            return false;
        constexpr qint64 kMissedAfterMs = 15000;
        const QString before = readAll(file);
        bool type = true;
        QElapsedTimer typed;
        return ProgramUnderTest::waitUntil([&] {
            if (type) {
                if (!xev->focus(display))
                    return false;
                typed.start();
                display.run("xdotool", QStringList{"key", "--delay", "30"} + keys);
            }
            type = readAll(file) == before && typed.hasExpired(kMissedAfterMs);
            return readAll(file).count('\n') >= lines;
        });
    }

    // Steps of a road through the controls: empty when every step was taken, else the
    // first step that failed.
    using Steps = QList<std::pair<const char*, std::function<bool()>>>;
    static QString walk(const Steps& steps)
    {
        for (const auto& [name, step] : steps)
            if (!step())
                return QString::fromLatin1(name);
        return {};
    }
    // The open action selector takes the search and Return picks the first entry found.
    QString chooseFirstFound(const QString& search)
    {
        return walk({
            {"search typed",
             [&] {
                 return display.run("xdotool", {"type", "--delay", "30", search}).has_value();
             }},
            {"entry chosen", [&] { return key("Return"); }},
        });
    }
    // The search for the terminal command finds first
    // "Execute Terminal Command (Synchronous, blocking)". Its form's command field takes the
    // command, and the form is saved.
    QString chooseTerminalCommand(const QString& command)
    {
        const QString failed = chooseFirstFound("Synchronous, blocking");
        if (!failed.isEmpty())
            return failed;
        return walk({
            {"form of the action",
             [&] {
                 return atSpi({"--shown", "push button", "^Execute Terminal Command \\(Synchronous", "where"})
                     .has_value();
             }},
            {"command field clicked",
             [&] {
                 return clickAt(atSpi({"--shown", "text", "^$", "where"}));
             }},
            {"command typed",
             [&] {
                 return display.run("xdotool", {"type", "--delay", "20", command}).has_value();
             }},
            {"command shown",
             [&] {
                 return atSpi({"--shown", "text", "^" + QRegularExpression::escape(command) + "$", "where"})
                     .has_value();
             }},
            {"saved",
             [&] {
                 return atSpi({"--shown", "push button", "^Save$", "press"}).has_value();
             }},
        });
    }
    // The selector of the selected trigger's first action, opened with a click on the
    // invitation's text and ready for the search.
    QString openSelectorForFirstAction()
    {
        const int withoutSelector = programWindows();
        const qsizetype mark = logSize();
        return walk({
            {"invitation clicked",
             [&] {
                 return clickAt(atSpi({"--shown", "table cell", "^Assign First Action", "where"}));
             }},
            {"selector shown",
             [&] { return ProgramUnderTest::waitUntil([&] { return programWindows() > withoutSelector; }); }},
            // Its window mapped is not yet its keys taken: typing waits for the selector's
            // key monitor, which hands what is typed to its search.
            {"selector takes the keys", [&] { return waitForLog("adding key monitor", mark); }},
        });
    }
    // The first action of the selected trigger: a terminal command.
    QString assignFirstTerminalCommand(const QString& command)
    {
        const QString failed = openSelectorForFirstAction();
        return failed.isEmpty() ? chooseTerminalCommand(command) : failed;
    }
    // The first action of the selected trigger: the first entry the selector finds for the
    // search.
    QString assignFirstActionBySearch(const QString& search)
    {
        const QString failed = openSelectorForFirstAction();
        return failed.isEmpty() ? chooseFirstFound(search) : failed;
    }
    // A further action with the action list's add button: the selector opens by itself.
    QString addTerminalCommand(const QString& command)
    {
        const int withoutSelector = programWindows();
        const qsizetype mark = logSize();
        const QString failed = walk({
            {"add button pressed",
             [&] {
                 return atSpi({"--shown", "push button", "^Add Action$", "press"}).has_value();
             }},
            {"selector shown",
             [&] { return ProgramUnderTest::waitUntil([&] { return programWindows() > withoutSelector; }); }},
            // Its window mapped is not yet its keys taken: typing waits for the selector's
            // key monitor, which hands what is typed to its search.
            {"selector takes the keys", [&] { return waitForLog("adding key monitor", mark); }},
        });
        return failed.isEmpty() ? chooseTerminalCommand(command) : failed;
    }
    // The client window's frame on the screen: x, y, width, height (xwininfo).
    QList<int> geometryOf(const QString& window)
    {
        static const QRegularExpression field(R"((?:Absolute upper-left [XY]|Width|Height):\s+(-?\d+))");
        QList<int> values;
        const QString out = display.run("xwininfo", {"-id", window}).value_or(QString());
        for (auto it = field.globalMatch(out); it.hasNext();)
            values << it.next().captured(1).toInt();
        return values;
    }
    // Whether the window fills the left half of the 1920x1080 screen, give or take the
    // window manager's frame and an xterm's character cells.
    bool onLeftHalf(const QString& window)
    {
        const QList<int> g = geometryOf(window);
        return g.size() == 4 && g[0] <= 2 && g[0] + g[2] <= 960 && g[0] + g[2] >= 930 && g[3] >= 1000;
    }
    // The window put back at the screen's middle, small, and given the focus; then the
    // keys pressed until it is on the left half (a program just started may not listen
    // yet: a press it missed leaves the window where it is).
    bool pressUntilOnLeftHalf(const QString& window, const QString& keys)
    {
        if (!display.run("xdotool", {"windowsize", "--sync", window, "400", "300"}) ||
            !display.run("xdotool", {"windowmove", "--sync", window, "700", "300"}) || onLeftHalf(window) ||
            !display.focusWindow(window))
            return false;
        QElapsedTimer pressed;
        return ProgramUnderTest::waitUntil([&] {
            if (!pressed.isValid() || pressed.hasExpired(5000)) {
                // The keys act on the window that has the focus.
                display.focusWindow(window);
                key(keys);
                pressed.start();
            }
            return onLeftHalf(window);
        });
    }

    // A command that appends a word to the file.
    QString append(const QString& word, const QString& file) const
    {
        return QStringLiteral("echo %1 >> %2").arg(word, file);
    }
    static QString readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A click at the centre of the element found through AT-SPI (menus open on clicks).
    bool clickElement(const QString& role, const QString& pattern) { return clickAt(atSpi({role, pattern, "where"})); }
    // Presets > Import Preset, the file named in the open panel's name field (empty, or
    // holding the last name chosen), then Open.
    bool importFromMenu(const QString& path)
    {
        // The menu item is pressed as an assistive tool presses it (a click into the
        // menu would depend on when a busy program has opened it).
        const auto panelShown = [&] {
            return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Import Preset$"}).has_value();
        };
        return atSpi({"menu item", "^Import Preset$", "press"}) && ProgramUnderTest::waitUntil(panelShown) &&
            atSpi({"--within", "dialog", "text", "^$|[.]pvlpreset$", "settext", path}) &&
            atSpi({"--within", "dialog", "push button", "^Open$", "press"});
    }
    bool writeFile(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    QString storePath;
    QProcess* running = nullptr;
};

// A preset with one app and one keyboard shortcut.
const QByteArray kPreset = R"({
    "PVLPresetName": "Imported",
    "PVLPresetUUID": "7E3C1D2A-5B6F-4C8D-9E0A-1B2C3D4E5F60",
    "PVLPresetContent": [{
        "PVLAppBundleIdentifier": "PV.G",
        "PVLAppName": "Global",
        "PVLTriggers": [{
            "PVLTriggerClass": "PVLTriggerTypeKeyboardShortcut",
            "PVLTriggerType": 0,
            "PVLShortcutKeyCode": 40,
            "PVLShortcutModifierKeys": 1179648,
            "PVLPredefinedActionType": 5,
            "PVLPredefinedActionName": "Mission Control",
            "PVLGestureNotes": "imported row",
            "PVLEnabled": 1,
            "PVLUUID": "7E3C1D2A-5B6F-4C8D-9E0A-1B2C3D4E5F61"
        }]
    }]
})";

TEST_F(X11PreferencesRowsEndToEndTest, AKeySequenceMadeWithTheAddButtonIsRecordedAndFiresAfterARestart)
{
    const QString window = startAndOpenWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(chooseTriggerClass(window, 4, 13)) << log();

    // The placeholder's add button: the new row is listed (its form shows), and the
    // sheet that records its keys opens by itself.
    const auto sheet = [&] {
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Record Key Sequence$"});
    };
    // (Its form's button is not pressed meanwhile: pressed through AT-SPI, past the modal
    // sheet on its way, it would open a second one.)
    ASSERT_TRUE(click(window, kPlaceholderAdd));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return sheet().has_value(); }))
        << query("SELECT isTouchpad || '|' || gestureType || '|' || keycode FROM Gesture;").toStdString() << log();
    ASSERT_EQ(sheet()->split('\n', Qt::SkipEmptyParts).size(), 1);
    EXPECT_EQ(query("SELECT count(*) FROM Gesture WHERE gestureType = 624 AND keycode = -1;"), "1");

    // J then K, typed as soon as the sheet says it has the keyboard: both are recorded,
    // the first one too.
    ASSERT_TRUE(atSpi({"--within", "dialog", "label", "^Type the keys of the sequence$", "where"})) << log();
    ASSERT_TRUE(display.run("xdotool", {"key", "--delay", "30", "j", "k"}));
    EXPECT_TRUE(atSpi({"--within", "dialog", "label", "^J\\W+K\\W*$", "where"})) << log();
    ASSERT_TRUE(atSpi({"--shown", "--within", "dialog", "push button", "^Save$", "press"})) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT group_concat(code, ' ') FROM (SELECT code FROM Key WHERE down = 1 ORDER BY id);") ==
            "38 40";
    })) << query("SELECT group_concat(code || ':' || down, ' ') FROM Key;").toStdString()
        << log();

    // Its action: a command that writes a file.
    const QString written = pivolan.home.filePath("sequence.txt");
    ASSERT_EQ(assignFirstTerminalCommand(append("sequence", written)), "") << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT action FROM Gesture WHERE gestureType = 624;") == "246";
    })) << log();

    // Typed into xev, the sequence fires and its command runs; after a restart as well.
    EXPECT_TRUE(fireIntoXev({"j", "k"}, written, 1)) << log();
    EXPECT_EQ(readAll(written), "sequence\n");
    pivolan.endAll();
    running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    EXPECT_TRUE(fireIntoXev({"j", "k"}, written, 2)) << log();
    EXPECT_EQ(readAll(written), "sequence\nsequence\n");
}

TEST_F(X11PreferencesRowsEndToEndTest, TheMouseRecorderKeepsTheButtonClickedAfterTheClickThatArmedIt)
{
    const QString window = startAndOpenWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(chooseTriggerClass(window, 2, 2)) << log();
    ASSERT_TRUE(click(window, kPlaceholderAdd));
    // The new row's recorder asks for a click.
    const QString prompt = "^Click to Record$";
    ASSERT_TRUE(atSpi({"--shown", "text", prompt, "where"})) << log();

    // A click on the recorder, as a user arms it, then the middle button with Control held.
    ASSERT_TRUE(clickAt(atSpi({"--shown", "text", prompt, "where"}))) << log();
    ASSERT_TRUE(display.run("xdotool", {"keydown", "ctrl", "click", "2", "keyup", "ctrl"}));
    ASSERT_TRUE(atSpi({"--shown", "push button", "^Save$", "press"})) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT gestureType FROM Gesture WHERE isTouchpad = 2;") == "1002";
    })) << query("SELECT gestureType || '|' || modifierKeys FROM Gesture;").toStdString()
        << log();
    // Listed as the middle button alone: neither the arming click nor Control twice.
    EXPECT_TRUE(atSpi({"--shown", "table cell", "^Middle Mouse Button", "where"})) << log();
}

TEST_F(X11PreferencesRowsEndToEndTest, EveryActionAddedToAShortcutRunsInItsOrder)
{
    const QString window = startAndOpenWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    // A new shortcut, Control+Shift+Y.
    ASSERT_TRUE(addRecordedShortcut(window, "ctrl+shift+y")) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT keycode FROM Gesture WHERE isTouchpad = 9 AND parent IS NULL;") == "16";
    })) << log();

    // Three commands: the first assigned, the second and third added with the add button.
    const QString written = pivolan.home.filePath("actions.txt");
    ASSERT_EQ(assignFirstTerminalCommand(append("one", written)), "") << log();
    ASSERT_EQ(addTerminalCommand(append("two", written)), "") << log();
    ASSERT_EQ(addTerminalCommand(append("three", written)), "") << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT count(*) FROM Gesture WHERE action = 246 AND launchPath LIKE 'echo %';") == "3";
    })) << log();

    // Fired in xev: one, two, three.
    EXPECT_TRUE(fireIntoXev({"ctrl+shift+y"}, written, 3)) << readAll(written).toStdString() << log();
    EXPECT_EQ(readAll(written), "one\ntwo\nthree\n") << log();
}

TEST_F(X11PreferencesRowsEndToEndTest, PresetsImportFromTheMenuAndABadFileSaysWhy)
{
    const QString window = startAndOpenWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    const QString good = pivolan.home.filePath("good.pvlpreset");
    const QString bad = pivolan.home.filePath("notes.pvlpreset");
    ASSERT_TRUE(writeFile(good, kPreset));
    ASSERT_TRUE(writeFile(bad, "these are notes, not a preset\n"));
    const QString rows = "SELECT count(*) FROM Gesture g JOIN Preset p ON p.id = g.belongsToPreset "
                         "WHERE p.name = 'Imported';";

    // A preset: the question, then its preset and its row in the store.
    ASSERT_TRUE(importFromMenu(good)) << log();
    ASSERT_TRUE(atSpi({"--shown", "push button", "^Yes$", "press"})) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(rows) == "1"; }))
        << query("SELECT name FROM Preset;").toStdString() << log();
    EXPECT_EQ(query("SELECT g.keycode FROM Gesture g JOIN Preset p ON p.id = g.belongsToPreset "
                    "WHERE p.name = 'Imported';"),
              "40");

    // A file that is no preset (the presets popover the import opened closed first): an
    // error that says so, and nothing more in the store.
    ASSERT_TRUE(key("Escape"));
    const QString before = query("SELECT count(*) FROM Gesture;");
    ASSERT_TRUE(importFromMenu(bad)) << log();
    if (atSpi({"--shown", "push button", "^Yes$", "where"})) {
        ASSERT_TRUE(atSpi({"--shown", "push button", "^Yes$", "press"}));
    }
    EXPECT_TRUE(atSpi({"--shown", "label", "couldn't be imported", "where"})) << log();
    EXPECT_TRUE(atSpi({"--shown", "push button", "^Ok$", "press"})) << log();
    EXPECT_EQ(query("SELECT count(*) FROM Gesture;"), before);
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11PreferencesRowsEndToEndTest, TheUsageWindowCountsAFiredShortcutAfterARestart)
{
    const QString window = startAndOpenWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(addRecordedShortcut(window, "ctrl+shift+u")) << log();
    const QString written = pivolan.home.filePath("used.txt");
    ASSERT_EQ(assignFirstTerminalCommand(append("used", written)), "") << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT action FROM Gesture;") == "246"; })) << log();

    // Fired in xev.
    ASSERT_TRUE(fireIntoXev({"ctrl+shift+u"}, written, 1)) << log();
    const int fired = int(readAll(written).count('\n'));

    // After a restart, View > Show Usage Info: the page's total counts the uses.
    pivolan.endAll();
    const quint16 port = pvlUnassignedPort();
    ASSERT_NE(port, 0);
    QProcessEnvironment engine = pvlAccessibleProgramEnvironment();
    engine.insert("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QString::number(port));
    engine.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    running = startProgram(engine);
    ASSERT_TRUE(running) << log();
    ASSERT_FALSE(placedWindow().isEmpty()) << log();
    ASSERT_TRUE(clickElement("menu item", "^View$")) << log();
    ASSERT_TRUE(clickElement("menu item", "^Show Usage Info$")) << log();
    QString total;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        const auto out = display.run("/usr/bin/python3",
                                     {PVL_E2E_X11_DIR "/devtools_eval.py", QString::number(port),
                                      "/usage-view/index.html", "document.getElementById('total').textContent"});
        total = out ? out->trimmed() : QString();
        return total == QStringLiteral("Total: %1").arg(fired);
    })) << total.toStdString()
        << " after " << fired << " uses\n"
        << log();
}

// The left-half recipe on an arrow key: the shortcut recorded with its keys, "Maximize
// Window Left" chosen in the selector, the keys pressed in an xterm, which fills the left
// half of the screen; after a kill and a new start the same keys do it again (the store
// then holds the row as the start leaves it).
TEST_F(X11PreferencesRowsEndToEndTest, AnArrowShortcutPutsAnXtermOnTheLeftHalfAlsoAfterAKill)
{
    const QString window = startAndOpenWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    // Not a combination of the window manager's (its Control+Alt+arrows switch desktops).
    const QString keys = QStringLiteral("ctrl+shift+Left");
    ASSERT_TRUE(addRecordedShortcut(window, keys)) << log();
    ASSERT_EQ(assignFirstActionBySearch("Maximize Window Left"), "") << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT action FROM Gesture;") == "19"; }))
        << query("SELECT action, keycode, modifierKeys FROM Gesture;").toStdString() << log();

    QProcess* xterm = display.startClient("xterm", {"-T", "pvl left half"});
    ASSERT_NE(xterm, nullptr);
    const QString terminal = pvlFocusWindowNamed(display, "^pvl left half$");
    ASSERT_FALSE(terminal.isEmpty());
    EXPECT_TRUE(pressUntilOnLeftHalf(terminal, keys)) << geometryOf(terminal).size() << log();

    ASSERT_TRUE(running->state() == QProcess::Running);
    ::kill(pid_t(running->processId()), SIGKILL);
    ASSERT_TRUE(running->waitForFinished(PvlXDisplay::kTimeoutMs));
    running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    // The start shows the preferences window again, which takes the focus when it comes.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); })) << log();
    EXPECT_TRUE(pressUntilOnLeftHalf(terminal, keys))
        << query("SELECT keycode, modifierKeys FROM Gesture;").toStdString() << log();
}

} // namespace

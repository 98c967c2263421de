// The road of an edit in the legacy window, end to end on a real X display (Xvfb,
// openbox, trayer) in a private session bus, from a store without triggers and through
// the window's controls only: the legacy window opened from the tray menu, a tab chosen
// in its category bar (AT-SPI), a row added with Control+N, its trigger chosen with the
// tab's own control and its action in the selector popover (xdotool keys and clicks),
// the action's command typed into its sheet; a drawing's shape is drawn in the window's
// own recorder. sqlite3 reads the saved row; the trigger then fires from outside
// (xdotool: the shortcut, a middle click, a click on the on-screen Touch Bar strip, the
// same shape drawn with the right button held) and its command writes a file. After the
// program is stopped and started again the store holds the row unchanged and it fires
// again.

#include "PvlCircleStroke.h"
#include "X11LegacyWindowFixture.h"

#include "actions/PVLScriptRunnerServiceFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace {

class X11LegacyRoadEndToEndTest : public X11LegacyWindowEndToEndTest
{
protected:
    qsizetype logSize() const { return pivolan.logLines().size(); }
    bool waitForLog(const QString& text, qsizetype after)
    {
        return ProgramUnderTest::waitUntil([&] { return !pivolan.logLines().mid(after).filter(text).isEmpty(); });
    }
    bool key(const QString& keys) { return display.run("xdotool", {"key", "--clearmodifiers", keys}).has_value(); }
    // Clicks the first element of the role whose name matches, once it is there.
    bool clickWhenShown(qint64 pid, const QStringList& what)
    {
        return pvlWaitUntil([&] { return clickAt(pid, QStringList{"--showing"} + what); }, PvlXDisplay::kTimeoutMs);
    }
    // The program started with its accessibility on, the legacy window in front on the
    // tab of the category bar's button.
    qint64 openOnTab(const QString& tabTitle)
    {
        QProcess* running = nullptr;
        launch(running, pvlAccessibleProgramEnvironment());
        if (!running)
            return 0;
        const qint64 pid = running->processId();
        if (!openFromTheTrayMenu(pid))
            return 0;
        bringToFront(pid, legacyWindows(pid).first());
        bool tab = false;
        for (const char* role : {"check box", "toggle button", "push button"})
            tab = tab || clickAt(pid, {role, "^" + tabTitle + "$"});
        // The global app chosen in the app list: new rows go to it.
        const bool app = clickWhenShown(pid, {"list item", "^Global$"});
        screenshot("legacy-road-" + tabTitle.toLower().replace(' ', '-'));
        return tab && app ? pid : 0;
    }
    // Chooses the action in the selector popover of the tab's "Choose Action" button: its
    // name typed into the popover's search, Return takes the first match.
    bool chooseAction(qint64 pid, const QString& search)
    {
        const qsizetype mark = logSize();
        if (!clickWhenShown(pid, {"push button", "^Choose Action$"}))
            return false;
        // A row without an action opens the list with the search field ready; the popover's
        // set-up is done once the window has answered.
        if (!waitForLog("search ready", mark))
            return false;
        return display.run("xdotool", {"type", "--delay", "60", search}).has_value() && key("Return");
    }
    // Types the command into the sheet that opened for it, once its text field has the
    // keyboard focus (the sheet shows before the window manager makes it active), and
    // saves.
    bool typeCommandIntoSheet(qint64 pid, const QString& command)
    {
        if (!pvlWaitUntil(
                [&] {
                    return pvlAtSpi(display, pid, {"push button", "^Save$", "where"}).has_value();
                },
                PvlXDisplay::kTimeoutMs) ||
            !pvlAtSpi(display, pid, {"--within", "dialog", "--focused", "text", "", "where"}))
            return false;
        return display.run("xdotool", {"type", "--delay", "30", command}).has_value() &&
            clickAt(pid, {"push button", "^Save$"});
    }
    // Names the selected row of the shown table in its name cell (at the row and column)
    // as a user does: a click on the cell gives the table the focus and F2 opens the cell's
    // editor. On a row already selected the click itself opens the editor, a double-click
    // time later, and F2 is refused until then. The name is typed once the editor has the
    // keyboard focus (the program logs it), over whatever it holds; Return stores it.
    bool nameInNameCell(qint64 pid, int row, int column, const QString& name)
    {
        // The strip, shown anew for a new button, may have come in front: the legacy window
        // is made active again first.
        display.run("xdotool", {"windowactivate", "--sync", legacyWindows(pid).value(0)});
        const qsizetype mark = logSize();
        return clickAt(pid, {"--showing", "--cell", QString::number(row), QString::number(column), "tree", ""}) &&
            key("F2") && waitForLog("name editor focused", mark) && key("ctrl+a") &&
            display.run("xdotool", {"type", "--delay", "40", name}).has_value() && key("Return");
    }
    // Stops the program and starts it again on the display; its launch finished.
    qint64 restart()
    {
        pivolan.endAll();
        QProcess* running = nullptr;
        launch(running, pvlAccessibleProgramEnvironment());
        return running ? running->processId() : 0;
    }

    // Chooses "Execute Terminal Command" for the selected row and types the command into
    // its sheet; true once sqlite3 reads the command in the store.
    bool chooseCommand(qint64 pid, const QString& command)
    {
        return chooseAction(pid, "Execute Terminal Command") && typeCommandIntoSheet(pid, command) &&
            ProgramUnderTest::waitUntil(
                   [&] { return query("SELECT count(*) FROM Gesture WHERE launchPath = '" + command + "';") == "1"; });
    }
    // Control+W closes the legacy window (and saves).
    bool closeLegacyWindow(qint64 pid)
    {
        const QStringList shown = legacyWindows(pid);
        if (shown.isEmpty())
            return false;
        display.run("xdotool", {"windowactivate", "--sync", shown.first()});
        return key("ctrl+w") && ProgramUnderTest::waitUntil([&] { return legacyWindows(pid).isEmpty(); });
    }
    // Does what fires the trigger until its command has written the file.
    bool fireUntilWritten(const std::function<void()>& fire, const QString& file)
    {
        return ProgramUnderTest::waitUntil([&] {
            fire();
            return QFile::exists(file);
        });
    }

    // The program's latest mouse grabs, logged after the line, hold the right button
    // (button 1 here) without modifiers: it starts a drawing.
    bool rightButtonTakenForDrawings(qsizetype after) const
    {
        const QStringList grabs = pivolan.logLines().mid(after).filter("mouse grabs: ");
        return !grabs.isEmpty() && grabs.last().contains("button 1 flags 0x0");
    }
    // Draws the stroke as a hand does: pressed at its start, moved through its points one
    // by one, released at its end.
    bool draw(const QList<QPoint>& stroke, const QString& button)
    {
        const auto to = [&](QPoint p) {
            return display.run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())}).has_value();
        };
        if (!to(stroke.first()) || !display.run("xdotool", {"mousedown", button}))
            return false;
        for (const QPoint& p : stroke.mid(1))
            if (!to(p))
                return false;
        return display.run("xdotool", {"mouseup", button}).has_value();
    }

    QTemporaryDir files;
};

TEST_F(X11LegacyRoadEndToEndTest, AShortcutMadeOnTheKeyboardTabRunsItsCommandAndSurvivesARestart)
{
    for (const char* tool : {"sqlite3", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    ASSERT_TRUE(files.isValid());
    const qint64 pid = openOnTab("Keyboard");
    ASSERT_TRUE(pid) << log();

    // A row on the keyboard tab, then its shortcut recorded: Control+Shift+Y.
    ASSERT_TRUE(key("ctrl+n"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT count(*) FROM Gesture;") == "1"; }))
        << query("SELECT count(*) FROM Gesture;").toStdString() << log();
    qsizetype mark = logSize();
    ASSERT_TRUE(clickWhenShown(pid, {"filler", "^Shortcut: none$"})) << log();
    ASSERT_TRUE(waitForLog("enable shortcut fetch", mark)) << log();
    ASSERT_TRUE(display.run("xdotool", {"key", "ctrl+shift+y"}));
    // Y is virtual key 16; Control is the command flag here (1 << 20), shift 1 << 17.
    const QString keySql = "SELECT keycode || '|' || (modifierKeys & 1441792) FROM Gesture WHERE isTouchpad = 9;";
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(keySql) == "16|1179648"; }))
        << query(keySql).toStdString() << log();

    // Its action: "Execute Terminal Command" chosen by search, the command typed into the
    // sheet that opens for it.
    const QString fired = files.filePath("fired");
    ASSERT_TRUE(chooseAction(pid, "Execute Terminal Command")) << log();
    ASSERT_TRUE(typeCommandIntoSheet(pid, "touch " + fired)) << log();
    // The row as sqlite3 reads it: class, key, action, command and its switch (isEnabled
    // for keyboard shortcuts).
    const QString rowSql = "SELECT isTouchpad || '|' || keycode || '|' || action || '|' || ifnull(launchPath, '') || "
                           "'|' || ifnull(isEnabled, '') FROM Gesture;";
    QString row;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        row = query(rowSql);
        return row.startsWith("9|16|") && row.contains("touch ");
    })) << row.toStdString()
        << log();
    EXPECT_TRUE(row == "9|16|137|touch " + fired + "|1" || row == "9|16|246|touch " + fired + "|1")
        << row.toStdString();
    screenshot("legacy-road-keyboard");

    // Pressed from outside, the shortcut runs the command.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        display.run("xdotool", {"keydown", "ctrl", "keydown", "shift", "key", "y", "keyup", "shift", "keyup", "ctrl"});
        return QFile::exists(fired);
    })) << log();

    // Stopped and started again: the same row, and it fires again.
    ASSERT_TRUE(QFile::remove(fired));
    ASSERT_TRUE(restart()) << log();
    EXPECT_EQ(query(rowSql), row);
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        display.run("xdotool", {"keydown", "ctrl", "keydown", "shift", "key", "y", "keyup", "shift", "keyup", "ctrl"});
        return QFile::exists(fired);
    })) << log();
}

TEST_F(X11LegacyRoadEndToEndTest, AMiddleClickRecordedOnTheNormalMiceTabRunsItsCommandAndSurvivesARestart)
{
    ASSERT_TRUE(files.isValid());
    const qint64 pid = openOnTab("Normal Mice");
    ASSERT_TRUE(pid) << log();

    // A row, then its button: the middle button pressed over the click recogniser.
    ASSERT_TRUE(key("ctrl+n"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT count(*) FROM Gesture;") == "1"; })) << log();
    std::optional<QString> where;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            return (where = pvlAtSpi(display, pid, {"--showing", "text", "^Click Recognizer$", "where"})).has_value();
        },
        PvlXDisplay::kTimeoutMs))
        << log();
    ASSERT_TRUE(display.run("xdotool", {"mousemove", where->section(' ', 0, 0), where->section(' ', 1, 1)}));
    // The middle button is trigger 1000 + 2 (left 0, right 1, middle 2).
    const QString typeSql = "SELECT gestureType FROM Gesture WHERE isTouchpad = 2;";
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        display.run("xdotool", {"click", "2"});
        return query(typeSql) == "1002";
    })) << query(typeSql).toStdString()
        << log();

    const QString fired = files.filePath("middle");
    ASSERT_TRUE(chooseCommand(pid, "touch " + fired)) << log();
    const QString rowSql = "SELECT isTouchpad || '|' || gestureType || '|' || ifnull(launchPath, '') || '|' || "
                           "ifnull(isEnabled, '') FROM Gesture;";
    const QString row = query(rowSql);
    EXPECT_EQ(row, "2|1002|touch " + fired + "|1");
    screenshot("legacy-road-normal-mice");

    // The window closed, a middle click anywhere runs the command.
    ASSERT_TRUE(closeLegacyWindow(pid)) << log();
    const auto middleClick = [&] { display.run("xdotool", {"mousemove", "960", "600", "click", "2"}); };
    ASSERT_TRUE(fireUntilWritten(middleClick, fired)) << log();

    // Stopped and started again: the same row, and it fires again.
    ASSERT_TRUE(QFile::remove(fired));
    ASSERT_TRUE(restart()) << log();
    EXPECT_EQ(query(rowSql), row);
    EXPECT_TRUE(fireUntilWritten(middleClick, fired)) << log();
}

TEST_F(X11LegacyRoadEndToEndTest, ATouchBarButtonMadeOnItsTabShowsOnTheStripRunsItsCommandAndSurvivesARestart)
{
    ASSERT_TRUE(files.isValid());
    // The settings a user turns on to have the tab and the on-screen strip.
    pivolan.inProgramFolders([] {
        pvl::UserDefaults programDefaults;
        programDefaults.setBool(QStringLiteral("showTouchBarTab"), true);
        programDefaults.setBool(QStringLiteral("PVLTouchBarStripEnabled"), true);
        programDefaults.setBool(QStringLiteral("PVLTouchBarVisible"), true);
        programDefaults.synchronize();
    });
    qint64 pid = openOnTab("Touch Bar");
    ASSERT_TRUE(pid) << log();

    // A button (Control+N runs the tab's add button, which selects it), named "Fire" in its
    // name cell (the first row's second column, after the picture).
    ASSERT_TRUE(key("ctrl+n"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT count(*) FROM Gesture;") == "1"; })) << log();
    ASSERT_TRUE(nameInNameCell(pid, 0, 1, "Fire")) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT desc FROM Gesture;") == "Fire"; }))
        << query("SELECT desc FROM Gesture;").toStdString() << log();
    screenshot("legacy-road-touch-bar-name");

    const QString fired = files.filePath("tapped");
    ASSERT_TRUE(chooseCommand(pid, "touch " + fired)) << log();
    const QString rowSql = "SELECT isTouchpad || '|' || gestureType || '|' || ifnull(desc, '') || '|' || "
                           "ifnull(launchPath, '') || '|' || ifnull(enabledNew, '') FROM Gesture;";
    QString row;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return (row = query(rowSql)) == "12|629|Fire|touch " + fired + "|1";
    })) << row.toStdString();
    screenshot("legacy-road-touch-bar");

    // The strip shows the button under its name; a click on it runs the command.
    const auto tap = [&] {
        for (const char* role : {"push button", "filler", "label"})
            if (clickAt(pid, {"--showing", role, "^Fire$"}))
                return;
    };
    ASSERT_TRUE(fireUntilWritten(tap, fired)) << log();

    // Stopped and started again: the same row, on the strip once it shows, and it runs
    // again.
    ASSERT_TRUE(QFile::remove(fired));
    pid = restart();
    ASSERT_TRUE(pid) << log();
    EXPECT_EQ(query(rowSql), row);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Touch Bar$"}).has_value();
    })) << log();
    screenshot("legacy-road-touch-bar-restarted");
    EXPECT_TRUE(fireUntilWritten(tap, fired)) << log();
}

TEST_F(X11LegacyRoadEndToEndTest, ADrawingRecordedOnTheDrawingsTabRunsItsCommandWhenDrawnAndSurvivesARestart)
{
    ASSERT_TRUE(files.isValid());
    const qint64 pid = openOnTab("Drawings");
    ASSERT_TRUE(pid) << log();

    // A row on the drawings tab: Control+N adds it and opens the drawing recorder for it.
    ASSERT_TRUE(key("ctrl+n"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT count(*) FROM Gesture;") == "1"; })) << log();
    std::optional<QString> area;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            return (area = pvlAtSpi(display, pid, {"--showing", "filler", "^Drawing Area$", "where"})).has_value();
        },
        PvlXDisplay::kTimeoutMs))
        << log();
    screenshot("legacy-road-drawing-recorder");

    // The shape drawn in the recorder's drawing area with the button held, its name typed,
    // the recorder saved.
    const QPoint centre(area->section(' ', 0, 0).toInt(), area->section(' ', 1, 1).toInt());
    qsizetype mark = logSize();
    ASSERT_TRUE(draw(pvlCircleStroke(centre, 100, 36), "1"));
    ASSERT_TRUE(waitForLog("start recording", mark)) << log();
    ASSERT_TRUE(clickAt(pid, {"--showing", "text", "^Drawing Name$"})) << log();
    ASSERT_TRUE(pvlAtSpi(display, pid, {"--focused", "text", "^Drawing Name$", "where"})) << log();
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "40", "ring"}));
    screenshot("legacy-road-drawing-recorded");
    ASSERT_TRUE(clickAt(pid, {"--showing", "--within", "dialog", "push button", "^Save$"})) << log();
    const QString traitSql = "SELECT g.isTouchpad || '|' || g.gestureType || '|' || t.bezierName || '|' || "
                             "t.leaveRSSI || '|' || t.comeRSSI || '|' || (length(t.bezierPath) > 0) "
                             "FROM Gesture g JOIN Trait t ON g.trait = t.id;";
    QString drawing;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !(drawing = query(traitSql)).isEmpty(); })) << log();
    EXPECT_EQ(drawing.toStdString(), "1000|620|ring|0.700000|0|1");

    // Its action: a command that writes a file.
    const QString fired = files.filePath("drawn");
    ASSERT_TRUE(chooseCommand(pid, "touch " + fired)) << log();
    // A drawing has no switch: the row is on without one.
    const QString rowSql = "SELECT isTouchpad || '|' || gestureType || '|' || ifnull(launchPath, '') || '|' || "
                           "ifnull(isEnabled, 'none') FROM Gesture;";
    const QString row = query(rowSql);
    EXPECT_EQ(row.toStdString(), ("1000|620|touch " + fired + "|none").toStdString());
    const QString stored = query("SELECT hex(bezierPath) FROM Trait;");
    screenshot("legacy-road-drawing");

    // The window closed, the same shape drawn once on the desktop, larger and elsewhere, with
    // the right button runs the command, once the program has taken the right button for
    // drawings.
    ASSERT_TRUE(closeLegacyWindow(pid)) << log();
    const auto drawnOnTheDesktop = [&] {
        mark = logSize();
        return draw(pvlCircleStroke({700, 450}, 140, 36), "3") &&
            ProgramUnderTest::waitUntil([&] { return QFile::exists(fired); });
    };
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return rightButtonTakenForDrawings(0); })) << log();
    ASSERT_TRUE(drawnOnTheDesktop()) << log();
    EXPECT_TRUE(waitForLog("recognized ring score", mark)) << log();

    // Stopped and started again: the same row and drawing, and it fires again.
    ASSERT_TRUE(QFile::remove(fired));
    const qsizetype beforeRestart = logSize();
    ASSERT_TRUE(restart()) << log();
    EXPECT_EQ(query(rowSql), row);
    EXPECT_EQ(query(traitSql), drawing);
    EXPECT_EQ(query("SELECT hex(bezierPath) FROM Trait;"), stored);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return rightButtonTakenForDrawings(beforeRestart); })) << log();
    EXPECT_TRUE(drawnOnTheDesktop()) << log();
}

// The key events xev printed for the keysym, pressed with Control: "KeyPress event, ...\n
// root ...\n    state 0x5, keycode 56 (keysym 0x42, B), ...".
int controlKeyPresses(const QString& xevText, const QString& keysymName)
{
    const QRegularExpression re(R"(KeyPress event,[^\n]*\n[^\n]*\n\s*state 0x([0-9a-f]+), keycode \d+ \(keysym 0x[0-9a-f]+, )" +
                                QRegularExpression::escape(keysymName) + R"(\))");
    int n = 0;
    for (auto it = re.globalMatch(xevText); it.hasNext();)
        n += (it.next().captured(1).toInt(nullptr, 16) & 0x4) != 0; // ControlMask
    return n;
}

// A keyboard row whose action is first a terminal command typed into its sheet, then,
// after the sheet closed, "Send Keyboard Shortcut" recorded in the action selector: the
// row keeps the edit, its shortcut reaches xev, and after a restart the same row sends it
// again.
TEST_F(X11LegacyRoadEndToEndTest, AShortcutSentByAKeyboardRowChosenAfterASheetClosedReachesXevAndSurvivesARestart)
{
    ASSERT_TRUE(files.isValid());
    for (const char* tool : {"sqlite3", "xdotool", "xev"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    qint64 pid = openOnTab("Keyboard");
    ASSERT_TRUE(pid) << log();

    // The row and its trigger: Control+Shift+Y.
    ASSERT_TRUE(key("ctrl+n"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT count(*) FROM Gesture;") == "1"; })) << log();
    qsizetype mark = logSize();
    ASSERT_TRUE(clickWhenShown(pid, {"filler", "^Shortcut: none$"})) << log();
    ASSERT_TRUE(waitForLog("enable shortcut fetch", mark)) << log();
    ASSERT_TRUE(display.run("xdotool", {"key", "ctrl+shift+y"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT keycode FROM Gesture WHERE isTouchpad = 9;") == "16";
    })) << log();

    // "Show HUD Overlay", saved in its sheet, which then closes (the window fetches its
    // rows again).
    ASSERT_TRUE(chooseAction(pid, "Show HUD Overlay")) << log();
    ASSERT_TRUE(pvlWaitUntil(
        [&] { return pvlAtSpi(display, pid, {"--within", "dialog", "--focused", "text", "", "where"}).has_value(); },
        PvlXDisplay::kTimeoutMs))
        << log();
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "40", "Hello"}));
    ASSERT_TRUE(clickWhenShown(pid, {"--within", "dialog", "push button", "^OK$"})) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT action FROM Gesture;") == "254"; }))
        << query("SELECT action FROM Gesture;").toStdString() << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil(
        [&] { return !pvlAtSpi(display, pid, {"--showing", "dialog", "^Show HUD Overlay$", "where"}).has_value(); }))
        << log();
    screenshot("legacy-road-send-shortcut-after-sheet");

    // Then, in the same row, the action selector's "Send Keyboard Shortcut": its recorder
    // takes Control+B.
    mark = logSize();
    ASSERT_TRUE(clickWhenShown(pid, {"push button", "^Choose Action$"})) << log();
    // The popover is a popup of its own (outside the accessibility tree): its search field
    // runs along its top, its list below, moved through with the keys.
    std::optional<QRect> popover;
    QStringList windowsSeen;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        windowsSeen.clear();
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
        for (const QString& id : found.value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
            const auto info = display.windowInfo(id);
            if (!info || !info->viewable)
                continue;
            const QRect r = info->client;
            windowsSeen << QString("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
            // The selector's size: 380 by 420 points.
            if (r.width() >= 370 && r.width() <= 400 && r.height() >= 400 && r.height() <= 440)
                popover = r;
        }
        return popover.has_value();
    })) << windowsSeen.join(' ').toStdString() << log();
    ASSERT_TRUE(display.run("xdotool", {"mousemove", QString::number(popover->x() + 100),
                                        QString::number(popover->y() + 18), "click", "1"}));
    // From the search field down into the list, Home to its first row (for a keyboard row
    // the "Send Keyboard Shortcut" category), opened with Return, down to its recorder,
    // which Return starts.
    for (const char* k : {"Down", "Home", "Return", "Down"})
        ASSERT_TRUE(key(k));
    screenshot("legacy-road-send-shortcut-selector");
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(waitForLog("enable shortcut fetch", mark)) << log();
    // Control+B as the recorder writes it (Control is the command key here: 55; B: 11),
    // pressed again while the recorder still holds another combination.
    const QString rowSql = "SELECT isTouchpad || '|' || keycode || '|' || action || '|' || shortcut FROM Gesture;";
    QString row;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        display.run("xdotool", {"key", "ctrl+b"});
        return pvlWaitUntil([&] { return (row = query(rowSql)) == "9|16|-1|55,11"; }, 3000);
    })) << row.toStdString()
        << log();
    screenshot("legacy-road-send-shortcut-recorded");
    key("Escape");

    // Pressed from outside with xev in front, the row sends Control+B to xev.
    const auto xev = PvlXevWindow::start(display, {"keyboard"});
    ASSERT_TRUE(xev);
    const auto fireIntoXev = [&] {
        QString seen;
        return ProgramUnderTest::waitUntil([&] {
            if (!xev->focus(display))
                return false;
            display.run("xdotool",
                        {"keydown", "ctrl", "keydown", "shift", "key", "y", "keyup", "shift", "keyup", "ctrl"});
            seen += QString::fromUtf8(xev->process->readAllStandardOutput());
            // What the press sent arrives within a while; else it is pressed again.
            return pvlWaitUntil(
                [&] {
                    seen += QString::fromUtf8(xev->process->readAllStandardOutput());
                    return controlKeyPresses(seen, "b") + controlKeyPresses(seen, "B") > 0;
                },
                5000);
        });
    };
    EXPECT_TRUE(fireIntoXev()) << log();

    // Stopped and started again: the same row, and it sends the shortcut again.
    pid = restart();
    ASSERT_TRUE(pid) << log();
    EXPECT_EQ(query(rowSql), row);
    EXPECT_TRUE(fireIntoXev()) << log();
}

// Whether the process has ended (gone, or a zombie its parent has yet to collect).
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName < 0 || line.mid(afterName + 2, 1) == "Z";
}

// The pid of the bus name's owner; 0 while it has none.
qint64 ownerPid(const QString& name)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID")
        << name);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toLongLong() : 0;
}

// "Quit Pivolan" in the tray menu ends the program and every helper it started: the
// three runner services the bus started for it and the relaunch helper.
TEST_F(X11LegacyRoadEndToEndTest, QuitInTheTrayMenuLeavesNoHelperRunning)
{
    // The runner services where this session's bus looks for them (the program writes its
    // own into its data folder, which this bus does not read).
    const QString runner = qEnvironmentVariable("PVL_SCRIPT_RUNNER");
    ASSERT_FALSE(runner.isEmpty()) << "PVL_SCRIPT_RUNNER names the runner service";
    ASSERT_TRUE(PVLInstallScriptRunnerServiceFiles(runner));
    const QDBusMessage reloaded = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"));
    ASSERT_EQ(reloaded.type(), QDBusMessage::ReplyMessage) << reloaded.errorMessage().toStdString();

    QProcess* running = nullptr;
    launch(running);
    ASSERT_TRUE(running) << log();
    const qint64 pid = running->processId();
    // The helpers once they run: the runners answer the program's first requests, the
    // relaunch helper starts with it.
    const QStringList runners = {"com.diduzuro.PivolanAppleScriptRunner", "com.diduzuro.PivolanScriptRunner",
                                 "com.diduzuro.PivolanShellScriptRunner"};
    QList<qint64> helpers;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        helpers.clear();
        for (const QString& name : runners)
            if (const qint64 owner = ownerPid(name))
                helpers << owner;
        helpers << pivolan.table.applicationProcesses("com.diduzuro.PVLRelaunch");
        return helpers.size() == 4;
    })) << helpers.size() << log();

    ASSERT_TRUE(chooseInTheTrayMenu(pid, "Quit Pivolan", [&] { return running->state() == QProcess::NotRunning; }))
        << log();
    for (const qint64 helper : helpers)
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return processEnded(helper); })) << "helper " << helper;
    for (const QString& name : runners)
        EXPECT_EQ(ownerPid(name), 0) << name.toStdString();
}

} // namespace

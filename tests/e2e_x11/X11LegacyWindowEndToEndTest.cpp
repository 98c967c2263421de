// End to end on a real X display (Xvfb, openbox, trayer as the system tray) in a private
// session bus: with the new interface on, xdotool clicks the program's tray icon and
// walks its menu to "Old Configuration UI" (the item's place comes from the status-menu
// model); the legacy window opens 1015 wide and centred (xwininfo), Control+W closes it,
// and it opens again. A screenshot (ImageMagick) shows the trigger page drawn.
// Control+N adds a trigger of the visible tab for the selected app, which Control+W's
// save puts into the store (sqlite3); Control+C in the app list puts the app's triggers
// on the clipboard as JSON (xclip, jq).
// With a trigger row selected, Control+C puts the row on the clipboard as JSON that jq
// reads; a changed export put there with xclip is pasted by Control+V into the selected
// app (sqlite3), and plain text is refused with an alert.

#include "X11LegacyWindowFixture.h"

#include "app/statusmenu/PVLStatusMenuModel.h"
#include "legacyprefs/PVLLegacyTouchBarItemMenu.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

TEST_F(X11LegacyWindowEndToEndTest, TheTrayMenuOpensTheOldWindowThatControlWClosesAndTheMenuReopens)
{
    QProcess* running = nullptr;
    ASSERT_NO_FATAL_FAILURE(launch(running));
    const qint64 pid = running->processId();

    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    const QString window = legacyWindows(pid).first();
    const QRect frame = display.windowInfo(window)->client;
    EXPECT_EQ(frame.width(), 1015);
    // Centred on the screen (1920 wide; the visible frame leaves out the tray's strip).
    EXPECT_LE(std::abs(frame.center().x() - 960), 2) << frame.x();
    EXPECT_GT(frame.height(), 600); // the triggers page is 600 high on a 1080 screen
    RecordProperty("legacyWindow",
                   QStringLiteral("%1x%2+%3+%4")
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(frame.x())
                       .arg(frame.y())
                       .toStdString());

    // The program's other windows (its first-run welcome) set aside, the legacy one in
    // front; then the trigger page drawn: the light window with the list's and buttons'
    // text on it.
    bringToFront(pid, window);
    QImage shot;
    int dark = 0;
    const bool drawn = pvlWaitUntil(
        [&] {
            shot = pvlWindowScreenshot(display, pivolan, window, "legacy-window");
            dark = shot.isNull() ? 0 : pvlDarkPixels(shot, shot.rect());
            return !shot.isNull() && dark > 50;
        },
        10000);
    RecordProperty("darkSamples", dark);
    EXPECT_TRUE(drawn) << "kept as pivolan-legacy-window.png in the temporary folder";
    EXPECT_EQ(shot.width(), 1015);

    // Control+W closes it; the menu opens a new one.
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+w"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return legacyWindows(pid).isEmpty(); })) << log();
    EXPECT_EQ(running->state(), QProcess::Running);
    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    EXPECT_EQ(display.windowInfo(legacyWindows(pid).first())->client.width(), 1015);
}

TEST_F(X11LegacyWindowEndToEndTest, ControlNAddsATriggerOfTheVisibleTabAndControlCCopiesTheAppsTriggers)
{
    for (const char* tool : {"sqlite3", "xclip", "jq"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    QProcess* running = nullptr;
    ASSERT_NO_FATAL_FAILURE(launch(running));
    const qint64 pid = running->processId();
    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    const QString window = legacyWindows(pid).first();
    bringToFront(pid, window);

    // The global app is selected once its row shows highlighted in the app list (the
    // list is the left column); the first tab shows Magic Mouse triggers (class 0).
    QImage shot;
    QPoint globalRow;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            shot = pvlWindowScreenshot(display, pivolan, window, "legacy-app-list");
            for (int y = 0; !shot.isNull() && y < shot.height() - 100; ++y) {
                const QColor c = shot.pixelColor(40, y);
                if (c.blue() > c.red() + 60 && c.saturation() > 80) {
                    globalRow = QPoint(40, y + 4);
                    return true;
                }
            }
            return false;
        },
        10000))
        << "kept as pivolan-legacy-app-list.png in the temporary folder";

    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+n"}));
    // Control+C with the app list focused: the app's triggers as a JSON array.
    const QRect frame = display.windowInfo(window)->client;
    ASSERT_TRUE(display.run("xdotool",
                            {"mousemove", QString::number(frame.x() + globalRow.x()),
                             QString::number(frame.y() + globalRow.y()), "click", "1"}));
    std::optional<QString> copied;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            display.run("xdotool", {"key", "--clearmodifiers", "ctrl+c"});
            const auto text = display.run("xclip", {"-o", "-selection", "clipboard"});
            copied = text ? jq("[.[] | .PVLTriggerClass]", text->toUtf8()) : std::nullopt;
            return copied.has_value();
        },
        PvlXDisplay::kTimeoutMs))
        << log();
    EXPECT_EQ(*copied, "[\"PVLTriggerTypeMagicMouse\"]");

    // Control+W closes the window, which saves: the new row is in the store.
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+w"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return legacyWindows(pid).isEmpty(); })) << log();
    QString row;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        row =
            query("SELECT g.isTouchpad, p.name, p.activated FROM Gesture g JOIN Preset p ON p.id = g.belongsToPreset;");
        return !row.isEmpty() && !row.startsWith("sqlite3 failed");
    })) << row.toStdString()
        << "\n"
        << query(".schema Gesture").toStdString();
    EXPECT_EQ(row, "0|Master|2");
    const QString join = query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('APP_Apps_Gestures', 'Gesture_gestures');");
    const QString appOfRow = join == "APP_Apps_Gestures"
        ? query("SELECT a.bundleIdentifier FROM APP a JOIN APP_Apps_Gestures j ON j.a = a.id;")
        : query("SELECT a.bundleIdentifier FROM APP a JOIN Gesture_gestures j ON j.b = a.id;");
    EXPECT_EQ(appOfRow, "PV.G") << join.toStdString();
}

// A Magic Mouse trigger of the global app that delays by half a second.
class X11LegacyCopyPasteTest : public X11LegacyWindowEndToEndTest
{
protected:
    static constexpr qint64 kMagicMouseClass = 0;
    static constexpr qint64 kDelayAction = 129;

    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        Gesture* row = PvlRows::addTrigger(store, global, master, 101, kMagicMouseClass, kDelayAction);
        row->setLaunchPath("0.5");
    }
    // The global app's rows of the action, as sqlite3 counts them in the saved store.
    QString globalRowsWithAction(int action)
    {
        const QString join = query("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                                   "('APP_Apps_Gestures', 'Gesture_gestures');");
        const QString sql = join == "APP_Apps_Gestures"
            ? "SELECT count(*) FROM Gesture g JOIN APP_Apps_Gestures j ON j.b = g.id JOIN APP a ON j.a = a.id "
              "WHERE a.bundleIdentifier = 'PV.G' AND g.action = %1;"
            : "SELECT count(*) FROM Gesture g JOIN Gesture_gestures j ON j.a = g.id JOIN APP a ON j.b = a.id "
              "WHERE a.bundleIdentifier = 'PV.G' AND g.action = %1;";
        return query(QString(sql).arg(action));
    }
};

TEST_F(X11LegacyCopyPasteTest, ControlCCopiesTheSelectedRowAndControlVPastesOnlyTriggerExports)
{
    for (const char* tool : {"sqlite3", "xclip", "jq", "python3"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    QProcess* running = nullptr;
    ASSERT_NO_FATAL_FAILURE(launch(running, pvlAccessibleProgramEnvironment()));
    const qint64 pid = running->processId();
    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    const QString window = legacyWindows(pid).first();
    bringToFront(pid, window);

    // The row clicked: the trigger table has the focus and the row is selected.
    bool clicked = false;
    for (const char* role : {"table cell", "tree item"})
        clicked = clicked || clickAt(pid, {role, "Delay"});
    ASSERT_TRUE(clicked) << log();

    // Control+C: the row as JSON on the clipboard.
    std::optional<QString> copied;
    QString text;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            display.run("xdotool", {"key", "--clearmodifiers", "ctrl+c"});
            text = display.run("xclip", {"-o", "-selection", "clipboard"}).value_or(QString());
            copied = jq("[.PVLPredefinedActionType, .PVLTriggerClass, .PVLDelayNextActionBy]", text.toUtf8());
            return copied.has_value();
        },
        PvlXDisplay::kTimeoutMs))
        << text.toStdString() << log();
    EXPECT_EQ(*copied, "[129,\"PVLTriggerTypeMagicMouse\",\"0.5\"]");
    EXPECT_TRUE(text.contains("\n    \"")) << "pretty-printed";

    // Another program's JSON: the export changed to open a page, put there with xclip.
    const std::optional<QString> changed =
        jq("del(.PVLUUID) | .PVLPredefinedActionType = 59 | .PVLOpenURL = \"https://example.org/\"", text.toUtf8());
    ASSERT_TRUE(changed);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("trigger.json");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(changed->toUtf8());
    }
    EXPECT_EQ(globalRowsWithAction(59), "0");
    ASSERT_TRUE(display.putOnClipboard(file));
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+v"}));
    QString pasted;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return (pasted = globalRowsWithAction(59)) == "1"; }))
        << pasted.toStdString() << log();
    EXPECT_EQ(globalRowsWithAction(129), "1");

    // Plain text: refused with an alert, nothing imported.
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("just some words from an editor");
    }
    ASSERT_TRUE(display.putOnClipboard(file));
    const qsizetype before = pivolan.logLines().filter("paste refused").size();
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+v"}));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return pivolan.logLines().filter("paste refused").size() > before; }))
        << log();
    // The alert shows over the window; a shot of the screen is kept, then Return ends it.
    QString alert;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            const auto found = display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
            for (const QString& id : found.value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
                const auto info = display.windowInfo(id);
                if (id != window && info && info->viewable && info->client.width() > 150 && info->client.width() < 1015)
                    alert = id;
            }
            return !alert.isEmpty();
        },
        10000))
        << log();
    pvlWindowScreenshot(display, pivolan, QString(), "legacy-paste-refused");
    if (!alert.isEmpty())
        display.run("xdotool", {"windowactivate", "--sync", alert, "key", "Return"});
    EXPECT_EQ(globalRowsWithAction(59), "1");
    EXPECT_EQ(globalRowsWithAction(129), "1");
    EXPECT_EQ(running->state(), QProcess::Running);
}

// A Touch Bar button with its three pictures (1x, 2x, 3x).
class X11LegacyTouchBarIconsTest : public X11LegacyWindowEndToEndTest
{
protected:
    static constexpr qint64 kTouchBarClass = 12;
    static constexpr qint64 kTouchBarButton = 629;

    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        Gesture* button = PvlRows::addTrigger(store, global, master, kTouchBarButton, kTouchBarClass, 1);
        button->setDesc("Pictures");
        const auto png = [](int side, QColor colour) {
            QImage image(side, side, QImage::Format_ARGB32);
            image.fill(colour);
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return data;
        };
        button->setIcondata(png(20, Qt::red));
        button->setIcondata2(png(40, Qt::green));
        button->setIcondata3(png(60, Qt::blue));
    }
};

// The Touch Bar tab of the legacy window, its button row chosen and "Save Icons for
// Selected Trigger to File" taken from the row's context menu: the save dialog, given a
// path, writes the three pictures, which file(1) names PNG images of their sizes.
TEST_F(X11LegacyTouchBarIconsTest, SavedIconsAreThreePngFilesOfTheRowsPictures)
{
    for (const char* tool : {"file", "python3"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    qint64 pid = 0;
    ASSERT_NO_FATAL_FAILURE(openTouchBarTab(pid));
    const auto press = [&](const QStringList& what) {
        return pvlAtSpi(display, pid, what + QStringList{"press"}).has_value();
    };
    const auto click = [&](const QStringList& what, const char* button) { return clickAt(pid, what, button); };
    bool row = false;
    for (const char* role : {"table cell", "tree item"})
        row = row || click({role, "Pictures"}, "1");
    ASSERT_TRUE(row) << log();
    // The row's context menu, walked with the keys to the entry.
    int presses = 0;
    for (const PVLLegacyTouchBarItemMenu::Entry& e : PVLLegacyTouchBarItemMenu::entries()) {
        ++presses;
        if (QLatin1String(e.selector) == QLatin1String("saveIconAsFile:"))
            break;
    }
    bool menu = false;
    for (const char* role : {"table cell", "tree item"})
        menu = menu || click({role, "Pictures"}, "3");
    ASSERT_TRUE(menu) << log();
    QStringList keys{"--delay", "150"};
    for (int i = 0; i < presses; ++i)
        keys << "Down";
    keys << "Return";
    ASSERT_TRUE(display.run("xdotool", QStringList{"key"} + keys));

    // The save dialog: the path typed into its name field, then Save.
    QTemporaryDir saved;
    ASSERT_TRUE(saved.isValid());
    const QString path = saved.filePath("bar.png");
    ASSERT_TRUE(pvlAtSpi(display, pid, {"--within", "dialog", "text", ".*", "settext", path})) << log();
    ASSERT_TRUE(press({"--within", "dialog", "push button", "^(Save|&Save)$"})) << log();

    const QStringList expected{"bar.png: PNG image data, 20 x 20", "bar_2.png: PNG image data, 40 x 40",
                               "bar_3.png: PNG image data, 60 x 60"};
    QStringList named;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        named.clear();
        for (const char* name : {"bar.png", "bar_2.png", "bar_3.png"}) {
            const auto out = display.run("file", {"-b", saved.filePath(name)});
            named << QStringLiteral("%1: %2").arg(QLatin1String(name), out.value_or(QString()).section(',', 0, 1));
        }
        return named == expected;
    })) << named.join('\n').toStdString()
        << log();
}

// A Touch Bar group with one button in it.
class X11LegacyTouchBarAddMenuTest : public X11LegacyWindowEndToEndTest
{
protected:
    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        Gesture* group = PvlRows::addTrigger(store, global, master, 630, 12, 0);
        group->setDesc("Group");
        group->setOrder(1);
        Gesture* inside = PvlRows::addTrigger(store, global, master, 629, 12, 0);
        inside->setDesc("Inside");
        inside->setOrder(2);
        inside->setParent(group);
    }
};

// The Touch Bar tab's add button with a button of a group selected: the menu that asks
// where the new button goes pops up at the pointer (screenshot), its key equivalent "a"
// adds the button to the group, and the store holds it as the group's second child.
TEST_F(X11LegacyTouchBarAddMenuTest, TheAddMenuPutsANewButtonIntoTheSelectedGroup)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("sqlite3").isEmpty()) << "sqlite3 is listed in scripts/common.sh";
    qint64 pid = 0;
    ASSERT_NO_FATAL_FAILURE(openTouchBarTab(pid));
    const auto clickAt = [&](const QStringList& what, const char* button) { return this->clickAt(pid, what, button); };
    // The group's row chosen and opened (Right), then the button in it chosen.
    // (The group's cells read "📂 Group" and "Group: Group".)
    const auto clickRow = [&](const char* pattern) {
        bool done = false;
        for (const char* role : {"table cell", "tree item"})
            done = done || clickAt({role, QLatin1String(pattern)}, "1");
        return done;
    };
    ASSERT_TRUE(clickRow("Group$")) << log();
    ASSERT_TRUE(display.run("xdotool", {"key", "Right"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return clickRow("Inside"); }, PvlXDisplay::kTimeoutMs)) << log();

    const qsizetype before = visibleWindows(pid);
    ASSERT_TRUE(clickAt({"push button", "^Add Button$"}, "1")) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return visibleWindows(pid) > before; })) << "no menu popped up\n"
                                                                                           << log();
    ASSERT_NO_FATAL_FAILURE(screenshot("legacy-touchbar-add-menu"));
    ASSERT_TRUE(display.run("xdotool", {"key", "a"}));

    QString added;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        added = query("SELECT g.gestureType, g.isTouchpad, p.desc FROM Gesture g JOIN Gesture p ON p.id = g.parent "
                      "ORDER BY g.\"order\";");
        return added.split('\n').size() == 2;
    })) << added.toStdString()
        << "\n"
        << log();
    EXPECT_EQ(added, "629|12|Group\n629|12|Group");
}

// A Magic Mouse trigger whose action delays the next one by 0.1 seconds.
class X11LegacyDelaySheetTest : public X11LegacyWindowEndToEndTest
{
protected:
    static constexpr qint64 kDelayAction = 129;

    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        Gesture* row = PvlRows::addTrigger(store, global, master, 1, 0, kDelayAction);
        row->setLaunchPath("0.1");
    }
};

// A double-click on the delay row opens its sheet over the legacy window; 0.5 typed into
// the field and Return save it, and the store holds the delay as the sheet formats it.
TEST_F(X11LegacyDelaySheetTest, DoubleClickingADelayRowAndTypingHalfASecondStoresIt)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("sqlite3").isEmpty()) << "sqlite3 is listed in scripts/common.sh";
    QProcess* running = nullptr;
    ASSERT_NO_FATAL_FAILURE(launch(running, pvlAccessibleProgramEnvironment()));
    const qint64 pid = running->processId();
    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    const QString window = legacyWindows(pid).first();
    bringToFront(pid, window);

    // The row's action cell, once the global app's rows show.
    std::optional<QString> at;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        for (const char* role : {"table cell", "tree item"})
            if (!at)
                at = pvlAtSpi(display, pid, {role, "Delay", "where"});
        return at.has_value();
    })) << log();
    ASSERT_TRUE(display.run(
        "xdotool",
        {"mousemove", at->section(' ', 0, 0), at->section(' ', 1, 1), "click", "--repeat", "2", "--delay", "80", "1"}));
    // The sheet's field, focused with a click; its text replaced by typing.
    std::optional<QString> field;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        field = pvlAtSpi(display, pid, {"--within", "dialog", "text", ".*", "where"});
        return field.has_value();
    })) << log();
    ASSERT_TRUE(
        display.run("xdotool", {"mousemove", field->section(' ', 0, 0), field->section(' ', 1, 1), "click", "1"}));
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+a"}));
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "60", "0.5"}));
    ASSERT_TRUE(display.run("xdotool", {"key", "Return"}));

    QString stored;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        stored = query("SELECT launchPath FROM Gesture WHERE action = 129;");
        return stored == "0.500000";
    })) << stored.toStdString()
        << "\n"
        << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

// The legacy window's own controls in the running program, reached as a user does: the
// toolbar's toggle to the advanced layout, its settings pane and sync tab, where the
// "Enable Sync" check box writes its key (read back from the defaults file by Python's
// plistlib); then the trigger page's other-triggers tab leads to the plug-in triggers,
// whose add button puts a plug-in row into the store (sqlite3) and whose pop-up opens
// its menu (screenshot), where the keys choose the row's plug-in trigger (sqlite3).
TEST_F(X11LegacyWindowEndToEndTest, TheSyncSwitchAndThePluginControlsReachTheConfiguration)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("sqlite3").isEmpty()) << "sqlite3 is listed in scripts/common.sh";
    // The folder the sync mirrors (without one, switching sync on asks for it first).
    QTemporaryDir syncFolder;
    ASSERT_TRUE(syncFolder.isValid());
    QString defaultsFile;
    pivolan.inProgramFolders([&] {
        defaultsFile = pvl::Paths::configDirectory() + "/" + pvl::Paths::bundleIdentifier() + ".plist";
        pvl::UserDefaults programDefaults;
        programDefaults.setString(QStringLiteral("PVLSyncFolder"), syncFolder.path());
        programDefaults.synchronize();
    });
    QProcess* running = nullptr;
    ASSERT_NO_FATAL_FAILURE(launch(running, pvlAccessibleProgramEnvironment()));
    const qint64 pid = running->processId();
    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    bringToFront(pid, legacyWindows(pid).first());
    // A click on the first element of one of the roles whose name matches.
    const auto click = [&](const QStringList& roles, const QString& pattern) {
        for (const QString& role : roles)
            if (clickAt(pid, {role, pattern}))
                return true;
        return false;
    };
    // Checkable buttons (the toolbar's, the toggle's, the category bar's) are check boxes
    // to AT-SPI.
    const QStringList buttons{"check box", "push button"};
    ASSERT_TRUE(click(buttons, "^Advanced$")) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return click(buttons, "^Advanced Settings$"); })) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return click({"page tab"}, "^Sync$"); })) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return click({"check box"}, "^Enable Sync$"); })) << log();
    const auto storedSync = [&] {
        return display
            .run("/usr/bin/python3",
                 {"-c",
                  "import plistlib, sys; print(plistlib.load(open(sys.argv[1], 'rb')).get('PVLDropboxSyncActive'))",
                  defaultsFile})
            .value_or(QString())
            .trimmed();
    };
    QString sync;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return (sync = storedSync()) == "True"; }))
        << sync.toStdString() << "\n"
        << log();
    // The sync engine started on the folder.
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return !pivolan.logLines().filter("using folder " + syncFolder.path()).isEmpty();
    })) << log();
    ASSERT_NO_FATAL_FAILURE(screenshot("legacy-sync-settings"));

    // The trigger page, its other-triggers tab and from there the plug-in triggers.
    ASSERT_TRUE(click(buttons, "^Gestures/Triggers$")) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return click(buttons, "^Other$"); })) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return click({"push button"}, "^Plug-in Triggers$"); })) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return click({"push button"}, "^Add Plug-in Trigger$"); })) << log();
    QString added;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        added = query("SELECT isTouchpad FROM Gesture WHERE isTouchpad = 3;");
        return added == "3";
    })) << added.toStdString()
        << "\n"
        << log();
    // The new row is selected: its trigger pop-up opens with the registry's entries.
    const qsizetype before = visibleWindows(pid);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return click({"push button"}, "^Plug-in Trigger$"); })) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return visibleWindows(pid) > before; })) << "no menu popped up\n"
                                                                                           << log();
    ASSERT_NO_FATAL_FAILURE(screenshot("legacy-plugin-popup"));
    // The first plug-in trigger chosen with the keys becomes the row's trigger type, one
    // of the plug-in types (from 2000 on), and is stored.
    ASSERT_TRUE(display.run("xdotool", {"key", "--delay", "150", "Down", "Return"}));
    QString type;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        type = query("SELECT gestureType FROM Gesture WHERE isTouchpad = 3;");
        return type.toLongLong() >= 2000;
    })) << type.toStdString()
        << "\n"
        << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace

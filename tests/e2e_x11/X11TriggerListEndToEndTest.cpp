// The road of an edit, end to end on a real X display (Xvfb, openbox) in a private
// session bus: "showpvlprefs" sent with dbus-send opens a preferences window of the
// running program; xdotool adds the running xterm from the app list, chooses it, picks
// "Keyboard Shortcuts" and clicks the placeholder's add button. sqlite3 reads the new
// row from the program's store once it is saved, and Control+Shift+A recorded by the
// shortcut recorder of the configuration column, which records on its own after the
// add, once it is stored. A second test records Control+Alt+K (command-option K) for a
// global shortcut without a key: the recorder shows it (read through AT-SPI), sqlite3
// reads the stored key, and the same keys then fire the trigger with the preferences
// still open.
// Screenshots of the list, empty and with the row, and of the recorded shortcut are kept
// in the temporary folder.
// The action list: two attached actions of a trigger copied there reach the clipboard,
// whose text xclip reads and python3's JSON tool takes as an array; JSON put on the
// clipboard with xclip is pasted as actions of another trigger, and sqlite3 reads their
// order from the saved store. A shot of the action column is kept as well.
// The outline: a row opened and closed with its disclosure triangle (xdotool), its actions
// then found on the screen through AT-SPI. At twice the scale a long chord is shown whole
// in its row, read by tesseract from a shot.

#include "../e2e/ProgramStore.h"
#include "PvlAtSpi.h"
#include "X11PreferencesWindowFixture.h"

#include "model/Gesture.h"
#include "model/lifecycle/PVLStoreLifeCycle.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <utility>

namespace {

const QPoint kFirstAppRow(60, 69);
// The second row of the app list (the running xterm, or another app of the store).
const QPoint kXTermRow(60, 110);
// The first row of the trigger column.
const QPoint kFirstTriggerRow(300, 75);
// The recorder as AT-SPI lists it.
const QString kRecorderRole = QStringLiteral("filler");
const QPoint kTriggerTypeButton(103, 33);
// The placeholder row's add button: the first row of the trigger column.
const QPoint kPlaceholderAdd(212, 92);
// The trigger column, right of the app list.
const QRect kTriggerColumn(190, 50, 230, 400);
// The first two rows of the trigger column, the first three of the action column, and
// the action column.
const QPoint kFirstTrigger(300, 92);
const QPoint kSecondTrigger(300, 138);
const QPoint kActionRow0(470, 80);
const QPoint kActionRow1(470, 138);
const QPoint kActionRow2(470, 196);
const QRect kActionColumn(420, 50, 240, 420);
// The group list over the trigger column: its back button and first item; the place
// between level one's first two rows.
const QPoint kBackButton(215, 62);
const QPoint kLevel2FirstItem(310, 99);
const QPoint kBetweenFirstTwoTriggers(300, 100);
// The trigger column of the outline's first row.
const QPoint kOutlineFirstRow(300, 66);
// The add button under the outline.
const QPoint kOutlineAddButton(202, 626);
// The outline's rows in the window.
const QRect kOutlineRows(190, 50, 480, 300);

class X11TriggerListEndToEndTest : public X11PreferencesWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"sqlite3", "xdotool", "xwd", "convert", "xterm", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(
            pivolan, [this](pvl::ObjectContext& store, Preset* master, APP* global) { rows(store, master, global); }));
        storePath = pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
    }
    // The rows of the store the program starts with, beside the master preset and the
    // global app.
    virtual void rows(pvl::ObjectContext&, Preset*, APP*) { }
    // A global keyboard shortcut with command and the key, its action and place.
    static Gesture* addShortcut(pvl::ObjectContext& store, Preset* master, APP* global, const char* desc, qint64 action,
                                qint64 key, qint64 order)
    {
        Gesture* g = PvlRows::addTrigger(store, global, master, 0, 9, action);
        g->setDesc(desc);
        g->setKeycode(key);
        g->setModifierKeys(1 << 20);
        g->setOrder(order);
        return g;
    }

    // "Keyboard Shortcuts", the fourth class of the menu.
    bool chooseKeyboardShortcuts(const QString& window)
    {
        const qsizetype mark = logSize();
        if (!click(window, kTriggerTypeButton))
            return false;
        for (const char* k : {"Down", "Down", "Down", "Down", "Return"})
            if (!key(k))
                return false;
        return waitForLog("DID SELECT TRIGGER TYPE 9", mark);
    }

    QString query(const QString& sql)
    {
        const auto out = display.run("sqlite3", {"-readonly", storePath, sql});
        return out ? out->trimmed() : QStringLiteral("sqlite3 failed");
    }
    QString storePath;
};

TEST_F(X11TriggerListEndToEndTest, AShortcutAddedAndRecordedInTheListIsStoredAndFires)
{
    ASSERT_TRUE(startProgram()) << log();
    QProcess* xterm = display.startClient("xterm", {"-T", "pvl edit", "-geometry", "40x10+600+500"});
    ASSERT_TRUE(xterm);
    ASSERT_TRUE(display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl edit$"})) << "xterm";

    const QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();

    // The running xterm from the app list's menu (it sorts after the program).
    qsizetype mark = logSize();
    ASSERT_TRUE(click(window, kFirstAppRow, 3));
    ASSERT_TRUE(waitForLog("add menu with", mark)) << log();
    for (const char* k : {"Down", "Down", "Right", "Up", "Return"})
        ASSERT_TRUE(key(k));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT count(*) FROM APP WHERE processName = 'XTerm';") == "1";
    })) << log();
    // Its row, below the global one, chosen.
    ASSERT_TRUE(click(window, kXTermRow));

    ASSERT_TRUE(chooseKeyboardShortcuts(window)) << log();

    // The empty list's placeholder, then its add button: a new shortcut row for XTerm.
    QImage empty;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            empty = screenshot(window, "level1-placeholder");
            return !empty.isNull() && drawnPixels(empty, kTriggerColumn) > 200;
        },
        PvlXDisplay::kTimeoutMs));
    ASSERT_TRUE(click(window, kPlaceholderAdd));

    // The row in the store once the program has saved: class 9, no key yet, the xterm
    // app, the master preset.
    const QString sql = QStringLiteral("SELECT g.isTouchpad || '|' || g.keycode || '|' || a.name || '|' || p.activated "
                                       "FROM Gesture g JOIN Gesture_gestures j ON j.a = g.id JOIN APP a ON a.id = j.b "
                                       "JOIN Preset p ON p.id = g.belongsToPreset WHERE g.isTouchpad = 9;");
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(sql) == "9|-1|XTerm|2"; }))
        << query(sql).toStdString() << log();
    // The list shows the row in place of the placeholder.
    QImage filled;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            filled = screenshot(window, "level1-rows-light");
            return !filled.isNull() && drawnPixels(filled, kTriggerColumn) != drawnPixels(empty, kTriggerColumn);
        },
        PvlXDisplay::kTimeoutMs));

    // The recorder of the configuration column records on its own after the add; it
    // takes Control+Shift+A and saves.
    ASSERT_TRUE(waitForLog("enable shortcut fetch", mark)) << log();
    mark = logSize();
    ASSERT_TRUE(key("ctrl+shift+a"));
    ASSERT_TRUE(waitForLog("disable shortcut fetch", mark)) << log();
    const QString recorded = QStringLiteral("SELECT g.keycode || '|' || g.modifierKeys || '|' || a.name FROM Gesture g "
                                            "JOIN Gesture_gestures j ON j.a = g.id "
                                            "JOIN APP a ON a.id = j.b WHERE g.isTouchpad = 9;");
    QString row;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        row = query(recorded);
        return row.section('|', 0, 0) == "0"; // the virtual key of A
    })) << row.toStdString()
        << log();
    EXPECT_NE(row.section('|', 1, 1), "0") << row.toStdString();
    EXPECT_EQ(row.section('|', 2, 2), "XTerm") << row.toStdString();
    screenshot(window, "level1-recorded");

    // With the xterm in front its row matches by process name, and the shortcut fires.
    // The keys are held as a hand holds them; the registration follows the switch of app,
    // so the chord is pressed again until the program has answered.
    const auto xtermWindow = display.run("xdotool", {"search", "--onlyvisible", "--name", "^pvl edit$"});
    ASSERT_TRUE(xtermWindow);
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", xtermWindow->trimmed().section('\n', 0, 0)}));
    mark = logSize();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        display.run("xdotool", {"keydown", "ctrl", "keydown", "shift", "key", "a", "keyup", "shift", "keyup", "ctrl"});
        return logged("|short|hot key ran its trigger", mark);
    })) << log();

    xterm->kill();
}

// A global shortcut that types command-C, saved before any key was recorded.
class X11RecorderEndToEndTest : public X11TriggerListEndToEndTest
{
protected:
    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        Gesture* row = PvlRows::addTrigger(store, global, master, 0, 9, -1);
        row->setShortcut("55,8");
        row->setIsEnabled(true);
    }
};

TEST_F(X11RecorderEndToEndTest, ARecordedShortcutShowsIsStoredAndFiresWithoutReopeningThePreferences)
{
    QProcess* running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    const auto atSpi = [&](const QStringList& arguments) { return pvlAtSpi(display, running->processId(), arguments); };

    const QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();

    // The global app, "Keyboard Shortcuts", and the shortcut row.
    ASSERT_TRUE(click(window, kFirstAppRow));
    qsizetype mark = logSize();
    ASSERT_TRUE(click(window, kTriggerTypeButton));
    for (const char* k : {"Down", "Down", "Down", "Down", "Return"})
        ASSERT_TRUE(key(k));
    ASSERT_TRUE(waitForLog("DID SELECT TRIGGER TYPE 9", mark)) << log();
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            return click(window, kFirstTriggerRow) && atSpi({kRecorderRole, "^Shortcut: none$", "where"});
        },
        PvlXDisplay::kTimeoutMs))
        << log();

    // The empty recorder, clicked, records; Control+Alt+K is command-option K.
    const auto where = atSpi({kRecorderRole, "^Shortcut: none$", "where"});
    ASSERT_TRUE(where);
    mark = logSize();
    ASSERT_TRUE(
        display.run("xdotool", {"mousemove", where->section(' ', 0, 0), where->section(' ', 1, 1), "click", "1"}));
    ASSERT_TRUE(waitForLog("enable shortcut fetch", mark)) << log();
    ASSERT_TRUE(display.run("xdotool", {"key", "ctrl+alt+k"}));
    ASSERT_TRUE(waitForLog("disable shortcut fetch", mark)) << log();
    // Shown as the keys the user pressed (the accessible name follows the log line: it is
    // waited for, not read at once).
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            return atSpi({kRecorderRole, QStringLiteral("^Shortcut: Ctrl\\+Alt\\+K$"), "where"}).has_value();
        },
        PvlXDisplay::kTimeoutMs))
        << log();
    const QString sql = QStringLiteral("SELECT keycode || '|' || modifierKeys FROM Gesture WHERE isTouchpad = 9;");
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(sql) == "40|1572864"; }))
        << query(sql).toStdString() << log();
    EXPECT_FALSE(screenshot(window, "keyboard-recorded").isNull());

    // The same keys now fire the trigger; the preferences stay as they are.
    mark = logSize();
    ASSERT_TRUE(display.run("xdotool", {"key", "ctrl+alt+k"}));
    EXPECT_TRUE(waitForLog("hot key ran its trigger", mark)) << log();
    EXPECT_EQ(windows(), QStringList{window});
}

// Two keyboard shortcuts: "alpha" with action 5 and the attached actions 10 and 11,
// "beta" with action 20 alone.
class X11ActionListEndToEndTest : public X11TriggerListEndToEndTest
{
protected:
    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        const auto shortcut = [&](const char* desc, qint64 action, qint64 key, qint64 order) {
            return addShortcut(store, master, global, desc, action, key, order);
        };
        Gesture* alpha = shortcut("alpha", 5, 0, 0);
        shortcut("beta", 20, 1, 1);
        for (int i = 0; i < 2; ++i) {
            Gesture* a = PvlRows::addTrigger(store, global, master, 0, 9, 10 + i);
            a->setOrder(i);
            a->setParent(alpha);
        }
    }
    // The clipboard's text as python3's JSON tool prints it; nothing when it is no JSON.
    std::optional<QString> clipboardJson()
    {
        return display.run("sh", {"-c", "xclip -o -selection clipboard -t text/plain | python3 -m json.tool"});
    }
};

TEST_F(X11ActionListEndToEndTest, CopiedActionsReachTheClipboardAndPastedJSONBecomesActions)
{
    for (const char* tool : {"xclip", "python3", "sh"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    ASSERT_TRUE(startProgram()) << log();
    const QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(chooseKeyboardShortcuts(window)) << log();

    // "alpha", then its two attached actions (rows 1 and 2), copied.
    ASSERT_TRUE(click(window, kFirstTrigger));
    screenshot(window, "action-list-alpha");
    // The action column shows once the trigger's selection has settled; until then the
    // trigger list is as wide as both and a click at the action row would choose "beta".
    // So the row is clicked a second after "alpha" was chosen, and again until the column
    // takes the focus, never within a second of the last click (a double click there opens
    // the action selector, which would then take the keys below). Every ten seconds
    // without the column, "beta" and then "alpha" are chosen again.
    qsizetype mark = logSize();
    QElapsedTimer sinceChosen;
    sinceChosen.start();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        if (sinceChosen.hasExpired(10000)) {
            click(window, kSecondTrigger);
            click(window, kFirstTrigger);
            sinceChosen.restart();
        }
        if (!sinceChosen.hasExpired(1000))
            return false;
        return clickUnlessJustClicked(window, kActionRow1) && logged("Level 3 Focused", mark);
    })) << log();
    // The selection is extended to row 2 with the keyboard: a click there could come
    // within the double-click interval of the click on row 1, and a double click in the
    // list adds an action.
    ASSERT_TRUE(key("shift+Down"));
    screenshot(window, "action-list-selected");
    // Copied again until the clipboard has it: on a loaded machine a key press can come
    // before the list has the focus back.
    std::optional<QString> copied;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        key("ctrl+c");
        copied = clipboardJson();
        return copied && copied->contains("PVLUUID");
    })) << log();
    const QJsonDocument array = QJsonDocument::fromJson(copied->toUtf8());
    ASSERT_TRUE(array.isArray()) << copied->toStdString();
    ASSERT_EQ(array.array().size(), 2) << copied->toStdString();
    EXPECT_EQ(array.array().at(0).toObject().value("PVLPredefinedActionType").toInt(), 10);
    EXPECT_EQ(array.array().at(1).toObject().value("PVLPredefinedActionType").toInt(), 11);

    // Three actions as JSON on the clipboard, pasted after "beta"'s first action.
    const QString file = pivolan.home.filePath("actions.json");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray json = "[";
        for (int action : {30, 31, 32})
            json += QByteArray(action == 30 ? "" : ",") +
                R"({"PVLTriggerClass": "PVLTriggerTypeKeyboardShortcut", "PVLTriggerType": 0, "PVLPredefinedActionType": )" +
                QByteArray::number(action) + "}";
        out.write(json + "]");
    }
    ASSERT_TRUE(display.putOnClipboard(file));
    ASSERT_TRUE(click(window, kSecondTrigger));
    mark = logSize();
    ASSERT_TRUE(click(window, kActionRow0));
    ASSERT_TRUE(waitForLog("Level 3 Focused", mark)) << log();
    mark = logSize();
    ASSERT_TRUE(key("ctrl+v"));
    ASSERT_TRUE(waitForLog("Paste in level3", mark)) << log();
    const QString sql =
        QStringLiteral("SELECT group_concat(a, ',') FROM (SELECT c.action || ':' || c.\"order\" AS a FROM Gesture c "
                       "JOIN Gesture t ON c.parent = t.id WHERE t.desc = 'beta' ORDER BY c.\"order\");");
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(sql) == "30:0,31:1,32:2"; }))
        << query(sql).toStdString() << log();
    EXPECT_EQ(query("SELECT action FROM Gesture WHERE desc = 'beta';"), "20");

    // The action column with the pasted rows, kept for a look.
    const QImage shot = screenshot(window, "action-list-pasted");
    ASSERT_FALSE(shot.isNull());
    shot.copy(kActionColumn).save(QDir::temp().filePath("pivolan-action-column.png"));
}

// A group with one item and a plain trigger in the global app.
class X11GroupDragEndToEndTest : public X11ActionListEndToEndTest
{
protected:
    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        const auto shortcut = [&](const char* desc, qint64 type, qint64 key, qint64 order) {
            Gesture* g = PvlRows::addTrigger(store, global, master, type, 9, 1);
            g->setDesc(desc);
            g->setKeycode(key);
            g->setModifierKeys(1 << 20);
            g->setOrder(order);
            return g;
        };
        Gesture* group = shortcut("group", 630, -1, 0);
        shortcut("plain", 0, 2, 1);
        shortcut("inner", 0, 3, 0)->setParent(group);
        PvlRows::addApp(store, "org.pivolan.other", {master}, "Other");
    }
};

// The group list slides in over level one; an item dragged onto its back button and held
// there (the button acts after a second) closes the group, and once the list has slid
// away it drops into level one as a root trigger; a copied row reaches the clipboard as
// JSON; a row dragged onto another app in the app list moves there.
TEST_F(X11GroupDragEndToEndTest, AnItemHeldOnTheBackButtonLeavesItsGroupAndCopiedRowsReachTheClipboard)
{
    for (const char* tool : {"xclip", "python3", "sh"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    ASSERT_TRUE(startProgram()) << log();
    const QString window = openPreferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(chooseKeyboardShortcuts(window)) << log();

    // The group opens with Return and its list slides in over level one.
    const QImage before = screenshot(window, "level1-with-group");
    const qsizetype mark = logSize();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        clickUnlessJustClicked(window, kFirstTrigger);
        key("Return");
        return logged("open group", mark);
    })) << log();
    QImage slid;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            slid = screenshot(window, "level2-slid-in");
            return !slid.isNull() && drawnPixels(slid, kTriggerColumn) != drawnPixels(before, kTriggerColumn);
        },
        PvlXDisplay::kTimeoutMs));

    // "inner" held on the back button closes the group and lands between the group and
    // "plain" in level one.
    const QString parentOf = QStringLiteral("SELECT ifnull(parent, 'none') FROM Gesture WHERE desc = 'inner';");
    ASSERT_NE(query(parentOf), "none");
    const qsizetype beforeDrag = logSize();
    ASSERT_TRUE(drag(
        window, kLevel2FirstItem, kBackButton, [&] { return waitForLog("group list closed", beforeDrag); },
        kBetweenFirstTwoTriggers))
        << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(parentOf) == "none"; }))
        << query(parentOf).toStdString() << log();
    EXPECT_EQ(query("SELECT desc FROM Gesture WHERE parent IS NULL ORDER BY \"order\";"), "group\ninner\nplain");
    screenshot(window, "level1-after-take-out");

    // Copy of the first row: the clipboard holds the indented array.
    ASSERT_TRUE(click(window, kFirstTrigger));
    ASSERT_TRUE(key("ctrl+c"));
    std::optional<QString> copied;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        copied = clipboardJson();
        return copied && copied->contains("PVLUUID");
    })) << log();
    const QJsonDocument array = QJsonDocument::fromJson(copied->toUtf8());
    ASSERT_TRUE(array.isArray()) << copied->toStdString();
    EXPECT_EQ(array.array().size(), 1);

    // "inner", now the second row, dragged onto the other app (the app list's second row).
    const QString appOf = QStringLiteral(
        "SELECT a.name || '|' || ifnull(g.parent, 'none') FROM Gesture g JOIN Gesture_gestures j ON j.a = g.id "
        "JOIN APP a ON a.id = j.b WHERE g.desc = 'inner';");
    ASSERT_EQ(query(appOf), "Global|none");
    const qsizetype beforeMove = logSize();
    ASSERT_TRUE(drag(window, kSecondTrigger, kXTermRow));
    EXPECT_TRUE(waitForLog("moved trigger", beforeMove)) << log();
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] { return query(appOf) == "Other|none"; }))
        << query(appOf).toStdString() << log();
    EXPECT_EQ(query("SELECT desc FROM Gesture WHERE parent IS NULL ORDER BY desc;"), "group\ninner\nplain");
    screenshot(window, "level1-after-move-to-app");
}

} // namespace

namespace {

// "alpha" with the attached actions 10 and 11, "beta" with 21 and 22, shown in the
// outline of outline mode.
class X11OutlineEndToEndTest : public X11GroupDragEndToEndTest
{
protected:
    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        const auto shortcut = [&](const char* desc, qint64 action, qint64 key, qint64 order) {
            return addShortcut(store, master, global, desc, action, key, order);
        };
        const auto actions = [&](Gesture* trigger, std::initializer_list<qint64> numbers) {
            int order = 0;
            for (qint64 n : numbers) {
                Gesture* a = PvlRows::addTrigger(store, global, master, 0, 9, n);
                a->setOrder(order++);
                a->setParent(trigger);
            }
        };
        actions(shortcut("alpha", 5, 0, 0), {10, 11});
        actions(shortcut("beta", 20, 1, 1), {21, 22});
    }
    // The centre of an accessible element of the program, on the screen.
    std::optional<QPoint> where(qint64 pid, const QString& role, const QString& pattern)
    {
        const auto at = pvlAtSpi(display, pid, {role, pattern, "where"});
        if (!at)
            return std::nullopt;
        return QPoint(at->section(' ', 0, 0).toInt(), at->section(' ', 1, 1).toInt());
    }
    bool clickAt(QPoint p)
    {
        return display.run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"})
            .has_value();
    }
    // Starts the program (with the variables given), opens the preferences window on the
    // keyboard shortcuts and turns it to outline mode with the "List" switch; the window,
    // or empty when it did not get there.
    QString openOutline(const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = pvlAccessibleProgramEnvironment();
        for (const QString& name : extra.keys())
            env.insert(name, extra.value(name));
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display, env);
        if (!ProgramUnderTest::waitUntil(
                [&] { return logged("DIDLaunch END") || running->state() == QProcess::NotRunning; }))
            return {};
        const QString window = openPreferencesWindow();
        if (window.isEmpty() || !chooseKeyboardShortcuts(window))
            return {};
        pid = running->processId();
        std::optional<QPoint> list;
        for (const char* role : {"toggle button", "push button", "check box"})
            if (!list)
                list = where(pid, role, "^List$");
        if (!list || !clickAt(*list))
            return {};
        const bool shown = ProgramUnderTest::waitUntil([&] {
            for (const char* role : {"tree item", "table cell"})
                if ((alpha = where(pid, role, "alpha")))
                    return true;
            return false;
        });
        return shown ? window : QString();
    }

    // The rectangle on the screen of a shown outline cell whose text matches.
    std::optional<QRect> cellOnScreen(const QString& pattern)
    {
        for (const char* role : {"table cell", "tree item"})
            if (const auto at = pvlAtSpi(display, pid, {"--shown", role, pattern, "extents"})) {
                const QStringList n = at->split(' ', Qt::SkipEmptyParts);
                if (n.size() == 4)
                    return QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
            }
        return std::nullopt;
    }

    qint64 pid = 0;
    // Where the outline shows alpha.
    std::optional<QPoint> alpha;
};

// A click on the disclosure triangle left of alpha's cell opens alpha's rows (its actions
// are then on the screen and beta moves two rows down) and a second click closes them,
// with another row selected and with alpha itself selected.
TEST_F(X11OutlineEndToEndTest, TheDisclosureTriangleOpensAndClosesItsRow)
{
    const QString window = openOutline();
    ASSERT_FALSE(window.isEmpty()) << log();
    // The trigger cells show the shortcuts: alpha's Ctrl+A, beta's Ctrl+S.
    const std::optional<QRect> alphaCell = cellOnScreen("^Ctrl\\+A$");
    ASSERT_TRUE(alphaCell) << log();
    // The triangle: in the indentation in front of the trigger cell.
    const QPoint triangle(alphaCell->left() - 8, alphaCell->center().y());
    const int rowHeight = alphaCell->height();
    // Beta's place below alpha: the next row, or three rows down under alpha's actions.
    const auto betaRowsBelowAlpha = [&](int rows) {
        return ProgramUnderTest::waitUntil([&] {
            const auto beta = cellOnScreen("^Ctrl\\+S$");
            return beta && beta->top() - alphaCell->top() == rows * rowHeight;
        });
    };
    ASSERT_TRUE(betaRowsBelowAlpha(1)) << log();
    for (const auto& [selected, shortcut] : {std::pair{"beta", "S"}, std::pair{"alpha", "A"}}) {
        SCOPED_TRACE(selected);
        const qsizetype mark = logSize();
        const auto row = cellOnScreen(QStringLiteral("^Ctrl\\+%1$").arg(QLatin1String(shortcut)));
        ASSERT_TRUE(row && clickAt(row->center()));
        ASSERT_TRUE(waitForLog(QStringLiteral("outline selected %1").arg(QLatin1String(selected)), mark)) << log();
        ASSERT_TRUE(clickAt(triangle));
        EXPECT_TRUE(betaRowsBelowAlpha(3)) << log();
        const auto firstAction = cellOnScreen("^Action 2:");
        EXPECT_TRUE(firstAction && firstAction->top() == alphaCell->top() + rowHeight) << log();
        screenshot(window, QStringLiteral("outline-opened-%1-selected").arg(QLatin1String(selected)));
        ASSERT_TRUE(clickAt(triangle));
        EXPECT_TRUE(betaRowsBelowAlpha(1)) << log();
    }
}

// The "List" switch turns the window to outline mode; the arrow keys walk the rows (plus
// opens a trigger's actions); alpha's first action dragged between beta's two actions
// becomes beta's second action, which sqlite3 reads after the next save. Shots of the
// outline before and after the drop are kept.
TEST_F(X11OutlineEndToEndTest, AnActionDraggedToAnotherTriggerIsStoredThere)
{
    for (const char* tool : {"python3"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    const QString window = openOutline();
    ASSERT_FALSE(window.isEmpty()) << log();

    // Walked with the keys: alpha, its actions opened with plus, down to beta.
    qsizetype mark = logSize();
    ASSERT_TRUE(clickAt(*alpha));
    ASSERT_TRUE(waitForLog("outline selected alpha", mark)) << log();
    ASSERT_TRUE(key("plus"));
    mark = logSize();
    for (const char* k : {"Down", "Down", "Down"})
        ASSERT_TRUE(key(k));
    ASSERT_TRUE(waitForLog("outline selected beta", mark)) << log();
    ASSERT_TRUE(key("plus"));
    // The desktop's light palette: dark text on light rows.
    const QImage light = screenshot(window, "outline-light");
    const PvlInk lightInk = pvlInk(light.copy(kOutlineRows));
    EXPECT_GT(lightInk.light, 4 * lightInk.dark);
    EXPECT_GT(lightInk.dark, 100);

    // Rows of 36 pixels from alpha down: alpha, 10, 11, beta, 21, 22. Alpha's first action,
    // taken by its label, dropped in the upper quarter of 22 lands between 21 and 22.
    const auto rowAt = [](int row, int dy) { return kOutlineFirstRow + QPoint(0, row * 36 + dy); };
    // The press selects the row it takes; the drop selects the row again in its new place.
    // Only that second selection tells that the drop is done: a click before it would land
    // in the drag still under way on a loaded machine.
    mark = logSize();
    qsizetype held = 0;
    ASSERT_TRUE(drag(
        window, rowAt(1, 0), rowAt(5, -12),
        [&] {
            const bool pressed = waitForLog("outline selected  (action 10)", mark) &&
                display.run("xdotool", {"sleep", "0.5"}).has_value();
            held = logSize();
            return pressed;
        },
        std::nullopt))
        << log();
    ASSERT_TRUE(waitForLog("outline selected  (action 10)", held)) << log();
    const QImage after = screenshot(window, "outline-after-drop");
    ASSERT_FALSE(after.isNull());
    // The drop leaves saving to the window's next save: a trigger added after alpha saves.
    mark = logSize();
    ASSERT_TRUE(click(window, kOutlineFirstRow));
    ASSERT_TRUE(waitForLog("outline selected alpha", mark)) << log();
    ASSERT_TRUE(click(window, kOutlineAddButton));
    const QString sql =
        QStringLiteral("SELECT group_concat(a, ',') FROM (SELECT c.action || ':' || c.\"order\" AS a FROM Gesture c "
                       "JOIN Gesture t ON c.parent = t.id WHERE t.desc = 'beta' ORDER BY c.\"order\");");
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(sql) == "21:0,10:1,22:2"; }))
        << query(sql).toStdString() << log();
    EXPECT_EQ(query("SELECT count(*) FROM Gesture c JOIN Gesture t ON c.parent = t.id WHERE t.desc = 'alpha';"), "1");
    EXPECT_GT(drawnPixels(after, kOutlineRows), 0);
}

// A desktop with a dark colour scheme (here the one KDE keeps in kdeglobals, which the
// toolkit reads on such a desktop) gives the outline dark rows with light text.
TEST_F(X11OutlineEndToEndTest, TheOutlineFollowsTheDesktopsDarkPalette)
{
    ASSERT_TRUE(QDir().mkpath(pivolan.configHome()));
    QFile globals(pivolan.configHome() + "/kdeglobals");
    ASSERT_TRUE(globals.open(QIODevice::WriteOnly));
    globals.write("[Colors:Window]\nBackgroundNormal=49,54,59\nForegroundNormal=239,240,241\n\n"
                  "[Colors:View]\nBackgroundNormal=35,38,41\nForegroundNormal=239,240,241\n\n"
                  "[Colors:Button]\nBackgroundNormal=49,54,59\nForegroundNormal=239,240,241\n\n"
                  "[Colors:Selection]\nBackgroundNormal=61,174,233\nForegroundNormal=252,252,252\n");
    globals.close();
    QProcessEnvironment kde;
    kde.insert("XDG_CURRENT_DESKTOP", "KDE");
    kde.insert("KDE_SESSION_VERSION", "5");
    const QString window = openOutline(kde);
    ASSERT_FALSE(window.isEmpty()) << log();

    const QImage dark = screenshot(window, "outline-dark");
    const PvlInk ink = pvlInk(dark.copy(kOutlineRows));
    EXPECT_GT(ink.dark, 4 * ink.light);
    EXPECT_GT(ink.light, 40);
}

} // namespace

namespace {

// Two global shortcuts: Ctrl+A first, then one of all four modifiers and K.
class X11ChordAtScaleTest : public X11TriggerListEndToEndTest
{
protected:
    void rows(pvl::ObjectContext& store, Preset* master, APP* global) override
    {
        addShortcut(store, master, global, "", 5, 0, 0)->setEnabledNew(true);
        Gesture* chord = addShortcut(store, master, global, "", 5, 40, 1);
        chord->setModifierKeys((1 << 17) | (1 << 18) | (1 << 19) | (1 << 20));
        chord->setEnabledNew(true);
    }
};

// At twice the scale the screen holds half as much, and the trigger list is narrower than
// the chord's line: the row shows the whole chord all the same. Tesseract reads it from a
// shot of the row (the second one, so that it is not the selected row whose form shows
// the same chord).
TEST_F(X11ChordAtScaleTest, TheWholeChordIsShownAtTwiceTheScale)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("tesseract").isEmpty()) << "tesseract is listed in scripts/common.sh";
    QProcessEnvironment scaled = pvlAccessibleProgramEnvironment();
    scaled.insert("QT_SCALE_FACTOR", "2");
    QProcess* running = startProgram(scaled);
    ASSERT_TRUE(running) << log();
    ASSERT_TRUE(askForPreferencesWindow()) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); })) << log();
    // The window as large as the screen lets it be at this scale, on the keyboard
    // shortcuts it shows first.
    std::optional<QString> cell;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        cell = pvlAtSpi(display, running->processId(),
                        {"--shown", "table cell", "^Super\\+Ctrl\\+Alt\\+Shift\\+K", "extents"});
        return cell.has_value();
    })) << log();
    const QStringList r = cell->split(' ');
    ASSERT_EQ(r.size(), 4);
    // AT-SPI tells the place in the program's points, the shot is in the screen's pixels.
    const QRect row(2 * r[0].toInt(), 2 * r[1].toInt(), 2 * r[2].toInt(), 2 * r[3].toInt());
    QString read;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        const QImage screen = screenshot(QString(), "chord-at-twice-the-scale");
        // The row between its icon and its corner marks, in black and white and twice as
        // large, which tesseract reads best.
        const QString crop = QDir::temp().filePath("pivolan-chord-row.png");
        QImage text = screen.copy(row.adjusted(row.width() / 5, 0, -row.width() / 7, 0))
                          .convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < text.height(); ++y) {
            uchar* line = text.scanLine(y);
            for (int x = 0; x < text.width(); ++x)
                line[x] = line[x] < 170 ? 0 : 255;
        }
        if (screen.isNull() || !text.scaled(text.size() * 2).save(crop))
            return false;
        // On one thread: its threads spin for many seconds on a busy machine.
        read =
            display.run("env", {"OMP_THREAD_LIMIT=1", "tesseract", crop, "stdout", "--psm", "6"}).value_or(QString());
        // Letters and plus signs only: the lines joined, specks left out.
        read.remove(QRegularExpression("[^A-Za-z+]"));
        return read.contains("Alt+Shift+K");
    })) << "tesseract read "
        << read.toStdString() << " in the row at " << r.join(' ').toStdString();
}

} // namespace

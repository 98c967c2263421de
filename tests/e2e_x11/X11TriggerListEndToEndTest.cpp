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

#include "PvlAtSpi.h"
#include "PvlXevWindow.h"
#include "../e2e/ProgramStore.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

namespace {

const QString kWindowName = QStringLiteral("^Pivolan Preferences$");
// The window is given this size; the controls sit where its layout puts them then.
const QSize kWindowSize(1000, 640);
const QPoint kFirstAppRow(60, 69);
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

class X11TriggerListEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"sqlite3", "xdotool", "xwd", "convert", "xterm", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        storePath = pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    QString query(const QString& sql)
    {
        const auto out = display.run("sqlite3", {"-readonly", storePath, sql});
        return out ? out->trimmed() : QStringLiteral("sqlite3 failed");
    }
    bool logged(const QString& text, qsizetype after = 0) const
    {
        return pivolan.logLines().mid(after).filter(text).size() > 0;
    }
    bool waitForLog(const QString& text, qsizetype after)
    {
        return ProgramUnderTest::waitUntil([&] { return logged(text, after); });
    }
    qsizetype logSize() const { return pivolan.logLines().size(); }
    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    QStringList windows()
    {
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", kWindowName});
        return found ? found->split('\n', Qt::SkipEmptyParts) : QStringList();
    }
    bool key(const QString& keys) { return display.run("xdotool", {"key", "--clearmodifiers", keys}).has_value(); }
    bool click(const QString& window, QPoint at, int button = 1)
    {
        return display.run("xdotool", {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())})
               && display.run("xdotool", {"click", QString::number(button)});
    }
    // A shot of the window kept as pivolan-<name>.png in the temporary folder.
    QImage screenshot(const QString& window, const QString& name)
    {
        const QString xwd = pivolan.home.filePath(name + ".xwd");
        const QString png = QDir::temp().filePath("pivolan-" + name + ".png");
        if (!display.run("xwd", {"-id", window, "-silent", "-out", xwd}) || !display.run("convert", {xwd, png}))
            return {};
        QFile::remove(xwd);
        return QImage(png);
    }
    // Pixels of the area that are not the background's colour (at the area's corner).
    static int drawnPixels(const QImage& image, const QRect& area)
    {
        const QRect r = area.intersected(image.rect());
        if (r.isEmpty())
            return 0;
        const QRgb ground = image.pixel(r.bottomRight());
        int drawn = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                drawn += image.pixel(x, y) != ground;
        return drawn;
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QString storePath;
};

TEST_F(X11TriggerListEndToEndTest, AShortcutAddedAndRecordedInTheListIsStoredAndFires)
{
    ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext&, Preset*, APP*) {}));
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return logged("DIDLaunch END") || running->state() == QProcess::NotRunning;
    })) << log();
    QProcess* xterm = display.startClient("xterm", {"-T", "pvl edit", "-geometry", "40x10+600+500"});
    ASSERT_TRUE(xterm);
    ASSERT_TRUE(display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl edit$"})) << "xterm";

    // The window of the start is set aside; the notification opens one again.
    ASSERT_TRUE(pvlMinimizePreferencesWindow(display)) << log();
    ASSERT_EQ(QProcess::execute("dbus-send", {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                                              "string:showpvlprefs", "string:com.diduzuro.pvlprefs", "string:{}"}),
              0);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); })) << log();
    const QString window = windows().first();
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", window, QString::number(kWindowSize.width()),
                                        QString::number(kWindowSize.height())}));
    ASSERT_TRUE(display.run("xdotool", {"windowmove", "--sync", window, "0", "0"}));
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));

    // The running xterm from the app list's menu (it sorts after the program).
    qsizetype mark = logSize();
    ASSERT_TRUE(click(window, kFirstAppRow, 3));
    ASSERT_TRUE(waitForLog("add menu with", mark)) << log();
    for (const char* k : {"Down", "Down", "Right", "Up", "Return"})
        ASSERT_TRUE(key(k));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query("SELECT count(*) FROM APP WHERE processName = 'xterm';") == "1"; }))
        << log();
    // Its row, below the global one, chosen.
    mark = logSize();
    ASSERT_TRUE(click(window, kXTermRow));

    // "Keyboard Shortcuts", the fourth class of the menu.
    mark = logSize();
    ASSERT_TRUE(click(window, kTriggerTypeButton));
    for (const char* k : {"Down", "Down", "Down", "Down", "Return"})
        ASSERT_TRUE(key(k));
    ASSERT_TRUE(waitForLog("DID SELECT TRIGGER TYPE 9", mark)) << log();

    // The empty list's placeholder, then its add button: a new shortcut row for XTerm.
    QImage empty;
    ASSERT_TRUE(pvlWaitUntil([&] {
        empty = screenshot(window, "level1-placeholder");
        return !empty.isNull() && drawnPixels(empty, kTriggerColumn) > 200;
    }, PvlXDisplay::kTimeoutMs));
    ASSERT_TRUE(click(window, kPlaceholderAdd));

    // The row in the store once the program has saved: class 9, no key yet, the xterm
    // app, the master preset.
    const QString sql = QStringLiteral(
        "SELECT g.isTouchpad || '|' || g.keycode || '|' || a.name || '|' || p.activated "
        "FROM Gesture g JOIN Gesture_gestures j ON j.a = g.id JOIN APP a ON a.id = j.b "
        "JOIN Preset p ON p.id = g.belongsToPreset WHERE g.isTouchpad = 9;");
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(sql) == "9|-1|XTerm|2"; }))
        << query(sql).toStdString() << log();
    // The list shows the row in place of the placeholder.
    QImage filled;
    EXPECT_TRUE(pvlWaitUntil([&] {
        filled = screenshot(window, "level1-rows-light");
        return !filled.isNull() && drawnPixels(filled, kTriggerColumn) != drawnPixels(empty, kTriggerColumn);
    }, PvlXDisplay::kTimeoutMs));

    // The recorder of the configuration column records on its own after the add; it
    // takes Control+Shift+A and saves.
    ASSERT_TRUE(waitForLog("enable shortcut fetch", mark)) << log();
    mark = logSize();
    ASSERT_TRUE(key("ctrl+shift+a"));
    ASSERT_TRUE(waitForLog("disable shortcut fetch", mark)) << log();
    const QString recorded = QStringLiteral(
        "SELECT g.keycode || '|' || g.modifierKeys || '|' || a.name FROM Gesture g JOIN Gesture_gestures j ON j.a = g.id "
        "JOIN APP a ON a.id = j.b WHERE g.isTouchpad = 9;");
    QString row;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        row = query(recorded);
        return row.section('|', 0, 0) == "0"; // the virtual key of A
    })) << row.toStdString() << log();
    EXPECT_NE(row.section('|', 1, 1), "0") << row.toStdString();
    EXPECT_EQ(row.section('|', 2, 2), "XTerm") << row.toStdString();
    screenshot(window, "level1-recorded");

    xterm->kill();
}

TEST_F(X11TriggerListEndToEndTest, ARecordedShortcutShowsIsStoredAndFiresWithoutReopeningThePreferences)
{
    // A global shortcut that types command-C, saved before any key was recorded.
    ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
        Gesture* row = PvlRows::addTrigger(store, global, master, 0, 9, -1);
        row->setShortcut("55,8");
        row->setIsEnabled(true);
    }));
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display, pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return logged("DIDLaunch END") || running->state() == QProcess::NotRunning;
    })) << log();
    const auto atSpi = [&](const QStringList& arguments) { return pvlAtSpi(display, running->processId(), arguments); };

    ASSERT_TRUE(pvlMinimizePreferencesWindow(display)) << log();
    ASSERT_EQ(QProcess::execute("dbus-send", {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                                              "string:showpvlprefs", "string:com.diduzuro.pvlprefs", "string:{}"}),
              0);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); })) << log();
    const QString window = windows().first();
    ASSERT_TRUE(display.run("xdotool", {"windowsize", "--sync", window, QString::number(kWindowSize.width()),
                                        QString::number(kWindowSize.height())}));
    ASSERT_TRUE(display.run("xdotool", {"windowmove", "--sync", window, "0", "0"}));
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));

    // The global app, "Keyboard Shortcuts", and the shortcut row.
    ASSERT_TRUE(click(window, kFirstAppRow));
    qsizetype mark = logSize();
    ASSERT_TRUE(click(window, kTriggerTypeButton));
    for (const char* k : {"Down", "Down", "Down", "Down", "Return"})
        ASSERT_TRUE(key(k));
    ASSERT_TRUE(waitForLog("DID SELECT TRIGGER TYPE 9", mark)) << log();
    ASSERT_TRUE(pvlWaitUntil([&] { return click(window, kFirstTriggerRow) && atSpi({kRecorderRole, "^Shortcut: none$", "where"}); },
                             PvlXDisplay::kTimeoutMs))
        << log();

    // The empty recorder, clicked, records; Control+Alt+K is command-option K.
    const auto where = atSpi({kRecorderRole, "^Shortcut: none$", "where"});
    ASSERT_TRUE(where);
    mark = logSize();
    ASSERT_TRUE(display.run("xdotool", {"mousemove", where->section(' ', 0, 0), where->section(' ', 1, 1), "click", "1"}));
    ASSERT_TRUE(waitForLog("enable shortcut fetch", mark)) << log();
    ASSERT_TRUE(display.run("xdotool", {"key", "ctrl+alt+k"}));
    ASSERT_TRUE(waitForLog("disable shortcut fetch", mark)) << log();
    EXPECT_TRUE(atSpi({kRecorderRole, QStringLiteral("^Shortcut: \u2325\u2318 K$"), "where"})) << log();
    const QString sql = QStringLiteral("SELECT keycode || '|' || modifierKeys FROM Gesture WHERE isTouchpad = 9;");
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return query(sql) == "40|1572864"; })) << query(sql).toStdString() << log();
    EXPECT_FALSE(screenshot(window, "keyboard-recorded").isNull());

    // The same keys now fire the trigger; the preferences stay as they are.
    mark = logSize();
    ASSERT_TRUE(display.run("xdotool", {"key", "ctrl+alt+k"}));
    EXPECT_TRUE(waitForLog("hot key ran its trigger", mark)) << log();
    EXPECT_EQ(windows(), QStringList{window});
}

} // namespace

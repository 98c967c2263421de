// End to end on a real X display (Xvfb, openbox) in a private session bus: the
// preferences window the program opens at start is driven with xdotool. The running
// apps of the app list's menu add a real xterm, matched by its process name; the
// presets popover creates a preset "Work"; sqlite3 reads both from the program's store.
// Screenshots of the app list (open and collapsed), the trigger-class menu and the
// popover are kept in the temporary folder and checked for content. A preset exported
// from the popover, plain and compressed, through the question and the save panel
// (these two driven through AT-SPI, as an assistive tool would), reads as JSON with Python's
// json.tool and passes gzip -t.

#include "../e2e/ProgramStore.h"
#include "PvlAtSpi.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kWindowName = QStringLiteral("^Pivolan Preferences$");
// The window is given this size; the controls sit where its layout puts them then.
const QSize kWindowSize(1000, 640);
const QPoint kFirstAppRow(60, 69);
const QPoint kTriggerTypeButton(103, 33);
const QPoint kPresetButton(kWindowSize.width() - 192, 33);
const QPoint kCollapseButton(141, kWindowSize.height() - 16);
// The apps of a preset: the join table of the preset's apps (a: preset, b: app).
const QString kPresetApps =
    QStringLiteral(" FROM APP a JOIN Preset_presetApps j ON j.b = a.id JOIN Preset p ON p.id = j.a ");

class X11ChoosersEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"sqlite3", "xdotool", "import", "xterm"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // One trigger in the list the window opens on: with none, the list hides the
        // other columns.
        ASSERT_NO_FATAL_FAILURE(
            pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
                PvlRows::addTrigger(store, global, master, 100, 0)->setDesc("Listed");
            }));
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

    QString preferencesWindow()
    {
        QString id;
        pvlWaitUntil(
            [&] {
                const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", kWindowName});
                id = found ? found->split('\n', Qt::SkipEmptyParts).value(0) : QString();
                return !id.isEmpty();
            },
            PvlXDisplay::kTimeoutMs);
        return id;
    }
    bool key(const QString& keys) { return display.run("xdotool", {"key", "--clearmodifiers", keys}).has_value(); }
    // A click at a point of the window's client area.
    bool click(const QString& window, int x, int y, int button = 1)
    {
        return display.run("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y)}) &&
            display.run("xdotool", {"click", QString::number(button)});
    }

    // A shot of the window (or the whole screen) kept as pivolan-<name>.png in the
    // temporary folder; its share of dark and light pixels tells drawn content apart.
    QImage screenshot(const QString& window, const QString& name)
    {
        return pvlWindowScreenshot(display, pivolan, window, name);
    }
    static int darkPixels(const QImage& image, const QRect& area) { return pvlDarkPixels(image, area); }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }
    // Starts the program on the display with its accessibility on, and brings its
    // preferences window to the size and place the control positions assume.
    QProcess* startAndPlaceWindow(QString* window)
    {
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display, pvlAccessibleProgramEnvironment());
        if (!ProgramUnderTest::waitUntil(
                [&] { return logged("DIDLaunch END") || running->state() == QProcess::NotRunning; }))
            return nullptr;
        *window = preferencesWindow();
        if (window->isEmpty() ||
            !display.run("xdotool",
                         {"windowsize", "--sync", *window, QString::number(kWindowSize.width()),
                          QString::number(kWindowSize.height())}) ||
            !display.run("xdotool", {"windowmove", "--sync", *window, "0", "0"}) ||
            !display.run("xdotool", {"windowactivate", "--sync", *window}))
            return nullptr;
        return running;
    }
    bool act(const QProcess* running, const QStringList& arguments)
    {
        return pvlAtSpi(display, running->processId(), arguments).has_value();
    }
    QStringList programWindows(const QProcess* running)
    {
        return display.searchWindows({"--onlyvisible", "--pid", QString::number(running->processId())});
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QString storePath;
};

TEST_F(X11ChoosersEndToEndTest, RunningAppsAddXTermAndANewPresetComesWithItsApps)
{
    QProcess* running = pvlStartProgramOnDisplay(pivolan, display);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return logged("DIDLaunch END") || running->state() == QProcess::NotRunning;
    })) << log();
    QProcess* xterm = display.startClient("xterm", {"-T", "pvl chooser", "-geometry", "40x10+600+500"});
    ASSERT_TRUE(display.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl chooser$"})) << "xterm";
    const QString window = preferencesWindow();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(display.run(
        "xdotool",
        {"windowsize", "--sync", window, QString::number(kWindowSize.width()), QString::number(kWindowSize.height())}));
    ASSERT_TRUE(display.run("xdotool", {"windowmove", "--sync", window, "0", "0"}));
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));

    // The app list, open: its dark column on the left with the global row.
    QImage open;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            open = screenshot(window, "applist-open");
            return !open.isNull() && darkPixels(open, QRect(0, 60, 150, 400)) > 5000;
        },
        PvlXDisplay::kTimeoutMs));

    // The row's menu, "Running Apps", the last app (xterm sorts after the program).
    qsizetype mark = logSize();
    ASSERT_TRUE(click(window, kFirstAppRow.x(), kFirstAppRow.y(), 3));
    ASSERT_TRUE(waitForLog("add menu with", mark)) << log();
    for (const char* k : {"Down", "Down", "Right", "Up", "Return"})
        ASSERT_TRUE(key(k));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT name || '|' || processName || '|' || processMatchMode FROM APP WHERE processMatchMode = "
                     "2;") == "XTerm|XTerm|2";
    })) << query("SELECT name, processName, processMatchMode FROM APP;").toStdString()
        << log();
    EXPECT_EQ(query("SELECT count(*)" + kPresetApps + "WHERE a.name = 'XTerm' AND p.activated = 2;"), "1");
    xterm->kill();

    // The trigger-class menu, drawn open: its own window, with the marks of the classes.
    const QStringList before = programWindows(running);
    ASSERT_TRUE(click(window, kTriggerTypeButton.x(), kTriggerTypeButton.y()));
    QString menuWindow;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            for (const QString& id : programWindows(running))
                if (!before.contains(id))
                    menuWindow = id;
            return !menuWindow.isEmpty();
        },
        PvlXDisplay::kTimeoutMs));
    QImage menu;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            menu = screenshot(menuWindow, "trigger-class-menu");
            return !menu.isNull() && darkPixels(menu, menu.rect()) > 300;
        },
        PvlXDisplay::kTimeoutMs));
    ASSERT_TRUE(key("Escape"));
    // Gone before the next click: a click while a menu is open only closes the menu.
    ASSERT_TRUE(pvlWaitUntil([&] { return !programWindows(running).contains(menuWindow); }, PvlXDisplay::kTimeoutMs));

    // The presets popover: "+" (the next control after the table), the name, OK.
    const QStringList beforePopover = programWindows(running);
    mark = logSize();
    ASSERT_TRUE(click(window, kPresetButton.x(), kPresetButton.y()));
    ASSERT_TRUE(waitForLog("presets popover shown", mark)) << log();
    QStringList popover;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            popover = programWindows(running);
            popover.removeIf([&](const QString& id) { return beforePopover.contains(id); });
            return !popover.isEmpty();
        },
        PvlXDisplay::kTimeoutMs));
    // The popover reaches past the window's right edge, where the screen is dark: its
    // light table and buttons show there.
    const QRect pastTheWindow(kWindowSize.width() + 5, 50, 200, 280);
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            const QImage screen = screenshot(QString(), "presets-popover");
            if (screen.isNull())
                return false;
            const int sampled = (pastTheWindow.width() / 2) * (pastTheWindow.height() / 2);
            return sampled - darkPixels(screen, pastTheWindow) > sampled / 2;
        },
        PvlXDisplay::kTimeoutMs));
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(waitForLog("asking: Enter Preset Name", mark)) << log();
    // The field takes the keyboard a moment after the sheet shows.
    ASSERT_TRUE(waitForLog("text field focused", mark)) << log();
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "20", "Work"}));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return query("SELECT activated FROM Preset WHERE name = 'Work';") == "1";
    })) << query("SELECT name, activated FROM Preset;").toStdString()
        << log();
    EXPECT_EQ(query("SELECT group_concat(n, ',') FROM (SELECT a.name || '/' || a.bundleIdentifier AS n" + kPresetApps +
                    "WHERE p.name = 'Work' ORDER BY a.name);"),
              "Finder/com.apple.finder,Global/PV.G");
    // The name sheet gone, the popover has the keyboard again (an Escape typed before
    // goes to the closing sheet); Escape closes it, before the next click, which would
    // only close it.
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            QStringList now = programWindows(running);
            now.removeIf([&](const QString& id) { return beforePopover.contains(id) || popover.contains(id); });
            return now.isEmpty();
        },
        PvlXDisplay::kTimeoutMs));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            const QStringList now = programWindows(running);
            return std::none_of(popover.begin(), popover.end(), [&](const QString& id) { return now.contains(id); });
        },
        PvlXDisplay::kTimeoutMs))
        << log();

    // The app list collapsed to its icon strip: the dark column is narrow now.
    ASSERT_TRUE(click(window, kCollapseButton.x(), kCollapseButton.y()));
    QImage collapsed;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            collapsed = screenshot(window, "applist-collapsed");
            return !collapsed.isNull() && darkPixels(collapsed, QRect(120, 100, 60, 300)) < 100;
        },
        PvlXDisplay::kTimeoutMs))
        << log();
    EXPECT_GT(darkPixels(collapsed, QRect(0, 100, 50, 300)), 500);
}

TEST_F(X11ChoosersEndToEndTest, ThePresetExportsFromThePopoverAsJsonAndCompressed)
{
    QString window;
    QProcess* running = startAndPlaceWindow(&window);
    ASSERT_TRUE(running) << log();
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        const QString path = pivolan.home.filePath(compress ? "exported.pvlpresetcompressed" : "exported.pvlpreset");
        const qsizetype mark = logSize();
        ASSERT_TRUE(click(window, kPresetButton.x(), kPresetButton.y()));
        ASSERT_TRUE(waitForLog("presets popover shown", mark)) << log();
        // The popover, a pop-up, is not in the accessibility tree: "Export" is the fourth
        // control after the table (+, −, Import, Export).
        for (const char* k : {"Tab", "Tab", "Tab", "Tab", "space"})
            ASSERT_TRUE(key(k));
        ASSERT_TRUE(act(running, {"push button", "^Only Triggers$", "press"})) << log();
        // The panel offers the preset's name; the test gives a whole path.
        ASSERT_TRUE(act(running, {"text", "[.]pvlpreset$", "settext", pivolan.home.filePath("exported.pvlpreset")}))
            << log();
        // Ticking the box renames the file to the compressed extension.
        if (compress) {
            ASSERT_TRUE(act(running, {"check box", "^GZip [(]Compress[)] the exported file[.]$", "press"})) << log();
        }
        ASSERT_TRUE(act(running, {"--within", "dialog", "push button", "^Save$", "press"})) << log();
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return QFileInfo(path).size() > 0; })) << log();
        const auto checked =
            compress ? display.run("gzip", {"-t", path}) : display.run("python3", {"-m", "json.tool", path});
        ASSERT_TRUE(checked.has_value()) << path.toStdString();
        if (!compress) {
            EXPECT_TRUE(checked->contains("\"PVLPresetName\"")) << checked->toStdString();
        }
    }
    // The compressed file holds the same JSON.
    const auto inflated = display.run(
        "sh",
        {"-c", "gzip -dc < '" + pivolan.home.filePath("exported.pvlpresetcompressed") + "' | python3 -m json.tool"});
    ASSERT_TRUE(inflated.has_value());
    EXPECT_TRUE(inflated->contains("\"PVLPresetName\""));
}

} // namespace

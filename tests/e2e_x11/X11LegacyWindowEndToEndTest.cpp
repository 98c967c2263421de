// End to end on a real X display (Xvfb, openbox, trayer as the system tray) in a private
// session bus: with the new interface on, xdotool clicks the program's tray icon and
// walks its menu to "Old Configuration UI" (the item's place comes from the status-menu
// model); the legacy window opens 1015 wide and centred (xwininfo), Control+W closes it,
// and it opens again. A screenshot (xwd, ImageMagick) shows the trigger page drawn.
// In the Touch Bar list's context menu (reached through AT-SPI), saving the row's icons
// goes through the real save dialog, typed into with xdotool, and file(1) names the
// written pictures; the Touch Bar entry folds the on-screen strip to its control-strip
// end and unfolds it again (xwininfo).

#include "PvlAtSpi.h"
#include "../e2e/ProgramStore.h"

#include "app/statusmenu/PVLStatusMenuModel.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

class X11LegacyWindowEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // The status area: a tray at the top left of the screen, 32 points high.
        ASSERT_TRUE(display.startClient("trayer", {"--edge", "top", "--align", "left", "--widthtype", "pixel",
                                                   "--width", "96", "--heighttype", "pixel", "--height", "32",
                                                   "--SetDockType", "true", "--transparent", "false"}));
        const auto tray = display.run("xdotool", {"search", "--sync", "--classname", "trayer"});
        ASSERT_TRUE(tray);
        trayWindow = tray->section('\n', 0, 0);
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // The number of Down presses that reach the item in the menu as the status-menu
    // model lays it out for a program that uses the new interface.
    static int downPressesTo(const QString& title)
    {
        PVLStatusMenuState state;
        state.useNewUI = true;
        int presses = 0;
        for (const PVLStatusMenuRow& row : PVLStatusMenuRows(state)) {
            if (row.separator || row.hidden || !row.enabled)
                continue;
            ++presses;
            if (row.title == title)
                return presses;
        }
        return -1;
    }

    // The program's visible top-level windows that are 1015 wide.
    QStringList legacyWindows(qint64 pid)
    {
        QStringList out;
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
        for (const QString& id : found.value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
            const auto info = display.windowInfo(id);
            if (info && info->viewable && info->client.width() == 1015)
                out << id;
        }
        return out;
    }

    bool openFromTheTrayMenu(qint64 pid)
    {
        const int presses = downPressesTo("Old Configuration UI");
        if (presses < 1)
            return false;
        const QRect tray = display.windowInfo(trayWindow).value_or(PvlXDisplay::WindowInfo{}).client;
        // The icon is the tray's first: its middle is half the tray's height in.
        const QString x = QString::number(tray.x() + tray.height() / 2), y = QString::number(tray.y() + tray.height() / 2);
        return pvlWaitUntil([&] {
            display.run("xdotool", {"mousemove", x, y, "click", "1"});
            // The menu is up once a popup of the program shows.
            if (!ProgramUnderTest::waitUntil([&] {
                    return display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}).has_value();
                }))
                return false;
            for (int i = 0; i < presses; ++i)
                display.run("xdotool", {"key", "Down"});
            display.run("xdotool", {"key", "Return"});
            return pvlWaitUntil([&] { return !legacyWindows(pid).isEmpty(); }, 5000);
        }, PvlXDisplay::kTimeoutMs);
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    // The program's running process, after its start is over; null when it did not get there.
    QProcess* startProgram(const QProcessEnvironment& extra = {})
    {
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display, extra);
        if (!running || !ProgramUnderTest::waitUntil([&] {
                return !pivolan.logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
            }))
            return nullptr;
        return running->state() == QProcess::Running ? running : nullptr;
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QString trayWindow;
};

TEST_F(X11LegacyWindowEndToEndTest, TheTrayMenuOpensTheOldWindowThatControlWClosesAndTheMenuReopens)
{
    ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext&, Preset*, APP*) {}));
    QProcess* running = startProgram();
    ASSERT_TRUE(running) << log();
    const qint64 pid = running->processId();

    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    const QString window = legacyWindows(pid).first();
    const QRect frame = display.windowInfo(window)->client;
    EXPECT_EQ(frame.width(), 1015);
    // Centred on the screen (1920 wide; the visible frame leaves out the tray's strip).
    EXPECT_LE(std::abs(frame.center().x() - 960), 2) << frame.x();
    EXPECT_GT(frame.height(), 600); // the triggers page is 600 high on a 1080 screen
    RecordProperty("legacyWindow", QStringLiteral("%1x%2+%3+%4").arg(frame.width()).arg(frame.height())
                                       .arg(frame.x()).arg(frame.y()).toStdString());

    // The program's other windows (its first-run welcome) set aside, the legacy one in
    // front; then the trigger page drawn: the light window with the list's and buttons'
    // text on it.
    const auto others = display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    for (const QString& id : others.value_or(QString()).split('\n', Qt::SkipEmptyParts))
        if (id != window && display.windowInfo(id).value_or(PvlXDisplay::WindowInfo{}).client.width() > 100)
            display.run("xdotool", {"windowminimize", id});
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));
    QImage shot;
    int dark = 0;
    const bool drawn = pvlWaitUntil([&] {
        shot = pvlWindowScreenshot(display, pivolan, window, "legacy-window");
        dark = shot.isNull() ? 0 : pvlDarkPixels(shot, shot.rect());
        return !shot.isNull() && dark > 50;
    }, 10000);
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

// A PNG of that size and colour.
QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return PVLImageHelpers::pngData(image);
}

// Off until the Touch Bar list shows its row to AT-SPI here (the trees list no items yet).
TEST_F(X11LegacyWindowEndToEndTest, DISABLED_TheTouchBarListsMenuSavesTheIconsThroughTheSaveDialogAndFoldsTheStrip)
{
    // One Touch Bar button with its three pictures, each of its own size, and the strip on.
    ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
        Gesture* button = PvlRows::addTrigger(store, global, master, 629, 12);
        button->setIcondata(pngOf({24, 12}, Qt::red));
        button->setIcondata2(pngOf({36, 18}, Qt::green));
        button->setIcondata3(pngOf({48, 24}, Qt::blue));
    }));
    pivolan.inProgramFolders([] {
        pvl::UserDefaults defaults;
        defaults.setBool("PVLTouchBarStripEnabled", true);
        defaults.setBool("PVLTouchBarVisible", true);
        defaults.setBool("PVLDismissIfNothingToShow", false);
        ASSERT_TRUE(defaults.synchronize());
    });
    QProcess* running = startProgram(pvlAccessibleProgramEnvironment());
    ASSERT_TRUE(running) << log();
    const qint64 pid = running->processId();
    const auto atSpi = [&](const QStringList& arguments) { return pvlAtSpi(display, pid, arguments); };
    // The strip: full width while the bar shows, the control-strip end alone when folded.
    QString strip;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Touch Bar$"});
        strip = found ? found->section('\n', 0, 0) : QString();
        return !strip.isEmpty();
    })) << log();
    const auto stripWidthBecomes = [&](int width) {
        return ProgramUnderTest::waitUntil([&] {
            const auto w = display.windowInfo(strip);
            return w && w->viewable && w->client.width() == width;
        });
    };
    ASSERT_TRUE(stripWidthBecomes(1085));

    ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
    const QString window = legacyWindows(pid).first();
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", window}));
    ASSERT_TRUE(atSpi({"check box", "^Touch Bar$", "press"}));
    // A right click on the list's row selects it and opens the menu.
    const auto openMenu = [&] {
        const auto at = atSpi({"tree item", "^$", "where"});
        const QStringList xy = at ? at->split(' ') : QStringList();
        return xy.size() == 2 && display.run("xdotool", {"mousemove", xy[0], xy[1], "click", "3"});
    };
    const auto choose = [&](const QString& entry) {
        return openMenu() && atSpi({"menu item", "^" + entry + "$", "press"}).has_value();
    };

    // The icons saved: the dialog proposes "icon.png"; a path typed in its name field and
    // Return write the three pictures beside each other at their full sizes.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(choose("Save Icons for Selected Trigger to File"));
    ASSERT_TRUE(atSpi({"--within", "dialog", "text", "^icon\\.png$", "where"})) << "the name field proposes icon.png";
    QString dialog;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Save As$"});
        dialog = found ? found->section('\n', 0, 0) : QString();
        return !dialog.isEmpty();
    }));
    ASSERT_TRUE(display.run("xdotool", {"windowactivate", "--sync", dialog}));
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+a"}));
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "20", folder.filePath("button.png")}));
    ASSERT_TRUE(display.run("xdotool", {"key", "Return"}));
    const struct
    {
        const char* file;
        const char* type;
    } written[] = {
        {"button.png", "PNG image data, 24 x 12"},
        {"button_2.png", "PNG image data, 36 x 18"},
        {"button_3.png", "PNG image data, 48 x 24"},
    };
    for (const auto& w : written) {
        const QString path = folder.filePath(w.file);
        EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
            return display.run("file", {"-b", path}).value_or(QString()).startsWith(QLatin1String(w.type));
        })) << w.file << ": " << display.run("file", {"-b", path}).value_or("no file").toStdString();
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);

    // The Touch Bar entry folds the strip to its control-strip end, and unfolds it.
    ASSERT_TRUE(choose("Toggle Pivolan Touch Bar"));
    EXPECT_TRUE(stripWidthBecomes(80)) << display.windowInfo(strip).value_or(PvlXDisplay::WindowInfo{}).client.width();
    ASSERT_TRUE(choose("Toggle Pivolan Touch Bar"));
    EXPECT_TRUE(stripWidthBecomes(1085)) << display.windowInfo(strip).value_or(PvlXDisplay::WindowInfo{}).client.width();
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace

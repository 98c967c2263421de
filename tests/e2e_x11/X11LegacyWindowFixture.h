#pragma once

// The legacy window of the running program on a real X display (Xvfb, openbox, trayer
// as the system tray) in a private session bus: the program started on the display with
// a store that holds no triggers, the legacy window opened from the tray menu, and the
// tools the tests read it with (xdotool, AT-SPI, sqlite3, jq, screenshots).

#include "../e2e/ProgramStore.h"
#include "PvlAtSpi.h"
#include "PvlXevWindow.h"

#include "app/statusmenu/PVLStatusMenuModel.h"
#include "platform/core/UserDefaults.h"

#include <QDBusConnection>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

class X11LegacyWindowEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        // The status area: a tray at the top left of the screen, 32 points high.
        ASSERT_TRUE(display.startClient("trayer",
                                        {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "96",
                                         "--heighttype", "pixel", "--height", "32", "--SetDockType", "true",
                                         "--transparent", "false"}));
        const auto tray = display.run("xdotool", {"search", "--sync", "--classname", "trayer"});
        ASSERT_TRUE(tray);
        trayWindow = tray->section('\n', 0, 0);
        ASSERT_NO_FATAL_FAILURE(pvlWriteProgramStore(
            pivolan, [this](pvl::ObjectContext& store, Preset* master, APP* global) { rows(store, master, global); }));
    }
    // The rows the store starts with (none here).
    virtual void rows(pvl::ObjectContext&, Preset*, APP*) { }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // The keys that reach the item in the menu as the status-menu model lays it out for a
    // program that uses the new interface: Down from the top or Up from the bottom,
    // whichever passes fewer rows. The rows in between are the ones counted on: the
    // strip's switch shows only where the strip is available and items the program does
    // not answer are skipped, so an item near the end is reached from the end.
    static QStringList keysTo(const QString& title)
    {
        PVLStatusMenuState state;
        state.useNewUI = true;
        QStringList titles;
        for (const PVLStatusMenuRow& row : PVLStatusMenuRows(state))
            if (!row.separator && !row.hidden && row.enabled)
                titles << row.title;
        const qsizetype at = titles.indexOf(title);
        if (at < 0)
            return {};
        const qsizetype fromEnd = titles.size() - at;
        return at + 1 <= fromEnd ? QStringList(at + 1, QStringLiteral("Down"))
                                 : QStringList(fromEnd, QStringLiteral("Up"));
    }

    // The program's visible top-level windows that are 1015 wide.
    QStringList legacyWindows(qint64 pid)
    {
        QStringList out;
        for (const QString& id : shownWindows(pid)) {
            const auto info = display.windowInfo(id);
            if (info && info->viewable && info->client.width() == 1015)
                out << id;
        }
        return out;
    }

    bool openFromTheTrayMenu(qint64 pid)
    {
        return chooseInTheTrayMenu(pid, "Old Configuration UI", [&] { return !legacyWindows(pid).isEmpty(); });
    }
    // Opens the tray menu with a click on the icon and chooses the item with the keys,
    // again until done() holds.
    bool chooseInTheTrayMenu(qint64 pid, const QString& title, const std::function<bool()>& done)
    {
        const QStringList keys = keysTo(title);
        if (keys.isEmpty())
            return false;
        const QRect tray = display.windowInfo(trayWindow).value_or(PvlXDisplay::WindowInfo{}).client;
        // The icon is the tray's first: its middle is half the tray's height in.
        const QString x = QString::number(tray.x() + tray.height() / 2),
                      y = QString::number(tray.y() + tray.height() / 2);
        return pvlWaitUntil(
            [&] {
                const QStringList before = shownWindows(pid);
                display.run("xdotool", {"mousemove", x, y, "click", "1"});
                // The menu is up once a popup of the program shows that was not there before
                // the click: keys sent while only the program's other windows show (its
                // strip, a window an earlier try opened) would reach those instead. A click
                // that closed a menu an earlier try left open shows none: clicked again.
                if (!pvlWaitUntil(
                        [&] {
                            const QStringList now = shownWindows(pid);
                            return std::any_of(now.begin(), now.end(),
                                               [&](const QString& id) { return !before.contains(id) && isPopup(id); });
                        },
                        PvlXDisplay::kTimeoutMs / 3))
                    return false;
                for (const QString& key : keys)
                    display.run("xdotool", {"key", key});
                display.run("xdotool", {"key", "Return"});
                return pvlWaitUntil(done, 5000);
            },
            2 * PvlXDisplay::kTimeoutMs);
    }

    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    // What sqlite3 prints for a query on the program's store.
    QString query(const QString& sql) const { return pvlQueryProgramStore(pivolan, sql); }
    // The text jq makes of its input with the filter, or nothing when jq refuses it.
    static std::optional<QString> jq(const QString& filter, const QByteArray& input)
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable("jq"), {"-c", filter});
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(ProgramUnderTest::kTimeoutMs) || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The program started on the display, its launch finished.
    void launch(QProcess*& running, const QProcessEnvironment& extra = {})
    {
        running = pvlStartProgramOnDisplay(pivolan, display, extra);
        ASSERT_TRUE(running);
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !pivolan.logLines().filter("DIDLaunch END").isEmpty() || running->state() == QProcess::NotRunning;
        })) << log();
    }
    // The legacy window in front, the program's other windows set aside.
    void bringToFront(qint64 pid, const QString& window)
    {
        const auto others = display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
        for (const QString& id : others.value_or(QString()).split('\n', Qt::SkipEmptyParts))
            if (id != window && display.windowInfo(id).value_or(PvlXDisplay::WindowInfo{}).client.width() > 100)
                display.run("xdotool", {"windowminimize", id});
        display.run("xdotool", {"windowactivate", "--sync", window});
    }

    // A click with the button on the middle of the first element AT-SPI finds of the role
    // and name (the program runs with pvlAccessibleProgramEnvironment).
    bool clickAt(qint64 pid, const QStringList& what, const char* button = "1")
    {
        const auto at = pvlAtSpi(display, pid, what + QStringList{"where"});
        return at &&
            display.run("xdotool", {"mousemove", at->section(' ', 0, 0), at->section(' ', 1, 1), "click", button});
    }
    // The windows of the program that show.
    QStringList shownWindows(qint64 pid)
    {
        return display.searchWindows({"--onlyvisible", "--pid", QString::number(pid)});
    }
    // How many windows of the program show (a popped-up menu adds one).
    qsizetype visibleWindows(qint64 pid) { return shownWindows(pid).size(); }
    // Whether the window is one the window manager leaves alone, as a popped-up menu is.
    bool isPopup(const QString& window)
    {
        const auto info = display.run("xwininfo", {"-id", window});
        return info && info->contains(QLatin1String("Override Redirect State: yes"));
    }
    // A shot of the screen, kept as pivolan-<name>.png in the temporary folder.
    void screenshot(const QString& name)
    {
        QImage shot;
        ASSERT_TRUE(pvlWaitUntil(
            [&] {
                shot = pvlWindowScreenshot(display, pivolan, QString(), name);
                return !shot.isNull();
            },
            10000));
        RecordProperty(name.toStdString(), ("pivolan-" + name + ".png in the temporary folder").toStdString());
    }
    // The program started with its accessibility on and the Touch Bar tab shown (where
    // the user asked for it), the legacy window opened in front on that tab.
    void openTouchBarTab(qint64& pid)
    {
        pivolan.inProgramFolders([] {
            pvl::UserDefaults programDefaults;
            programDefaults.setBool(QStringLiteral("showTouchBarTab"), true);
            programDefaults.synchronize();
        });
        QProcess* running = nullptr;
        ASSERT_NO_FATAL_FAILURE(launch(running, pvlAccessibleProgramEnvironment()));
        pid = running->processId();
        ASSERT_TRUE(openFromTheTrayMenu(pid)) << log();
        bringToFront(pid, legacyWindows(pid).first());
        bool tab = false;
        for (const char* role : {"check box", "toggle button", "push button"})
            tab = tab || clickAt(pid, {role, "^Touch Bar$"}, "1");
        ASSERT_TRUE(tab) << log();
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QString trayWindow;
};

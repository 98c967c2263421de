// Windows as the window manager sees them, on a real X desktop (Xvfb, openbox) with the
// program's defaults: a panel keeps a strip at the top of the screen for itself, and
// the window actions lay an xterm (no accessibility) and a GTK window into the work
// area below it, on the focused window the window manager names; the snap-area editor
// takes the focused xterm's frame; desktop entries start their applications, and broken
// ones start nothing and say why. Under no window manager the desktop says so once
// and keeps answering.

#include "PvlXToolFrame.h"
#include "X11DesktopSuite.h"

#include "windows/PVLWindowSwitcher.h"
#include "windows/VXMacWinHandler.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

using pvl::AXElement;

// The panel's strip at the top of the 1920x1080 screen.
constexpr int kPanelHeight = 40;

const char* const kGtkWindowScript = R"(
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="pvl gtk work area")
window.set_default_size(300, 200)
window.add(Gtk.Label(label="work area"))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
)";

class X11WorkAreaEndToEndTest : public X11DesktopSuite
{
protected:
    // The titles wmctrl lists.
    QStringList listedTitles()
    {
        QStringList titles;
        for (const QString& line : tool("wmctrl", {"-l"}).split('\n', Qt::SkipEmptyParts))
            titles << line.simplified().section(' ', 3);
        return titles;
    }
};

QString describe(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST_F(X11WorkAreaEndToEndTest, WindowActionsOnTheFocusedWindowLandOnTheWorkArea)
{
    // Asked until the window manager answers: once it does, it takes new windows in (the
    // panel's too); a manager that has just started may let the first requests pass.
    ASSERT_TRUE(pvlWaitUntil([&] {
        tool("wmctrl", {"-n", "2"});
        return xdesktop->numberOfDesktops() == 2;
    }));

    const AXElement xterm =
        startWindow("xterm", {"-T", "pvl xterm work area", "-geometry", "60x20+300+300"}, "pvl xterm work area");
    const AXElement gtk = startWindow("/usr/bin/python3", {"-c", kGtkWindowScript}, "pvl gtk work area");
    // A panel across the top of the screen that keeps its strip (_NET_WM_STRUT_PARTIAL).
    QProcess* panel = display->startClient("trayer",
                                           {"--edge", "top", "--height", QString::number(kPanelHeight), "--SetDockType",
                                            "true", "--SetPartialStrut", "true", "--widthtype", "percent", "--width",
                                            "100", "--align", "left"});
    ASSERT_NE(panel, nullptr);
    const QRectF V(0, kPanelHeight, 1920, 1080 - kPanelHeight);
    ASSERT_TRUE(pvlWaitUntil([&] { return xdesktop->screens().value(0).visibleFrame == V; }))
        << describe(xdesktop->screens().value(0).visibleFrame).toStdString()
        << tool("xprop", {"-root", "_NET_WORKAREA"}).toStdString() << tool("wmctrl", {"-l"}).toStdString();
    VXMacWinHandler handler;
    ASSERT_EQ(handler.menubarHeight(), 0) << "no menu bar on this desktop";

    // xterm sizes in character cells (6 x 13 and its padding): its size comes out up to
    // a cell smaller than asked; the GTK window takes the size exactly.
    const struct
    {
        const char* what;
        AXElement window;
        double cell;
    } windows[] = {{"xterm", xterm, 24}, {"gtk", gtk, 0}};
    const double W = V.width(), H = V.height();
    const struct
    {
        qint64 id;
        const char* name;
        QRectF expected;
        bool rightAligned;
    } rows[] = {
        {0, "Maximize", V, false},
        {2, "Left Half", QRectF(V.x(), V.y(), W / 2, H), false},
        {4, "Right Half", QRectF(V.x() + W / 2, V.y(), W / 2, H), true},
        {11, "Top Left Quarter", QRectF(V.x(), V.y(), W / 2, H / 2), false},
        {12, "Top Right Quarter", QRectF(V.x() + W / 2, V.y(), W / 2, H / 2), true},
        {13, "Bottom Left Quarter", QRectF(V.x(), V.y() + H / 2, W / 2, H / 2), false},
        {14, "Bottom Right Quarter", QRectF(V.x() + W / 2, V.y() + H / 2, W / 2, H / 2), true},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.what);
        // The window manager names the focused window, whatever accessibility knows.
        ASSERT_TRUE(display->focusWindow(QString::number(w.window.id)));
        ASSERT_TRUE(pvlWaitUntil([&] {
            const auto active = handler.activeWindow();
            return active && active->id == w.window.id;
        }));
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            handler.movingWindowTo(r.id);
            QRectF frame;
            EXPECT_TRUE(pvlWaitUntil([&] {
                frame = pvlToolFrame(*display, w.window.id);
                return frame.left() == r.expected.left() && frame.top() == r.expected.top() &&
                    frame.width() <= r.expected.width() && frame.width() > r.expected.width() - w.cell - 1 &&
                    frame.height() <= r.expected.height() && frame.height() > r.expected.height() - w.cell - 1;
            })) << describe(frame).toStdString()
                << " for " << describe(r.expected).toStdString();
        }

        // A snap area (and an edge) hands the engine the pointer's place and its id.
        const QPointF pointer = VXScreenGeometry::current().cocoaPointFrom(QPointF(960, 540));
        handler.moveWindowAtPositionToPosition(pointer, 2, true, true, true);
        EXPECT_TRUE(pvlWaitUntil([&] { return pvlToolFrame(*display, w.window.id).topLeft() == V.topLeft(); }))
            << describe(pvlToolFrame(*display, w.window.id)).toStdString();

        // A custom move measured in the work area: its bottom-right corner on the work
        // area's.
        const QSizeF size = pvlToolFrame(*display, w.window.id).size();
        handler.customMoveAndResize({{"PVLChangeXOrigin", 1},
                                     {"PVLChangeYOrigin", 1},
                                     {"PVLScreenOrigin", 4},
                                     {"PVLOriginToUse", 4},
                                     {"PVLUseVisibleFrame", true}},
                                    w.window);
        EXPECT_TRUE(pvlWaitUntil([&] {
            return pvlToolFrame(*display, w.window.id) ==
                QRectF(V.right() - size.width(), V.bottom() - size.height(), size.width(), size.height());
        })) << describe(pvlToolFrame(*display, w.window.id)).toStdString();
    }

    // Sent to the next desktop, the focused window keeps its place in the work area.
    ASSERT_TRUE(display->focusWindow(QString::number(xterm.id)));
    ASSERT_TRUE(pvlWaitUntil([&] { return handler.activeWindow() && handler.activeWindow()->id == xterm.id; }));
    const QRectF before = pvlToolFrame(*display, xterm.id);
    handler.moveWindowToSpace(*handler.activeWindow(), 2011);
    EXPECT_TRUE(pvlWaitUntil([&] {
        for (const QString& line : tool("wmctrl", {"-l"}).split('\n', Qt::SkipEmptyParts))
            if (line.section(' ', 0, 0).toLongLong(nullptr, 16) == xterm.id)
                return line.simplified().section(' ', 1, 1) == "1";
        return false;
    })) << tool("wmctrl", {"-l"}).toStdString();
    EXPECT_EQ(pvlToolFrame(*display, xterm.id), before);
    tool("wmctrl", {"-s", "0"});
}

// A window of this process as the program makes its panels (the floating web view): no
// frame, above the others. Mapped with its properties set.
xcb_window_t makeOwnPanel(pvl::X11Connection& x, const QRect& frame, const QByteArray& title)
{
    xcb_connection_t* c = x.connection();
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x.root(), int16_t(frame.x()), int16_t(frame.y()),
                      uint16_t(frame.width()), uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()),
                        title.constData());
    const quint32 pid = quint32(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const quint32 motif[5] = {2, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x.atom("_MOTIF_WM_HINTS"), x.atom("_MOTIF_WM_HINTS"), 32, 5,
                        motif);
    const quint32 above = x.atom("_NET_WM_STATE_ABOVE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
    xcb_map_window(c, w);
    x.flush();
    return w;
}

TEST_F(X11WorkAreaEndToEndTest, PanelsAndTheProgramsOwnPanelsAreNoApplicationWindows)
{
    // A dock (trayer) across the top, an xterm kept out of the task bar, a panel of this
    // process, and an ordinary xterm. Started once the window manager answers.
    ASSERT_TRUE(pvlWaitUntil([&] { return xdesktop->numberOfDesktops() > 0; }));
    QProcess* panel = display->startClient("trayer",
                                           {"--edge", "top", "--height", QString::number(kPanelHeight), "--SetDockType",
                                            "true", "--SetPartialStrut", "true", "--widthtype", "percent", "--width",
                                            "100", "--align", "left"});
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pvlWaitUntil([&] { return xdesktop->screens().value(0).visibleFrame.top() == kPanelHeight; }));
    const auto trayer = display->findWindow({"--onlyvisible", "--name", "^panel$"});
    ASSERT_TRUE(trayer);
    const AXElement xterm =
        startWindow("xterm", {"-T", "pvl filtered xterm", "-geometry", "40x10+600+500"}, "pvl filtered xterm");
    const AXElement skipped =
        startWindow("xterm", {"-T", "pvl skipped xterm", "-geometry", "40x10+900+600"}, "pvl skipped xterm");
    ASSERT_TRUE(display->run("wmctrl", {"-i", "-r", QString::number(skipped.id), "-b", "add,skip_taskbar"}));
    ASSERT_TRUE(pvlWaitUntil([&] {
        return tool("xprop", {"-id", QString::number(skipped.id), "_NET_WM_STATE"}).contains("SKIP_TASKBAR");
    }));
    const xcb_window_t own = makeOwnPanel(*x, QRect(700, 200, 300, 150), "pvl own panel");
    ASSERT_TRUE(display->findWindow({"--onlyvisible", "--name", "^pvl own panel$"}));
    ASSERT_TRUE(pvlWaitUntil([&] { return tool("wmctrl", {"-l"}).contains("pvl own panel"); }));

    const struct
    {
        const char* what;
        qint64 id;
        bool application;
    } windows[] = {{"trayer", trayer->toLongLong(), false},
                   {"skip-taskbar xterm", skipped.id, false},
                   {"own panel", qint64(own), false},
                   {"xterm", xterm.id, true}};
    QMap<qint64, QRectF> before;
    for (const auto& w : windows)
        before.insert(w.id, pvlToolFrame(*display, w.id));

    // The switcher's list.
    QSet<qint64> listed;
    for (const PVLSwitcherApp& app : PVLWindowSwitcher::readApps(false))
        for (const auto& entry : app.windows)
            listed.insert(entry.first.id);
    // "Move windows into work area": the pointer's screen, at the work area's top left.
    ASSERT_TRUE(display->run("xdotool", {"mousemove", "--sync", "960", "540"}));
    VXWindowNeighbours neighbours;
    VXMacWinHandler* handlerPointer = nullptr;
    neighbours.customMoveAndResize = [&](const QVariantMap& parameters, const AXElement& window) {
        handlerPointer->customMoveAndResize(parameters, window);
    };
    VXMacWinHandler handler(neighbours);
    handlerPointer = &handler;
    handler.moveAllWindowsToMouseMonitor();
    EXPECT_TRUE(pvlWaitUntil([&] { return pvlToolFrame(*display, xterm.id).topLeft() == QPointF(0, kPanelHeight); }))
        << describe(pvlToolFrame(*display, xterm.id)).toStdString();
    for (const auto& w : windows) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(listed.contains(w.id), w.application);
        if (!w.application) {
            EXPECT_EQ(pvlToolFrame(*display, w.id), before.value(w.id))
                << describe(pvlToolFrame(*display, w.id)).toStdString();
        }
    }
    xcb_destroy_window(x->connection(), own);
    x->flush();
    panel->terminate();
    pvlWaitUntil([&] { return panel->state() == QProcess::NotRunning; });
}

TEST_F(X11WorkAreaEndToEndTest, ANewSnapAreaTakesTheFocusedXtermsFrame)
{
    const AXElement xterm =
        startWindow("xterm", {"-T", "pvl snap template", "-geometry", "50x12+410+260"}, "pvl snap template");
    ASSERT_TRUE(display->focusWindow(QString::number(xterm.id)));
    ASSERT_TRUE(pvlWaitUntil([&] {
        const auto front = xdesktop->frontmostApplication();
        return front && front->pid == xterm.pid;
    }));
    VXMacWinHandler handler;
    // What "Create New Snap Area" asks for: the frame of the front app's focused window.
    EXPECT_EQ(handler.getWindowRectForCurrentlyFocusedWindowWithProcessID(xterm.pid), pvlToolFrame(*display, xterm.id));
    EXPECT_EQ(handler.getWindowRectForCurrentlyFocusedWindowWithProcessID(0), pvlToolFrame(*display, xterm.id));
}

TEST_F(X11WorkAreaEndToEndTest, AWindowThatGoesAwayBeforeTheMoveIsLeftAlone)
{
    QProcess* client = display->startClient("xterm", {"-T", "pvl going away"});
    ASSERT_NE(client, nullptr);
    const auto found = display->run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl going away$"});
    ASSERT_TRUE(found);
    const qint64 id = found->section('\n', 0, 0).toLongLong();
    ASSERT_TRUE(display->focusWindow(QString::number(id)));
    VXMacWinHandler handler;
    std::optional<AXElement> window;
    ASSERT_TRUE(pvlWaitUntil([&] { return (window = handler.activeWindow()) && window->id == id; }));
    client->kill();
    ASSERT_TRUE(pvlWaitUntil([&] { return !listedTitles().contains("pvl going away"); }));
    // Looked up before it went: the engine and the window's element end quietly.
    handler.changeWindowSizeForWindow(0, window);
    EXPECT_EQ(xdesktop->axSetAttributeValue(*window, pvl::AX::position, QPointF(10, 10)),
              pvl::AXError::InvalidUIElement);
    EXPECT_NE(handler.activeWindow().value_or(AXElement{}).id, id);
}

TEST_F(X11WorkAreaEndToEndTest, LaunchApplicationStartsADesktopEntrysApplicationAndBrokenEntriesNothing)
{
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("applications");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto writeEntry = [&](const QString& id, const QString& body) {
        const QString path = QDir(folder).filePath(id + ".desktop");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[Desktop Entry]\n" + body).toUtf8());
        return path;
    };
    // The Exec line is split by its quoting rules (quotes keep the title whole)
    // and run without a shell: the semicolon is part of the title.
    const QString good =
        writeEntry("pvl-good", "Type=Application\nName=Pvl Good\nExec=xterm -T \"pvl launched; from entry\"\n");
    ASSERT_TRUE(xdesktop->openURL(QUrl::fromLocalFile(good)));
    EXPECT_TRUE(pvlWaitUntil([&] { return listedTitles().contains("pvl launched; from entry"); }))
        << listedTitles().join('|').toStdString();
    // By its id, as the actions that name an application start it.
    writeEntry("pvl-by-id", "Type=Application\nName=Pvl By Id\nExec=xterm -T \"pvl launched by id\"\n");
    ASSERT_TRUE(xdesktop->launchApplicationWithIdentifier("pvl-by-id"));
    EXPECT_TRUE(pvlWaitUntil([&] { return listedTitles().contains("pvl launched by id"); }));

    const struct
    {
        const char* what;
        const char* body;
        const char* said;
    } broken[] = {
        {"no Exec line", "Type=Application\nName=No Exec\n", "has no Exec line"},
        {"an Exec line that does not parse", "Type=Application\nName=Bad\nExec=xterm -T \"unclosed\n",
         "Exec line of the desktop entry pvl-broken.desktop cannot be read"},
        {"a program that is not installed", "Type=Application\nName=Gone\nExec=pvl-no-such-program --now\n",
         "\"pvl-no-such-program\" of the desktop entry pvl-broken.desktop is not installed"},
    };
    QStringList warnings;
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { sink->append(message); });
    const QStringList windowsBefore = listedTitles();
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        warnings.clear();
        const QString path = writeEntry("pvl-broken", b.body);
        EXPECT_FALSE(xdesktop->openURL(QUrl::fromLocalFile(path)));
        EXPECT_FALSE(xdesktop->launchApplicationWithIdentifier("pvl-broken"));
        EXPECT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
        for (const QString& w : warnings)
            EXPECT_TRUE(w.contains(b.said)) << w.toStdString();
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(listedTitles(), windowsBefore);
}

} // namespace

// The same desktop under no window manager at all (nothing speaks EWMH).
class X11DesktopWithoutWindowManagerTest : public X11DesktopSuite
{
protected:
    static void SetUpTestSuite() { startDisplay({.windowManager = false}); }
};

TEST_F(X11DesktopWithoutWindowManagerTest, TheDesktopSaysSoOnceAndKeepsAnswering)
{
    ASSERT_NE(display->startClient("xterm", {"-T", "pvl without wm", "-geometry", "40x10+120+90"}), nullptr);
    const auto found = display->run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl without wm$"});
    ASSERT_TRUE(found);
    const AXElement xterm{AXElement::Kind::Window, 0, found->section('\n', 0, 0).toLongLong()};
    QStringList warnings;
    static QStringList* noWmSink = nullptr;
    noWmSink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { noWmSink->append(message); });
    {
        pvl::X11Desktop desktop(*x);
        pvl::setDesktop(&desktop);
        VXMacWinHandler handler;
        EXPECT_FALSE(desktop.windowManagerSpeaksEwmh());
        // Each screen is usable in full; no window is the active one, and none is listed
        // (no manager lists its clients); a window action on the xterm ends at once.
        EXPECT_EQ(desktop.screens().value(0).visibleFrame, QRectF(0, 0, 1920, 1080));
        EXPECT_FALSE(desktop.windowManagerFocusedWindow());
        EXPECT_FALSE(handler.activeWindow());
        EXPECT_TRUE(desktop.windowList().isEmpty());
        EXPECT_NE(desktop.axSetAttributeValue(xterm, pvl::AX::position, QPointF(300, 200)), pvl::AXError::Success);
        handler.movingWindowTo(0);
        pvl::setDesktop(xdesktop.get());
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.filter("does not speak EWMH").size(), 1) << warnings.join('\n').toStdString();
    // The xterm was left where it was.
    EXPECT_EQ(display->clientRect(xterm.id).topLeft(), QPoint(120, 90));
}

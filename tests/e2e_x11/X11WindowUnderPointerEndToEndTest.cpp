// The window under the pointer on a real X desktop (Xvfb, openbox): the pointer is moved
// with xdotool, the window manager acts on the xterm under it, and the outside tools
// (xdotool, xwininfo, xprop, wmctrl) read back what happened.

#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "PvlXDisplaySuite.h"
#include "PvlXToolFrame.h"

#include "platform/permissions/Permissions.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Permissions.h"
#include "windows/VXMacWinHandler.h"

#include <QRegularExpression>

namespace {

using pvl::AXElement;

class X11WindowUnderPointerEndToEndTest : public PvlXDisplaySuite<PvlTest>
{
protected:
    void TearDown() override
    {
        pvl::setPermissions(nullptr);
        pvl::setDesktop(nullptr);
        PvlTest::TearDown();
    }
    QString tool(const QString& program, const QStringList& arguments)
    {
        return display->run(program, arguments).value_or(QString());
    }
    // Waits until the pointer got there: never to the point where it already is (the
    // wait would be for a motion that never comes).
    void pointTo(const QPointF& p)
    {
        tool("xdotool", {"mousemove", "--sync", QString::number(int(p.x())), QString::number(int(p.y()))});
    }
    QString state(qint64 window) { return tool("xprop", {"-id", QString::number(window), "_NET_WM_STATE"}); }
    // The wmctrl -l line of the window ("0x... <desktop> <host> <title>"); empty when
    // the window manager does not list it.
    QString listed(qint64 window)
    {
        for (const QString& line : tool("wmctrl", {"-l"}).split('\n'))
            if (!line.isEmpty() && line.section(' ', 0, 0).toLongLong(nullptr, 16) == window)
                return line;
        return {};
    }
};

TEST_F(X11WindowUnderPointerEndToEndTest, TheWindowUnderThePointerIsFetchedDraggedMinimisedSentAwayAndClosed)
{
    pvl::X11Connection x(display->name());
    ASSERT_TRUE(x.isConnected());
    pvl::X11Desktop desktop(x);
    pvl::X11Permissions permissions;
    pvl::setDesktop(&desktop);
    pvl::setPermissions(&permissions);
    tool("wmctrl", {"-n", "4"});
    ASSERT_TRUE(pvlWaitUntil([&] { return desktop.numberOfDesktops() == 4; }));

    QProcess* xterm = display->startClient("xterm", {"-T", "pvl under pointer", "-geometry", "60x20+200+150"});
    ASSERT_NE(xterm, nullptr);
    const auto found = display->run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^pvl under pointer$"});
    ASSERT_TRUE(found);
    const qint64 id = found->section('\n', 0, 0).toLongLong();
    const AXElement window{AXElement::Kind::Window, xterm->processId(), id};
    ASSERT_TRUE(pvlWaitUntil([&] { return desktop.axAttributeValue(window, pvl::AX::size).isValid(); }));
    ASSERT_TRUE(pvlWaitUntil([&] { return desktop.frontmostApplication().has_value(); }));

    defaults->setBool("_HIHideMenuBar", true);
    defaults->setDouble("HLVMoveTreshold", 2);
    VXMacWinHandler handler;

    // The window fetched under the pointer is the one the X server reports there.
    const QRectF start = pvlToolFrame(*display, id);
    pointTo(start.center());
    const QString location = tool("xdotool", {"getmouselocation", "--shell"});
    const qint64 reported = QRegularExpression("WINDOW=(\\d+)").match(location).captured(1).toLongLong();
    ASSERT_TRUE(handler.fetchWindowUnderCursorNOTStartedByDrag());
    ASSERT_TRUE(handler.theMovingWindow());
    EXPECT_EQ(handler.theMovingWindow()->id, id);
    // The server reports the window manager's frame there; the fetched client window is
    // the one it holds.
    const QString children = tool("xwininfo", {"-children", "-id", QString::number(reported)});
    EXPECT_TRUE(reported == id || children.contains(QStringLiteral("0x%1 ").arg(id, 0, 16)))
        << location.toStdString() << children.toStdString();
    EXPECT_EQ(handler.getAttributeNameAtMousePosition(), "AXWindow");

    // Synthetic drag steps move it by whole points once the threshold is passed.
    handler.startRelativeWindowMovingSynth(true);
    handler.changeWindowPositionRelativeToX(0, 0);
    handler.changeWindowPositionRelativeToX(1, 1);
    handler.changeWindowPositionRelativeToX(30, 19);
    handler.changeWindowPositionRelativeToX(9, 0.5);
    handler.stopRelativeWindowMoving();
    ASSERT_TRUE(pvlWaitUntil([&] { return pvlToolFrame(*display, id).topLeft() == start.topLeft() + QPointF(40, 20); }))
        << "frame now " << pvlToolFrame(*display, id).x() << "," << pvlToolFrame(*display, id).y();

    // Raised under the pointer: the active window.
    const QRectF moved = pvlToolFrame(*display, id);
    pointTo(moved.center());
    handler.bringToFrontWindowUnderCursor();
    EXPECT_TRUE(pvlWaitUntil([&] { return tool("xdotool", {"getactivewindow"}).trimmed().toLongLong() == id; }));

    // Zoomed under the pointer: maximised both ways, and back.
    handler.zoomWindowUnderCursor();
    EXPECT_TRUE(pvlWaitUntil([&] {
        const QString s = state(id);
        return s.contains("_NET_WM_STATE_MAXIMIZED_VERT") && s.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    }));
    handler.zoomWindowUnderCursor();
    EXPECT_TRUE(pvlWaitUntil([&] { return !state(id).contains("MAXIMIZED"); }));
    ASSERT_TRUE(pvlWaitUntil([&] { return pvlToolFrame(*display, id) == moved; }));

    // Minimised under the pointer (still where it was raised): hidden, and back when
    // activated.
    handler.minimizeWindowUnderCursor();
    EXPECT_TRUE(pvlWaitUntil([&] { return state(id).contains("_NET_WM_STATE_HIDDEN"); }));
    tool("wmctrl", {"-i", "-a", QString::number(id)});
    ASSERT_TRUE(pvlWaitUntil([&] { return !state(id).contains("_NET_WM_STATE_HIDDEN"); }));

    // Sent to desktop 2: the window is listed there and the view follows it.
    ASSERT_EQ(desktop.currentDesktop(), 0);
    handler.moveWindowToSpace(window, 2015);
    EXPECT_TRUE(pvlWaitUntil([&] { return listed(id).simplified().section(' ', 1, 1) == "1"; }))
        << listed(id).toStdString();
    EXPECT_TRUE(pvlWaitUntil([&] {
        const QStringList lines = tool("wmctrl", {"-d"}).split('\n');
        return lines.size() > 1 && lines[1].simplified().section(' ', 1, 1) == "*";
    })) << tool("wmctrl", {"-d"}).toStdString();
    EXPECT_FALSE(handler.moveState().alreadyMovingSpace);

    // Closed under the pointer (still over it): gone from the window manager's list.
    ASSERT_TRUE(pvlWaitUntil([&] { return handler.getAttributeNameAtMousePosition() == "AXWindow"; }));
    handler.closeWindowUnderCursor();
    EXPECT_TRUE(pvlWaitUntil([&] { return listed(id).isEmpty(); }));
    tool("wmctrl", {"-s", "0"});
}

} // namespace

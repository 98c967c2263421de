// The X11 desktop's pointer image (XFixes), title bars (the top frame extent the window
// manager draws), workspaces (EWMH desktops) and quitting an application (the process
// table, which only signals the user's own processes).

#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11FrameTracker.h"

#include "platform/process/ProcessTable.h"

#include <xcb/xfixes.h>

namespace pvl {

namespace {

// The source of our requests, for the window manager: a pager (acting for the user).
constexpr quint32 kSourcePager = 2;

} // namespace

std::optional<QRectF> X11Desktop::currentCursorImage() const
{
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    if (!version || version->major_version < 1)
        return std::nullopt;
    X11Reply<xcb_xfixes_get_cursor_image_reply_t> image(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!image)
        return std::nullopt;
    return QRectF(image->xhot, image->yhot, image->width, image->height);
}

std::optional<double> X11Desktop::titleBarHeight(const AXElement& window) const
{
    if (window.kind != AXElement::Kind::Window || !isClientWindow(window.id))
        return std::nullopt;
    return frameExtents(xcb_window_t(window.id)).top;
}

std::optional<QRectF> X11Desktop::windowFrameAtLastPress(qint64 windowNumber) const
{
    if (!m_frameTracker)
        return std::nullopt;
    const xcb_window_t top = m_frameTracker->topLevelOf(xcb_window_t(windowNumber));
    if (top == XCB_WINDOW_NONE)
        return std::nullopt;
    // Under a reparenting window manager the top-level window is the frame it draws;
    // without one it is the client window, whose frame extents are none.
    const std::optional<QRect> then = m_frameTracker->frameAtLastPress(top);
    if (!then)
        return std::nullopt;
    return QRectF(*then);
}

int X11Desktop::numberOfDesktops() const
{
    const QList<quint32> n = m_x.cardinals(m_x.root(), m_x.atom("_NET_NUMBER_OF_DESKTOPS"));
    return n.isEmpty() ? 0 : int(n.first());
}

int X11Desktop::currentDesktop() const
{
    const QList<quint32> n = m_x.cardinals(m_x.root(), m_x.atom("_NET_CURRENT_DESKTOP"));
    return n.isEmpty() ? -1 : int(n.first());
}

bool X11Desktop::switchToDesktop(int index)
{
    if (index < 0 || index >= numberOfDesktops())
        return false;
    sendToRoot(m_x.root(), "_NET_CURRENT_DESKTOP", {quint32(index), XCB_CURRENT_TIME, 0, 0, 0});
    return true;
}

bool X11Desktop::moveWindowToDesktop(const AXElement& window, int index)
{
    if (window.kind != AXElement::Kind::Window || !isClientWindow(window.id) || index < 0 ||
        index >= numberOfDesktops())
        return false;
    sendToRoot(xcb_window_t(window.id), "_NET_WM_DESKTOP", {quint32(index), kSourcePager, 0, 0, 0});
    return true;
}

bool X11Desktop::terminateRunningApplication(qint64 pid)
{
    // Never this program itself, and only processes the user may end.
    if (pid <= 0 || pid == currentProcessId())
        return false;
    return processTable().terminate(pid);
}

} // namespace pvl

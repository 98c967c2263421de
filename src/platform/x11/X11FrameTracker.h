#pragma once

#include "platform/x11/X11Connection.h"

#include <QHash>
#include <QRect>

#include <mutex>
#include <optional>

namespace pvl {

// The frames of the top-level windows (the root window's children: under a reparenting
// window manager, the frames it draws around the client windows) as the server's events
// tell them, and as they were at the last button press.
//
// The window manager acts on a press as soon as the server hands it out: it moves a
// window whose title bar is dragged, it maximises one at the second press of a double
// click. The program handles the same press later, by as much as the machine is busy,
// and by then a frame read from the server is the moved one. The events reach the
// connection in the server's order, the raw press among them, so the frames kept here
// are those of the moment of the press, however late the press is handled. Events are
// fed in on the connection's owning thread, in the order they came; the frames may be
// read from any thread.
class X11FrameTracker
{
public:
    // Asks for the root window's structure events and reads the frames there are now.
    explicit X11FrameTracker(X11Connection& connection);

    void onEvent(const xcb_generic_event_t* event);

    // The top-level window's frame (border included) as of the last event handled;
    // nothing for a window not (or no longer) at the top level.
    std::optional<QRect> frame(xcb_window_t topLevel) const;
    // Its frame at the last press of a pointer button (not a wheel step) handled;
    // nothing when it was not at the top level then.
    std::optional<QRect> frameAtLastPress(xcb_window_t topLevel) const;
    // The top-level window that holds the window (the window itself when it is one);
    // none when the window is gone.
    xcb_window_t topLevelOf(xcb_window_t window) const;

private:
    void change(xcb_window_t window, std::optional<QRect> frame);
    std::optional<QRect> readFrame(xcb_window_t window) const;
    std::optional<QRect> frameLocked(xcb_window_t topLevel) const;

    X11Connection& m_x;
    uint8_t m_xinputOpcode = 0;
    mutable std::mutex m_mutex;
    QHash<xcb_window_t, QRect> m_frames;
    // The frames changed since the last press, as they were at it (nothing: the window
    // was not at the top level then).
    QHash<xcb_window_t, std::optional<QRect>> m_atPress;
};

} // namespace pvl

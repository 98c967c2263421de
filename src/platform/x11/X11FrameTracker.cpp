/*
 * Keeps a map of the root window's children and their outer rectangles, filled once from the
 * server at construction and then updated from the structure events passed to onEvent(). A second
 * map notes what a window's entry was before its first change since the last button press, and a
 * new press empties it. Looking there first and in the live map second gives the frame at the
 * press. One mutex guards both maps and is not held while a server reply is awaited. topLevelOf()
 * uses neither map and asks the server directly.
 */
#include "platform/x11/X11FrameTracker.h"

#include <xcb/xinput.h>

#include <vector>

namespace pvl {

namespace {

// Buttons 4 to 7 are wheel steps; they move no window.
constexpr uint32_t kTrackedWheelFrom = 4;
// Exclusive bound: button 8, the first side button, counts as a press again.
constexpr uint32_t kTrackedWheelTo = 8;

// X reports width and height without the border, while x and y already name the border's outer
// corner. A window 100 wide with a border of 2 is therefore 104 wide here, at the same x.
QRect outerRect(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t border)
{
    return QRect(x, y, int(width) + 2 * border, int(height) + 2 * border);
}

} // namespace

X11FrameTracker::X11FrameTracker(X11Connection& connection) : m_x(connection)
{
    xcb_connection_t* c = m_x.connection();
    if (!c)
        return;
    if (const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id); xi && xi->present)
        m_xinputOpcode = xi->major_opcode;
    // Asked for before the frames are read: a change between the two comes as an event
    // afterwards and is applied again, which does no harm.
    m_x.addEventMask(m_x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_x.root()), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The requests all go out before the first reply is awaited, so the whole list costs about one
    // round trip instead of one for each window.
    std::vector<xcb_get_geometry_cookie_t> cookies;
    cookies.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_geometry(c, children[i]));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < count; ++i) {
        // A window destroyed since the tree was read has no geometry reply and is left out.
        X11Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, cookies[size_t(i)], nullptr));
        if (g)
            m_frames.insert(children[i], outerRect(g->x, g->y, g->width, g->height, g->border_width));
    }
}

void X11FrameTracker::onEvent(const xcb_generic_event_t* event)
{
    const xcb_window_t root = m_x.root();
    // The mask takes off the bit that marks events sent by a client, leaving the type code.
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // The event field names the window the report was selected on. It is the root for changes
        // to the root's children, and the root's own changes are left out.
        if (e->event == root && e->window != root)
            change(e->window, outerRect(e->x, e->y, e->width, e->height, e->border_width));
        return;
    }
    case XCB_CREATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        if (e->parent == root)
            change(e->window, outerRect(e->x, e->y, e->width, e->height, e->border_width));
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // The entry goes from the live map, but change() first notes it, so frameAtLastPress()
        // still answers for a window closed after the press.
        if (e->event == root)
            change(e->window, std::nullopt);
        return;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (e->event != root)
            return;
        // Taken into a frame, or given back to the root window (its size is read then).
        const std::optional<QRect> frame = e->parent == root ? readFrame(e->window) : std::nullopt;
        change(e->window, frame);
        return;
    }
    case XCB_GE_GENERIC: {
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (!m_xinputOpcode || ge->extension != m_xinputOpcode || ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            return;
        const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        if (press->detail >= kTrackedWheelFrom && press->detail < kTrackedWheelTo)
            return;
        // A new press: the frames now are the frames at it.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Nothing has changed since this press yet, so an empty map makes frameAtLastPress() fall
        // through to the live frames.
        m_atPress.clear();
        return;
    }
    default:
        return;
    }
}

void X11FrameTracker::change(xcb_window_t window, std::optional<QRect> frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first change after a press is noted. With x 10 at the press and moves to 20 and
    // then 30, the noted frame stays at 10. A window created after the press is noted as having
    // had none.
    if (!m_atPress.contains(window))
        m_atPress.insert(window, frameLocked(window));
    if (frame)
        m_frames.insert(window, *frame);
    else
        m_frames.remove(window);
}

std::optional<QRect> X11FrameTracker::readFrame(xcb_window_t window) const
{
    xcb_connection_t* c = m_x.connection();
    X11Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!g)
        return std::nullopt;
    return outerRect(g->x, g->y, g->width, g->height, g->border_width);
}

std::optional<QRect> X11FrameTracker::frame(xcb_window_t topLevel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return frameLocked(topLevel);
}

// The caller must hold m_mutex. It is not recursive, so change() and frameAtLastPress() use this
// and not frame().
std::optional<QRect> X11FrameTracker::frameLocked(xcb_window_t topLevel) const
{
    const auto it = m_frames.constFind(topLevel);
    if (it == m_frames.cend())
        return std::nullopt;
    return *it;
}

std::optional<QRect> X11FrameTracker::frameAtLastPress(xcb_window_t topLevel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_atPress.constFind(topLevel);
    // A noted entry without a frame is an answer too: the window was not at the top level, and its
    // present frame must not stand in.
    return it != m_atPress.cend() ? *it : frameLocked(topLevel);
}

xcb_window_t X11FrameTracker::topLevelOf(xcb_window_t window) const
{
    xcb_connection_t* c = m_x.connection();
    const xcb_window_t root = m_x.root();
    // Window managers nest a client a level or two deep.
    for (int depth = 0; depth < 8 && window != XCB_WINDOW_NONE; ++depth) {
        X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        // With a client inside a frame under the root, the first pass climbs to the frame and the
        // second returns it. The root has no parent and is returned for itself.
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

} // namespace pvl

// The window operations of the X11 desktop: client windows as accessibility window
// elements (the element's id is the X window id), their frames as the window manager
// draws them, the actions the window manager allows on them, and moves, resizes,
// raising, closing, minimising and full screen through EWMH/ICCCM requests. Moves and
// resizes return once the window manager has applied them. Elements inside windows come
// from AT-SPI.

#include "platform/x11/X11Desktop.h"

#include "platform/x11/AtSpiAccessibility.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace pvl {

namespace {

bool is(const QString& a, const char* b)
{
    return a == QLatin1String(b);
}

// Decorations wider than this are a client's nonsense, read as none.
constexpr quint32 kMaxFrameExtent = 512;
// How long a move or resize may take when nobody set a time-out on the element.
constexpr float kDefaultTimeout = 2.5f;
constexpr float kMinimumTimeout = 0.2f;

// The close button of a window: an element of our own beside AT-SPI's (whose ids count
// up from 1), tagged above every X window id.
constexpr qint64 kCloseButtonTag = qint64(1) << 40;
// The minimise and zoom buttons likewise.
constexpr qint64 kMinimizeButtonTag = qint64(1) << 41;
constexpr qint64 kZoomButtonTag = qint64(1) << 42;
constexpr qint64 kButtonTags = kCloseButtonTag | kMinimizeButtonTag | kZoomButtonTag;

struct ButtonKind
{
    qint64 tag;
    const char* subrole;
};
constexpr ButtonKind kButtons[] = {
    {kCloseButtonTag, "AXCloseButton"}, {kMinimizeButtonTag, "AXMinimizeButton"}, {kZoomButtonTag, "AXZoomButton"}};

// ICCCM: WM_CHANGE_STATE to IconicState minimises; EWMH: _NET_WM_STATE actions.
constexpr quint32 kIconicState = 3;
constexpr quint32 kStateRemove = 0;
constexpr quint32 kStateAdd = 1;
// The source of our requests, for the window manager: a pager (acting for the user).
constexpr quint32 kSourcePager = 2;
// _NET_MOVERESIZE_WINDOW: north-west gravity puts the frame's top-left at x, y; the
// flag bits say which of x, y, width and height are given.
constexpr quint32 kNorthWestGravity = 1;
constexpr quint32 kMoveXY = (1u << 8) | (1u << 9);
constexpr quint32 kResizeWH = (1u << 10) | (1u << 11);

// WM_NORMAL_HINTS: flags, then (after four obsolete fields) the minimum, maximum and
// increment sizes, the aspect ratios and the base size.
constexpr quint32 kPMinSize = 1u << 4;
constexpr quint32 kPMaxSize = 1u << 5;
constexpr quint32 kPResizeInc = 1u << 6;
constexpr quint32 kPBaseSize = 1u << 8;
constexpr int kHintMin = 5;
constexpr int kHintMax = 7;
constexpr int kHintInc = 9;
constexpr int kHintBase = 15;
constexpr int kHintCount = 18;
// The largest size X knows; values beyond it are nonsense.
constexpr quint32 kMaxSize = 32767;

} // namespace

// ---- reading

QList<quint32> X11Desktop::clientWindows() const
{
    return m_x.cardinals(m_x.root(), m_x.atom("_NET_CLIENT_LIST"));
}

bool X11Desktop::isClientWindow(qint64 id) const
{
    // The window manager's list lags behind a window that just vanished: the window
    // itself must still answer.
    return id > 0 && id < kCloseButtonTag && clientWindows().contains(quint32(id)) &&
        windowFrame(xcb_window_t(id)).has_value();
}

bool X11Desktop::isApplicationWindow(xcb_window_t window, qint64 pid) const
{
    const QList<quint32> types = m_x.cardinals(window, m_x.atom("_NET_WM_WINDOW_TYPE"));
    for (const char* type : {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP"})
        if (types.contains(m_x.atom(type)))
            return false;
    const QList<quint32> states = windowStates(window);
    if (states.contains(m_x.atom("_NET_WM_STATE_SKIP_TASKBAR")))
        return false;
    if (pid != currentProcessId())
        return true;
    // The program's own windows: its ordinary windows (preferences and the like) are
    // application windows; its panels (tool windows, windows above or below the others,
    // windows without a frame, such as the floating web view) are not.
    const bool ordinaryType = types.isEmpty() || types.contains(m_x.atom("_NET_WM_WINDOW_TYPE_NORMAL")) ||
        types.contains(m_x.atom("_NET_WM_WINDOW_TYPE_DIALOG"));
    if (!ordinaryType)
        return false;
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY"})
        if (states.contains(m_x.atom(state)))
            return false;
    // _MOTIF_WM_HINTS: flags, functions, decorations, ...; bit 1 of the flags says the
    // decorations are given, and none means no frame.
    constexpr quint32 kMotifDecorationsGiven = 1u << 1;
    const QList<quint32> motif = m_x.cardinals(window, m_x.atom("_MOTIF_WM_HINTS"));
    return !(motif.size() >= 3 && (motif[0] & kMotifDecorationsGiven) && motif[2] == 0);
}

X11Desktop::FrameExtents X11Desktop::frameExtents(xcb_window_t window) const
{
    const QList<quint32> e = m_x.cardinals(window, m_x.atom("_NET_FRAME_EXTENTS"));
    if (e.size() < 4 || std::any_of(e.begin(), e.begin() + 4, [](quint32 v) { return v > kMaxFrameExtent; }))
        return {};
    return {int(e[0]), int(e[1]), int(e[2]), int(e[3])};
}

std::optional<QRectF> X11Desktop::windowFrame(xcb_window_t window) const
{
    xcb_connection_t* c = m_x.connection();
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto originCookie = xcb_translate_coordinates(c, window, m_x.root(), 0, 0);
    X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    X11Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (!geometry || !origin)
        return std::nullopt; // gone
    const FrameExtents e = frameExtents(window);
    return QRectF(origin->dst_x - e.left, origin->dst_y - e.top, geometry->width + e.left + e.right,
                  geometry->height + e.top + e.bottom);
}

X11Desktop::SizeHints X11Desktop::sizeHints(xcb_window_t window) const
{
    const QList<quint32> h = m_x.cardinals(window, XCB_ATOM_WM_NORMAL_HINTS);
    SizeHints hints;
    if (h.size() < kHintCount)
        return hints;
    const auto pair = [&](int index) {
        return QSize(int(std::min(h[index], kMaxSize)), int(std::min(h[index + 1], kMaxSize)));
    };
    if (h[0] & kPMinSize)
        hints.minimum = pair(kHintMin);
    if (h[0] & kPMaxSize)
        hints.maximum = pair(kHintMax);
    if (h[0] & kPResizeInc)
        hints.increment = pair(kHintInc);
    if (h[0] & kPBaseSize)
        hints.base = pair(kHintBase);
    // Each stands in for the other where only one is given.
    if (!(h[0] & kPMinSize) && (h[0] & kPBaseSize))
        hints.minimum = hints.base;
    if (!(h[0] & kPBaseSize) && (h[0] & kPMinSize))
        hints.base = hints.minimum;
    return hints;
}

QSizeF X11Desktop::minimumSize(xcb_window_t window) const
{
    return sizeHints(window).minimum;
}

QSize X11Desktop::SizeHints::constrain(QSize size) const
{
    // As the window manager applies them: at least the minimum, at most the maximum, in
    // steps of the increment above the base.
    const auto axis = [](int v, int min, int max, int inc, int base) {
        v = std::max(v, std::max(min, 1));
        if (max > 0)
            v = std::min(v, max);
        if (inc > 1 && v > base)
            v = base + (v - base) / inc * inc;
        return std::max(v, std::max(min, 1));
    };
    return QSize(axis(size.width(), minimum.width(), maximum.width(), increment.width(), base.width()),
                 axis(size.height(), minimum.height(), maximum.height(), increment.height(), base.height()));
}

QList<quint32> X11Desktop::windowStates(xcb_window_t window) const
{
    return m_x.cardinals(window, m_x.atom("_NET_WM_STATE"));
}

bool X11Desktop::allows(xcb_window_t window, const char* action) const
{
    const auto p = m_x.property(window, m_x.atom("_NET_WM_ALLOWED_ACTIONS"));
    // A window manager that does not say allows everything.
    if (!p)
        return true;
    return m_x.cardinals(window, m_x.atom("_NET_WM_ALLOWED_ACTIONS")).contains(m_x.atom(action));
}

QVariant X11Desktop::windowAttribute(const AXElement& e, const QString& attribute, bool* has) const
{
    *has = true;
    if (e.kind == AXElement::Kind::Application) {
        if (is(attribute, AX::windows)) {
            QVariantList out;
            for (const quint32 w : clientWindows())
                if (pidOfWindow(w) == e.pid && isApplicationWindow(w, e.pid))
                    out.append(QVariant::fromValue(AXElement{AXElement::Kind::Window, e.pid, qint64(w)}));
            return out;
        }
        // The app's name, as the window layouts read it through a window's parent.
        if (is(attribute, AX::title))
            for (const RunningApplication& a : runningApplications())
                if (a.pid == e.pid)
                    return a.name;
        if (is(attribute, AX::hidden)) {
            bool any = false;
            for (const quint32 w : clientWindows()) {
                if (pidOfWindow(w) != e.pid)
                    continue;
                any = true;
                if (!windowStates(w).contains(m_x.atom("_NET_WM_STATE_HIDDEN")))
                    return false;
            }
            return any;
        }
    } else if (e.kind == AXElement::Kind::Window && isClientWindow(e.id)) {
        const auto w = xcb_window_t(e.id);
        if (is(attribute, AX::position) || is(attribute, AX::size)) {
            const auto frame = windowFrame(w);
            if (!frame)
                return *has = false, QVariant();
            return is(attribute, AX::position) ? QVariant(frame->topLeft()) : QVariant(frame->size());
        }
        if (is(attribute, AX::role))
            return QString::fromLatin1(AX::windowRole);
        if (is(attribute, AX::parent))
            return QVariant::fromValue(AXElement{AXElement::Kind::Application, e.pid, 0});
        if (is(attribute, AX::minimized))
            return windowStates(w).contains(m_x.atom("_NET_WM_STATE_HIDDEN"));
        if (is(attribute, AX::fullScreen))
            return windowStates(w).contains(m_x.atom("_NET_WM_STATE_FULLSCREEN"));
        for (const ButtonKind& b : kButtons)
            if (is(attribute, b.subrole))
                return QVariant::fromValue(AXElement{AXElement::Kind::UIElement, e.pid, b.tag | e.id});
    } else if (e.kind == AXElement::Kind::UIElement && (e.id & kButtonTags) && isClientWindow(e.id & ~kButtonTags)) {
        if (is(attribute, AX::role))
            return QStringLiteral("AXButton");
        if (is(attribute, AX::subrole))
            for (const ButtonKind& b : kButtons)
                if (e.id & b.tag)
                    return QString::fromLatin1(b.subrole);
        if (is(attribute, AX::window) || is(attribute, AX::parent))
            return QVariant::fromValue(AXElement{AXElement::Kind::Window, e.pid, e.id & ~kButtonTags});
    }
    *has = false;
    return {};
}

QStringList X11Desktop::axAttributeNames(const AXElement& element) const
{
    static const char* const candidates[] = {AX::title,
                                             AX::role,
                                             AX::subrole,
                                             AX::position,
                                             AX::size,
                                             AX::window,
                                             AX::windows,
                                             AX::children,
                                             AX::fullScreen,
                                             AX::minimized,
                                             AX::hidden,
                                             AX::closeButton,
                                             AX::minimizeButton,
                                             AX::zoomButton,
                                             AX::parent,
                                             AX::focusedWindow,
                                             AX::focusedUIElement};
    QStringList names;
    if (element.kind == AXElement::Kind::Window && !isClientWindow(element.id))
        return names;
    for (const char* name : candidates)
        if (axAttributeValue(element, QLatin1String(name)).isValid())
            names << QLatin1String(name);
    return names;
}

bool X11Desktop::axIsAttributeSettable(const AXElement& element, const QString& attribute) const
{
    if (element.kind == AXElement::Kind::Application) {
        bool has = false;
        return is(attribute, AX::hidden) &&
            !windowAttribute(element, QLatin1String(AX::windows), &has).toList().isEmpty();
    }
    if (element.kind != AXElement::Kind::Window || !isClientWindow(element.id))
        return false;
    const auto w = xcb_window_t(element.id);
    if (is(attribute, AX::position))
        return allows(w, "_NET_WM_ACTION_MOVE");
    if (is(attribute, AX::size))
        return allows(w, "_NET_WM_ACTION_RESIZE");
    if (is(attribute, AX::minimized))
        return allows(w, "_NET_WM_ACTION_MINIMIZE");
    if (is(attribute, AX::fullScreen))
        return allows(w, "_NET_WM_ACTION_FULLSCREEN");
    return false;
}

// ---- changing

void X11Desktop::sendToRoot(xcb_window_t window, const char* type, std::array<quint32, 5> data) const
{
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = m_x.atom(type);
    std::copy(data.begin(), data.end(), m.data.data32);
    xcb_send_event(m_x.connection(), 0, m_x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    m_x.flush();
}

void X11Desktop::setWindowState(xcb_window_t window, const char* state, bool on) const
{
    sendToRoot(window, "_NET_WM_STATE", {on ? kStateAdd : kStateRemove, m_x.atom(state), 0, kSourcePager, 0});
}

float X11Desktop::timeoutFor(const AXElement& element) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    float t = m_timeouts.value(QPair<int, qint64>(int(element.kind), element.id), 0);
    if (t <= 0)
        t = m_timeouts.value(QPair<int, qint64>(int(AXElement::Kind::SystemWide), 0), 0);
    return t > 0 ? std::max(t, kMinimumTimeout) : kDefaultTimeout;
}

AXError X11Desktop::moveResize(const AXElement& element, std::optional<QPointF> position, std::optional<QSizeF> size)
{
    const auto w = xcb_window_t(element.id);
    const auto frame = windowFrame(w);
    if (!frame)
        return AXError::InvalidUIElement;
    const FrameExtents e = frameExtents(w);
    QRectF target = *frame;
    if (position)
        target.moveTopLeft(QPointF(std::round(position->x()), std::round(position->y())));
    if (size) {
        // The size the window manager will give, so that a change that makes none is not
        // waited for.
        const QSize client = sizeHints(w).constrain(QSize(int(std::lround(size->width())) - e.left - e.right,
                                                          int(std::lround(size->height())) - e.top - e.bottom));
        target.setSize(QSizeF(client.width() + e.left + e.right, client.height() + e.top + e.bottom));
    }
    if (target == *frame)
        return AXError::Success;
    // A maximised window is not moved by the window manager: it stops being maximised.
    const QList<quint32> states = windowStates(w);
    if (states.contains(m_x.atom("_NET_WM_STATE_MAXIMIZED_VERT")) ||
        states.contains(m_x.atom("_NET_WM_STATE_MAXIMIZED_HORZ")))
        sendToRoot(w, "_NET_WM_STATE",
                   {kStateRemove, m_x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), m_x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                    kSourcePager, 0});

    m_x.addEventMask(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    const auto wait = m_x.expectEvent([w](const xcb_generic_event_t* ev) {
        if ((ev->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY)
            return reinterpret_cast<const xcb_configure_notify_event_t*>(ev)->window == w;
        // A window that goes away ends the wait as well.
        return (ev->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
            reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window == w;
    });
    const quint32 flags = kNorthWestGravity | (position ? kMoveXY : 0) | (size ? kResizeWH : 0) | (kSourcePager << 12);
    sendToRoot(w, "_NET_MOVERESIZE_WINDOW",
               {flags, quint32(qint32(target.x())), quint32(qint32(target.y())),
                quint32(std::max(1, int(target.width()) - e.left - e.right)),
                quint32(std::max(1, int(target.height()) - e.top - e.bottom))});
    const bool applied = m_x.waitForEvent(wait, int(timeoutFor(element) * 1000));
    return applied ? AXError::Success : AXError::CannotComplete;
}

AXError X11Desktop::axSetAttributeValue(const AXElement& element, const QString& attribute, const QVariant& value)
{
    if (element.kind == AXElement::Kind::Application) {
        if (!is(attribute, AX::hidden))
            return AXError::AttributeUnsupported;
        const bool hide = value.toBool();
        bool any = false;
        for (const quint32 w : clientWindows()) {
            if (pidOfWindow(w) != element.pid)
                continue;
            any = true;
            if (hide)
                sendToRoot(w, "WM_CHANGE_STATE", {kIconicState, 0, 0, 0, 0});
            else
                sendToRoot(w, "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
        }
        return any ? AXError::Success : AXError::InvalidUIElement;
    }
    if (element.kind != AXElement::Kind::Window)
        return AXError::AttributeUnsupported;
    if (!isClientWindow(element.id))
        return AXError::InvalidUIElement;
    const auto w = xcb_window_t(element.id);
    if (is(attribute, AX::position)) {
        if (!value.canConvert<QPointF>())
            return AXError::IllegalArgument;
        return moveResize(element, value.toPointF(), std::nullopt);
    }
    if (is(attribute, AX::size)) {
        if (!value.canConvert<QSizeF>() || value.toSizeF().isEmpty())
            return AXError::IllegalArgument;
        return moveResize(element, std::nullopt, value.toSizeF());
    }
    if (is(attribute, AX::minimized)) {
        if (value.toBool())
            sendToRoot(w, "WM_CHANGE_STATE", {kIconicState, 0, 0, 0, 0});
        else
            sendToRoot(w, "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
        return AXError::Success;
    }
    if (is(attribute, AX::fullScreen)) {
        setWindowState(w, "_NET_WM_STATE_FULLSCREEN", value.toBool());
        return AXError::Success;
    }
    return AXError::AttributeUnsupported;
}

AXError X11Desktop::axPerformAction(const AXElement& element, const QString& action)
{
    if (element.kind == AXElement::Kind::Window && is(action, AX::raiseAction)) {
        if (!isClientWindow(element.id))
            return AXError::InvalidUIElement;
        sendToRoot(xcb_window_t(element.id), "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
        return AXError::Success;
    }
    if (element.kind == AXElement::Kind::UIElement && (element.id & kButtonTags) &&
        (is(action, AX::pressAction) || is(action, AX::zoomWindowAction))) {
        const qint64 id = element.id & ~kButtonTags;
        if (!isClientWindow(id))
            return AXError::InvalidUIElement;
        const auto w = xcb_window_t(id);
        if (element.id & kZoomButtonTag)
            toggleMaximized(w);
        else if (!is(action, AX::pressAction))
            return AXError::ActionUnsupported;
        else if (element.id & kMinimizeButtonTag)
            sendToRoot(w, "WM_CHANGE_STATE", {kIconicState, 0, 0, 0, 0});
        else
            closeWindow(w);
        return AXError::Success;
    }
    // Elements inside applications (menu items) through AT-SPI.
    if (element.kind == AXElement::Kind::UIElement)
        return m_accessibility->performAction(element, action);
    return AXError::ActionUnsupported;
}

void X11Desktop::toggleMaximized(xcb_window_t window) const
{
    // Zoomed is maximised both ways; anything less becomes that, and zoomed goes back.
    const QList<quint32> states = windowStates(window);
    const bool zoomed = states.contains(m_x.atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
        states.contains(m_x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    sendToRoot(window, "_NET_WM_STATE",
               {zoomed ? kStateRemove : kStateAdd, m_x.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                m_x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), kSourcePager, 0});
}

void X11Desktop::closeWindow(xcb_window_t window) const
{
    // A client that takes WM_DELETE_WINDOW is asked to close the window itself (it may
    // ask to save); otherwise the window manager closes it.
    const QList<quint32> protocols = m_x.cardinals(window, m_x.atom("WM_PROTOCOLS"));
    if (!protocols.contains(m_x.atom("WM_DELETE_WINDOW"))) {
        sendToRoot(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, kSourcePager, 0, 0, 0});
        return;
    }
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = m_x.atom("WM_PROTOCOLS");
    m.data.data32[0] = m_x.atom("WM_DELETE_WINDOW");
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_x.connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    m_x.flush();
}

AXError X11Desktop::axSetMessagingTimeout(const AXElement& element, float seconds)
{
    if (seconds < 0)
        return AXError::IllegalArgument;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeouts.insert(QPair<int, qint64>(int(element.kind), element.id), seconds);
    return AXError::Success;
}

AXError X11Desktop::axElementAtPosition(const AXElement& root, float x, float y, AXElement* out) const
{
    if (!out)
        return AXError::IllegalArgument;
    const QPointF point(x, y);
    // The stacking list runs bottom to top: the first frame from the top that holds the
    // point is the window there.
    QList<quint32> stacking = m_x.cardinals(m_x.root(), m_x.atom("_NET_CLIENT_LIST_STACKING"));
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        const auto w = xcb_window_t(*it);
        X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_x.connection(), xcb_get_window_attributes(m_x.connection(), w), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            windowStates(w).contains(m_x.atom("_NET_WM_STATE_HIDDEN")))
            continue;
        const auto frame = windowFrame(w);
        if (!frame || !frame->contains(point))
            continue;
        const qint64 pid = pidOfWindow(w);
        if (root.kind == AXElement::Kind::Application && root.pid != pid)
            return AXError::NoValue; // another app's window covers the point
        // The deepest element inside the window where its app exposes one (AT-SPI).
        const auto inside =
            m_accessibility->elementAtPoint(pid, point.toPoint(), int(timeoutFor(root) * 1000), qint64(w));
        *out = inside.value_or(AXElement{AXElement::Kind::Window, pid, qint64(w)});
        return AXError::Success;
    }
    return AXError::NoValue;
}

QList<WindowInfo> X11Desktop::windowListAll() const
{
    return listWindows(false);
}

bool X11Desktop::hideRunningApplication(qint64 pid)
{
    return axSetAttributeValue(AXElement{AXElement::Kind::Application, pid, 0}, QLatin1String(AX::hidden), true) ==
        AXError::Success;
}

bool X11Desktop::bringApplicationToFront(qint64 pid)
{
    const std::optional<WindowInfo> front = focusedWindow(pid);
    if (!front || !isClientWindow(front->windowNumber))
        return false;
    sendToRoot(xcb_window_t(front->windowNumber), "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    return true;
}

// ---- the window manager's view

bool X11Desktop::windowManagerSpeaksEwmh() const
{
    // The check window names itself on the root and on itself.
    const auto check = m_x.cardinal(m_x.root(), m_x.atom("_NET_SUPPORTING_WM_CHECK"));
    return check && *check != XCB_WINDOW_NONE &&
        m_x.cardinal(xcb_window_t(*check), m_x.atom("_NET_SUPPORTING_WM_CHECK")) == check;
}

std::optional<AXElement> X11Desktop::windowManagerFocusedWindow(qint64 pid) const
{
    if (!m_x.isConnected())
        return std::nullopt;
    xcb_window_t window = XCB_WINDOW_NONE;
    qint64 owner = pid;
    if (pid > 0) {
        if (const auto focused = focusedWindow(pid))
            window = xcb_window_t(focused->windowNumber);
    } else {
        // Read now rather than from the last change seen: the answer must hold for a
        // window activated a moment ago.
        window = m_x.cardinal(m_x.root(), m_x.atom("_NET_ACTIVE_WINDOW")).value_or(XCB_WINDOW_NONE);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            owner = m_pidByWindow.value(window, 0);
        }
        if (owner <= 0 && window != XCB_WINDOW_NONE)
            owner = pidOfWindow(window);
    }
    // The desktop itself, a window that went away, a window the manager does not list.
    if (window == XCB_WINDOW_NONE || owner <= 0 || !isClientWindow(qint64(window)))
        return std::nullopt;
    return AXElement{AXElement::Kind::Window, owner, qint64(window)};
}

} // namespace pvl

#include "platform/x11/X11RawInput.h"

#include "platform/events/EventFlags.h"
#include "platform/x11/X11EventPoster.h"
#include "platform/x11/X11InputMask.h"
#include "platform/x11/X11KeyCodes.h"

#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <QTimer>

#include <bit>
#include <cstring>

namespace pvl {

namespace {

using Kind = OwnEventTable::Kind;
using Type = RawInputEvent::Type;

// The first wheel button and the one after the last.
constexpr uint32_t kFirstWheelButton = 4;
constexpr uint32_t kAfterWheelButtons = 8;

double fixed3232(const xcb_input_fp3232_t& v)
{
    return double(v.integral) + double(v.frac) / 4294967296.0;
}

// The raw values of axes 0 and 1 (x and y) of a raw event, zero where not reported.
std::pair<double, double> rawAxes(const xcb_input_raw_button_press_event_t* e)
{
    const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(e);
    const int words = e->valuators_len;
    int total = 0;
    for (int i = 0; i < words; ++i)
        total += std::popcount(mask[i]);
    const xcb_input_fp3232_t* raw = xcb_input_raw_button_press_axisvalues_raw(e);
    double axes[2] = {0, 0};
    int index = 0;
    for (int axis = 0; axis < 2 && axis < words * 32; ++axis) {
        if (mask[axis / 32] & (1u << (axis % 32))) {
            if (index < total)
                axes[axis] = fixed3232(raw[index]);
            ++index;
        }
    }
    return {axes[0], axes[1]};
}

} // namespace

X11RawInput::X11RawInput(X11Connection& connection, OwnEventTable& ownEvents, RawInputEventStream& stream)
    : m_x(connection), m_own(ownEvents), m_stream(stream)
{
    xcb_connection_t* c = m_x.connection();
    if (!c)
        return;
    // Keyboard state: the flags of key events come from the XKB state notifications.
    X11Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    if (xkb && xkb->supported) {
        m_xkbFirstEvent = m_x.extensionFirstEvent(&xcb_xkb_id);
        xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                              XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, nullptr);
        X11Reply<xcb_xkb_get_state_reply_t> state(
            xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
        if (state)
            m_flags = X11KeyCodes::flagsFromXModifiers(state->mods);
    }

    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!xi || !xi->present)
        return;
    X11Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return;
    const uint32_t rawEvents = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
        XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    X11InputMask mask = x11InputMask(XCB_INPUT_DEVICE_ALL_MASTER, rawEvents);
    X11Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, m_x.root(), 1, &mask.head)));
    if (error)
        return;
    m_xinputOpcode = xi->major_opcode;
    // The position of raw button and motion events is read with them on the connection's
    // reader thread: a query per event here would block the main thread for a round trip
    // at every pointer motion.
    m_x.setPointerTracking([opcode = m_xinputOpcode](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        return ge->extension == opcode &&
            (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE ||
             ge->event_type == XCB_INPUT_RAW_MOTION);
    });
    m_subscription = m_x.subscribe([this](const xcb_generic_event_t* e) { onEvent(e); });
    m_motionPoll = std::make_unique<QTimer>();
    m_motionPoll->setInterval(kIdlePollMs);
    QObject::connect(m_motionPoll.get(), &QTimer::timeout, [this] { pollPointer(); });
    m_motionPoll->start();
}

X11RawInput::~X11RawInput()
{
    m_motionPoll.reset();
    if (m_subscription) {
        m_x.setPointerTracking({});
        m_x.unsubscribe(m_subscription);
    }
}

void X11RawInput::onEvent(const xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (m_xkbFirstEvent && type == m_xkbFirstEvent) {
        const auto* e = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if (e->xkbType == XCB_XKB_STATE_NOTIFY)
            m_flags = X11KeyCodes::flagsFromXModifiers(e->mods);
        return;
    }
    if (type != XCB_GE_GENERIC)
        return;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (ge->extension != m_xinputOpcode)
        return;
    onRawEvent(ge->event_type, event);
}

void X11RawInput::onRawEvent(uint16_t eventType, const void* event)
{
    // Raw key, button and motion events share one layout.
    const auto* e = static_cast<const xcb_input_raw_button_press_event_t*>(event);
    RawInputEvent out;
    out.time = e->time;
    m_lastTime = e->time;
    out.nativeCode = int(e->detail);
    Kind kind;
    switch (eventType) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        const bool press = eventType == XCB_INPUT_RAW_KEY_PRESS;
        kind = press ? Kind::KeyPress : Kind::KeyRelease;
        out.type = press ? Type::KeyDown : Type::KeyUp;
        out.keyCode = X11KeyCodes::virtualForXKeyCode(int(e->detail));
        // The server reports the new keyboard state after the raw event: a modifier key's
        // own flag is applied here.
        quint64 flags = m_flags.load();
        if (const quint64 own = X11KeyCodes::flagOfModifierKey(out.keyCode))
            flags = press ? flags | own : flags & ~own;
        // Which of the left and right modifier keys are down: the bits that tell them
        // apart, as long as the state still holds their modifier.
        if (const quint64 side = X11KeyCodes::sideBitOfModifierKey(out.keyCode))
            m_sideBits = press ? m_sideBits | side : m_sideBits & ~side;
        m_sideBits = X11KeyCodes::sideBitsHeld(m_sideBits, flags);
        flags |= m_sideBits;
        if (X11KeyCodes::isNumericPadKey(out.keyCode))
            flags |= EventFlags::kNumericPad;
        out.flags = flags;
        out.location = m_lastLocation;
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        const bool press = eventType == XCB_INPUT_RAW_BUTTON_PRESS;
        kind = press ? Kind::ButtonPress : Kind::ButtonRelease;
        if (e->detail < 32)
            m_heldButtons = press ? m_heldButtons | (1u << e->detail) : m_heldButtons & ~(1u << e->detail);
        if (press && m_heldButtons == (1u << e->detail)) {
            // A left-button drag that starts in one of the program's own windows is the
            // toolkit's (its drag and drop follows the pointer itself): it is not polled
            // for. Other buttons are the program's triggers (a drawing with the right
            // button starts wherever the pointer is, the program's windows included), and
            // they are polled for.
            const QPointF at = pointerLocation();
            m_ownWindowDrag = e->detail == 1 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                QGuiApplication::topLevelAt(at.toPoint()) != nullptr;
        }
        const bool wheel = e->detail >= kFirstWheelButton && e->detail < kAfterWheelButtons;
        if (wheel && !press) {
            // A wheel step is one scroll event, told on the press.
            m_own.take(kind, out.nativeCode);
            return;
        }
        if (wheel) {
            out.type = Type::Scroll;
            out.deltaY = e->detail == 4 ? 1 : e->detail == 5 ? -1 : 0;
            out.deltaX = e->detail == 6 ? 1 : e->detail == 7 ? -1 : 0;
        } else {
            out.type = press ? Type::ButtonDown : Type::ButtonUp;
            out.button = eventButtonForXButton(int(e->detail));
        }
        out.flags = m_flags.load();
        out.location = pointerLocation();
        break;
    }
    case XCB_INPUT_RAW_MOTION: {
        kind = Kind::Motion;
        out.type = Type::Motion;
        out.nativeCode = 0;
        const auto [dx, dy] = rawAxes(e);
        out.deltaX = dx;
        out.deltaY = dy;
        out.flags = m_flags.load();
        out.location = pointerLocation();
        break;
    }
    default:
        return;
    }
    if (const auto marker = m_own.take(kind, out.nativeCode)) {
        out.own = true;
        out.marker = *marker;
    }
    m_stream.publish(out);
}

void X11RawInput::pollPointer()
{
    constexpr quint64 kHeldModifiers = EventFlags::kShift | EventFlags::kControl | EventFlags::kOption |
        EventFlags::kCommand;
    const bool wanted = (m_heldButtons && !m_ownWindowDrag) || (m_flags.load() & kHeldModifiers) ||
        (m_motionWanted && m_motionWanted());
    m_motionPoll->setInterval(wanted ? kMotionPollMs : kIdlePollMs);
    xcb_connection_t* c = m_x.connection();
    if (!wanted || !c || !m_xinputOpcode)
        return;
    X11Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_x.root()), nullptr));
    if (!reply)
        return;
    const QPointF at(reply->root_x, reply->root_y);
    if (at == m_lastLocation)
        return;
    RawInputEvent out;
    out.type = RawInputEvent::Type::Motion;
    out.deltaX = at.x() - m_lastLocation.x();
    out.deltaY = at.y() - m_lastLocation.y();
    out.location = at;
    out.flags = m_flags.load();
    out.time = m_lastTime;
    m_lastLocation = at;
    m_stream.publish(out);
}

QPointF X11RawInput::pointerLocation()
{
    if (const std::optional<QPoint> at = m_x.deliveredPointer())
        m_lastLocation = QPointF(*at);
    return m_lastLocation;
}

} // namespace pvl

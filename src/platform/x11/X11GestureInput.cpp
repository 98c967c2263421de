/*
 * Opens its own X connection, selects the touchpad pinch and swipe events on the root window and
 * turns each into gesture events for a callback. A socket notifier wakes readEvents(), which
 * drains the connection into handle(); that checks the extension and event type, lets the decoder
 * translate, and delivers the results in order. The decoder carries the last pinch scale from one
 * event to the next, so events must reach it in the order they came. Setup stops at the first step
 * that fails, leaving the opcode zero and the object idle.
 */
#include "platform/x11/X11GestureInput.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyCodes.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cmath>

Q_LOGGING_CATEGORY(lcGestures, "pvl.x11.gestures")

namespace pvl {

namespace {

// The value is 16.16 fixed point: 98304 becomes 1.5.
double fromFixed(xcb_input_fp1616_t value)
{
    return double(value) / 65536.0;
}

// The fields every gesture event has, in the same place for pinches and swipes.
template <typename Event> TapEvent eventOf(TapEventType type, const Event& e)
{
    TapEvent t(type);
    t.setLocation(QPointF(fromFixed(e.root_x), fromFixed(e.root_y)));
    // Server time is in milliseconds and is scaled by a million to nanoseconds: 1500 becomes
    // 1500000000.
    t.setTimestamp(quint64(e.time) * 1000000ull);
    t.setFlags(X11KeyCodes::flagsFromXModifiers(quint16(e.mods.effective)));
    return t;
}

// The event type is the generic gesture throughout; what kind it is goes in the gesture-type
// field, where magnify and rotate are stored by their own type numbers.
template <typename Event> TapEvent phaseOf(qint64 phase, const Event& e)
{
    TapEvent t = eventOf(TapEventType::Gesture, e);
    t.setIntegerValueField(X11GestureDecoder::kGestureTypeField, phase);
    return t;
}

} // namespace

QList<TapEvent> X11GestureDecoder::pinch(uint16_t eventType, const xcb_input_gesture_pinch_begin_event_t& event)
{
    switch (eventType) {
    case XCB_INPUT_GESTURE_PINCH_BEGIN:
        m_lastScale = 1.0;
        return {phaseOf(kBegin, event)};
    case XCB_INPUT_GESTURE_PINCH_END:
        // Reset here as well as at the begin, so no scale from a finished pinch leaks into the
        // next one's first change.
        m_lastScale = 1.0;
        return {phaseOf(kEnd, event)};
    case XCB_INPUT_GESTURE_PINCH_UPDATE:
        break;
    default:
        return {};
    }
    QList<TapEvent> out;
    const double scale = fromFixed(event.scale);
    // Scales of 1.25 and then 1.5 give changes of 0.25 and 0.25; closing back to 1.25 gives -0.25.
    // Fixed-point values are exact in a double, so comparing with zero is reliable.
    if (const double change = scale - m_lastScale; change != 0) {
        TapEvent magnify = phaseOf(qint64(TapEventType::Magnify), event);
        magnify.setDoubleValueField(kMagnificationField, change);
        out.append(magnify);
    }
    m_lastScale = scale;
    // The angle is already the turn since the previous event, so unlike the scale it needs no
    // memory. One update can give both a magnify and a rotate, in that order.
    if (const double angle = fromFixed(event.delta_angle); angle != 0) {
        TapEvent rotate = phaseOf(qint64(TapEventType::Rotate), event);
        rotate.setDoubleValueField(kRotationField, -angle);
        out.append(rotate);
    }
    return out;
}

QList<TapEvent> X11GestureDecoder::swipe(uint16_t eventType, const xcb_input_gesture_swipe_begin_event_t& event)
{
    switch (eventType) {
    case XCB_INPUT_GESTURE_SWIPE_BEGIN:
        return {phaseOf(kBegin, event)};
    case XCB_INPUT_GESTURE_SWIPE_END:
        return {phaseOf(kEnd, event)};
    case XCB_INPUT_GESTURE_SWIPE_UPDATE: {
        TapEvent t = phaseOf(kSwipe, event);
        // Swipe deltas are per event and taken before pointer acceleration, so the swipe path
        // keeps no state.
        t.setDoubleValueField(TapEventField::MouseEventDeltaX, fromFixed(event.delta_unaccel_x));
        t.setDoubleValueField(TapEventField::MouseEventDeltaY, fromFixed(event.delta_unaccel_y));
        return {t};
    }
    default:
        return {};
    }
}

X11GestureInput::X11GestureInput(std::function<void(const TapEvent&)> deliver, const QString& displayName)
    : m_deliver(std::move(deliver))
{
    const QByteArray name = displayName.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    // xcb_connect() returns an object even on failure, and that object still has to be released.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!xi || !xi->present)
        return;
    X11Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 4), nullptr));
    // 2.3 is turned away; 2.4 and any higher major version pass.
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 4)) {
        qCInfo(lcGestures) << "the X server has no touchpad gesture events";
        return;
    }
    // The event mask has bit n for event type n: the six gesture types span two words.
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t bits[2];
    } mask{};
    // The length counts 32-bit words, and the server request reads them straight after the head,
    // so bits must directly follow it in the struct.
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 2;
    for (int type = XCB_INPUT_GESTURE_PINCH_BEGIN; type <= XCB_INPUT_GESTURE_SWIPE_END; ++type)
        mask.bits[type / 32] |= 1u << (type % 32);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The checked form waits for the server's verdict, so a refused selection is seen here and not
    // later as a stray error event.
    X11Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head)));
    if (error) {
        qCWarning(lcGestures) << "the touchpad gesture events could not be selected, error" << error->error_code;
        return;
    }
    // Set only after the selection succeeded, since isListening() and handle() both take a nonzero
    // opcode as the sign of it.
    m_opcode = xi->major_opcode;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

X11GestureInput::~X11GestureInput()
{
    // The notifier watches the connection's descriptor, so it must go before the disconnect closes
    // that.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11GestureInput::readEvents()
{
    // One wake-up can bring several events into xcb's own queue, and the socket does not signal
    // again for those, so the queue is read until empty.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
        X11Reply<xcb_generic_event_t> event(raw);
        handle(event.get());
    }
    // A broken connection's socket can stay readable, which would wake the notifier over and over.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

void X11GestureInput::handle(const xcb_generic_event_t* event)
{
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (!m_opcode || ge->extension != m_opcode)
        return;
    QList<TapEvent> events;
    switch (ge->event_type) {
    case XCB_INPUT_GESTURE_PINCH_BEGIN:
    case XCB_INPUT_GESTURE_PINCH_UPDATE:
    case XCB_INPUT_GESTURE_PINCH_END:
        // In xcb the begin, update and end events of a pinch share one struct layout, so the begin
        // type serves for all three; swipes work the same way.
        events = m_decoder.pinch(ge->event_type, *reinterpret_cast<const xcb_input_gesture_pinch_begin_event_t*>(event));
        break;
    case XCB_INPUT_GESTURE_SWIPE_BEGIN:
    case XCB_INPUT_GESTURE_SWIPE_UPDATE:
    case XCB_INPUT_GESTURE_SWIPE_END:
        events = m_decoder.swipe(ge->event_type, *reinterpret_cast<const xcb_input_gesture_swipe_begin_event_t*>(event));
        break;
    default:
        return;
    }
    for (const TapEvent& e : events)
        m_deliver(e);
}

} // namespace pvl

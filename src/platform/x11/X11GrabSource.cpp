#include "platform/x11/X11GrabSource.h"

#include "platform/events/PointerTrail.h"
#include "platform/x11/X11EventPoster.h"
#include "platform/x11/X11InputMask.h"
#include "platform/x11/X11KeyCodes.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QStyleHints>
#include <QThread>
#include <QWindow>

#include "platform/events/EventFlags.h"
#include "platform/events/EventMarkers.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

namespace pvl {

Q_LOGGING_CATEGORY(lcGrab, "pivolan.x11.grab")

namespace {

// PVLModifierFlags bits of the four modifiers a grab names.
constexpr quint64 kGrabModifiers = 0x20000 | 0x40000 | 0x80000 | 0x100000;
// A grab holds whatever the state of Caps Lock and Num Lock (Mod2).
constexpr qsizetype kMaxOwnGrabbedPresses = 8;
constexpr quint16 kLockCombinations[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The grab that covers a press.
EventGrab grabOf(const TapEvent& e)
{
    EventGrab g;
    if (e.type() == TapEventType::ScrollWheel) {
        g.kind = EventGrab::Kind::Wheel;
        return g;
    }
    g.modifiers = e.flags() & kGrabModifiers;
    if (e.type() == TapEventType::KeyDown) {
        g.kind = EventGrab::Kind::Key;
        g.keyCode = int(e.integerValueField(TapEventField::KeyboardEventKeycode));
    } else {
        g.button = int(e.integerValueField(TapEventField::MouseEventButtonNumber));
    }
    return g;
}

// Whether a grab takes a press (told by grabOf()).
bool grabCovers(const EventGrab& grab, const EventGrab& press)
{
    return grab.kind == press.kind && grab.button == press.button && grab.keyCode == press.keyCode &&
        (grab.modifiers & kGrabModifiers) == press.modifiers;
}

bool isPress(TapEventType t)
{
    return t == TapEventType::LeftMouseDown || t == TapEventType::RightMouseDown || t == TapEventType::OtherMouseDown ||
        t == TapEventType::KeyDown || t == TapEventType::ScrollWheel;
}

// X buttons 4 to 7 are wheel steps: up, down, left, right.
constexpr uint8_t kFirstWheelButton = 4;
constexpr uint8_t kLastWheelButton = 7;

// The scroll deltas of a wheel step (positive up and left), in every delta field the
// taps read: lines, fixed-point and points.
void setScrollDeltas(TapEvent& e, double vertical, double horizontal)
{
    e.setType(TapEventType::ScrollWheel);
    e.setDoubleValueField(TapEventField::ScrollWheelEventDeltaAxis1, vertical);
    e.setDoubleValueField(TapEventField::ScrollWheelEventDeltaAxis2, horizontal);
    e.setDoubleValueField(TapEventField::ScrollWheelEventFixedPtDeltaAxis1, vertical);
    e.setDoubleValueField(TapEventField::ScrollWheelEventFixedPtDeltaAxis2, horizontal);
    e.setDoubleValueField(TapEventField::ScrollWheelEventPointDeltaAxis1, vertical);
    e.setDoubleValueField(TapEventField::ScrollWheelEventPointDeltaAxis2, horizontal);
}

TapEventType buttonType(int button, bool down)
{
    if (button == 0)
        return down ? TapEventType::LeftMouseDown : TapEventType::LeftMouseUp;
    if (button == 1)
        return down ? TapEventType::RightMouseDown : TapEventType::RightMouseUp;
    return down ? TapEventType::OtherMouseDown : TapEventType::OtherMouseUp;
}

// The reader stands between a grabbed press and the desktop's next key: where the
// system lets the program (a real-time limit or the capability), it runs ahead of
// ordinary busy threads, at the lowest real-time priority; elsewhere it stays as it is.
// It only ever waits for the server or the main thread, so it cannot hog a core.
void raiseReaderPriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    // Threads and processes started from it (none are meant to be) start ordinary.
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0)
        qCDebug(lcGrab) << "the grab reader keeps the ordinary priority";
}

} // namespace

struct X11GrabSource::Pending
{
    TapEvent event;
    EventGrab grab;
    bool decided = false;
    bool expired = false;
    bool pass = true;
    // The main thread let the server go on already.
    bool applied = false;
    // The event as the taps passed it on, when they changed it.
    std::optional<TapEvent> changed;
    // A key press: its X key code, and the server time of the key's release before it
    // (since its last grabbed press), as the grab connection saw them.
    int xKey = 0;
    std::optional<quint32> releaseBefore;
};

TapEvent X11GrabSource::tapEventFor(const RawInputEvent& raw, quint32 heldButtons)
{
    using T = RawInputEvent::Type;
    TapEvent e;
    e.setFlags(raw.flags);
    e.setLocation(raw.location);
    e.setTimestamp(raw.time * 1000000);
    switch (raw.type) {
    case T::KeyDown:
    case T::KeyUp:
        // A modifier key changes the modifier flags; it is no key press of its own.
        e.setType(X11KeyCodes::flagOfModifierKey(raw.keyCode) ? TapEventType::FlagsChanged
                      : raw.type == T::KeyDown                ? TapEventType::KeyDown
                                                              : TapEventType::KeyUp);
        e.setIntegerValueField(TapEventField::KeyboardEventKeycode, raw.keyCode);
        break;
    case T::ButtonDown:
    case T::ButtonUp:
        e.setType(buttonType(raw.button, raw.type == T::ButtonDown));
        e.setIntegerValueField(TapEventField::MouseEventButtonNumber, raw.button);
        e.setIntegerValueField(TapEventField::MouseEventClickState, 1);
        break;
    case T::Motion:
        e.setType(heldButtons & 1u       ? TapEventType::LeftMouseDragged
                      : heldButtons & 2u ? TapEventType::RightMouseDragged
                      : heldButtons      ? TapEventType::OtherMouseDragged
                                         : TapEventType::MouseMoved);
        e.setDoubleValueField(TapEventField::MouseEventDeltaX, raw.deltaX);
        e.setDoubleValueField(TapEventField::MouseEventDeltaY, raw.deltaY);
        break;
    case T::Scroll:
        setScrollDeltas(e, raw.deltaY, raw.deltaX);
        break;
    }
    if (raw.own) {
        // The program's own event: its marker, or (unmarked) the program's process.
        if (raw.marker)
            e.setIntegerValueField(TapEventField::EventSourceUserData, raw.marker);
        else
            e.setIntegerValueField(TapEventField::EventSourceUnixProcessID, QCoreApplication::applicationPid());
    }
    return e;
}

int X11GrabSource::ClickCounter::press(int button, quint64 timeMs)
{
    if (button == m_button && timeMs == m_time && m_count > 0)
        return m_count;
    const int interval = m_intervalMs ? m_intervalMs() : kDefaultIntervalMs;
    const bool again = button == m_button && m_count > 0 && timeMs >= m_time && timeMs - m_time <= quint64(interval);
    m_count = again ? m_count + 1 : 1;
    m_button = button;
    m_time = timeMs;
    return m_count;
}

X11GrabSource::X11GrabSource(EventTapChain& chain, const QString& displayName, int decisionTimeoutMs,
                             RawInputEventStream& stream, QObject* parent)
    : QObject(parent), m_chain(chain), m_timeoutMs(decisionTimeoutMs), m_stream(stream), m_clicks([] {
          const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
          const int hint = app ? app->styleHints()->mouseDoubleClickInterval() : 0;
          return hint > 0 ? hint : ClickCounter::kDefaultIntervalMs;
      })
{
    m_subscription = m_stream.subscribe([this](const RawInputEvent& raw) {
        if (raw.type == RawInputEvent::Type::KeyUp && releaseDeliveredEarly(raw))
            return;
        if (raw.type == RawInputEvent::Type::ButtonDown && raw.button >= 0 && raw.button < 32)
            m_heldButtons |= 1u << raw.button;
        else if (raw.type == RawInputEvent::Type::ButtonUp && raw.button >= 0 && raw.button < 32)
            m_heldButtons &= ~(1u << raw.button);
        TapEvent e = tapEventFor(raw, m_heldButtons);
        if (raw.type == RawInputEvent::Type::ButtonDown)
            e.setIntegerValueField(TapEventField::MouseEventClickState, m_clicks.press(raw.button, raw.time));
        else if (raw.type == RawInputEvent::Type::ButtonUp)
            e.setIntegerValueField(TapEventField::MouseEventClickState, m_clicks.countOf(raw.button));
        observe(e);
    });
    const QByteArray name = displayName.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        qCWarning(lcGrab) << "no X display for input grabs";
        return;
    }
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // A window of our own that the destructor sends a message to, to wake the reader.
    m_wakeWindow = xcb_generate_id(c);
    // Its property changes tell the server's time (keyboardHeldByAnotherClient()).
    const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_wakeWindow, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &propertyChanges);
    selectRawKeyReleases();
    xcb_flush(c);
    m_reader = std::thread([this] { readEvents(); });
    m_chain.setGrabsChangedHandler([this] { applyGrabs(); });
    applyGrabs();
}

X11GrabSource::~X11GrabSource()
{
    m_stream.unsubscribe(m_subscription);
    if (!m_connection)
        return;
    m_chain.setGrabsChangedHandler({});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_decided.notify_all();
    m_heldKeyEnded.notify_all();
    m_serverTimeRead.notify_all();
    sendWakeMessage(m_connection, m_wakeWindow);
    m_reader.join();
    xcb_disconnect(m_connection);
}

void X11GrabSource::selectRawKeyReleases()
{
    // The raw stream the chain observes is read on another connection, and the server
    // orders events only within one: under load, the release of a hot key reached the
    // taps after the key's next press, which then looked like the held key's auto-repeat
    // and ran nothing. Here, on the connection of the grabs, a release comes before the
    // next grabbed press. Only releases are asked for, of every device: the server holds
    // back the master keyboard's copy while a grab of ours has the key, but not the copy
    // of the device the key came from.
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!xi || !xi->present)
        return;
    X11Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return;
    X11InputMask mask = x11InputMask(XCB_INPUT_DEVICE_ALL, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE);
    xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
    m_xinputOpcode = xi->major_opcode;
}

bool X11GrabSource::releaseDeliveredEarly(const RawInputEvent& raw)
{
    const int key = raw.nativeCode;
    if (key <= 0 || key >= int(m_releaseDelivered.size()))
        return false;
    const quint32 time = quint32(raw.time);
    const auto early = std::find(m_earlyReleases.begin(), m_earlyReleases.end(), std::pair{key, time});
    if (early != m_earlyReleases.end()) {
        m_earlyReleases.erase(early);
        return true;
    }
    m_releaseDelivered[size_t(key)] = time;
    return false;
}

void X11GrabSource::deliverReleaseBefore(const Pending& pending)
{
    const int key = pending.xKey;
    if (!pending.releaseBefore || key <= 0 || key >= int(m_releaseDelivered.size()))
        return;
    const quint32 time = *pending.releaseBefore;
    // Server times are milliseconds that wrap around: the difference tells which is later.
    const std::optional<quint32> delivered = m_releaseDelivered[size_t(key)];
    if (delivered && qint32(*delivered - time) >= 0)
        return;
    const int virtualKey = int(pending.event.integerValueField(TapEventField::KeyboardEventKeycode));
    if (X11KeyCodes::flagOfModifierKey(virtualKey))
        return;
    TapEvent up;
    up.setType(TapEventType::KeyUp);
    up.setIntegerValueField(TapEventField::KeyboardEventKeycode, virtualKey);
    up.setFlags(pending.event.flags());
    up.setLocation(pending.event.location());
    up.setTimestamp(quint64(time) * 1000000);
    m_releaseDelivered[size_t(key)] = time;
    // The raw stream's copy, when it comes, is dropped.
    constexpr qsizetype kMaxEarlyReleases = 16;
    m_earlyReleases.append({key, time});
    while (m_earlyReleases.size() > kMaxEarlyReleases)
        m_earlyReleases.removeFirst();
    observe(up);
}

void X11GrabSource::setChangedEventPoster(std::function<void(const TapEvent&)> poster)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repost = std::move(poster);
}

// ---- grabs ---------------------------------------------------------------------------

void X11GrabSource::applyGrabs()
{
    if (!m_connection)
        return;
    const QList<EventGrab> grabs = m_chain.grabs();
    std::lock_guard<std::mutex> lock(m_mutex);
    xcb_connection_t* c = m_connection;
    xcb_ungrab_button(c, XCB_BUTTON_INDEX_ANY, m_root, XCB_MOD_MASK_ANY);
    xcb_ungrab_key(c, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
    bool keyboard = false;
    m_heldGrabs.clear();
    // Every grab request goes out before the first answer is read: a table of a few
    // thousand shortcuts must not cost a round trip per grab.
    struct Sent
    {
        xcb_void_cookie_t cookie;
        qsizetype grab;
    };
    std::vector<Sent> sent;
    // Each grab once, however many owners registered it (a set: the table may hold
    // thousands, and this runs on every app switch).
    std::set<std::tuple<int, int, int, quint64, bool>> done;
    for (qsizetype i = 0; i < grabs.size(); ++i) {
        const EventGrab& g = grabs[i];
        if (g.kind == EventGrab::Kind::Keyboard) {
            keyboard = true;
            continue;
        }
        if (!done.emplace(int(g.kind), g.button, g.keyCode, g.modifiers, g.capsLockExact).second)
            continue;
        if (g.kind == EventGrab::Kind::Wheel) {
            // All four wheel buttons or none: a window manager that binds the wheel on the
            // desktop keeps it, and the wheel is then observed only.
            bool held = true;
            for (uint8_t b = kFirstWheelButton; b <= kLastWheelButton && held; ++b) {
                X11Reply<xcb_generic_error_t> error(xcb_request_check(
                    c,
                    xcb_grab_button_checked(c, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                            XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE,
                                            b, XCB_MOD_MASK_ANY)));
                held = !error;
            }
            if (held) {
                m_heldGrabs.append(g);
            } else {
                qCWarning(lcGrab) << "the wheel is held by another client; it is observed only";
                for (uint8_t b = kFirstWheelButton; b <= kLastWheelButton; ++b)
                    xcb_ungrab_button(c, b, m_root, XCB_MOD_MASK_ANY);
            }
            continue;
        }
        const quint16 mods = X11KeyCodes::xModifiersFromFlags(g.modifiers);
        for (quint16 lockMods : kLockCombinations) {
            if (g.kind == EventGrab::Kind::Key && g.capsLockExact &&
                bool(lockMods & XCB_MOD_MASK_LOCK) != bool(g.modifiers & EventFlags::kCapsLock))
                continue;
            if (g.kind == EventGrab::Kind::Button) {
                const int button = xButtonForEventButton(g.button);
                if (button <= 0)
                    break;
                // While the grab holds, the pointer's moves come here too: the pointer's
                // way (pointerTrail()).
                sent.push_back(
                    {xcb_grab_button_checked(c, 0, m_root,
                                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                                 XCB_EVENT_MASK_BUTTON_MOTION,
                                             XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE,
                                             uint8_t(button), mods | lockMods),
                     i});
            } else {
                const int key = X11KeyCodes::xKeyCodeForVirtual(g.keyCode);
                if (key <= 0)
                    break;
                sent.push_back({xcb_grab_key_checked(c, 0, m_root, mods | lockMods, xcb_keycode_t(key),
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
                                i});
            }
        }
    }
    // A grab any of whose combinations the server refused (another client holds it) is
    // not held: its presses are observed only. A grab's requests are consecutive.
    for (auto it = sent.begin(); it != sent.end();) {
        const qsizetype grab = it->grab;
        bool held = true;
        for (; it != sent.end() && it->grab == grab; ++it) {
            if (xcb_generic_error_t* error = xcb_request_check(c, it->cookie)) {
                if (held)
                    qCWarning(lcGrab) << "grab refused by the server, error" << error->error_code;
                held = false;
                std::free(error);
            }
        }
        if (held)
            m_heldGrabs.append(grabs[grab]);
    }
    // The claimed grabs the server granted (the combination may be held for another owner
    // too: one server grab serves both, and the claim wins).
    m_claimedGrabs.clear();
    for (const EventGrab& g : grabs)
        if (g.claimed && std::any_of(m_heldGrabs.begin(), m_heldGrabs.end(), [&g](const EventGrab& held) {
                return held.kind == g.kind && held.keyCode == g.keyCode && held.modifiers == g.modifiers;
            }))
            m_claimedGrabs.append(g);
    if (keyboard && !m_keyboardGrabbed) {
        // The whole keyboard is grabbed on the program's own focused window when it has
        // one: a grab on another window takes the focus from it as far as the toolkit
        // sees, which would deactivate the window that records the shortcut.
        xcb_window_t grabWindow = m_root;
        if (QThread::currentThread() == QCoreApplication::instance()->thread() &&
            QGuiApplication::platformName() == QLatin1String("xcb"))
            if (const QWindow* focus = QGuiApplication::focusWindow())
                grabWindow = xcb_window_t(focus->winId());
        X11Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, grabWindow, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        m_keyboardGrabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        if (!m_keyboardGrabbed)
            qCWarning(lcGrab) << "the keyboard is held by another client";
    } else if (!keyboard && m_keyboardGrabbed) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        m_keyboardGrabbed = false;
    }
    xcb_flush(c);
}

bool X11GrabSource::coveredByGrab(const TapEvent& event) const
{
    const TapEventType t = event.type();
    std::lock_guard<std::mutex> lock(m_mutex);
    if ((t == TapEventType::KeyDown || t == TapEventType::KeyUp) && m_keyboardGrabbed)
        return true;
    if (!isPress(t))
        return false;
    const EventGrab g = grabOf(event);
    return std::any_of(m_heldGrabs.begin(), m_heldGrabs.end(),
                       [&g](const EventGrab& grab) { return grabCovers(grab, g); });
}

bool X11GrabSource::ownKeyOfGrab(const TapEvent& event) const
{
    if (event.type() != TapEventType::KeyDown && event.type() != TapEventType::KeyUp)
        return false;
    const int key = int(event.integerValueField(TapEventField::KeyboardEventKeycode));
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_heldGrabs.begin(), m_heldGrabs.end(), [key](const EventGrab& grab) {
        return grab.kind == EventGrab::Kind::Key && grab.keyCode == key;
    });
}

void X11GrabSource::setOwnEventTable(OwnEventTable* table)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ownEvents = table;
}

void X11GrabSource::expectOwnPress(OwnEventTable::Kind kind, int detail, qint64 marker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only presses a grab may take are noted: a note that no grab takes would wait for
    // a later press of the user's.
    const bool grabbed = std::any_of(m_heldGrabs.begin(), m_heldGrabs.end(), [&](const EventGrab& grab) {
        if (kind == OwnEventTable::Kind::KeyPress)
            return grab.kind == EventGrab::Kind::Key && X11KeyCodes::xKeyCodeForVirtual(grab.keyCode) == detail;
        if (grab.kind == EventGrab::Kind::Wheel)
            return detail >= kFirstWheelButton && detail <= kLastWheelButton;
        return grab.kind == EventGrab::Kind::Button && xButtonForEventButton(grab.button) == detail;
    });
    if (grabbed)
        m_ownPresses.add(kind, detail, marker);
}

bool X11GrabSource::keyboardHeldByAnotherClient()
{
    if (!m_connection)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The server's time now: the time of a change of a property of our own window.
    // The reader reads it after any grabbed press before it; a press that waits for the
    // main thread's answer (which may be this thread) would keep both waiting until
    // the press's time ran out and it went on to the window unanswered.
    const quint64 reads = m_serverTimeReads;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_wakeWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(m_connection);
    if (!m_serverTimeRead.wait_for(lock, std::chrono::milliseconds(m_timeoutMs),
                                   [&] { return m_serverTimeReads != reads || m_stopping || m_awaitingAnswer; }) ||
        m_stopping)
        return false;
    if (m_serverTimeReads == reads)
        return m_heldByAnother;
    // A grab at a time later than the server's is refused without being taken; the
    // server tells a grab another client holds before it looks at the time. (The
    // program's own grabs are on this connection: they are no other client's.)
    constexpr quint32 kLater = 60000;
    X11Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, m_root, m_serverTime + kLater, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS && !m_keyboardGrabbed) {
        // Not expected (the time is later than the server's); let go at once.
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    m_heldByAnother = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    return m_heldByAnother;
}

void X11GrabSource::awaitThaw()
{
    std::optional<xcb_get_input_focus_cookie_t> sync;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sync = std::exchange(m_thawSync, std::nullopt);
    }
    if (sync)
        std::free(xcb_get_input_focus_reply(m_connection, *sync, nullptr));
}

void X11GrabSource::endSwallowedKey()
{
    if (!m_connection)
        return;
    awaitThaw();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_swallowedKey)
        return;
    const int key = std::exchange(m_swallowedKey, 0);
    // Released through XTest while the grab holds the keyboard: the release comes to
    // this grab (and no window), ends it, and the hand's release finds the key up.
    if (m_ownEvents)
        m_ownEvents->add(OwnEventTable::Kind::KeyRelease, key, EventMarkers::kKeyboard);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, uint8_t(key), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(m_connection);
    // The grab has ended (the reader let the release through) before the program posts
    // on its other connection: keys typed into a frozen keyboard would wait behind it
    // while the keyboard state still shows the keys held. A reader that does not answer
    // in time leaves the keys queued behind the release, in order.
    m_heldKeyEnded.wait_for(lock, std::chrono::milliseconds(m_timeoutMs), [&] { return !m_heldKey || m_stopping; });
}

void X11GrabSource::observe(const TapEvent& event)
{
    const qint64 marker = event.integerValueField(TapEventField::EventSourceUserData);
    if (marker && marker != EventMarkers::kRestoreDrag && ownKeyOfGrab(event))
        return; // the program's own key of a grabbed combination: no trigger's business
    if (coveredByGrab(event)) {
        // The grab hands the press to the chain; it must know it for the program's own
        // (the old-size restore's drag; other own presses are let through unseen).
        if (marker == EventMarkers::kRestoreDrag) {
            m_ownGrabbedPresses.append({grabOf(event), marker});
            // A press whose grab copy never came must not mark a later one.
            while (m_ownGrabbedPresses.size() > kMaxOwnGrabbedPresses)
                m_ownGrabbedPresses.removeFirst();
        }
        return;
    }
    TapEvent copy = event;
    m_chain.deliver(copy);
}

// ---- the reader thread ---------------------------------------------------------------

TapEvent X11GrabSource::tapEventFor(const xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7f;
    TapEvent e;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(event);
        const bool down = type == XCB_BUTTON_PRESS;
        if (b->detail >= kFirstWheelButton && b->detail <= kLastWheelButton) {
            setScrollDeltas(e,
                            b->detail == 4       ? 1
                                : b->detail == 5 ? -1
                                                 : 0,
                            b->detail == 6       ? 1
                                : b->detail == 7 ? -1
                                                 : 0);
        } else {
            const int button = eventButtonForXButton(b->detail);
            e.setType(buttonType(button, down));
            e.setIntegerValueField(TapEventField::MouseEventButtonNumber, button);
            e.setIntegerValueField(TapEventField::MouseEventClickState, 1);
        }
        e.setLocation(QPointF(b->root_x, b->root_y));
        e.setFlags(X11KeyCodes::flagsFromXModifiers(b->state));
        e.setTimestamp(quint64(b->time) * 1000000);
    } else {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(event);
        e.setType(type == XCB_KEY_PRESS ? TapEventType::KeyDown : TapEventType::KeyUp);
        e.setIntegerValueField(TapEventField::KeyboardEventKeycode, X11KeyCodes::virtualForXKeyCode(k->detail));
        e.setLocation(QPointF(k->root_x, k->root_y));
        // Caps Lock counts for the shortcuts that must match its state.
        e.setFlags(X11KeyCodes::flagsFromXModifiers(k->state) |
                   (k->state & XCB_MOD_MASK_LOCK ? EventFlags::kCapsLock : 0));
        e.setTimestamp(quint64(k->time) * 1000000);
    }
    return e;
}

void X11GrabSource::readEvents()
{
    raiseReaderPriority();
    while (xcb_generic_event_t* raw = xcb_wait_for_event(m_connection)) {
        X11Reply<xcb_generic_event_t> event(raw);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<const xcb_client_message_event_t*>(raw)->window == m_wakeWindow)
            break;
        if (type == XCB_GE_GENERIC && m_xinputOpcode &&
            reinterpret_cast<const xcb_ge_generic_event_t*>(raw)->extension == m_xinputOpcode) {
            const auto* release = reinterpret_cast<const xcb_input_raw_key_release_event_t*>(raw);
            if (release->event_type == XCB_INPUT_RAW_KEY_RELEASE && release->detail < m_releaseSincePress.size())
                m_releaseSincePress[release->detail] = release->time;
            continue;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_serverTime = reinterpret_cast<const xcb_property_notify_event_t*>(raw)->time;
                ++m_serverTimeReads;
            }
            m_serverTimeRead.notify_all();
            continue;
        }
        bool keyboardGrabbed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            keyboardGrabbed = m_keyboardGrabbed;
        }
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && keyboardGrabbed) {
            // The whole keyboard is the program's: every key goes through the chain
            // (once: observe() skips the raw stream's copy), and on to the program's own
            // focused window, which the grab would otherwise leave without keys. A key
            // grab of the program's may have frozen the keyboard just before the whole
            // keyboard was taken: it goes on (no effect when nothing is frozen).
            xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_flush(m_connection);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_heldKey = 0;
                m_swallowedKey = 0;
            }
            m_heldKeyEnded.notify_all();
            TapEvent e = tapEventFor(raw);
            xcb_key_press_event_t key = *reinterpret_cast<const xcb_key_press_event_t*>(raw);
            e.setFlags(e.flags() | grabbedSideBits(int(key.detail), type == XCB_KEY_PRESS, e.flags()));
            QMetaObject::invokeMethod(
                this,
                [this, e, key]() mutable {
                    m_chain.deliver(e);
                    forwardToOwnWindow(key);
                },
                Qt::QueuedConnection);
            continue;
        }
        if (type == XCB_MOTION_NOTIFY) {
            const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(raw);
            pointerTrail().add(QPointF(m->root_x, m->root_y));
            continue;
        }
        if (type == XCB_BUTTON_RELEASE) {
            // The grab holds until the last button held is released.
            const auto* b = reinterpret_cast<const xcb_button_release_event_t*>(raw);
            pointerTrail().add(QPointF(b->root_x, b->root_y));
            constexpr uint16_t kButtonMasks = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
            const uint16_t own = b->detail >= 1 && b->detail <= 5 ? uint16_t(XCB_BUTTON_MASK_1 << (b->detail - 1)) : 0;
            if (!(b->state & kButtonMasks & ~own))
                pointerTrail().end();
            continue;
        }
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && releaseSwallowedKey(raw))
            continue;
        if (type == XCB_KEY_RELEASE)
            continue; // the chain hears of releases through the raw stream
        if ((type == XCB_BUTTON_PRESS || type == XCB_KEY_PRESS) && replayOwnPress(raw))
            continue;
        if (type == XCB_BUTTON_PRESS || type == XCB_KEY_PRESS)
            handleGrabbedPress(raw);
        // Releases of a grabbed button reach the chain through the raw stream.
    }
}

bool X11GrabSource::releaseSwallowedKey(const xcb_generic_event_t* raw)
{
    // While a swallowed key's grab holds, the keyboard is frozen after each key event it
    // reports (SyncKeyboard). Its own release ends the grab; any other key (a modifier
    // let go before the key, as a burst from a tool does, or a key the program posts) was
    // meant for the focused window: it is replayed there, which ends the grab too, and
    // what came after it follows in order. The swallowed key's release then reaches the
    // window without its press, which windows ignore.
    const uint8_t type = raw->response_type & 0x7f;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(raw);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_heldKey)
        return false;
    const bool ownRelease = type == XCB_KEY_RELEASE && key->detail == m_heldKey;
    xcb_allow_events(m_connection, ownRelease ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD,
                     XCB_CURRENT_TIME);
    // A round trip: the server has let the keys through (and updated the keyboard state)
    // before a poster waiting in endSwallowedKey() reads that state on its connection.
    X11Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_heldKey = 0;
    m_swallowedKey = 0;
    m_heldKeyEnded.notify_all();
    return true;
}

bool X11GrabSource::replayOwnPress(const xcb_generic_event_t* raw)
{
    const uint8_t type = raw->response_type & 0x7f;
    const bool button = type == XCB_BUTTON_PRESS;
    const int detail = reinterpret_cast<const xcb_key_press_event_t*>(raw)->detail;
    const auto marker =
        m_ownPresses.take(button ? OwnEventTable::Kind::ButtonPress : OwnEventTable::Kind::KeyPress, detail);
    if (!marker)
        return false;
    // The old-size restore's drag goes to the taps, marked (observe() and decide()).
    if (*marker == EventMarkers::kRestoreDrag)
        return false;
    xcb_allow_events(m_connection, button ? XCB_ALLOW_REPLAY_POINTER : XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    return true;
}

quint64 X11GrabSource::grabbedSideBits(int xKeyCode, bool press, quint64 flags)
{
    // The state of a key event is the one before the key: a modifier key's own flag
    // comes with its press. The bits of keys whose modifier the state no longer holds
    // (released while the keyboard was not ours) are dropped.
    const int key = X11KeyCodes::virtualForXKeyCode(xKeyCode);
    if (const quint64 side = X11KeyCodes::sideBitOfModifierKey(key))
        m_grabbedSideBits = press ? m_grabbedSideBits | side : m_grabbedSideBits & ~side;
    const quint64 own = press ? X11KeyCodes::flagOfModifierKey(key) : 0;
    m_grabbedSideBits = X11KeyCodes::sideBitsHeld(m_grabbedSideBits, flags | own);
    return m_grabbedSideBits;
}

void X11GrabSource::forwardToOwnWindow(xcb_key_press_event_t key)
{
    const QWindow* focus = QGuiApplication::focusWindow();
    if (!focus || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    key.event = xcb_window_t(focus->winId());
    key.child = XCB_WINDOW_NONE;
    key.same_screen = 1;
    xcb_send_event(m_connection, 0, key.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
    xcb_flush(m_connection);
}

void X11GrabSource::handleGrabbedPress(const xcb_generic_event_t* raw)
{
    const uint8_t type = raw->response_type & 0x7f;
    const bool button = type == XCB_BUTTON_PRESS;
    auto pending = std::make_shared<Pending>();
    pending->event = tapEventFor(raw);
    pending->grab = grabOf(pending->event);
    if (button) {
        pointerTrail().begin(pending->event.location());
    } else {
        const uint8_t key = reinterpret_cast<const xcb_key_press_event_t*>(raw)->detail;
        pending->xKey = key;
        pending->releaseBefore = std::exchange(m_releaseSincePress[key], std::nullopt);
        std::unique_lock<std::mutex> lock(m_mutex);
        const EventGrab& press = pending->grab;
        if (std::any_of(m_claimedGrabs.begin(), m_claimedGrabs.end(),
                        [&press](const EventGrab& grab) { return grabCovers(grab, press); })) {
            // The program's whatever the taps say: dropped now, then told to the taps.
            holdSwallowedKey(int(press.keyCode));
            lock.unlock();
            xcb_flush(m_connection);
            QMetaObject::invokeMethod(
                this,
                [this, pending] {
                    deliverReleaseBefore(*pending);
                    TapEvent e = pending->event;
                    m_chain.deliver(e);
                },
                Qt::QueuedConnection);
            return;
        }
    }

    QMetaObject::invokeMethod(
        this, [this, pending] { decide(pending); }, Qt::QueuedConnection);

    bool pass = true;
    bool applied = false;
    std::optional<TapEvent> changed;
    std::function<void(const TapEvent&)> repost;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_awaitingAnswer = true;
        m_serverTimeRead.notify_all();
        const bool decided = m_decided.wait_for(lock, std::chrono::milliseconds(m_timeoutMs),
                                                [&] { return pending->decided || m_stopping; });
        m_awaitingAnswer = false;
        if (!decided || !pending->decided) {
            pending->expired = true;
        } else {
            pass = pending->pass;
            changed = pending->changed;
            repost = m_repost;
            applied = pending->applied;
        }
    }
    if (applied) {
        // The main thread left its answer in the connection's buffer: sent from here, it
        // goes on to the hot key's run while the server takes the answer.
        xcb_flush(m_connection);
        return;
    }
    // A changed press can only be made by dropping the original and posting the change.
    // A wheel step whose deltas the taps zeroed is claimed: nothing of it reaches a window.
    const bool zeroedScroll = changed && changed->type() == TapEventType::ScrollWheel &&
        changed->doubleValueField(TapEventField::ScrollWheelEventDeltaAxis1) == 0 &&
        changed->doubleValueField(TapEventField::ScrollWheelEventDeltaAxis2) == 0;
    if (zeroedScroll)
        repost = nullptr;
    const bool drop = !pass || zeroedScroll || (changed && repost);
    const uint8_t mode = button ? (drop ? XCB_ALLOW_ASYNC_POINTER : XCB_ALLOW_REPLAY_POINTER)
                                : (drop ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD);
    xcb_allow_events(m_connection, mode, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    // A press handed on ends the grab: the pointer's way is no longer ours.
    if (button && mode == XCB_ALLOW_REPLAY_POINTER)
        pointerTrail().end(false);
    if (pass && changed && repost)
        repost(*changed);
}

void X11GrabSource::holdSwallowedKey(int virtualKey)
{
    // The key's grab holds on until its release, which it swallows too; keys the program
    // types meanwhile end it first (endSwallowedKey()). The grab reports the next key and
    // freezes the keyboard again, so that keys that were meant for the focused window are
    // replayed there (releaseSwallowedKey()).
    if (!m_keyboardGrabbed) {
        m_heldKey = X11KeyCodes::xKeyCodeForVirtual(virtualKey);
        m_swallowedKey = m_heldKey;
    }
    xcb_allow_events(m_connection, m_heldKey ? XCB_ALLOW_SYNC_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    // The server must have thawed the keyboard before the program types on its other
    // connection: the server orders requests only within one connection, and keys typed
    // into a frozen keyboard wait behind it while the keyboard state still shows the
    // modifiers they released. The round trip that tells so is asked for here and waited
    // for only by a poster (endSwallowedKey()), not on the way to the hot key's run.
    const xcb_get_input_focus_cookie_t sync = xcb_get_input_focus(m_connection);
    if (m_thawSync)
        xcb_discard_reply(m_connection, m_thawSync->sequence);
    m_thawSync = sync;
}

void X11GrabSource::decide(const std::shared_ptr<Pending>& pending)
{
    bool expired;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        expired = pending->expired;
    }
    if (!expired) {
        deliverReleaseBefore(*pending);
        TapEvent e = pending->event;
        if (pending->grab.kind == EventGrab::Kind::Button) {
            e.setIntegerValueField(TapEventField::MouseEventClickState,
                                   m_clicks.press(int(e.integerValueField(TapEventField::MouseEventButtonNumber)),
                                                  e.timestamp() / 1000000));
            pending->event = e;
        }
        for (qsizetype i = 0; i < m_ownGrabbedPresses.size(); ++i)
            if (m_ownGrabbedPresses[i].first == pending->grab) {
                e.setIntegerValueField(TapEventField::EventSourceUserData, m_ownGrabbedPresses.takeAt(i).second);
                pending->event = e;
                break;
            }
        const bool pass = m_chain.deliver(e);
        std::lock_guard<std::mutex> lock(m_mutex);
        expired = pending->expired;
        if (!expired) {
            pending->decided = true;
            pending->pass = pass;
            if (pass && !(e == pending->event))
                pending->changed = e;
            if (!pass && pending->event.type() == TapEventType::KeyDown) {
                // A swallowed key: the keyboard is thawed here, before the main thread
                // runs anything the taps left for later.
                holdSwallowedKey(int(pending->event.integerValueField(TapEventField::KeyboardEventKeycode)));
                pending->applied = true;
            }
        }
    }
    m_decided.notify_all();
    if (expired) {
        // The server has replayed the press already; the grab's tap is told it was late.
        if (auto tap = m_chain.tapForGrab(pending->grab))
            m_chain.disableTap(*tap, TapEventType::TapDisabledByTimeout);
    }
}

} // namespace pvl

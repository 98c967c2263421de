#include "platform/x11/X11GrabSource.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <QMetaObject>

#include <chrono>
#include <cstdlib>

namespace pvl {

Q_LOGGING_CATEGORY(lcGrab, "pivolan.x11.grab")

namespace {

// PVLModifierFlags bits.
constexpr quint64 kShift = 0x20000;
constexpr quint64 kControl = 0x40000;
constexpr quint64 kOption = 0x80000;
constexpr quint64 kCommand = 0x100000;

struct ModifierPair
{
    quint64 flag;
    quint16 x11;
};
// Option is the Alt key (Mod1), command the Super key (Mod4).
constexpr ModifierPair kModifiers[] = {
    {kShift, XCB_MOD_MASK_SHIFT},
    {kControl, XCB_MOD_MASK_CONTROL},
    {kOption, XCB_MOD_MASK_1},
    {kCommand, XCB_MOD_MASK_4},
};
// A grab holds whatever the state of Caps Lock and Num Lock (Mod2).
constexpr quint16 kLockCombinations[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

constexpr int kFirstExtraX11Button = 8;
constexpr int kFirstExtraEventButton = 3;

} // namespace

struct X11GrabSource::Pending
{
    TapEvent event;
    EventGrab grab;
    bool decided = false;
    bool expired = false;
    bool pass = true;
    // The event as the taps passed it on, when they changed it.
    std::optional<TapEvent> changed;
};

int X11GrabSource::x11Button(int eventButton)
{
    switch (eventButton) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 2;
    default:
        return eventButton >= kFirstExtraEventButton ? eventButton - kFirstExtraEventButton + kFirstExtraX11Button : 0;
    }
}

int X11GrabSource::eventButton(int x11Button)
{
    switch (x11Button) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    default:
        return x11Button >= kFirstExtraX11Button ? x11Button - kFirstExtraX11Button + kFirstExtraEventButton : -1;
    }
}

quint64 X11GrabSource::modifierFlags(quint16 x11State)
{
    quint64 flags = 0;
    for (const ModifierPair& m : kModifiers)
        if (x11State & m.x11)
            flags |= m.flag;
    return flags;
}

quint16 X11GrabSource::x11Modifiers(quint64 flags)
{
    quint16 mods = 0;
    for (const ModifierPair& m : kModifiers)
        if (flags & m.flag)
            mods |= m.x11;
    return mods;
}

X11GrabSource::X11GrabSource(EventTapChain& chain, const QString& displayName, int decisionTimeoutMs,
                             QObject* parent)
    : QObject(parent), m_chain(chain), m_timeoutMs(decisionTimeoutMs)
{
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
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_wakeWindow, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(c);
    m_reader = std::thread([this] { readEvents(); });
    m_chain.setGrabsChangedHandler([this] { applyGrabs(); });
    applyGrabs();
}

X11GrabSource::~X11GrabSource()
{
    if (!m_connection)
        return;
    m_chain.setGrabsChangedHandler({});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_decided.notify_all();
    xcb_client_message_event_t wake = {};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = m_wakeWindow;
    xcb_send_event(m_connection, 0, m_wakeWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(m_connection);
    m_reader.join();
    xcb_disconnect(m_connection);
}

void X11GrabSource::setKeyCodeMapping(std::function<int(int)> toX11, std::function<int(int)> fromX11)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_toX11Key = std::move(toX11);
        m_fromX11Key = std::move(fromX11);
    }
    applyGrabs();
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
    for (const EventGrab& g : grabs) {
        if (g.kind == EventGrab::Kind::Keyboard) {
            keyboard = true;
            continue;
        }
        const quint16 mods = x11Modifiers(g.modifiers);
        for (quint16 lockMods : kLockCombinations) {
            xcb_void_cookie_t cookie;
            if (g.kind == EventGrab::Kind::Button) {
                const int button = x11Button(g.button);
                if (!button)
                    break;
                cookie = xcb_grab_button_checked(c, 0, m_root,
                                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                                 XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE,
                                                 XCB_CURSOR_NONE, uint8_t(button), mods | lockMods);
            } else {
                const int key = m_toX11Key ? m_toX11Key(g.keyCode) : 0;
                if (key <= 0)
                    break;
                cookie = xcb_grab_key_checked(c, 0, m_root, mods | lockMods, xcb_keycode_t(key), XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_SYNC);
            }
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                // Another client holds this combination.
                qCWarning(lcGrab) << "grab refused by the server, error" << error->error_code;
                std::free(error);
                break;
            }
        }
    }
    if (keyboard && !m_keyboardGrabbed) {
        X11Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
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
    const bool key = t == TapEventType::KeyDown || t == TapEventType::KeyUp;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (key && m_keyboardGrabbed)
        return true;
    const quint64 mods = event.flags() & (kShift | kControl | kOption | kCommand);
    for (const EventGrab& g : m_chain.grabs()) {
        if (g.modifiers != mods)
            continue;
        if (g.kind == EventGrab::Kind::Button && (t == TapEventType::LeftMouseDown || t == TapEventType::RightMouseDown
                                                  || t == TapEventType::OtherMouseDown)
            && event.integerValueField(TapEventField::MouseEventButtonNumber) == g.button)
            return true;
        if (g.kind == EventGrab::Kind::Key && t == TapEventType::KeyDown && m_toX11Key
            && event.integerValueField(TapEventField::KeyboardEventKeycode) == g.keyCode)
            return true;
    }
    return false;
}

void X11GrabSource::observe(const TapEvent& event)
{
    if (coveredByGrab(event))
        return;
    TapEvent copy = event;
    m_chain.deliver(copy);
}

// ---- the reader thread ---------------------------------------------------------------

TapEvent X11GrabSource::tapEventFor(const xcb_generic_event_t* event) const
{
    const uint8_t type = event->response_type & 0x7f;
    TapEvent e;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(event);
        const int button = eventButton(b->detail);
        const bool down = type == XCB_BUTTON_PRESS;
        e.setType(button == 0   ? (down ? TapEventType::LeftMouseDown : TapEventType::LeftMouseUp)
                  : button == 1 ? (down ? TapEventType::RightMouseDown : TapEventType::RightMouseUp)
                                : (down ? TapEventType::OtherMouseDown : TapEventType::OtherMouseUp));
        e.setIntegerValueField(TapEventField::MouseEventButtonNumber, button);
        e.setIntegerValueField(TapEventField::MouseEventClickState, 1);
        e.setLocation(QPointF(b->root_x, b->root_y));
        e.setFlags(modifierFlags(b->state));
        e.setTimestamp(quint64(b->time) * 1000000);
    } else {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(event);
        e.setType(type == XCB_KEY_PRESS ? TapEventType::KeyDown : TapEventType::KeyUp);
        const int code = m_fromX11Key ? m_fromX11Key(k->detail) : k->detail;
        e.setIntegerValueField(TapEventField::KeyboardEventKeycode, code);
        e.setLocation(QPointF(k->root_x, k->root_y));
        e.setFlags(modifierFlags(k->state));
        e.setTimestamp(quint64(k->time) * 1000000);
    }
    return e;
}

void X11GrabSource::readEvents()
{
    while (xcb_generic_event_t* raw = xcb_wait_for_event(m_connection)) {
        X11Reply<xcb_generic_event_t> event(raw);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE
            && reinterpret_cast<const xcb_client_message_event_t*>(raw)->window == m_wakeWindow)
            break;
        bool keyboardGrabbed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            keyboardGrabbed = m_keyboardGrabbed;
        }
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && keyboardGrabbed) {
            // The whole keyboard is the program's: every key goes through the chain
            // (once: observe() skips the raw stream's copy), and on to the program's own
            // focused window, which the grab would otherwise leave without keys.
            TapEvent e = tapEventFor(raw);
            xcb_key_press_event_t key = *reinterpret_cast<const xcb_key_press_event_t*>(raw);
            QMetaObject::invokeMethod(
                this,
                [this, e, key]() mutable {
                    m_chain.deliver(e);
                    forwardToOwnWindow(key);
                },
                Qt::QueuedConnection);
            continue;
        }
        if (type == XCB_BUTTON_PRESS || type == XCB_KEY_PRESS)
            handleGrabbedPress(raw);
        // Releases of a grabbed button reach the chain through the raw stream.
    }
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
    pending->grab.kind = button ? EventGrab::Kind::Button : EventGrab::Kind::Key;
    pending->grab.modifiers = pending->event.flags();
    if (button)
        pending->grab.button = int(pending->event.integerValueField(TapEventField::MouseEventButtonNumber));
    else
        pending->grab.keyCode = int(pending->event.integerValueField(TapEventField::KeyboardEventKeycode));

    QMetaObject::invokeMethod(this, [this, pending] { decide(pending); }, Qt::QueuedConnection);

    bool pass = true;
    std::optional<TapEvent> changed;
    std::function<void(const TapEvent&)> repost;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool decided = m_decided.wait_for(lock, std::chrono::milliseconds(m_timeoutMs),
                                                [&] { return pending->decided || m_stopping; });
        if (!decided || !pending->decided) {
            pending->expired = true;
        } else {
            pass = pending->pass;
            changed = pending->changed;
            repost = m_repost;
        }
    }
    // A changed press can only be made by dropping the original and posting the change.
    const bool drop = !pass || (changed && repost);
    const uint8_t mode = button ? (drop ? XCB_ALLOW_ASYNC_POINTER : XCB_ALLOW_REPLAY_POINTER)
                                : (drop ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD);
    xcb_allow_events(m_connection, mode, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    if (pass && changed && repost)
        repost(*changed);
}

void X11GrabSource::decide(const std::shared_ptr<Pending>& pending)
{
    bool expired;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        expired = pending->expired;
    }
    if (!expired) {
        TapEvent e = pending->event;
        const bool pass = m_chain.deliver(e);
        std::lock_guard<std::mutex> lock(m_mutex);
        expired = pending->expired;
        if (!expired) {
            pending->decided = true;
            pending->pass = pass;
            if (pass && !(e == pending->event))
                pending->changed = e;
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

#include "platform/x11/X11Connection.h"

#include <QStringDecoder>

#include <xcb/xinput.h>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace pvl {

namespace {

// STRING is Latin-1 by the book, but many programs store UTF-8 in it: bytes that are
// valid UTF-8 are read as such, others as Latin-1. Malformed UTF-8 in a UTF8_STRING
// becomes replacement characters.
QString decodeText(const QByteArray& bytes, bool typedAsLatin1)
{
    if (!typedAsLatin1)
        return QString::fromUtf8(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

void sendWakeMessage(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = window;
    wake.type = XCB_ATOM_NONE;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(connection);
}

X11Connection::X11Connection(const QString& displayName, QObject* parent) : QObject(parent)
{
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_displayName = displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayName;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_screen = it.rem ? it.data : nullptr;
    m_screenNumber = screenNumber;

    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    m_xinputOpcode = xinput && xinput->present ? xinput->major_opcode : 0;

    // Events are read on a thread of their own, which blocks on the connection, and are
    // handed to the subscribers on the owning thread. Waiting for a reply on any thread
    // never strands an event: xcb hands every event to the one waiting reader.
    m_wakeWindow = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_wakeWindow, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(c);
    m_reader = std::thread([this] { readEvents(); });
}

X11Connection::~X11Connection()
{
    if (!m_connection)
        return;
    // A message to our own window ends the reader's wait.
    sendWakeMessage(m_connection, m_wakeWindow);
    m_reader.join();
    xcb_disconnect(m_connection);
}

xcb_atom_t X11Connection::atom(const char* name)
{
    const QByteArray key(name);
    {
        std::lock_guard<std::mutex> lock(m_atomMutex);
        auto it = m_atoms.constFind(key);
        if (it != m_atoms.constEnd())
            return *it;
    }
    internAtoms({name});
    std::lock_guard<std::mutex> lock(m_atomMutex);
    return m_atoms.value(key, XCB_ATOM_NONE);
}

void X11Connection::internAtoms(const QList<const char*>& names)
{
    if (!m_connection)
        return;
    QList<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const char* n : names)
        cookies << xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(n)), n);
    for (qsizetype i = 0; i < names.size(); ++i) {
        X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
        if (!reply)
            continue;
        std::lock_guard<std::mutex> lock(m_atomMutex);
        m_atoms.insert(QByteArray(names[i]), reply->atom);
    }
}

QString X11Connection::atomName(xcb_atom_t atom)
{
    if (!m_connection || atom == XCB_ATOM_NONE)
        return {};
    X11Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    if (!reply)
        return {};
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

X11Connection::SubscriptionId X11Connection::subscribe(EventHandler handler)
{
    const SubscriptionId id = m_nextSubscription++;
    m_subscribers.emplace(id, std::make_shared<EventHandler>(std::move(handler)));
    return id;
}

void X11Connection::unsubscribe(SubscriptionId id)
{
    m_subscribers.erase(id);
}

void X11Connection::readEvents()
{
    std::vector<std::shared_ptr<xcb_generic_event_t>> batch;
    while (xcb_generic_event_t* first = xcb_wait_for_event(m_connection)) {
        // A key's raw event reaches this connection just before the server writes the
        // key event itself to the connection of a passive grab. Woken on the server's
        // processor, this reader would run ahead of the server and hold the grabbed
        // key back; yielding once lets the server finish writing the key first
        // (nothing happens when the processor has nothing else to run).
        if (isRawKeyEvent(first))
            sched_yield();
        // The events read together are handled as one batch: one pointer query serves
        // all of them.
        batch.clear();
        batch.emplace_back(first, X11Free());
        while (xcb_generic_event_t* more = xcb_poll_for_queued_event(m_connection))
            batch.emplace_back(more, X11Free());
        std::shared_ptr<const EventCheck> pointerCheck;
        {
            std::lock_guard<std::mutex> lock(m_pointerMutex);
            pointerCheck = m_pointerCheck;
        }
        std::vector<bool> wantsPointer(batch.size(), false);
        std::optional<QPoint> pointer;
        if (pointerCheck) {
            for (std::size_t i = 0; i < batch.size(); ++i)
                wantsPointer[i] = batch[i]->response_type != 0 && (*pointerCheck)(batch[i].get());
            if (std::find(wantsPointer.begin(), wantsPointer.end(), true) != wantsPointer.end()) {
                X11Reply<xcb_query_pointer_reply_t> reply(
                    xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root()), nullptr));
                if (reply)
                    pointer = QPoint(reply->root_x, reply->root_y);
            }
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const std::shared_ptr<xcb_generic_event_t>& event = batch[i];
            xcb_generic_event_t* raw = event.get();
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(raw);
            if ((raw->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->window == m_wakeWindow)
                return;
            // Errors of requests nobody waits for (a window that vanished before our
            // request reached the server) are expected and dropped.
            if (raw->response_type == 0)
                continue;
            {
                std::lock_guard<std::mutex> lock(m_waitMutex);
                bool any = false;
                for (auto& [id, waiter] : m_waiters)
                    if (!waiter.passed && waiter.check(raw))
                        any = waiter.passed = true;
                if (any)
                    m_waitChanged.notify_all();
            }
            const std::optional<QPoint> at = wantsPointer[i] ? pointer : std::nullopt;
            QMetaObject::invokeMethod(
                this, [this, event, at] { deliver(event.get(), at); }, Qt::QueuedConnection);
        }
    }
}

bool X11Connection::isRawKeyEvent(const xcb_generic_event_t* event) const
{
    if (!m_xinputOpcode || (event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    return generic->extension == m_xinputOpcode &&
        (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE);
}

void X11Connection::deliver(const xcb_generic_event_t* event, std::optional<QPoint> pointer)
{
    // A copy of the handlers: a handler may (un)subscribe while the event runs.
    std::vector<std::shared_ptr<EventHandler>> handlers;
    handlers.reserve(m_subscribers.size());
    for (const auto& entry : m_subscribers)
        handlers.push_back(entry.second);
    // A handler that runs an event loop of its own may see another event delivered.
    const std::optional<QPoint> outer = std::exchange(m_deliveredPointer, pointer);
    for (const auto& h : handlers)
        (*h)(event);
    m_deliveredPointer = outer;
}

void X11Connection::setPointerTracking(EventCheck check)
{
    std::lock_guard<std::mutex> lock(m_pointerMutex);
    m_pointerCheck = check ? std::make_shared<const EventCheck>(std::move(check)) : nullptr;
}

X11Connection::WaitId X11Connection::expectEvent(EventCheck check)
{
    std::lock_guard<std::mutex> lock(m_waitMutex);
    const WaitId id = m_nextWait++;
    m_waiters.emplace(id, Waiter{std::move(check), false});
    return id;
}

bool X11Connection::waitForEvent(WaitId id, int timeoutMs)
{
    flush();
    std::unique_lock<std::mutex> lock(m_waitMutex);
    const bool passed = m_waitChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        auto it = m_waiters.find(id);
        return it == m_waiters.end() || it->second.passed;
    });
    m_waiters.erase(id);
    return passed;
}

void X11Connection::flush()
{
    if (m_connection)
        xcb_flush(m_connection);
}

void X11Connection::addEventMask(xcb_window_t window, uint32_t mask)
{
    if (!m_connection)
        return;
    uint32_t combined;
    {
        std::lock_guard<std::mutex> lock(m_maskMutex);
        combined = m_eventMasks.value(window, 0) | mask;
        if (combined == m_eventMasks.value(window, 0) && m_eventMasks.contains(window))
            return;
        m_eventMasks.insert(window, combined);
    }
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &combined);
    xcb_flush(m_connection);
}

uint8_t X11Connection::extensionFirstEvent(xcb_extension_t* extension)
{
    if (!m_connection)
        return 0;
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(m_connection, extension);
    return data && data->present ? data->first_event : 0;
}

bool X11Connection::hasExtension(xcb_extension_t* extension)
{
    if (!m_connection)
        return false;
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(m_connection, extension);
    return data && data->present;
}

std::optional<X11Connection::Property> X11Connection::property(xcb_window_t window, xcb_atom_t property,
                                                               xcb_atom_t type, quint32 maxBytes)
{
    if (!m_connection || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
        return std::nullopt;
    const uint32_t longLength = (maxBytes + 3) / 4;
    xcb_generic_error_t* error = nullptr;
    X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, longLength), &error));
    std::free(error); // BadWindow: the window is gone
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    Property p;
    p.type = reply->type;
    p.format = reply->format;
    const int length = xcb_get_property_value_length(reply.get());
    if (length > 0)
        p.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), qMin(length, int(maxBytes)));
    return p;
}

QList<quint32> X11Connection::cardinals(xcb_window_t window, xcb_atom_t prop)
{
    const auto p = property(window, prop);
    QList<quint32> values;
    // An empty property leaves the list without storage: memcpy gets no null pointer.
    if (!p || p->format != 32 || p->data.size() < 4)
        return values;
    const qsizetype n = p->data.size() / 4;
    values.resize(n);
    std::memcpy(values.data(), p->data.constData(), size_t(n) * 4);
    return values;
}

std::optional<quint32> X11Connection::cardinal(xcb_window_t window, xcb_atom_t prop)
{
    const QList<quint32> values = cardinals(window, prop);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

std::optional<QString> X11Connection::text(xcb_window_t window, xcb_atom_t prop)
{
    const auto p = property(window, prop);
    if (!p || p->format != 8)
        return std::nullopt;
    QByteArray bytes = p->data;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return decodeText(bytes, p->type == XCB_ATOM_STRING);
}

QStringList X11Connection::texts(xcb_window_t window, xcb_atom_t prop)
{
    const auto p = property(window, prop);
    QStringList out;
    if (!p || p->format != 8)
        return out;
    QByteArray data = p->data;
    if (data.endsWith('\0'))
        data.chop(1);
    for (const QByteArray& part : data.split('\0'))
        out << decodeText(part, p->type == XCB_ATOM_STRING);
    return out;
}

} // namespace pvl

/*
 * Fetches the contents of another client's X selection without blocking the caller. Requests are
 * queued under a mutex and taken one by one by a worker thread, which asks the owner for its
 * TARGETS, lets the request's choice pick among them, and converts each pick into a property on a
 * hidden window. Small data is read from that property at once, large data piece by piece. Every
 * wait for the owner goes through one event loop with a deadline. The constructor uses the
 * connection and the atom caches before it starts the thread; from then on only the thread does,
 * until it is joined, so they need no lock.
 */
#include "platform/x11/X11SelectionReader.h"

#include "platform/core/MainThread.h"
#include "platform/x11/X11Connection.h"

#include <QElapsedTimer>

#include <poll.h>

#include <cstdlib>

namespace pvl {

namespace {

constexpr const char* kPropertyName = "PVL_SELECTION";

// A monotonic clock, so deadlines don't move when the system time is changed.
QElapsedTimer& clockSinceStart()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

qint64 nowMs()
{
    return clockSinceStart().elapsed();
}

} // namespace

X11SelectionReader::X11SelectionReader(const QString& displayName)
{
    int screenNumber = 0;
    const QByteArray name = displayName.toLocal8Bit();
    // A null name makes xcb use DISPLAY. The call returns an object even when connecting fails,
    // and that object must still be disconnected.
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the display's default screen: number 0 takes no step, number 1 takes one. Running
    // out of screens leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_window = xcb_generate_id(m_connection);
    // Unmapped and input-only: it only receives the converted data in its property and
    // hears of each new increment.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    m_property = atom(QString::fromLatin1(kPropertyName));
    m_incr = atom(QStringLiteral("INCR"));
    xcb_flush(m_connection);
    nowMs();
    m_thread = std::thread([this] { run(); });
}

X11SelectionReader::~X11SelectionReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The flag is looked at only between requests, so a read under way is finished first. The
    // connection is closed after the join because the thread uses it until then.
    if (m_thread.joinable())
        m_thread.join();
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11SelectionReader::read(const QString& selection, Choice choice, Completion done)
{
    if (!m_connection) {
        // Posted rather than called here, so done does not run inside read() on this path either.
        MainThread::post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({selection, std::move(choice), std::move(done)});
    }
    m_wake.notify_one();
}

void X11SelectionReader::run()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            // The condition is checked before sleeping, so a request queued while the thread was
            // busy is not missed.
            m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
            if (m_stopping)
                return;
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        // Runs with the mutex released, so read() can queue more requests while an owner is slow
        // to answer.
        std::optional<Targets> targets = readNow(request);
        MainThread::post(
            [done = std::move(request.done), targets = std::move(targets)]() mutable { done(std::move(targets)); });
    }
}

std::optional<X11SelectionReader::Targets> X11SelectionReader::readNow(const Request& request)
{
    const xcb_atom_t selection = atom(request.selection);
    {
        X11Reply<xcb_get_selection_owner_reply_t> owner{
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr)};
        if (!owner || owner->owner == XCB_NONE)
            return std::nullopt;
    }
    // The answer is an array of 32-bit atoms: 12 bytes are three targets.
    const std::optional<QByteArray> list = convert(selection, atom(QStringLiteral("TARGETS")));
    if (!list)
        return std::nullopt;
    QStringList offered;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(list->constData());
    for (qsizetype i = 0; i < list->size() / qsizetype(sizeof(xcb_atom_t)); ++i)
        if (const QString name = atomName(atoms[i]); !name.isEmpty())
            offered << name;
    Targets out;
    // Without a choice, everything offered is read. The choice runs on this thread, not the main
    // one. A target that is refused or times out is left out while the others are kept, so the
    // list can be empty; each silent target costs its own kTimeoutMs.
    for (const QString& target : request.choice ? request.choice(offered) : offered)
        if (std::optional<QByteArray> data = convert(selection, atom(target)))
            out.append({target, *data});
    return out;
}

std::optional<QByteArray> X11SelectionReader::convert(xcb_atom_t selection, xcb_atom_t target)
{
    // Clears what an earlier conversion may have left, so the property holds only the new answer.
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_convert_selection(m_connection, m_window, selection, target, m_property, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    xcb_atom_t property = XCB_NONE;
    {
        X11Reply<xcb_generic_event_t> event{waitFor(
            [&](const xcb_generic_event_t* e) {
                // The owner delivers this event with SendEvent, which sets the top bit of the
                // type: 31 arrives as 159 and is masked back to 31.
                if ((e->response_type & ~0x80) != XCB_SELECTION_NOTIFY)
                    return false;
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
                // The target is compared too, so a late answer to an earlier conversion that timed
                // out isn't taken for another target's.
                return notify->requestor == m_window && notify->selection == selection && notify->target == target;
            },
            nowMs() + kTimeoutMs)};
        if (!event)
            return std::nullopt;
        property = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property;
    }
    // The owner refused the target.
    if (property == XCB_NONE)
        return std::nullopt;
    // Read whole and deleted: for an incremental transfer, the deletion asks for the
    // first increment.
    X11Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr)};
    if (!reply)
        return std::nullopt;
    // Here the property holds only a size hint, not data. The notification of its creation came
    // before the SelectionNotify and was dropped by the wait above; left in the queue, it would
    // make readIncrements() find a deleted property and end with nothing.
    if (reply->type == m_incr)
        return readIncrements();
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Each increment gets a fresh deadline, so a long transfer may last well beyond kTimeoutMs as long
// as the owner keeps sending. A gap that is too long discards what was gathered.
std::optional<QByteArray> X11SelectionReader::readIncrements()
{
    QByteArray all;
    for (;;) {
        X11Reply<xcb_generic_event_t> event{waitFor(
            [&](const xcb_generic_event_t* e) {
                if ((e->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
                    return false;
                // Deleting the property raises a notification as well, so only new values count.
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return notify->window == m_window && notify->atom == m_property &&
                    notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            nowMs() + kTimeoutMs)};
        if (!event)
            return std::nullopt;
        // The delete argument is 1: removing the property tells the owner to write the next
        // increment. The server deletes only when nothing is left unread, hence the largest
        // length, counted in units of four bytes.
        X11Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr)};
        if (!reply)
            return std::nullopt;
        const int length = xcb_get_property_value_length(reply.get());
        // An empty increment ends the transfer.
        if (length == 0)
            return all;
        all.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    }
}

// The caller owns the event returned and must free it; null means the deadline passed or the
// connection broke.
xcb_generic_event_t* X11SelectionReader::waitFor(const std::function<bool(const xcb_generic_event_t*)>& check,
                                                 qint64 deadlineMs)
{
    for (;;) {
        // Empties xcb's own queue before sleeping: an event read from the socket along with an
        // earlier reply would not wake poll().
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if (check(event))
                return event;
            std::free(event);
        }
        // A broken connection could keep poll() returning at once, and the loop would spin until
        // the deadline.
        if (xcb_connection_has_error(m_connection))
            return nullptr;
        // Worked out anew each round, so unrelated events don't prolong the wait: with a deadline
        // of 2500, a wake-up at 2100 leaves 400 ms.
        const qint64 left = deadlineMs - nowMs();
        if (left <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&fd, 1, int(left));
    }
}

xcb_atom_t X11SelectionReader::atom(const QString& name)
{
    if (const auto it = m_atoms.constFind(name); it != m_atoms.cend())
        return *it;
    const QByteArray bytes = name.toUtf8();
    X11Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(bytes.size()), bytes.constData()), nullptr)};
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    // A failed request isn't cached, so the next call asks again.
    if (value != XCB_NONE) {
        m_atoms.insert(name, value);
        m_names.insert(value, name);
    }
    return value;
}

QString X11SelectionReader::atomName(xcb_atom_t value)
{
    if (const auto it = m_names.constFind(value); it != m_names.cend())
        return *it;
    X11Reply<xcb_get_atom_name_reply_t> reply{
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr)};
    if (!reply)
        return {};
    const QString name =
        QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    // Filling both tables spares a round trip when readNow() turns a chosen name back into its
    // atom.
    m_atoms.insert(name, value);
    m_names.insert(value, name);
    return name;
}

} // namespace pvl

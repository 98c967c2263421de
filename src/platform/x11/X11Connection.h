#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pvl {

// Owns what xcb hands back (replies, events): they are freed with free().
struct X11Free
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using X11Reply = std::unique_ptr<T, X11Free>;

// Sends a client message to a window of the connection's own and flushes: a reader
// thread blocked on the connection wakes with it, and takes it as the sign to end.
void sendWakeMessage(xcb_connection_t* connection, xcb_window_t window);

// The program's one connection to the X server, shared by every X11 back end (the
// desktop, events, windows): it owns the xcb connection, caches interned atoms, and
// reads the server's events on a thread of its own, handing each event to the
// subscribers, in order of subscription, on the Qt event loop of the thread that opened
// the connection. Requests may be made from any
// thread (xcb is thread-safe); events are delivered on the owning thread only.
//
// Everything read from other clients' windows goes through the property readers below,
// which bound the length they read and treat a window that vanished mid-query as a
// missing value, never as an error.
class X11Connection : public QObject
{
    Q_OBJECT
public:
    using EventHandler = std::function<void(const xcb_generic_event_t* event)>;
    using SubscriptionId = quint64;
    using EventCheck = std::function<bool(const xcb_generic_event_t* event)>;

    // The longest property value read, in bytes; longer values are cut there.
    static constexpr quint32 kMaxPropertyBytes = 64 * 1024;

    // Connects to the display (the DISPLAY variable when empty); isConnected() tells
    // whether that worked.
    explicit X11Connection(const QString& displayName = QString(), QObject* parent = nullptr);
    ~X11Connection() override;

    bool isConnected() const { return m_connection != nullptr; }
    xcb_connection_t* connection() const { return m_connection; }
    const xcb_screen_t* screen() const { return m_screen; }
    // The number of the screen the display name chose (":0.1" is 1).
    int screenNumber() const { return m_screenNumber; }
    xcb_window_t root() const { return m_screen ? m_screen->root : xcb_window_t(XCB_WINDOW_NONE); }
    QString displayName() const { return m_displayName; }

    // The atom of the name, interned once and cached; XCB_ATOM_NONE on failure.
    xcb_atom_t atom(const char* name);
    // Interns several names with one round trip (a warm-up for the back ends' atoms).
    void internAtoms(const QList<const char*>& names);
    // The name of an atom; empty when the server does not know it.
    QString atomName(xcb_atom_t atom);

    // Calls the handler with every event from now on (on the owning thread), until
    // unsubscribe(). Handlers may subscribe and unsubscribe while an event is handled.
    SubscriptionId subscribe(EventHandler handler);
    void unsubscribe(SubscriptionId id);
    // Sends the queued requests to the server.
    void flush();

    // ---- The pointer's position with the events that need it
    // Events that passed the check (run on the reader thread) come with the pointer's
    // position on the root window: the reader asks the server once for all the events it
    // read together, so the owning thread never waits for a reply per event. The
    // position is the one after those events. An empty check ends it.
    void setPointerTracking(EventCheck check);
    // During the delivery of such an event, the position read with it; nothing for other
    // events (owning thread).
    std::optional<QPoint> deliveredPointer() const { return m_deliveredPointer; }

    // ---- Waiting on the calling thread for an event
    // expectEvent registers a check that the reader thread runs on every event from now
    // on (before the subscribers see it); waitForEvent blocks until one passed or the
    // time-out ran out, and ends the registration. Registering before the request that
    // causes the event is sent means the event cannot slip by.
    using WaitId = quint64;
    WaitId expectEvent(EventCheck check);
    // True when an event passed the check in time.
    bool waitForEvent(WaitId id, int timeoutMs);

    // Asks for the events of the mask on a window, keeping what others asked for on it
    // through this connection (ORed in). A vanished window is ignored.
    void addEventMask(xcb_window_t window, uint32_t mask);
    // The first event code of an extension; 0 when the server lacks it.
    uint8_t extensionFirstEvent(xcb_extension_t* extension);
    // Whether the server has the extension. A request of a missing extension closes the
    // whole connection in xcb, so requests of optional extensions ask this first.
    bool hasExtension(xcb_extension_t* extension);

    // ---- Reading properties safely
    // The raw value of a property with its type and format; nothing when the window or
    // property does not exist.
    struct Property
    {
        xcb_atom_t type = XCB_ATOM_NONE;
        uint8_t format = 0;
        QByteArray data;
    };
    std::optional<Property> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type = XCB_ATOM_ANY,
                                     quint32 maxBytes = kMaxPropertyBytes);
    // A 32-bit list (CARDINAL, WINDOW, ATOM); empty when missing or of another format.
    QList<quint32> cardinals(xcb_window_t window, xcb_atom_t property);
    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property);
    // A text property: UTF8_STRING read as UTF-8 (malformed bytes become replacement
    // characters), STRING as UTF-8 where it is valid UTF-8, else as Latin-1; a NUL
    // byte ends the text.
    std::optional<QString> text(xcb_window_t window, xcb_atom_t property);
    // A list of NUL-separated texts (WM_CLASS, _XKB_RULES_NAMES).
    QStringList texts(xcb_window_t window, xcb_atom_t property);

private:
    void readEvents();
    // An XInput raw key press or release.
    bool isRawKeyEvent(const xcb_generic_event_t* event) const;
    void deliver(const xcb_generic_event_t* event, std::optional<QPoint> pointer);

    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
    QString m_displayName;
    xcb_window_t m_wakeWindow = XCB_WINDOW_NONE;
    // The major opcode of XInput; 0 when the server lacks it.
    uint8_t m_xinputOpcode = 0;
    std::thread m_reader;

    std::mutex m_atomMutex;
    QHash<QByteArray, xcb_atom_t> m_atoms;

    std::mutex m_maskMutex;
    QHash<xcb_window_t, uint32_t> m_eventMasks;

    struct Waiter
    {
        EventCheck check;
        bool passed = false;
    };
    std::mutex m_waitMutex;
    std::condition_variable m_waitChanged;
    std::map<WaitId, Waiter> m_waiters;
    WaitId m_nextWait = 1;

    std::mutex m_pointerMutex;
    std::shared_ptr<const EventCheck> m_pointerCheck;
    std::optional<QPoint> m_deliveredPointer;

    std::map<SubscriptionId, std::shared_ptr<EventHandler>> m_subscribers;
    SubscriptionId m_nextSubscription = 1;
};

} // namespace pvl

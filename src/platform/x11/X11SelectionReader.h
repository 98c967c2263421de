#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace pvl {

// Reads another client's selection (CLIPBOARD, PRIMARY) on a thread and a display
// connection of its own: the conversions wait for the owner to answer there, never on
// the main thread. Large contents come in increments (INCR). One read at a time, in the
// order asked; the answer is handed to the main thread.
class X11SelectionReader
{
public:
    // The data of each target read, in the order chosen.
    using Targets = QList<QPair<QString, QByteArray>>;
    // Picks from the targets the owner offers the ones to read.
    using Choice = std::function<QStringList(const QStringList& offered)>;
    // nullopt: no owner, or no answer within kTimeoutMs.
    using Completion = std::function<void(std::optional<Targets>)>;
    static constexpr int kTimeoutMs = 2000;

    // Connects to the display (DISPLAY when empty); isConnected() tells whether it did.
    explicit X11SelectionReader(const QString& displayName = QString());
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    // Asks for the selection's targets that choice picks; done runs on the main thread.
    void read(const QString& selection, Choice choice, Completion done);

private:
    struct Request
    {
        QString selection;
        Choice choice;
        Completion done;
    };
    void run();
    std::optional<Targets> readNow(const Request& request);
    // The data the owner converts the selection to; nullopt when it refuses or is silent.
    std::optional<QByteArray> convert(xcb_atom_t selection, xcb_atom_t target);
    std::optional<QByteArray> readIncrements();
    // The next event the check takes, waiting until the deadline; others are dropped.
    xcb_generic_event_t* waitFor(const std::function<bool(const xcb_generic_event_t*)>& check, qint64 deadlineMs);
    xcb_atom_t atom(const QString& name);
    QString atomName(xcb_atom_t atom);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_property = 0;
    xcb_atom_t m_incr = 0;
    QHash<QString, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QString> m_names;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace pvl

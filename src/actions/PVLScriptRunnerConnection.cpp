/*
 * Sends method calls to one bus service and gives every request a single outcome. resume(),
 * invalidate() and send() only post work to the object's thread, so the bus, the flags and the
 * pending map are used there without a lock. send() files a request under a number; a reply, a
 * failed call, the end of the service or invalidate() takes it out of the map, and whichever comes
 * first answers it. resume() has to be posted before send(), because a request that finds no bus
 * open is answered with nothing.
 */
#include "actions/PVLScriptRunnerConnection.h"

#include "platform/process/BusReading.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QThread>

#include <atomic>
#include <limits>

namespace {

QString nextBusName()
{
    // Atomic because connections may be constructed on different threads. The name must be unique:
    // connectToBus() hands back the existing connection when a name is already in use, and two
    // objects would then share one bus connection.
    static std::atomic<quint64> counter{0};
    return QStringLiteral("pvl-script-runner-%1").arg(++counter);
}

const QString kObjectPath = QStringLiteral("/");

} // namespace

PVLScriptRunnerConnection::PVLScriptRunnerConnection(const QString& serviceName, QThread* queue)
    : m_serviceName(serviceName), m_busName(nextBusName())
{
    // Works only because the object is made without a parent; Qt refuses to move an object that
    // has one.
    moveToThread(queue);
}

PVLScriptRunnerConnection::~PVLScriptRunnerConnection()
{
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_busName);
}

void PVLScriptRunnerConnection::resume()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A second resume() must not add another watcher, or each end of the service would be
            // reported twice.
            if (m_invalidated || m_bus)
                return;
            m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_busName);
            // Answers are released on the queue thread: large ones must not stall the
            // connection.
            pvl::keepBusReading(*m_bus);
            m_watcher =
                new QDBusServiceWatcher(m_serviceName, *m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
            connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                    &PVLScriptRunnerConnection::serviceEnded);
        },
        Qt::QueuedConnection);
}

void PVLScriptRunnerConnection::invalidate()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_invalidated)
                return;
            // Set before the waiting requests are answered: a request that one of those answers
            // sends is queued ahead of deleteLater(), so it still runs, finds the flag and fails
            // at once.
            m_invalidated = true;
            failAll(QDBusError(QDBusError::Disconnected,
                               QStringLiteral("The connection to %1 was ended").arg(m_serviceName)));
            if (m_invalidationHandler)
                m_invalidationHandler();
            deleteLater();
        },
        Qt::QueuedConnection);
}

void PVLScriptRunnerConnection::send(const QString& method, const QVariantList& arguments, Answer answer,
                                     ErrorHandler errorHandler)
{
    QMetaObject::invokeMethod(
        this,
        [this, method, arguments, answer = std::move(answer), errorHandler = std::move(errorHandler)]() mutable {
            const quint64 id = m_nextId++;
            // Filed before the checks so that fail() can find it and serve a call that never left
            // in the same way as one that failed on the bus.
            m_pending.emplace(id, Pending{std::move(answer), std::move(errorHandler)});
            if (m_invalidated || !m_bus || !m_bus->isConnected()) {
                fail(id,
                     m_bus ? m_bus->lastError()
                           : QDBusError(QDBusError::Disconnected, QStringLiteral("Not connected")));
                return;
            }
            QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, kObjectPath,
                                                               m_serviceName + QStringLiteral("Protocol"), method);
            call.setArguments(arguments);
            // No time-out of our own: a script may run as long as its limit allows.
            auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, std::numeric_limits<int>::max()), this);
            // The connection is both the watcher's parent and the context of this slot, so the
            // slot runs on the queue thread and cannot run once the connection is gone.
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, watcher] {
                watcher->deleteLater();
                const QDBusPendingReply<QString> reply = *watcher;
                if (reply.isError()) {
                    fail(id, reply.error());
                    return;
                }
                const auto found = m_pending.find(id);
                if (found == m_pending.end())
                    return; // already answered with nothing
                Answer done = std::move(found->second.answer);
                m_pending.erase(found);
                if (done)
                    done(reply.value());
            });
        },
        Qt::QueuedConnection);
}

void PVLScriptRunnerConnection::fail(quint64 id, const QDBusError& error)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return;
    // Taken out of the map before either handler runs, so the request cannot be answered a second
    // time. failAll() also relies on the removal for its loop to end.
    Pending pending = std::move(found->second);
    m_pending.erase(found);
    if (pending.errorHandler)
        pending.errorHandler(error);
    if (pending.answer)
        pending.answer(std::nullopt);
}

void PVLScriptRunnerConnection::failAll(const QDBusError& error)
{
    // The first entry is looked up afresh each round because fail() erases it. Numbers only rise,
    // so the oldest request fails first: with 3, 4 and 7 waiting, the order is 3, 4, 7.
    while (!m_pending.empty())
        fail(m_pending.begin()->first, error);
}

void PVLScriptRunnerConnection::serviceEnded()
{
    // Nothing waits for an answer from a process that is gone.
    failAll(QDBusError(QDBusError::NoReply, QStringLiteral("%1 ended before answering").arg(m_serviceName)));
    if (m_interruptionHandler)
        m_interruptionHandler();
}

/*
 * Asks the bus daemon which user and process stand behind a bus name and remembers the answers.
 * identify() serves a known name at once, joins a question already under way, or starts one
 * through m_lookup; answered() then stores a success and runs the callbacks that waited.
 * busLookup() builds a lookup that sends the call asynchronously and reads the reply with
 * busPeerFromCredentials().
 */
#include "platform/process/BusPeers.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace pvl {

QDBusMessage busCredentialsCall(const QString& busName)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionCredentials"));
    call << busName;
    return call;
}

std::optional<BusPeer> busPeerFromCredentials(const QDBusMessage& answer)
{
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    const QVariant first = answer.arguments().constFirst();
    // A map received over the bus sits in the variant as a QDBusArgument still to be demarshalled,
    // which toMap() would turn into an empty map.
    const QVariantMap credentials =
        first.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(first.value<QDBusArgument>()) : first.toMap();
    const QVariant uid = credentials.value(QStringLiteral("UnixUserID"));
    if (!uid.isValid())
        return std::nullopt;
    BusPeer peer;
    peer.uid = uid.toUInt();
    // Only the user is required: without a ProcessID entry the peer is still returned, with pid 0.
    peer.pid = credentials.value(QStringLiteral("ProcessID")).toLongLong();
    return peer;
}

BusPeerCache::BusPeerCache(Lookup lookup) : m_lookup(std::move(lookup)) { }

BusPeerCache::Lookup BusPeerCache::busLookup(QDBusConnection bus, QObject* context)
{
    QPointer<QObject> guard(context);
    return [bus, guard](const QString& uniqueName, Answer done) {
        if (!guard) {
            done(std::nullopt);
            return;
        }
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(busCredentialsCall(uniqueName)), guard.data());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, guard.data(), [watcher, done = std::move(done)] {
            watcher->deleteLater();
            done(busPeerFromCredentials(watcher->reply()));
        });
    };
}

void BusPeerCache::identify(const QString& uniqueName, Answer done)
{
    const auto known = m_known.constFind(uniqueName);
    if (known != m_known.constEnd()) {
        done(*known);
        return;
    }
    auto waiting = m_waiting.find(uniqueName);
    if (waiting != m_waiting.end()) {
        waiting->append(std::move(done));
        return;
    }
    // Listed before the lookup starts, because a lookup may answer within the call, as busLookup()
    // does once its context is gone; answered() must find the callback by then.
    m_waiting.insert(uniqueName, {std::move(done)});
    m_lookup(uniqueName, [this, uniqueName](const std::optional<BusPeer>& peer) { answered(uniqueName, peer); });
}

void BusPeerCache::answered(const QString& uniqueName, const std::optional<BusPeer>& peer)
{
    if (peer && !m_known.contains(uniqueName)) {
        m_known.insert(uniqueName, *peer);
        m_order.push_back(uniqueName);
        // Drops by age of insertion, not by last use: the 257th name pushes out the first.
        while (qsizetype(m_order.size()) > kCapacity) {
            m_known.remove(m_order.front());
            m_order.pop_front();
        }
    }
    // Taken out before any callback runs, so one that calls identify() for the same name after a
    // failure starts a new question instead of growing the list being walked.
    const QList<Answer> waiting = m_waiting.take(uniqueName);
    for (const Answer& done : waiting)
        done(peer);
}

} // namespace pvl

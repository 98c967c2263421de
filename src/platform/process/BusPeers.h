#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class QDBusMessage;
class QObject;

namespace pvl {

// Who is at the other end of a bus connection, as the bus daemon vouches for it: the
// user and the process that opened the connection.
struct BusPeer
{
    quint32 uid = 0;
    qint64 pid = 0;
    bool operator==(const BusPeer&) const = default;
};

// The call that asks the bus daemon for the credentials of the connection with the
// given unique name (or of the current owner of a well-known name), and its answer
// read: nothing for an error or an answer without a user.
QDBusMessage busCredentialsCall(const QString& busName);
std::optional<BusPeer> busPeerFromCredentials(const QDBusMessage& answer);

// The credentials of the peers that call one connection, asked without blocking and kept
// per unique name: a unique name is never given out twice on a bus, so what was learnt
// about it stays true for as long as the bus runs. Calls from one name are answered in
// the order they were asked, also while the first question is still out; a failed
// question is not kept, so the next call asks again. The newest kCapacity names are kept.
// Used on one thread.
class BusPeerCache
{
public:
    static constexpr qsizetype kCapacity = 256;

    using Answer = std::function<void(const std::optional<BusPeer>& peer)>;
    // Asks for the credentials of a unique name and calls done once with them.
    using Lookup = std::function<void(const QString& uniqueName, Answer done)>;

    explicit BusPeerCache(Lookup lookup);
    // The bus daemon of the connection asked asynchronously; the answers arrive on the
    // thread of context and are dropped when it goes.
    static Lookup busLookup(QDBusConnection bus, QObject* context);

    // Calls done with the caller's credentials: at once when they are known, else once
    // the bus has answered.
    void identify(const QString& uniqueName, Answer done);

private:
    void answered(const QString& uniqueName, const std::optional<BusPeer>& peer);

    Lookup m_lookup;
    QHash<QString, BusPeer> m_known;
    std::deque<QString> m_order; // oldest first
    QHash<QString, QList<Answer>> m_waiting;
};

} // namespace pvl

#pragma once

#include "platform/core/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace pvl {

// Notifications between processes of the user session: distributed notifications carry
// a name, an object string and a user-info dictionary; Darwin notifications carry only
// a name. Handlers run on the main thread.
class DistributedNotificationCenter
{
public:
    using Handler = std::function<void(const QString& name, const QString& object, const QVariantMap& userInfo)>;
    using DarwinHandler = std::function<void(const QString& name)>;

    virtual ~DistributedNotificationCenter() = default;

    // An empty name observes every distributed notification.
    virtual ObserverId addObserver(const QString& name, Handler handler) = 0;
    virtual void post(const QString& name, const QString& object = {}, const QVariantMap& userInfo = {}) = 0;

    virtual ObserverId addDarwinObserver(const QString& name, DarwinHandler handler) = 0;
    virtual void postDarwin(const QString& name) = 0;

    virtual void removeObserver(ObserverId id) = 0;

    // The program's centre (never null): a process-local in-memory one until the
    // application installs the session-bus centre; tests install their own.
    static DistributedNotificationCenter& shared();
    static void setShared(DistributedNotificationCenter* center);
};

class InMemoryDistributedCenter;

// Stands in for the session bus in tests: every centre attached to one bus sees what
// any of them posts (itself included), as separate processes would. Delivery is
// synchronous on the posting thread.
class InMemoryNotificationBus
{
public:
    void attach(InMemoryDistributedCenter* c);
    void detach(InMemoryDistributedCenter* c);
    void deliver(bool darwin, const QString& name, const QString& object, const QVariantMap& userInfo);

    struct Posted
    {
        bool darwin;
        QString name;
        QString object;
        QVariantMap userInfo;
    };
    // Everything posted on this bus, in order.
    std::vector<Posted> log() const;

private:
    mutable std::mutex m_mutex;
    std::set<InMemoryDistributedCenter*> m_centers;
    std::vector<Posted> m_log;
};

class InMemoryDistributedCenter : public DistributedNotificationCenter
{
public:
    explicit InMemoryDistributedCenter(InMemoryNotificationBus* bus);
    ~InMemoryDistributedCenter() override;

    ObserverId addObserver(const QString& name, Handler handler) override;
    void post(const QString& name, const QString& object = {}, const QVariantMap& userInfo = {}) override;
    ObserverId addDarwinObserver(const QString& name, DarwinHandler handler) override;
    void postDarwin(const QString& name) override;
    void removeObserver(ObserverId id) override;

    void receive(bool darwin, const QString& name, const QString& object, const QVariantMap& userInfo);

private:
    struct Entry
    {
        bool darwin;
        QString name;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<DarwinHandler> darwinHandler;
    };
    InMemoryNotificationBus* m_bus;
    std::mutex m_mutex;
    std::map<ObserverId, Entry> m_entries;
    ObserverId m_nextId = 1;
};

// Distributed and Darwin notifications as signals on the D-Bus session bus:
//   interface "org.pivolan.DistributedNotification", member "Posted",
//     arguments (string name, string object, string user info as a JSON object);
//   interface "org.pivolan.DarwinNotification", member "Posted", argument (string name).
// Any process may send them, e.g.
//   dbus-send --session --type=signal / org.pivolan.DistributedNotification.Posted
//     string:NAME string:OBJECT string:{}
class DBusDistributedCenter : public QObject, public DistributedNotificationCenter
{
    Q_OBJECT
public:
    static constexpr const char* kDistributedInterface = "org.pivolan.DistributedNotification";
    static constexpr const char* kDarwinInterface = "org.pivolan.DarwinNotification";
    static constexpr const char* kObjectPath = "/org/pivolan/Notifications";

    DBusDistributedCenter();
    ~DBusDistributedCenter() override;
    // False when no session bus could be reached.
    bool isConnected() const { return m_connected; }

    ObserverId addObserver(const QString& name, Handler handler) override;
    void post(const QString& name, const QString& object = {}, const QVariantMap& userInfo = {}) override;
    ObserverId addDarwinObserver(const QString& name, DarwinHandler handler) override;
    void postDarwin(const QString& name) override;
    void removeObserver(ObserverId id) override;

private slots:
    void onDistributed(const QString& name, const QString& object, const QString& userInfoJson);
    void onDarwin(const QString& name);

private:
    InMemoryNotificationBus m_localBus;
    InMemoryDistributedCenter m_local{&m_localBus}; // dispatch table for received signals
    bool m_connected = false;
};

} // namespace pvl

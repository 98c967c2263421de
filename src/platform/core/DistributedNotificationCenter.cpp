/*
 * Delivers named notifications to observers, either inside the process through a bus object or
 * between processes as D-Bus signals. On the in-memory route post() goes to the bus, which calls
 * receive() on each attached centre, and that calls the matching handlers. The D-Bus centre sends
 * its posts to the session bus and feeds incoming signals into a private in-memory centre, which
 * serves purely as its observer table. Locks guard the tables but are released before handlers
 * run, so a handler may post, add or remove observers.
 */
#include "platform/core/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace pvl {

namespace {
InMemoryNotificationBus g_processBus;
std::atomic<DistributedNotificationCenter*> g_shared{nullptr};

InMemoryDistributedCenter& processLocalCenter()
{
    // Built on first use. Its destructor detaches from g_processBus, so the bus has to outlive it.
    static InMemoryDistributedCenter center(&g_processBus);
    return center;
}
} // namespace

DistributedNotificationCenter& DistributedNotificationCenter::shared()
{
    auto* c = g_shared.load(std::memory_order_acquire);
    // An installed centre is not owned here; whoever installs it keeps it alive while it is in
    // use.
    return c ? *c : processLocalCenter();
}

void DistributedNotificationCenter::setShared(DistributedNotificationCenter* center)
{
    g_shared.store(center, std::memory_order_release);
}

// ---- in-memory bus -------------------------------------------------------------------

void InMemoryNotificationBus::attach(InMemoryDistributedCenter* c)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_centers.insert(c);
}

void InMemoryNotificationBus::detach(InMemoryDistributedCenter* c)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_centers.erase(c);
}

void InMemoryNotificationBus::deliver(bool darwin, const QString& name, const QString& object,
                                      const QVariantMap& userInfo)
{
    std::vector<InMemoryDistributedCenter*> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Logged before delivery, so a handler that reads log() already finds the notification it
        // is handling.
        m_log.push_back({darwin, name, object, userInfo});
        targets.assign(m_centers.begin(), m_centers.end());
    }
    // Works on a copy of the set, because handlers may attach or detach centres. Each is looked up
    // again just before its turn: if a handler of the first centre destroys the second, the second
    // is skipped. A centre attached meanwhile gets only later notifications.
    for (auto* c : targets) {
        bool attached;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            attached = m_centers.count(c) > 0;
        }
        if (attached)
            c->receive(darwin, name, object, userInfo);
    }
}

std::vector<InMemoryNotificationBus::Posted> InMemoryNotificationBus::log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

// With a null bus, posts go nowhere, but receive() still reaches the observers.
InMemoryDistributedCenter::InMemoryDistributedCenter(InMemoryNotificationBus* bus) : m_bus(bus)
{
    if (m_bus)
        m_bus->attach(this);
}

InMemoryDistributedCenter::~InMemoryDistributedCenter()
{
    if (m_bus)
        m_bus->detach(this);
}

ObserverId InMemoryDistributedCenter::addObserver(const QString& name, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ids start at 1 and only rise, so 0 can stand for no observer, and the map's order is the
    // order of registration.
    const ObserverId id = m_nextId++;
    m_entries[id] = Entry{false, name, std::make_shared<Handler>(std::move(handler)), nullptr};
    return id;
}

ObserverId InMemoryDistributedCenter::addDarwinObserver(const QString& name, DarwinHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const ObserverId id = m_nextId++;
    m_entries[id] = Entry{true, name, nullptr, std::make_shared<DarwinHandler>(std::move(handler))};
    return id;
}

void InMemoryDistributedCenter::removeObserver(ObserverId id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown or already removed id is ignored.
    m_entries.erase(id);
}

void InMemoryDistributedCenter::post(const QString& name, const QString& object, const QVariantMap& userInfo)
{
    if (m_bus)
        m_bus->deliver(false, name, object, userInfo);
}

void InMemoryDistributedCenter::postDarwin(const QString& name)
{
    if (m_bus)
        m_bus->deliver(true, name, {}, {});
}

void InMemoryDistributedCenter::receive(bool darwin, const QString& name, const QString& object,
                                        const QVariantMap& userInfo)
{
    // The copied entries share ownership of their handlers, so one that removes itself stays alive
    // until it returns. Observers added during delivery are not in the copy and wait for the next
    // notification.
    std::vector<std::pair<ObserverId, Entry>> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty observer name matches every notification of its own kind; the two kinds never
        // mix, even under the same name.
        for (const auto& [id, e] : m_entries)
            if (e.darwin == darwin && (e.name.isEmpty() || e.name == name))
                targets.emplace_back(id, e);
    }
    for (const auto& [id, e] : targets) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Removed by an earlier handler of this same delivery, so no longer to be called.
            if (!m_entries.count(id))
                continue;
        }
        if (darwin)
            (*e.darwinHandler)(name);
        else
            (*e.handler)(name, object, userInfo);
    }
}

// ---- D-Bus session bus -------------------------------------------------------------

DBusDistributedCenter::DBusDistributedCenter()
{
    auto bus = QDBusConnection::sessionBus();
    // Without a bus, observers can still be registered, but no signals arrive for them.
    if (!bus.isConnected())
        return;
    m_connected = bus.connect(QString(), QString(), kDistributedInterface, "Posted", this,
                              SLOT(onDistributed(QString, QString, QString)));
    // The connect call stands left of the && so that it is made even if the first subscription
    // failed; m_connected is true only when both succeeded.
    m_connected =
        bus.connect(QString(), QString(), kDarwinInterface, "Posted", this, SLOT(onDarwin(QString))) && m_connected;
}

DBusDistributedCenter::~DBusDistributedCenter()
{
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.disconnect(QString(), QString(), kDistributedInterface, "Posted", this,
                       SLOT(onDistributed(QString, QString, QString)));
        bus.disconnect(QString(), QString(), kDarwinInterface, "Posted", this, SLOT(onDarwin(QString)));
    }
}

ObserverId DBusDistributedCenter::addObserver(const QString& name, Handler handler)
{
    return m_local.addObserver(name, std::move(handler));
}

ObserverId DBusDistributedCenter::addDarwinObserver(const QString& name, DarwinHandler handler)
{
    return m_local.addDarwinObserver(name, std::move(handler));
}

void DBusDistributedCenter::removeObserver(ObserverId id)
{
    m_local.removeObserver(id);
}

// Does not touch m_local: observers in this process are reached only by the signal coming back
// from the bus.
void DBusDistributedCenter::post(const QString& name, const QString& object, const QVariantMap& userInfo)
{
    auto msg = QDBusMessage::createSignal(kObjectPath, kDistributedInterface, "Posted");
    // The user info is limited to what JSON can hold; a date, for example, arrives as a string.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(userInfo)).toJson(QJsonDocument::Compact);
    msg << name << object << QString::fromUtf8(json);
    QDBusConnection::sessionBus().send(msg);
}

void DBusDistributedCenter::postDarwin(const QString& name)
{
    auto msg = QDBusMessage::createSignal(kObjectPath, kDarwinInterface, "Posted");
    msg << name;
    QDBusConnection::sessionBus().send(msg);
}

void DBusDistributedCenter::onDistributed(const QString& name, const QString& object, const QString& userInfoJson)
{
    QVariantMap info;
    const auto doc = QJsonDocument::fromJson(userInfoJson.toUtf8());
    // Text that is not a JSON object, such as an array or malformed input, leaves the map empty,
    // and the notification is still delivered.
    if (doc.isObject())
        info = doc.object().toVariantMap();
    m_local.receive(false, name, object, info);
}

void DBusDistributedCenter::onDarwin(const QString& name)
{
    // Calls receive() directly rather than posting, so an incoming signal is not sent out again.
    m_local.receive(true, name, {}, {});
}

} // namespace pvl

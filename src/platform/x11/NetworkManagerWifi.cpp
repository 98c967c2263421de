/*
 * Keeps a cached name of the joined Wi-Fi network and announces when it changes. The constructor
 * fills the cache and subscribes to NetworkManager's property signals; each relevant signal
 * triggers a full new read over D-Bus, and a different result is stored and posted. Callers of
 * networkName() get the cached value without any bus traffic, and the mutex lets them ask from
 * other threads.
 */
#include "platform/x11/NetworkManagerWifi.h"

#include "platform/core/NotificationCenter.h"
#include "platform/desktop/WorkspaceNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace pvl {

namespace {

const char* const kService = "org.freedesktop.NetworkManager";
const char* const kDeviceInterface = "org.freedesktop.NetworkManager.Device";
const char* const kWirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";
const char* const kAccessPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
// NetworkManager's device type of Wi-Fi devices.
constexpr uint kDeviceTypeWifi = 2;
// A bus call that hangs must not stall the program for long.
constexpr int kCallTimeoutMs = 1000;

// Gives an invalid QVariant on an error, a timeout or an empty reply. Callers convert without
// checking: a failed type read becomes 0, which is not the Wi-Fi type, and a failed access point
// read becomes an empty path.
QVariant propertyOf(const QDBusConnection& bus, const QString& path, const char* interface, const char* name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QLatin1String(interface) << QLatin1String(name);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace

NetworkManagerWifi::NetworkManagerWifi(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_name = readNetworkName();
    // The empty path subscribes to all of the service's objects, so devices that appear later are
    // covered as well. The name read just above is stored without a notification.
    m_bus.connect(QLatin1String(kService), QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QDBusMessage)));
}

QString NetworkManagerWifi::networkName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

QString NetworkManagerWifi::readNetworkName() const
{
    if (!m_bus.isConnected() || !m_bus.interface()->isServiceRegistered(QLatin1String(kService)))
        return {};
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QStringLiteral("/org/freedesktop/NetworkManager"),
                                       QLatin1String(kService), QStringLiteral("GetDevices"));
    const QDBusReply<QList<QDBusObjectPath>> devices = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!devices.isValid())
        return {};
    for (const QDBusObjectPath& device : devices.value()) {
        if (propertyOf(m_bus, device.path(), kDeviceInterface, "DeviceType").toUInt() != kDeviceTypeWifi)
            continue;
        const auto ap =
            propertyOf(m_bus, device.path(), kWirelessInterface, "ActiveAccessPoint").value<QDBusObjectPath>();
        // NetworkManager uses the path "/" for "no object". An unconnected first adapter is
        // skipped this way, and a second one that is connected supplies the name.
        if (ap.path().isEmpty() || ap.path() == QLatin1String("/"))
            continue;
        // The SSID is bytes; networks name themselves in UTF-8 nearly always.
        return QString::fromUtf8(propertyOf(m_bus, ap.path(), kAccessPointInterface, "Ssid").toByteArray());
    }
    return {};
}

void NetworkManagerWifi::onPropertiesChanged(const QDBusMessage& message)
{
    // The first argument names the interface whose properties changed. Signals of other interfaces
    // are dropped before they cost a round of blocking calls.
    const QString interface = message.arguments().value(0).toString();
    if (interface != QLatin1String(kWirelessInterface) && interface != QLatin1String(kService))
        return;
    const QString name = readNetworkName();
    {
        // The lock covers the comparison and the store but ends before the post: an observer that
        // calls networkName() would otherwise block on a mutex this thread already holds.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (name == m_name)
            return;
        m_name = name;
    }
    NotificationCenter::defaultCenter().post(QLatin1String(WorkspaceNotifications::wifiNetworkDidChange), nullptr,
                                             {{QLatin1String(WorkspaceNotifications::kSSIDKey), name}});
}

} // namespace pvl

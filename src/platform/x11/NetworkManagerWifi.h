#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <mutex>

class QDBusMessage;

namespace pvl {

// The name (SSID) of the Wi-Fi network the machine has joined, as NetworkManager tells
// it on the system bus: the active access point of the first Wi-Fi device that has one.
// Without NetworkManager (or without a system bus) the name is empty. Changes are
// posted as the Wi-Fi workspace notification on the thread that created this object.
class NetworkManagerWifi : public QObject
{
    Q_OBJECT
public:
    explicit NetworkManagerWifi(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    QString networkName() const;

private slots:
    void onPropertiesChanged(const QDBusMessage& message);

private:
    QString readNetworkName() const;

    QDBusConnection m_bus;
    mutable std::mutex m_mutex;
    QString m_name;
};

} // namespace pvl

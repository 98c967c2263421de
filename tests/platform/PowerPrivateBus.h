#pragma once

#include "PvlWaitUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStringList>

#include <functional>

// A D-Bus daemon of the test's own (the session configuration: every connection may own
// any name), so that a test can stand in for a system service and talk to the code under
// test over a real bus.
class PrivateBus
{
public:
    static constexpr int kTimeoutMs = 30000;

    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(kTimeoutMs))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kTimeoutMs)) { }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(kTimeoutMs);
    }

    bool isValid() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

    // A connection of its own to the bus, as another process would have.
    QDBusConnection connect(const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

    static bool waitUntil(const std::function<bool()>& condition) { return pvlWaitUntil(condition, kTimeoutMs); }

    // Match rules go out without waiting for the daemon; a blocking call on the same
    // connection returns only after the daemon has handled everything sent before it, so
    // signals emitted afterwards reach the subscriptions made so far.
    static void settle(const QDBusConnection& connection)
    {
        connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

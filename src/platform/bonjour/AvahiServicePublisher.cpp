/*
 * Announces a service by calling the Avahi daemon over the system D-Bus. publish() frees the
 * earlier announcement, creates an entry group, adds the service and commits the group; Avahi
 * announces nothing before the commit. The group's object path is the only state kept between
 * calls, and unpublish() needs it to free the group. Failures are logged and not returned to the
 * caller.
 */
#include "platform/bonjour/ServicePublisher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QList>
#include <QSysInfo>
#include <QtDebug>

namespace pvl {

namespace {

const QString kAvahiService = QStringLiteral("org.freedesktop.Avahi");
const QString kServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString kGroupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
// The calls block the calling thread, so this limits how long an unresponsive daemon holds it per
// call.
constexpr int kCallTimeoutMs = 3000;
// Avahi reads -1 as unspecified: the service is not tied to one network interface or IP version.
constexpr int kAnyInterface = -1;
constexpr int kAnyProtocol = -1;

// Turns "_http._tcp." into "_http._tcp" and "local." into "local"; an empty text stays empty.
QString withoutTrailingDot(QString text)
{
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// One entry group of the Avahi daemon holding the announced service.
class AvahiServicePublisher : public ServicePublisher
{
public:
    ~AvahiServicePublisher() override { unpublish(); }

    void publish(const ServiceDescription& service) override
    {
        // Done before the checks below, so a publish that fails leaves nothing announced, not the
        // earlier service.
        unpublish();
        const QString name = service.name.isEmpty() ? QSysInfo::machineHostName() : service.name;
        QDBusConnection bus = QDBusConnection::systemBus();
        // The connection is tested first because bus.interface() is null without one.
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kAvahiService).value()) {
            qInfo("Bonjour is not available on this system (no Avahi daemon): %s on port %u is not announced",
                  qPrintable(service.type), unsigned(service.port));
            return;
        }
        QDBusInterface server(kAvahiService, QStringLiteral("/"), kServerInterface, bus);
        server.setTimeout(kCallTimeoutMs);
        const QDBusReply<QDBusObjectPath> group = server.call(QStringLiteral("EntryGroupNew"));
        if (!group.isValid()) {
            failed(service, name, group.error().message());
            return;
        }
        // Stored before the service is added, so that unpublish() can free the group on the
        // failure paths below.
        m_group = group.value().path();
        QList<QByteArray> txt;
        for (auto it = service.txt.cbegin(); it != service.txt.cend(); ++it)
            txt.append(it.key().toUtf8() + '=' + it.value());
        QDBusInterface entries(kAvahiService, m_group, kGroupInterface, bus);
        entries.setTimeout(kCallTimeoutMs);
        // The argument types must match the D-Bus signature: unsigned flags, a 16-bit port and an
        // array of byte arrays for the TXT record. The empty host makes Avahi use the computer's
        // own host name.
        const QDBusMessage added = entries.call(QStringLiteral("AddService"), kAnyInterface, kAnyProtocol, 0u, name,
                                                withoutTrailingDot(service.type), withoutTrailingDot(service.domain),
                                                QString(), QVariant::fromValue(service.port), QVariant::fromValue(txt));
        if (added.type() == QDBusMessage::ErrorMessage) {
            failed(service, name, added.errorMessage());
            unpublish();
            return;
        }
        const QDBusMessage committed = entries.call(QStringLiteral("Commit"));
        if (committed.type() == QDBusMessage::ErrorMessage) {
            failed(service, name, committed.errorMessage());
            unpublish();
            return;
        }
        qInfo("Bonjour Service Published: domain(%s) type(%s) name(%s) port(%i)", qPrintable(service.domain),
              qPrintable(service.type), qPrintable(name), int(service.port));
    }

    void unpublish() override
    {
        if (m_group.isEmpty())
            return;
        QDBusInterface entries(kAvahiService, m_group, kGroupInterface, QDBusConnection::systemBus());
        entries.setTimeout(kCallTimeoutMs);
        entries.call(QStringLiteral("Free"));
        // Cleared whatever Free answered, so a second call does nothing and the next publish()
        // starts with a new group.
        m_group.clear();
    }

private:
    static void failed(const ServiceDescription& service, const QString& name, const QString& error)
    {
        qWarning("Failed to Publish Service: domain(%s) type(%s) name(%s) - %s", qPrintable(service.domain),
                 qPrintable(service.type), qPrintable(name), qPrintable(error));
    }

    QString m_group;
};

} // namespace

std::unique_ptr<ServicePublisher> createSystemServicePublisher()
{
    return std::make_unique<AvahiServicePublisher>();
}

} // namespace pvl

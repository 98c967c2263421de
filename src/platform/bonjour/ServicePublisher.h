#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

namespace pvl {

// A network service announced on the local network (DNS service discovery).
struct ServiceDescription
{
    // Empty: the computer's name.
    QString name;
    // "_name._tcp." form; the trailing dot may be left out.
    QString type;
    QString domain = QStringLiteral("local.");
    quint16 port = 0;
    // TXT record: key -> value bytes.
    QMap<QString, QByteArray> txt;
};

// Announces one service at a time; publishing again replaces the earlier one.
class ServicePublisher
{
public:
    virtual ~ServicePublisher() = default;
    virtual void publish(const ServiceDescription& service) = 0;
    virtual void unpublish() = 0;
};

// The desktop's announcer: the Avahi daemon on the system bus. Without one the service
// is only logged, and peers must be given the address by hand.
std::unique_ptr<ServicePublisher> createSystemServicePublisher();

} // namespace pvl

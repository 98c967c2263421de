/*
 * Keeps one process-wide zone name, fed by the timedate1 service on the system bus and by the
 * target of the /etc/localtime link. Both sources end in setName(), which drops empty and
 * unchanged names. The single watcher subscribes to the bus, asks it for the current value without
 * blocking, then reads the link, so a name can be there before the bus replies. Once the bus has
 * given a name, the link no longer sets it.
 */
#include "widgets/PVLSystemTimeZone.h"

#include "platform/core/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLocaltime = QStringLiteral("/etc/localtime");

QString g_name;

} // namespace

QString PVLSystemTimeZone::name()
{
    return g_name;
}

void PVLSystemTimeZone::setName(const QString& name)
{
    if (name.isEmpty() || name == g_name)
        return;
    // Stored before the post, so that an observer calling name() gets the new zone.
    g_name = name;
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(kDidChange));
}

// Cuts after the last marker: in "/usr/share/zoneinfo/Europe/Berlin" it starts at 11 and is 9
// long, so the name begins at 20.
QString PVLSystemTimeZone::zoneFromLinkTarget(const QString& target)
{
    const QString marker = QStringLiteral("zoneinfo/");
    const qsizetype at = target.lastIndexOf(marker);
    return at < 0 ? QString() : target.mid(at + marker.size());
}

void PVLSystemTimeZone::startWatching()
{
    static PVLSystemTimeZone* watcher = nullptr;
    if (!watcher)
        watcher = new PVLSystemTimeZone;
}

PVLSystemTimeZone::PVLSystemTimeZone()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // Subscribed before asking, so that a change between the two steps is not missed.
        bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        askTimedate();
    }
    m_files = new QFileSystemWatcher(this);
    // The link is replaced rather than changed: watch the folder as well.
    m_files->addPath(QStringLiteral("/etc"));
    if (QFileInfo::exists(kLocaltime))
        m_files->addPath(kLocaltime);
    connect(m_files, &QFileSystemWatcher::directoryChanged, this, [this] { readLocaltime(); });
    connect(m_files, &QFileSystemWatcher::fileChanged, this, [this] { readLocaltime(); });
    readLocaltime();
}

void PVLSystemTimeZone::askTimedate()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kService << QStringLiteral("Timezone");
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(get, 5000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusVariant> reply = *w;
        w->deleteLater();
        // An error or a timeout after 5 s leaves m_fromBus false, and the link goes on deciding.
        if (reply.isError())
            return;
        const QString zone = reply.value().variant().toString();
        if (!zone.isEmpty()) {
            m_fromBus = true;
            setName(zone);
        }
    });
}

void PVLSystemTimeZone::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                          const QStringList& invalidated)
{
    if (interface != kService)
        return;
    const QString zone = changed.value(QStringLiteral("Timezone")).toString();
    if (!zone.isEmpty()) {
        m_fromBus = true;
        setName(zone);
    } else if (invalidated.contains(QStringLiteral("Timezone"))) {
        // The service may announce a change without the new value; it is then fetched.
        askTimedate();
    }
}

void PVLSystemTimeZone::readLocaltime()
{
    // QFileSystemWatcher drops a file that is removed or replaced, so the link is added again
    // here, even when the bus supplies the name.
    if (QFileInfo::exists(kLocaltime) && !m_files->files().contains(kLocaltime))
        m_files->addPath(kLocaltime);
    // The bus's answer, once there, is the system's word.
    if (m_fromBus)
        return;
    // Without a link the target is empty, and setName() keeps the known name.
    setName(zoneFromLinkTarget(QFileInfo(kLocaltime).symLinkTarget()));
}

/*
 * Turns logind's D-Bus signals into in-process notifications for sleep, wake and session switches.
 * The constructor subscribes to the sleep signal first, and only if that succeeds takes the delay
 * lock and looks up this process's session to watch its Active property. From then on the sleep
 * handler releases the lock and the wake handler takes a new one. The simulated class posts the
 * same four notifications directly, without a bus.
 */
#include "platform/power/SessionEvents.h"

#include "platform/core/NotificationCenter.h"
#include "platform/desktop/SessionNotifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QtDebug>

namespace pvl {

namespace {

void postSessionEvent(const char* name)
{
    NotificationCenter::defaultCenter().post(QLatin1String(name));
}

} // namespace

LogindSessionEvents::LogindSessionEvents(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_connected = m_bus.connect(QLatin1String(kService), QLatin1String(kManagerPath), QLatin1String(kManagerInterface),
                                QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    if (!m_connected)
        return;
    takeSleepDelayLock();
    findSession();
}

LogindSessionEvents::~LogindSessionEvents()
{
    releaseSleepDelayLock();
}

void LogindSessionEvents::takeSleepDelayLock()
{
    // A lock already held is kept, so a repeated call or a wake without a preceding sleep does not
    // ask for a second one.
    if (m_sleepLock.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kManagerPath),
                                                       QLatin1String(kManagerInterface), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QCoreApplication::applicationName()
         << QStringLiteral("Runs the actions configured for sleep first") << QStringLiteral("delay");
    // This call blocks until logind answers. On failure the object keeps working and still posts
    // its events, but sleep is not held back for the observers.
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_bus.call(call);
    if (reply.isValid())
        m_sleepLock = reply.value();
    else
        qWarning("logind: no sleep delay lock: %s", qPrintable(reply.error().message()));
}

void LogindSessionEvents::releaseSleepDelayLock()
{
    // The lock is the file descriptor: closing the last copy releases it.
    m_sleepLock = QDBusUnixFileDescriptor();
}

void LogindSessionEvents::findSession()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kManagerPath),
                                       QLatin1String(kManagerInterface), QStringLiteral("GetSessionByPID"));
    call << quint32(QCoreApplication::applicationPid());
    const QDBusReply<QDBusObjectPath> reply = m_bus.call(call);
    if (!reply.isValid())
        return; // not in a logind session: no session switches to report
    // The signal is subscribed on this one object path, so property changes of other sessions do
    // not arrive here.
    m_sessionPath = reply.value().path();
    m_bus.connect(QLatin1String(kService), m_sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LogindSessionEvents::onPrepareForSleep(bool start)
{
    if (start) {
        // The post returns only after the observers have run. Releasing the lock before it would
        // let the machine suspend while they are still working.
        postSessionEvent(SessionNotifications::willSleep);
        releaseSleepDelayLock();
    } else {
        // Taken before the wake observers run, so that a new sleep request arriving during their
        // work is already delayed.
        takeSleepDelayLock();
        postSessionEvent(SessionNotifications::didWake);
    }
}

void LogindSessionEvents::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface != QLatin1String(kSessionInterface))
        return;
    // The signal carries only the properties that changed, so a missing Active means the state is
    // as before.
    const auto it = changed.constFind(QStringLiteral("Active"));
    if (it == changed.constEnd())
        return;
    // The value may arrive still wrapped as a D-Bus variant, which has to be opened before it can
    // be read as a bool.
    const QVariant value = it->canConvert<QDBusVariant>() ? it->value<QDBusVariant>().variant() : *it;
    const bool active = value.toBool();
    // Posts on real transitions only. The state starts as active, so a first report of true posts
    // nothing and a first false posts the resign event.
    if (active == m_sessionActive)
        return;
    m_sessionActive = active;
    postSessionEvent(active ? SessionNotifications::sessionDidBecomeActive
                            : SessionNotifications::sessionDidResignActive);
}

void SimSessionEvents::goToSleep()
{
    postSessionEvent(SessionNotifications::willSleep);
}

void SimSessionEvents::wake()
{
    postSessionEvent(SessionNotifications::didWake);
}

void SimSessionEvents::resignSession()
{
    postSessionEvent(SessionNotifications::sessionDidResignActive);
}

void SimSessionEvents::activateSession()
{
    postSessionEvent(SessionNotifications::sessionDidBecomeActive);
}

} // namespace pvl

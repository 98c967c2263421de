/*
 * Routes notifications out to the user and clicks back to a delegate. The base class holds the
 * delegate and the process-wide centre; one implementation passes notifications to the desktop
 * object, the other talks to the session bus. On the bus, the id in the reply to Notify links a
 * notification to its later signals: the reply files it in m_shown, a click looks it up, and
 * closing removes it.
 */
#include "platform/notify/UserNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QtDebug>

#include <atomic>

namespace pvl {

namespace {

// Not owned: an installed centre must stay alive until another one or null replaces it.
std::atomic<UserNotificationCenter*> g_center{nullptr};

// The key of the action a click on the notification itself invokes, and of the button.
const char* const kDefaultAction = "default";
const char* const kButtonAction = "button";
// The sound of the desktop's sound theme for a plain notification.
const char* const kDefaultSoundName = "message-new-instant";

} // namespace

void UserNotificationCenter::setDelegate(Delegate delegate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delegate = std::move(delegate);
}

void UserNotificationCenter::didActivateNotification(const UserNotification& notification)
{
    Delegate delegate;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The copy lets the delegate run without the mutex, so it may call setDelegate() itself. A
        // delegate replaced meanwhile can still receive this one click.
        delegate = m_delegate;
    }
    if (delegate)
        delegate(notification);
}

UserNotificationCenter& UserNotificationCenter::defaultCenter()
{
    if (UserNotificationCenter* c = g_center.load())
        return *c;
    // Built on the first call that finds no centre installed, and kept for later ones.
    static DesktopUserNotificationCenter fallback;
    return fallback;
}

void UserNotificationCenter::setDefaultCenter(UserNotificationCenter* center)
{
    g_center.store(center);
}

void DesktopUserNotificationCenter::deliverNotification(const UserNotification& notification)
{
    desktop().deliverUserNotification(notification);
}

DBusUserNotificationCenter::DBusUserNotificationCenter(const QDBusConnection& bus, QString applicationName,
                                                       QObject* parent)
    : QObject(parent), m_bus(bus), m_applicationName(std::move(applicationName))
{
    // Without a bus the object stays usable but silent: no signals are connected, and
    // deliverNotification() returns early.
    if (!m_bus.isConnected())
        return;
    // Only the notification service's own signals count.
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                  QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                  QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

void DBusUserNotificationCenter::deliverNotification(const UserNotification& notification)
{
    if (!m_bus.isConnected())
        return;
    // The list alternates key and label. The default action gets an empty label because it stands
    // for the notification's body, not a button. With a button titled Open the list is default,
    // empty, button, Open.
    QStringList actions{QLatin1String(kDefaultAction), QString()};
    if (!notification.actionButtonTitle.isEmpty())
        actions << QLatin1String(kButtonAction) << notification.actionButtonTitle;
    QVariantMap hints;
    if (notification.playsDefaultSound)
        hints.insert(QStringLiteral("sound-name"), QLatin1String(kDefaultSoundName));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // Order and integer types must match the signature of Notify. Here 0 means a new notification
    // rather than a replacement, the empty string means no icon, and -1 leaves the display time to
    // the service.
    call << m_applicationName << quint32(0) << QString() << notification.title << notification.informativeText
         << actions << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The call does not block, and the id is known only when the reply arrives, so the lambda
    // carries its own copy of the notification. A failed call is logged and leaves no entry.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isValid())
            m_shown.insert(reply.value(), notification);
        else
            qWarning("notifications: %s", qPrintable(reply.error().message()));
        // Deferred, because the watcher is still emitting the signal that runs this lambda.
        w->deleteLater();
    });
}

int DBusUserNotificationCenter::pendingCount() const
{
    return int(m_shown.size());
}

void DBusUserNotificationCenter::onActionInvoked(uint id, const QString& actionKey)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        return; // another program's notification
    // Both keys lead to the same delegate call, so the delegate cannot tell a click on the body
    // from one on the button. The entry stays until the close signal.
    if (actionKey == QLatin1String(kDefaultAction) || actionKey == QLatin1String(kButtonAction))
        didActivateNotification(*it);
}

void DBusUserNotificationCenter::onNotificationClosed(uint id, uint)
{
    // Ids the hash does not hold are ignored here, so other programs' notifications do no harm.
    m_shown.remove(id);
}

} // namespace pvl

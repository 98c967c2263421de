#pragma once

#include "platform/desktop/Desktop.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <functional>
#include <mutex>

namespace pvl {

// Shows notifications to the user and tells its delegate when the user clicks one.
class UserNotificationCenter
{
public:
    using Delegate = std::function<void(const UserNotification& notification)>;

    virtual ~UserNotificationCenter() = default;

    virtual void deliverNotification(const UserNotification& notification) = 0;

    // The receiver of clicks (replaces the previous one; an empty function removes it).
    void setDelegate(Delegate delegate);
    // A click on a delivered notification: tells the delegate, on the calling thread.
    void didActivateNotification(const UserNotification& notification);

    // The program's centre (never null): one that hands notifications to the desktop
    // (pvl::desktop()) until the application installs another; tests install their own.
    static UserNotificationCenter& defaultCenter();
    static void setDefaultCenter(UserNotificationCenter* center);

private:
    std::mutex m_mutex;
    Delegate m_delegate;
};

// Hands notifications to the desktop (Desktop::deliverUserNotification), where the
// simulated desktop records them.
class DesktopUserNotificationCenter : public UserNotificationCenter
{
public:
    void deliverNotification(const UserNotification& notification) override;
};

// The desktop's notification service on the session bus (org.freedesktop.Notifications):
// Notify with the title as summary, the informative text as body, a "default" action
// (a click on the notification) and the action button, and the sound hint; its
// ActionInvoked signal reports the click. Replies and signals arrive on the main thread.
class DBusUserNotificationCenter : public QObject, public UserNotificationCenter
{
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    explicit DBusUserNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                        QString applicationName = QStringLiteral("Pivolan"), QObject* parent = nullptr);

    bool isConnected() const { return m_bus.isConnected(); }
    void deliverNotification(const UserNotification& notification) override;
    // Notifications shown and not yet closed.
    int pendingCount() const;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QString m_applicationName;
    QHash<uint, UserNotification> m_shown;
};

} // namespace pvl

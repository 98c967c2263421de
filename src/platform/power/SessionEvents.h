#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace pvl {

// Tells the program when the machine goes to sleep and wakes, and when the user's
// session stops being the active one (another user's session came to the front) and
// becomes active again: each event is posted on the in-process notification centre
// (NotificationCenter::defaultCenter()) under its SessionNotifications name, on the
// main thread. The observers run before the post returns.
class SessionEvents
{
public:
    virtual ~SessionEvents() = default;
};

// The session's events as systemd-logind announces them on the system bus:
// org.freedesktop.login1.Manager's PrepareForSleep(true/false) for sleep and wake, and
// the Active property of this process's org.freedesktop.login1.Session for the session.
// While the program runs it holds a delay inhibitor lock for sleep, so that the machine
// waits (up to logind's InhibitDelayMaxSec) until the sleep observers have run; the lock
// is released right after them and taken again on wake.
class LogindSessionEvents : public QObject, public SessionEvents
{
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kManagerPath = "/org/freedesktop/login1";
    static constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

    // bus: the system bus in the program; tests pass a private bus with a stand-in.
    explicit LogindSessionEvents(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~LogindSessionEvents() override;

    // False without the bus: no events come then.
    bool isConnected() const { return m_connected; }
    // Whether the sleep delay lock is held now.
    bool holdsSleepDelayLock() const { return m_sleepLock.isValid(); }
    // The session object watched for Active (empty when none was found).
    QString sessionPath() const { return m_sessionPath; }

private slots:
    void onPrepareForSleep(bool start);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void takeSleepDelayLock();
    void releaseSleepDelayLock();
    void findSession();

    QDBusConnection m_bus;
    bool m_connected = false;
    QDBusUnixFileDescriptor m_sleepLock;
    QString m_sessionPath;
    bool m_sessionActive = true;
};

// Events the tests cause.
class SimSessionEvents : public SessionEvents
{
public:
    void goToSleep();
    void wake();
    // Another user's session comes to the front, and this one comes back.
    void resignSession();
    void activateSession();
};

} // namespace pvl

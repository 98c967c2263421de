// Sleep, log-out, the screen saver and Do Not Disturb against small stand-ins of logind,
// the screen-saver service and the notification server on a private bus, through the
// system actions.

#include "../actions/SystemActionsTest.h"
#include "../platform/PowerPrivateBus.h"

#include "platform/x11/LinuxSystemControls.h"
#include "platform/x11/LinuxSystemServices.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutex>
#include <QThread>

namespace {

const char* const kSessionPath = "/org/freedesktop/login1/session/_37";

// Records every call as "Member(arguments)"; refuses Suspend while told to.
class CallLog
{
public:
    void add(const QString& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    QStringList take()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_calls, {});
    }

private:
    QMutex m_mutex;
    QStringList m_calls;
};

class FakeLogindManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogindManager(CallLog& log) : m_log(log) { }
    std::atomic<bool> refuseSuspend{false};

public slots:
    void Suspend(bool interactive)
    {
        m_log.add(QStringLiteral("Suspend(%1)").arg(interactive ? "true" : "false"));
        if (refuseSuspend)
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NotAllowed"), QStringLiteral("no"));
    }
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        m_log.add(
            QStringLiteral("GetSessionByPID(%1)").arg(pid == QCoreApplication::applicationPid() ? "own" : "other"));
        return QDBusObjectPath(kSessionPath);
    }

private:
    CallLog& m_log;
};

class FakeLogindSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    explicit FakeLogindSession(CallLog& log) : m_log(log) { }
    bool lockedHint() const { return m_locked.load(); }
public slots:
    void Terminate() { m_log.add(QStringLiteral("Terminate(%1)").arg(kSessionPath)); }
    void Lock()
    {
        m_log.add(QStringLiteral("Lock(%1)").arg(kSessionPath));
        m_locked = true;
    }

private:
    CallLog& m_log;
    std::atomic<bool> m_locked{false};
};

class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit FakeScreenSaver(CallLog& log) : m_log(log) { }
public slots:
    bool SetActive(bool on)
    {
        m_log.add(QStringLiteral("SetActive(%1)").arg(on ? "true" : "false"));
        return true;
    }

private:
    CallLog& m_log;
};

// A notification server that holds notifications back while one of its cookies is out.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotifications(CallLog& log) : m_log(log) { }
public slots:
    uint Inhibit(const QString& desktopEntry, const QString& reason, const QVariantMap&)
    {
        m_log.add(QStringLiteral("Inhibit(%1, %2) -> %3").arg(desktopEntry, reason).arg(m_next));
        return m_next++;
    }
    void UnInhibit(uint cookie) { m_log.add(QStringLiteral("UnInhibit(%1)").arg(cookie)); }

private:
    CallLog& m_log;
    uint m_next = 41;
};

class LinuxSessionServicesTest : public systemtest::SystemActionsTest
{
protected:
    void SetUp() override
    {
        SystemActionsTest::SetUp();
        ASSERT_TRUE(systemBus.isValid() && sessionBus.isValid()) << "dbus-daemon could not be started";
        // The stand-ins answer on a thread of their own, as a service in its own process.
        for (QObject* o : std::initializer_list<QObject*>{&manager, &session, &screenSaver, &notifications})
            o->moveToThread(&serviceThread);
        serviceThread.start();
        logind = systemBus.connect("logind");
        ASSERT_TRUE(logind.registerService(pvl::LinuxSystemServices::kLogindService));
        ASSERT_TRUE(
            logind.registerObject(pvl::LinuxSystemServices::kLogindPath, &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(logind.registerObject(kSessionPath, &session,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        saver = sessionBus.connect("saver");
        ASSERT_TRUE(saver.registerService(pvl::LinuxSystemServices::kScreenSaverService));
        ASSERT_TRUE(saver.registerObject(pvl::LinuxSystemServices::kScreenSaverPath, &screenSaver,
                                         QDBusConnection::ExportAllSlots));
        notifier = sessionBus.connect("notifier");
        ASSERT_TRUE(notifier.registerService(pvl::LinuxSystemServices::kNotificationsService));
        ASSERT_TRUE(notifier.registerObject(pvl::LinuxSystemServices::kNotificationsPath, &notifications,
                                            QDBusConnection::ExportAllSlots));
        linux = std::make_unique<pvl::LinuxSystemServices>(nullptr, systemBus.connect("program-system"),
                                                           sessionBus.connect("program-session"));
        pvl::setSystemServices(linux.get());
        makeSystem();
    }
    void TearDown() override
    {
        system.reset();
        pvl::setSystemServices(&services);
        linux.reset();
        serviceThread.quit();
        serviceThread.wait();
        SystemActionsTest::TearDown();
    }

    PrivateBus systemBus;
    PrivateBus sessionBus;
    QDBusConnection logind{QString()};
    QDBusConnection saver{QString()};
    QDBusConnection notifier{QString()};
    CallLog calls;
    FakeLogindManager manager{calls};
    FakeLogindSession session{calls};
    FakeScreenSaver screenSaver{calls};
    FakeNotifications notifications{calls};
    QThread serviceThread;
    std::unique_ptr<pvl::LinuxSystemServices> linux;
};

TEST_F(LinuxSessionServicesTest, SleepLogOutAndTheScreenSaverReachTheirServices)
{
    perform(14);
    EXPECT_EQ(calls.take(), QStringList{"Suspend(false)"});
    perform(15);
    EXPECT_EQ(calls.take(), (QStringList{"GetSessionByPID(own)", QStringLiteral("Terminate(%1)").arg(kSessionPath)}));
    perform(202);
    EXPECT_EQ(calls.take(), QStringList{"SetActive(true)"});

    // A refusal and a missing service are answered as failures.
    manager.refuseSuspend = true;
    EXPECT_FALSE(linux->suspend());
    saver.unregisterService(pvl::LinuxSystemServices::kScreenSaverService);
    EXPECT_FALSE(linux->startScreenSaver());
    perform(202);
    EXPECT_TRUE(logged("ACT").contains("the screen saver not available on this system"));
    // Without an X display the window manager's parts are not there.
    EXPECT_FALSE(linux->toggleOverview(pvl::SystemServices::Overview::Desktop));
    EXPECT_FALSE(linux->addDesktop());
    EXPECT_FALSE(linux->toggleOverview(pvl::SystemServices::Overview::MissionControl));
}

TEST_F(LinuxSessionServicesTest, DoNotDisturbHoldsTheNotificationServerBackAndLetsItGo)
{
    constexpr qint64 kToggleDoNotDisturb = 200;
    perform(kToggleDoNotDisturb);
    EXPECT_EQ(calls.take(), QStringList{"Inhibit(pivolan, Do Not Disturb) -> 41"});
    perform(kToggleDoNotDisturb);
    EXPECT_EQ(calls.take(), QStringList{"UnInhibit(41)"});
    perform(kToggleDoNotDisturb);
    EXPECT_EQ(calls.take(), QStringList{"Inhibit(pivolan, Do Not Disturb) -> 42"});
    perform(kToggleDoNotDisturb);
    calls.take();
    EXPECT_TRUE(logged("ACT").filter("not available").isEmpty());

    // A desktop whose notification server has no inhibition (or none at all): one log
    // line however often the action runs, and nothing else.
    notifier.unregisterService(pvl::LinuxSystemServices::kNotificationsService);
    perform(kToggleDoNotDisturb);
    perform(kToggleDoNotDisturb);
    EXPECT_EQ(logged("ACT").filter("Do Not Disturb").size(), 1);
    EXPECT_TRUE(calls.take().isEmpty());
}

TEST_F(LinuxSessionServicesTest, LockIsTheProgramsOwnSessionAndItsHintTheLockState)
{
    pvl::LinuxSystemControls controls(nullptr, systemBus.connect("program-controls"));
    EXPECT_EQ(controls.sessionLocked(), std::optional<bool>(false));
    calls.take();
    EXPECT_TRUE(controls.lockSession());
    EXPECT_EQ(calls.take(), (QStringList{"GetSessionByPID(own)", QStringLiteral("Lock(%1)").arg(kSessionPath)}));
    EXPECT_EQ(controls.sessionLocked(), std::optional<bool>(true));
    // Without logind the state is unknown and nothing locks.
    logind.unregisterService(pvl::LinuxSystemServices::kLogindService);
    EXPECT_EQ(controls.sessionLocked(), std::nullopt);
    EXPECT_FALSE(controls.lockSession());
    // No X display: no display sleep.
    EXPECT_FALSE(controls.setDisplaySleeping(true));
}

} // namespace

#include "LinuxSessionServicesTest.moc"

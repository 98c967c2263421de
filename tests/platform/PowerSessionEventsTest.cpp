/*
 * Checks how systemd-logind's D-Bus signals become session notifications inside the program, using
 * a fake logind on a private bus. A test emits a signal from the fake's connection, the code under
 * test turns it into a post, and observers record the name and whether the sleep lock was still
 * held. The fake answers calls on its own thread, so its records are read under its mutex. Signals
 * arrive asynchronously, so tests wait for a condition and use a later signal as proof that
 * earlier ones were handled. The last test drives the simulated source directly and needs no bus.
 */
#include "PowerPrivateBus.h"
#include "PvlTest.h"

#include "platform/desktop/SessionNotifications.h"
#include "platform/power/SessionEvents.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QThread>

#include <poll.h>
#include <unistd.h>

namespace {

// The fake gives this path for any process, and the session's property signals are sent from it,
// so the two must agree.
const char* const kSessionPath = "/org/freedesktop/login1/session/_31";

// Stands in for systemd-logind: hands out delay locks (pipes whose far end it keeps, so
// it sees when a lock is let go) and says which session a process belongs to. It runs on
// a thread of its own, as the real one runs in a process of its own: the code under test
// calls it synchronously.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // The read ends stay open until here, so lockHeld() can still be asked about locks let go long
    // ago.
    ~FakeLogind() override
    {
        for (int fd : lockEnds)
            ::close(fd);
    }

    // Whether the lock handed out n-th is still held by someone.
    bool lockHeld(int n) const
    {
        QMutexLocker lock(&mutex);
        // The lock must already have been handed out, as at() requires a valid index; the first
        // lock is 0.
        pollfd p{lockEnds.at(n), POLLIN, 0};
        // A timeout of 0 makes this a snapshot. Once the last copy of the write end is closed,
        // poll reports the hang-up even though only POLLIN was asked for, returns 1, and the lock
        // counts as released.
        return ::poll(&p, 1, 0) == 0; // no hang-up and nothing to read
    }
    QStringList calls() const
    {
        // The copy is made under the lock, since Inhibit() may be appending on the service thread.
        QMutexLocker lock(&mutex);
        return inhibitCalls;
    }

    // Mutable so that the const readers can lock it too.
    mutable QMutex mutex;
    QStringList inhibitCalls;
    QList<int> lockEnds;

public slots:
    // The slot's name and parameters are the D-Bus method itself, since the object is registered
    // with ExportAllSlots; renaming it would break the call.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        QMutexLocker lock(&mutex);
        inhibitCalls << QStringList{what, who, why, mode}.join('|');
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        lockEnds << fds[0];
        // QDBusUnixFileDescriptor duplicates the descriptor it is given. The original is closed
        // next, or the fake itself would keep the pipe open and never see a hang-up.
        QDBusUnixFileDescriptor handed(fds[1]);
        ::close(fds[1]);
        return handed;
    }
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

} // namespace

class PowerSessionEventsTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        ASSERT_TRUE(bus.isValid()) << "dbus-daemon could not be started";
        // Moved before its thread starts and before it is registered, so that calls from the bus
        // run on that thread. On the test's thread a synchronous call from the code under test
        // would block the thread that has to answer it.
        logind.moveToThread(&serviceThread);
        serviceThread.start();
        // The name and the object must be on the bus before the code under test is created below,
        // because it asks for its first lock and its session without further prompting.
        service = bus.connect("logind");
        ASSERT_TRUE(service.registerService(pvl::LogindSessionEvents::kService));
        ASSERT_TRUE(
            service.registerObject(pvl::LogindSessionEvents::kManagerPath, &logind, QDBusConnection::ExportAllSlots));
        for (const char* name :
             {pvl::SessionNotifications::willSleep, pvl::SessionNotifications::didWake,
              pvl::SessionNotifications::sessionDidResignActive, pvl::SessionNotifications::sessionDidBecomeActive})
            center.addObserver(name, nullptr, [this](const pvl::Notification& n) {
                posted << n.name;
                // The pointer is still null while the constructor runs, so anything posted from
                // there is recorded without a lock state.
                if (events)
                    lockedWhenPosted << events->holdsSleepDelayLock();
            });
        events = std::make_unique<pvl::LogindSessionEvents>(bus.connect("program"));
        // Looks up the same connection by its name. Without this step a test's first signal could
        // be sent before the subscriptions are in force.
        PrivateBus::settle(QDBusConnection("program"));
    }
    void TearDown() override
    {
        // The code under test goes first, while the fake can still answer it. The thread is then
        // stopped and joined, as destroying a running QThread aborts the program.
        events.reset();
        serviceThread.quit();
        serviceThread.wait();
        PvlTest::TearDown();
    }

    void emitFrom(QDBusConnection& connection, const QString& path, const QString& interface, const QString& member,
                  const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
        signal.setArguments(arguments);
        // Sending only queues the message; the effect shows later, once the test waits.
        ASSERT_TRUE(connection.send(signal));
    }
    void prepareForSleep(bool start)
    {
        // True announces the coming sleep, false the wake after it.
        emitFrom(service, pvl::LogindSessionEvents::kManagerPath, pvl::LogindSessionEvents::kManagerInterface,
                 "PrepareForSleep", {start});
    }
    void sessionActive(const char* interface, bool active)
    {
        // The arguments are those of the standard PropertiesChanged signal: the interface, the
        // changed values, and the names of properties that became invalid.
        emitFrom(service, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                 {QString(interface), QVariantMap{{"Active", active}}, QStringList()});
    }

    // Declared first and so destroyed last: its destructor ends the daemon that the members below
    // talk to.
    PrivateBus bus;
    QDBusConnection service{QString()};
    FakeLogind logind;
    QThread serviceThread;
    std::unique_ptr<pvl::LogindSessionEvents> events;
    QStringList posted;
    QList<bool> lockedWhenPosted;
};

TEST_F(PowerSessionEventsTest, SleepWaitsForTheObserversThenWakeTakesTheLockAgain)
{
    ASSERT_TRUE(events->isConnected());
    // Exactly one lock was requested during set-up. Only the first and last fields, what is
    // delayed and the mode, are checked; the wording between them is free.
    ASSERT_EQ(logind.calls().size(), 1);
    EXPECT_TRUE(logind.calls()[0].startsWith("sleep|"));
    EXPECT_TRUE(logind.calls()[0].endsWith("|delay"));
    EXPECT_TRUE(events->holdsSleepDelayLock());
    // The lock is checked from both sides: the program's own flag, and the fake's end of the pipe.
    EXPECT_TRUE(logind.lockHeld(0));
    EXPECT_EQ(events->sessionPath(), kSessionPath);

    prepareForSleep(true);
    ASSERT_TRUE(PrivateBus::waitUntil([this] { return posted.size() == 1; }));
    EXPECT_EQ(posted, QStringList{pvl::SessionNotifications::willSleep});
    EXPECT_EQ(lockedWhenPosted, QList<bool>{true}); // the machine waited for the observers
    // Read without waiting, so the lock must be let go in the same step that posted willSleep. The
    // fake's end of the pipe is given time to notice.
    EXPECT_FALSE(events->holdsSleepDelayLock());
    EXPECT_TRUE(PrivateBus::waitUntil([this] { return !logind.lockHeld(0); }));

    prepareForSleep(false);
    ASSERT_TRUE(PrivateBus::waitUntil([this] { return posted.size() == 2; }));
    EXPECT_EQ(posted.last(), pvl::SessionNotifications::didWake);
    EXPECT_EQ(logind.calls().size(), 2); // ready for the next sleep before anyone hears of the wake
    // The lock state is recorded inside the observer, so true here means that the new lock was
    // taken before didWake was posted.
    EXPECT_EQ(lockedWhenPosted.last(), true);
    EXPECT_TRUE(logind.lockHeld(1));
}

TEST_F(PowerSessionEventsTest, SessionSwitchesFromItsActiveProperty)
{
    sessionActive("org.freedesktop.login1.Session", false);
    sessionActive("org.freedesktop.login1.Session", false); // no change
    sessionActive("org.freedesktop.login1.Something", true); // another interface
    sessionActive("org.freedesktop.login1.Session", true);
    // Waiting for at least two lets a surplus notification through to the comparison below, which
    // then reports it, where an exact count could run into the time limit.
    ASSERT_TRUE(PrivateBus::waitUntil([this] { return posted.size() >= 2; }));
    // What came after is handled by now: the last signal was the one posted last.
    EXPECT_EQ(posted,
              (QStringList{pvl::SessionNotifications::sessionDidResignActive,
                           pvl::SessionNotifications::sessionDidBecomeActive}));
}

TEST_F(PowerSessionEventsTest, SignalsFromAnyoneButLogindAreIgnored)
{
    // A second connection has its own unique name on the bus. The signal's path, interface and
    // member are the same as in prepareForSleep(true), so only the sender tells them apart.
    QDBusConnection other = bus.connect("impostor");
    emitFrom(other, pvl::LogindSessionEvents::kManagerPath, pvl::LogindSessionEvents::kManagerInterface,
             "PrepareForSleep", {true});
    // A later signal of logind itself shows that the impostor's has been handled.
    sessionActive("org.freedesktop.login1.Session", false);
    ASSERT_TRUE(PrivateBus::waitUntil([this] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted, QStringList{pvl::SessionNotifications::sessionDidResignActive});
    // Had the signal been accepted, willSleep would be in the list and the lock would be gone.
    EXPECT_TRUE(events->holdsSleepDelayLock());
}

TEST(PowerSimSessionEvents, PostsTheSessionNotifications)
{
    pvl::NotificationCenter center;
    // The simulated source is given no centre, so its posts are caught by making the local one the
    // default.
    pvl::NotificationCenter::setDefaultCenter(&center);
    QStringList posted;
    center.addObserver({}, nullptr, [&](const pvl::Notification& n) { posted << n.name; });
    pvl::SimSessionEvents events;
    events.goToSleep();
    events.wake();
    events.resignSession();
    events.activateSession();
    // Reset before the local centre goes out of scope, or the default would point at a destroyed
    // object.
    pvl::NotificationCenter::setDefaultCenter(nullptr);
    // Each of the four calls must post exactly one notification, at once and in the order of the
    // calls.
    EXPECT_EQ(posted,
              (QStringList{pvl::SessionNotifications::willSleep, pvl::SessionNotifications::didWake,
                           pvl::SessionNotifications::sessionDidResignActive,
                           pvl::SessionNotifications::sessionDidBecomeActive}));
}

#include "PowerSessionEventsTest.moc"

/*
 * Runs one notification center against a fake service on a private D-Bus and another against a
 * simulated desktop, and checks what is shown and which clicks reach the delegate. In the D-Bus
 * test the center's deliveries arrive as Notify calls, which the server records on its own thread;
 * the test then sends signals back and waits for clicked or pendingCount to change. The recorded
 * list is shared by the two threads under a mutex. SetUp registers the service before it builds
 * the center on a separate connection.
 */
#include "PowerPrivateBus.h"
#include "PvlTest.h"

#include "platform/notify/UserNotificationCenter.h"

#include <QDBusMessage>
#include <QMutex>
#include <QThread>

namespace {

const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

// Stands in for the desktop's notification service, on a thread of its own.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString app, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };
    // Returns a copy taken under the lock, so the test thread can go through it while Notify
    // appends on the server thread.
    QList<Shown> shown() const
    {
        QMutexLocker lock(&mutex);
        return m_shown;
    }

public slots:
    // QtDBus picks the slot by its argument types, so the unnamed parameters have to stay even
    // though nothing reads them.
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        QMutexLocker lock(&mutex);
        // The size is read before the append, so the ids run 100, 101 and so on, in the order of
        // the calls.
        m_shown.append({app, summary, body, actions, hints, uint(100 + m_shown.size())});
        return m_shown.last().id;
    }

private:
    mutable QMutex mutex;
    QList<Shown> m_shown;
};

} // namespace

class PowerUserNotificationsTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        ASSERT_TRUE(bus.isValid()) << "dbus-daemon could not be started";
        server.moveToThread(&serverThread);
        serverThread.start();
        service = bus.connect("notifications");
        ASSERT_TRUE(service.registerService(kInterface));
        ASSERT_TRUE(service.registerObject(kPath, &server, QDBusConnection::ExportAllSlots));
        center = std::make_unique<pvl::DBusUserNotificationCenter>(bus.connect("program"), "Pivolan");
        center->setDelegate([this](const pvl::UserNotification& n) { clicked << n; });
        PrivateBus::settle(QDBusConnection("program"));
    }
    void TearDown() override
    {
        // The center goes first, while the bus and the server still run. The thread must have
        // ended before the fixture's members are destroyed, because Qt aborts when a running
        // QThread is destroyed.
        center.reset();
        serverThread.quit();
        serverThread.wait();
        PvlTest::TearDown();
    }

    void emitFrom(QDBusConnection& connection, const char* member, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, member);
        signal.setArguments(arguments);
        ASSERT_TRUE(connection.send(signal));
    }

    PrivateBus bus;
    FakeNotificationServer server;
    QThread serverThread;
    // QDBusConnection has no default constructor, so this holds a placeholder until SetUp assigns
    // the real connection.
    QDBusConnection service{QString()};
    std::unique_ptr<pvl::DBusUserNotificationCenter> center;
    QList<pvl::UserNotification> clicked;
};

TEST_F(PowerUserNotificationsTest, ShowsTheNotificationAndReportsAClickOnIt)
{
    center->deliverNotification(
        {"Magic Mouse battery at 20 percent", "You may want to buy new batteries", "", true, {{"link", "l"}}});
    center->deliverNotification({"Upload complete", "", "Open", false, {}});
    ASSERT_TRUE(PrivateBus::waitUntil([this] { return center->pendingCount() == 2; }));
    const auto shown = server.shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].app, "Pivolan");
    EXPECT_EQ(shown[0].summary, "Magic Mouse battery at 20 percent");
    EXPECT_EQ(shown[0].body, "You may want to buy new batteries");
    EXPECT_EQ(shown[0].actions, (QStringList{"default", ""}));
    EXPECT_EQ(shown[0].hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_EQ(shown[1].actions, (QStringList{"default", "", "button", "Open"}));
    EXPECT_FALSE(shown[1].hints.contains("sound-name"));

    // A click on another program's notification, one from an impostor, then ours.
    emitFrom(service, "ActionInvoked", {uint(7), QString("default")});
    QDBusConnection impostor = bus.connect("impostor");
    // The id is a valid one, 101, so only the sender can give this signal away.
    emitFrom(impostor, "ActionInvoked", {shown[1].id, QString("default")});
    emitFrom(service, "ActionInvoked", {shown[0].id, QString("default")});
    ASSERT_TRUE(PrivateBus::waitUntil([this] { return !clicked.isEmpty(); }));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0].title, "Magic Mouse battery at 20 percent");
    EXPECT_EQ(clicked[0].userInfo.value("link").toString(), "l");

    // Once closed, a notification is forgotten.
    emitFrom(service, "NotificationClosed", {shown[1].id, uint(2)});
    ASSERT_TRUE(PrivateBus::waitUntil([this] { return center->pendingCount() == 1; }));
    // The click on the closed id 101 is sent first. If it were still known, the second entry in
    // clicked would carry the title Upload complete.
    emitFrom(service, "ActionInvoked", {shown[1].id, QString("button")});
    emitFrom(service, "ActionInvoked", {shown[0].id, QString("button")});
    ASSERT_TRUE(PrivateBus::waitUntil([this] { return clicked.size() == 2; }));
    EXPECT_EQ(clicked[1].title, "Magic Mouse battery at 20 percent");
}

TEST(PowerDesktopUserNotifications, GoToTheDesktopAndClicksToTheDelegate)
{
    pvl::SimDesktop desktop;
    pvl::setDesktop(&desktop);
    pvl::DesktopUserNotificationCenter center;
    QStringList clicked;
    center.setDelegate([&](const pvl::UserNotification& n) { clicked << n.title; });
    center.deliverNotification({"Hello", "", "", false, {}});
    center.didActivateNotification(desktop.userNotificationsShown().first());
    // Without a delegate the same activation is dropped, so clicked keeps its single entry.
    center.setDelegate(nullptr);
    center.didActivateNotification(desktop.userNotificationsShown().first());
    // desktop is a local, so the installed pointer is cleared before it goes out of scope.
    pvl::setDesktop(nullptr);
    EXPECT_EQ(clicked, QStringList{"Hello"});
}

#include "PowerUserNotificationsTest.moc"

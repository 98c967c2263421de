// A bus connection whose received calls are held and released in the main thread keeps
// reading; the bus daemon vouches for who is at the other end of a connection.

#include "PowerPrivateBus.h"
#include "PvlTest.h"

#include "platform/process/BusPeers.h"
#include "platform/process/BusReading.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <unistd.h>

namespace {

// Answers "Take" at once, or holds the calls (and with them their messages) while told
// to, as a command that answers later does.
class HoldingReceiver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pivolan.test.Holding")
public:
    explicit HoldingReceiver(QDBusConnection bus) : m_bus(std::move(bus)) { }
    bool holding = true;
    QList<QDBusMessage> held;

    void releaseAll()
    {
        for (const QDBusMessage& call : std::as_const(held))
            m_bus.send(call.createReply(QStringLiteral("released")));
        held.clear();
        holding = false;
    }

public slots:
    Q_SCRIPTABLE QString Take(const QByteArray& bytes)
    {
        if (!holding)
            return QStringLiteral("taken %1").arg(bytes.size());
        setDelayedReply(true);
        held << message();
        return {};
    }

private:
    QDBusConnection m_bus;
};

struct BusCallAnswer
{
    std::shared_ptr<std::optional<QDBusMessage>> message = std::make_shared<std::optional<QDBusMessage>>();
};

BusCallAnswer callTake(QDBusConnection& from, const QByteArray& bytes)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.pivolan.test.Holding"), QStringLiteral("/"),
                                       QStringLiteral("org.pivolan.test.Holding"), QStringLiteral("Take"));
    call << bytes;
    BusCallAnswer answer;
    auto* watcher = new QDBusPendingCallWatcher(from.asyncCall(call, 120000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, state = answer.message] {
        *state = watcher->reply();
        watcher->deleteLater();
    });
    return answer;
}

class BusReadingTest : public PvlTest
{
protected:
    PrivateBus privateBus;
};

TEST_F(BusReadingTest, HeldCallsOverLibdbusLimitDoNotStallTheConnection)
{
    ASSERT_TRUE(privateBus.isValid());
    // libdbus's limit of 63 MiB is lowered to 1 MiB first: messages go through libdbus
    // and the daemon 2 KiB per turn of their loops, and 63 MiB of them take longer than
    // the wait on a busy machine. What lifts the one lifts the other.
    QDBusConnection server = privateBus.connect("bus-reading-server");
    ASSERT_TRUE(pvl::setBusReadingLimits(server, 1 << 20, 4096));
    ASSERT_TRUE(pvl::keepBusReading(server));
    HoldingReceiver receiver(server);
    ASSERT_TRUE(server.registerObject("/", &receiver, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(server.registerService("org.pivolan.test.Holding"));

    // Two calls of 640 KiB each, both held: more than the connection may hold before it
    // stops reading.
    QDBusConnection sender = privateBus.connect("bus-reading-sender");
    const QByteArray big(640 << 10, 'x');
    const BusCallAnswer first = callTake(sender, big);
    const BusCallAnswer second = callTake(sender, big);
    ASSERT_TRUE(PrivateBus::waitUntil([&] { return receiver.held.size() == 2; }));
    // Released here, in the main thread, as the program releases every call it handled.
    receiver.releaseAll();
    ASSERT_TRUE(PrivateBus::waitUntil([&] { return first.message->has_value() && second.message->has_value(); }));
    EXPECT_EQ((*first.message)->arguments().value(0).toString(), "released");

    // The connection still reads: a small call is answered.
    const BusCallAnswer after = callTake(sender, "small");
    ASSERT_TRUE(PrivateBus::waitUntil([&] { return after.message->has_value(); })) << "the connection stopped reading";
    EXPECT_EQ((*after.message)->arguments().value(0).toString(), "taken 5");
}

TEST_F(BusReadingTest, PeerCredentialsComeFromTheBusDaemon)
{
    ASSERT_TRUE(privateBus.isValid());
    QDBusConnection asker = privateBus.connect("bus-peer-asker");
    QDBusConnection other = privateBus.connect("bus-peer-other");
    pvl::BusPeerCache cache(pvl::BusPeerCache::busLookup(asker, qApp));

    std::optional<std::optional<pvl::BusPeer>> known, unknown;
    cache.identify(other.baseService(), [&](const std::optional<pvl::BusPeer>& peer) { known = peer; });
    cache.identify(":1.9999", [&](const std::optional<pvl::BusPeer>& peer) { unknown = peer; });
    ASSERT_TRUE(PrivateBus::waitUntil([&] { return known && unknown; }));
    ASSERT_TRUE(known->has_value());
    EXPECT_EQ((*known)->uid, quint32(::getuid()));
    EXPECT_EQ((*known)->pid, qint64(QCoreApplication::applicationPid()));
    EXPECT_FALSE(unknown->has_value()) << "no connection has that name";
}

TEST(BusPeerCacheTest, OneQuestionPerNameAnswersInOrderAndKeepsWhatWasLearnt)
{
    QHash<QString, QList<pvl::BusPeerCache::Answer>> asked;
    pvl::BusPeerCache cache([&](const QString& name, pvl::BusPeerCache::Answer done) { asked[name] << done; });
    QStringList answers;
    auto record = [&](const QString& label) {
        return [&answers, label](const std::optional<pvl::BusPeer>& peer) {
            answers << label + (peer ? QStringLiteral("=%1").arg(peer->uid) : QStringLiteral("=none"));
        };
    };

    cache.identify(":1.1", record("a"));
    cache.identify(":1.1", record("b"));
    cache.identify(":1.2", record("c"));
    EXPECT_EQ(asked.value(":1.1").size(), 1) << "a name still being asked about is not asked again";
    EXPECT_TRUE(answers.isEmpty()) << "nobody answered yet";

    asked[":1.1"].takeFirst()(pvl::BusPeer{1000, 42});
    EXPECT_EQ(answers, QStringList({"a=1000", "b=1000"}));
    cache.identify(":1.1", record("d"));
    EXPECT_EQ(answers.last(), "d=1000") << "known: answered at once";
    EXPECT_TRUE(asked.value(":1.1").isEmpty());

    // A failed question is not kept: the next call asks again.
    asked[":1.2"].takeFirst()(std::nullopt);
    EXPECT_EQ(answers.last(), "c=none");
    cache.identify(":1.2", record("e"));
    ASSERT_EQ(asked.value(":1.2").size(), 1);
    asked[":1.2"].takeFirst()(pvl::BusPeer{1001, 7});
    EXPECT_EQ(answers.last(), "e=1001");
}

TEST(BusPeerCacheTest, KeepsOnlyTheNewestNames)
{
    int questions = 0;
    pvl::BusPeerCache cache([&](const QString&, pvl::BusPeerCache::Answer done) {
        ++questions;
        done(pvl::BusPeer{1000, 1});
    });
    auto ignore = [](const std::optional<pvl::BusPeer>&) {};
    for (qsizetype i = 0; i <= pvl::BusPeerCache::kCapacity; ++i)
        cache.identify(QStringLiteral(":1.%1").arg(i), ignore);
    ASSERT_EQ(questions, pvl::BusPeerCache::kCapacity + 1);
    cache.identify(QStringLiteral(":1.%1").arg(pvl::BusPeerCache::kCapacity), ignore);
    EXPECT_EQ(questions, pvl::BusPeerCache::kCapacity + 1) << "the newest name is kept";
    cache.identify(":1.0", ignore);
    EXPECT_EQ(questions, pvl::BusPeerCache::kCapacity + 2) << "the oldest name was let go";
}

} // namespace

#include "BusReadingTest.moc"

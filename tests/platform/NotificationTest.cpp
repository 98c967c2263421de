/*
 * Exercises notification delivery inside one process and the distributed and Darwin kinds that
 * travel over an in-memory bus. Observers append to a list or raise a counter, and the tests
 * compare the result right after posting, without waiting, so they hold only while delivery is
 * synchronous. Observers are called in the order they were added, which the expected lists depend
 * on.
 */
#include "PvlTest.h"

using namespace pvl;

class NotificationTest : public PvlTest
{ };

TEST_F(NotificationTest, DeliversByNameAndSenderInRegistrationOrder)
{
    int senderA = 0, senderB = 0;
    QStringList got;
    // A post without user info gives an invalid QVariant, whose text is empty, so the second post
    // logs a bare "any:".
    center.addObserver("N", nullptr, [&](const Notification& n) { got << "any:" + n.userInfo.value("k").toString(); });
    center.addObserver("N", &senderA, [&](const Notification&) { got << "A"; });
    center.addObserver({}, nullptr, [&](const Notification& n) { got << "all:" + n.name; });

    center.post("N", &senderB, {{"k", "v"}});
    EXPECT_EQ(got, (QStringList{"any:v", "all:N"}));
    got.clear();
    center.post("N", &senderA);
    EXPECT_EQ(got, (QStringList{"any:", "A", "all:N"}));
    got.clear();
    center.post("Other");
    EXPECT_EQ(got, (QStringList{"all:Other"}));
}

TEST_F(NotificationTest, ObserverRemovedDuringPostIsNotCalledAfterwards)
{
    int second = 0;
    ObserverId secondId = 0;
    // The lambda captures secondId by reference because the id exists only after the next
    // registration; by the time of the post it holds the real one.
    center.addObserver("N", nullptr, [&](const Notification&) { center.removeObserver(secondId); });
    secondId = center.addObserver("N", nullptr, [&](const Notification&) { ++second; });
    center.post("N");
    EXPECT_EQ(second, 0);
}

TEST_F(NotificationTest, ScopedObserverRemovesItself)
{
    int n = 0;
    {
        ScopedObserver o(center, center.addObserver("N", nullptr, [&](const Notification&) { ++n; }));
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(n, 1);
}

TEST_F(NotificationTest, InMemoryBusCarriesDistributedAndDarwinNotificationsBetweenCentres)
{
    InMemoryDistributedCenter other(&bus);
    QStringList got;
    other.addObserver("PivolanInstanceStarted", [&](const QString& name, const QString& obj, const QVariantMap& info) {
        got << name + "/" + obj + "/" + info.value("pid").toString();
    });
    other.addDarwinObserver("com.diduzuro.Pivolan.stillAlive", [&](const QString& name) { got << "darwin:" + name; });

    distributed->post("PivolanInstanceStarted", "501", {{"pid", 42}});
    distributed->post("Unwatched", "x", {});
    distributed->postDarwin("com.diduzuro.Pivolan.stillAlive");
    EXPECT_EQ(got, (QStringList{"PivolanInstanceStarted/501/42", "darwin:com.diduzuro.Pivolan.stillAlive"}));
    // The log counts posts, not deliveries: the unwatched one is in it although no observer
    // received it.
    EXPECT_EQ(bus.log().size(), 3u);
}

TEST_F(NotificationTest, DistributedObserverWithEmptyNameSeesEveryNotificationButNoDarwinOnes)
{
    int n = 0;
    const auto id = distributed->addObserver({}, [&](const QString&, const QString&, const QVariantMap&) { ++n; });
    distributed->post("a");
    distributed->post("b");
    distributed->postDarwin("c");
    distributed->removeObserver(id);
    distributed->post("d");
    // "a" and "b" count; "c" is a Darwin notification and "d" comes after the removal.
    EXPECT_EQ(n, 2);
}

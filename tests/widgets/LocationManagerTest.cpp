// The location service against a simulated provider on the virtual clock: answers from a
// held fix, "perm", "n/a" after 30 retries, one answer per request also across provider
// failures, which fix is kept, and the rest after an accurate fix.

#include "WidgetTestSupport.h"
#include "platform/location/LocationProvider.h"
#include "widgets/PVLLocationManager.h"

namespace {

using Authorization = pvl::LocationProvider::Authorization;

// Speed and vertical accuracy are fixed at -1, yet the fix counts as valid: the horizontal
// accuracy decides, and a negative one makes the fix invalid. 512.25 is exact in binary and prints
// as 512.250000.
pvl::LocationFix fix(double lat, double lon, double accuracy, double timestamp)
{
    pvl::LocationFix f;
    f.latitude = lat;
    f.longitude = lon;
    f.altitude = 512.25;
    f.speed = -1;
    f.course = 90;
    f.horizontalAccuracy = accuracy;
    f.verticalAccuracy = -1;
    f.timestamp = timestamp;
    return f;
}

class LocationManagerTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        pvl::setLocationProvider(&provider);
    }
    void TearDown() override
    {
        // The manager goes first, while the provider it uses is still registered and alive; the
        // fixture's members are destroyed after TearDown.
        PVLLocationManager::resetSharedInstance();
        pvl::setLocationProvider(nullptr);
        WidgetTest::TearDown();
    }
    // Asks and collects the answers in `answers` under the name.
    void ask(const QString& name, const QString& format = QStringLiteral("{LAT},{LON}"))
    {
        // The callback runs after this function has returned, so it holds its own copy of the
        // name. It also writes to the fixture, which must outlive the request.
        PVLLocationManager::sharedInstance()->currentLocationWithFormat(
            format, [this, name](const QString& answer) { answers << name + "=" + answer; }, 0);
    }
    PVLLocationManager& manager() { return *PVLLocationManager::sharedInstance(); }

    pvl::SimLocationProvider provider;
    QStringList answers;
};

TEST_F(LocationManagerTest, AnswersFromTheHeldFixOnTheNextTurn)
{
    manager().startUpdatingLocation();
    EXPECT_EQ(provider.starts(), 0) << "nothing before the first request";
    ask("first");
    EXPECT_TRUE(provider.updating());
    provider.deliver(fix(12.5, 45.25, 65, clock.now()));
    // The request "first" was asked before the fix came and sees it at its next poll, 0.33 s after
    // it was asked; "held" finds the fix waiting and is answered on the next turn, ahead of it.
    ask("held");
    EXPECT_TRUE(answers.isEmpty()) << "never inside the call";
    advance(0);
    EXPECT_EQ(answers, QStringList({"held=12.500000,45.250000"}));
    advance(0.33);
    EXPECT_EQ(answers.last(), "first=12.500000,45.250000");

    // Placeholders: every occurrence, case-sensitive.
    answers.clear();
    ask("all", "{TIME}|{TIME}|{time}|{ALT}|{SPD}|{DIR}|{HAC}|{VAC}");
    advance(0);
    const QString time =
        QDateTime::fromSecsSinceEpoch(qint64(clock.now()), Qt::UTC).toString("yyyy-MM-dd HH:mm:ss +0000");
    EXPECT_EQ(
        answers,
        QStringList({QStringLiteral("all=%1|%1|{time}|512.250000|-1.000000|90.000000|65.000000|-1.000000").arg(time)}));
}

TEST_F(LocationManagerTest, NoFixAnswersNotAvailableAfterThirtyRetries)
{
    // Thirty polls of 0.33 s take 9.9 s. The first request ends at 9.9, between the checks at 9.85
    // and 9.95; the second, asked at 5, ends at 14.9, between 14.8 and 14.95.
    ask("first");
    advance(5);
    ask("second");
    advance(4.85);
    EXPECT_TRUE(answers.isEmpty());
    advance(0.1);
    EXPECT_EQ(answers, QStringList({"first=n/a"})) << "at 9.9 s";
    advance(4.85);
    EXPECT_EQ(answers.size(), 1);
    advance(0.15);
    EXPECT_EQ(answers, QStringList({"first=n/a", "second=n/a"})) << "the second request has its own retries";
    advance(60);
    EXPECT_EQ(answers.size(), 2);
}

TEST_F(LocationManagerTest, DeniedAnswersPermEvenWithAFix)
{
    ask("first");
    provider.deliver(fix(1, 2, 50, clock.now()));
    advance(0.33);
    // The refusal comes while a fix is still held, and it wins over that fix.
    provider.setAuthorizationStatus(Authorization::Denied);
    ask("denied");
    advance(0);
    EXPECT_EQ(answers, QStringList({"first=1.000000,2.000000", "denied=perm"}));
}

TEST_F(LocationManagerTest, AFailureAnswersOnlyTheWaitingRequestsOnce)
{
    ask("a");
    ask("b");
    advance(1);
    provider.fail(pvl::LocationProvider::kErrorLocationUnknown, "unknown");
    advance(0);
    EXPECT_EQ(answers, QStringList({"a=", "b="}));

    // Their polling has ended: a later fix does not answer them again.
    ask("c");
    provider.deliver(fix(1, 2, 50, clock.now()));
    // Twenty seconds exceed the whole 9.9 s of retries, so a poll left over from a or b would
    // answer in that time.
    advance(20);
    EXPECT_EQ(answers, QStringList({"a=", "b=", "c=1.000000,2.000000"}));

    // Answered requests are not answered by a later failure.
    provider.fail(pvl::LocationProvider::kErrorLocationUnknown, "unknown");
    advance(1);
    EXPECT_EQ(answers.size(), 3);

    // A refusal while waiting: "perm".
    PVLLocationManager::resetSharedInstance();
    answers.clear();
    pvl::SimLocationProvider other;
    pvl::setLocationProvider(&other);
    ask("refused");
    // The status changes after the request and before the failure, so the answer is perm and not
    // the empty text of the failures above.
    other.setAuthorizationStatus(Authorization::Denied);
    other.fail(pvl::LocationProvider::kErrorDenied, "denied");
    advance(20);
    EXPECT_EQ(answers, QStringList({"refused=perm"}));
    // Both steps belong before the end of the test body: `other` is a local, and neither the
    // manager nor the registered pointer may refer to it afterwards.
    PVLLocationManager::resetSharedInstance();
    pvl::setLocationProvider(&provider);
}

TEST_F(LocationManagerTest, WhichFixIsKept)
{
    struct Step
    {
        const char* name;
        pvl::LocationFix fix;
        double advanceBefore;
        QString held;
    };
    ask("start");
    const double t0 = clock.now();
    // Timestamps move with the clock. At the sixth step the held fix, taken at t0 + 4, is 3696 s
    // older than the new one, so even 900 replaces 300. The last one is older than the held fix
    // and loses although another hour has passed. The accuracies stay at 300 or above, too poor to
    // end the updates.
    const Step steps[] = {
        {"the first valid fix", fix(1, 1, 500, t0), 0, "1.000000,1.000000"},
        {"an invalid fix is ignored", fix(2, 2, -1, t0 + 1), 1, "1.000000,1.000000"},
        {"equal accuracy does not replace", fix(3, 3, 500, t0 + 2), 1, "1.000000,1.000000"},
        {"worse accuracy does not replace", fix(4, 4, 800, t0 + 3), 1, "1.000000,1.000000"},
        {"better accuracy replaces", fix(5, 5, 300, t0 + 4), 1, "5.000000,5.000000"},
        {"after an hour any newer valid fix replaces", fix(6, 6, 900, t0 + 3700), 3700, "6.000000,6.000000"},
        {"an older fix never does", fix(7, 7, 900, t0), 3700, "6.000000,6.000000"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        advance(s.advanceBefore);
        provider.deliver(s.fix);
        ASSERT_TRUE(manager().bestEffortAtLocation().has_value());
        EXPECT_EQ(PVLLocationManager::filledFormat("{LAT},{LON}", *manager().bestEffortAtLocation()), s.held);
    }
}

TEST_F(LocationManagerTest, AnAccurateFixRestsTheUpdatesForAnHour)
{
    ask("x");
    // 150 keeps the updates going and 80 ends them, so the limit lies between the two; 3599 + 1 s
    // then make up the hour.
    provider.deliver(fix(1, 1, 150, clock.now()));
    EXPECT_TRUE(provider.updating()) << "not accurate enough yet";
    provider.deliver(fix(1, 1, 80, clock.now()));
    EXPECT_FALSE(provider.updating());
    const int starts = provider.starts();
    advance(3599);
    EXPECT_FALSE(provider.updating());
    advance(1);
    EXPECT_TRUE(provider.updating());
    EXPECT_EQ(provider.starts(), starts + 1);
    // A caller's request restarts them at once.
    provider.stopUpdatingLocation();
    // The provider was stopped by hand and no time passes, so the start seen here comes from the
    // request.
    ask("y");
    EXPECT_TRUE(provider.updating());
}

} // namespace

#include "MagicMouseFixture.h"

#include "input/devices/PVLSiriExampleGestures.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "platform/store/ObjectContext.h"

// The remote with button input granted through the mediator stand-in.
class SiriRemoteTest : public MagicMouseTest
{
protected:
    void SetUp() override
    {
        MagicMouseTest::SetUp();
        mediator = std::make_unique<PVLPolicyDeviceAccessMediator>(
            [this](quint64 access, std::function<void(int)> done) { siri->deviceAccessGranted(access, done); });
        // What the context tracker asks while Siri Remote triggers are configured.
        mediator->setActive(true);
        mediator->setPreferredAccess(3);
        mediator->setAccessPressure(50);
        env.takeReports();
    }
    // Presses a button, holds it for the time, releases it: the reports of each step.
    std::string click(quint32 usage, double held)
    {
        EXPECT_TRUE(hid->press(usage, true));
        advance(held);
        const QString down = QString::fromStdString(reports());
        EXPECT_TRUE(hid->press(usage, false));
        advance(1.0);
        return down.toStdString() + " | " + reports();
    }
    std::unique_ptr<PVLPolicyDeviceAccessMediator> mediator;
};

// Access 3 starts button input with the device seized; access 1 stops it; an access
// value the remote does not know changes nothing and answers 1.
TEST_F(SiriRemoteTest, mediatorGrantsStartAndStopButtonInput)
{
    EXPECT_TRUE(siri->siriRemoteEnabled());
    EXPECT_TRUE(hid->opened && hid->scheduled && hid->seized);
    EXPECT_EQ(hid->matching.value(QStringLiteral("VendorID")).toInt(), 76);
    EXPECT_EQ(mediator->lastCompletion(), 0);
    EXPECT_EQ(mediator->accessPressure(), 50u);

    mediator->setPolicy([](quint64) { return quint64(7); });
    mediator->setPreferredAccess(2);
    EXPECT_EQ(mediator->lastCompletion(), 1);
    EXPECT_TRUE(siri->siriRemoteEnabled());

    mediator->setPolicy({});
    mediator->setPreferredAccess(1);
    mediator->setAccessPressure(0);
    EXPECT_EQ(mediator->lastCompletion(), 0);
    EXPECT_FALSE(siri->siriRemoteEnabled());
    EXPECT_FALSE(hid->opened || hid->scheduled);
    EXPECT_FALSE(hid->press(233, true));

    // Frames are ignored while button input is off.
    surface({{0.5f, 0.5f}});
    EXPECT_EQ(int(touch->pipeline().gestureState().lastTap), 0);
}

// Buttons: a short press fires the click id, a hold of 0.8 s only the hold id.
TEST_F(SiriRemoteTest, buttonsFireClickOrHold)
{
    struct Case
    {
        quint32 usage;
        double held;
        const char* expected;
    };
    const Case cases[] = {
        {233, 0.3, "332@800 | stop 320"},
        {233, 0.9, "332@800 332 | "},
        {234, 0.2, "333@800 | stop 321"},
        {134, 1.5, "337@800 337 | "},
        {48, 0.1, " | "},
        {999, 0.1, " | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        EXPECT_EQ(click(c.usage, c.held), c.expected);
    }
    // Another usage page is ignored.
    EXPECT_TRUE(hid->press(233, true, 9));
    EXPECT_EQ(reports(), "");
}

// Surface clicks by the zone of the last touch (x tested first), falling back to the
// centre ids when the edge id has no trigger.
TEST_F(SiriRemoteTest, surfaceClicksByZone)
{
    struct Case
    {
        float x, y;
        std::set<qint64> unconfigured;
        double held;
        const char* expected;
    };
    const Case cases[] = {
        {0.1f, 0.9f, {}, 0.2, "347@800 | stop 339"},
        {0.1f, 0.9f, {339, 347}, 0.2, "347@800 338@800 | stop 339 326"},
        {0.5f, 0.9f, {349}, 0.9, "349@800 338@800 338 | "},
        {0.5f, 0.5f, {}, 0.2, "338@800 | stop 326"},
        {0.9f, 0.1f, {}, 0.2, "348@800 | stop 340"},
        {0.5f, 0.1f, {}, 0.2, "350@800 | stop 342"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.x).arg(c.y).toStdString());
        env.unconfigured = c.unconfigured;
        surface({{c.x, c.y}});
        surface({});
        advance(2.0);
        env.takeReports();
        EXPECT_EQ(click(128, c.held), c.expected);
        EXPECT_FALSE(siri->siriRemoteTouchpadClicked());
    }
}

// Swipes: dy is tested before dx, none within 0.28 s of the last one; taps by zone.
TEST_F(SiriRemoteTest, swipesAndTapsOnTheSurface)
{
    const auto swipe = [&](float dx, float dy) {
        surface({{0.5f, 0.5f}});
        advance(0.05);
        surface({{0.5f + dx, 0.5f + dy}});
        advance(0.05);
        surface({});
        advance(2.0);
        return reports();
    };
    EXPECT_EQ(swipe(0.4f, 0.4f), "329");
    EXPECT_EQ(swipe(0.4f, -0.25f), "328");
    EXPECT_EQ(swipe(-0.4f, 0.0f), "327");
    EXPECT_EQ(swipe(0.0f, -0.35f), "330");
    // Too short for a swipe: a quick touch is a tap.
    EXPECT_EQ(swipe(0.2f, 0.2f), "331");

    const auto tap = [&](float x, float y, double hold) {
        surface({{x, y}});
        advance(hold);
        surface({});
        advance(2.0);
        return reports();
    };
    EXPECT_EQ(tap(0.1f, 0.5f, 0.1), "343");
    EXPECT_EQ(tap(0.5f, 0.9f, 0.1), "345");
    EXPECT_EQ(tap(0.5f, 0.5f, 0.1), "331");
    env.unconfigured = {344};
    EXPECT_EQ(tap(0.9f, 0.5f, 0.1), "344 331");
    EXPECT_EQ(tap(0.5f, 0.5f, 0.3), "");
    // Two contacts fire nothing.
    surface({{0.5f, 0.5f}, {0.6f, 0.6f}});
    surface({});
    advance(2.0);
    EXPECT_EQ(reports(), "");
}

// Trackpad mode: a press scrolls and fires nothing, a tap clicks (right beyond x 0.85),
// a touch within 0.25 s of a tap drags until the lift.
TEST_F(SiriRemoteTest, trackpadModeClicksDragsAndScrolls)
{
    touch->setSiriTouchpadMode(true);
    const auto tap = [&](float x) {
        surface({{x, 0.5f}});
        advance(0.1);
        surface({});
        return reports();
    };
    EXPECT_EQ(tap(0.9f), "rightclick");
    advance(2.0);
    EXPECT_EQ(tap(0.5f), "leftclick");
    advance(0.1);
    surface({{0.5f, 0.5f}});
    EXPECT_EQ(reports(), "drag");
    surface({});
    EXPECT_EQ(reports(), "a66");
    advance(2.0);

    EXPECT_TRUE(hid->press(128, true));
    surface({{0.5f, 0.5f}});
    surface({{0.6f, 0.6f}});
    EXPECT_EQ(reports(), "scroll");
    EXPECT_TRUE(hid->press(128, false));
    advance(0.2);
    surface({{0.7f, 0.7f}});
    EXPECT_EQ(reports(), "move");
    surface({});
    advance(2.0);
    reports();
    // The pointer waits until both axes have moved more than 0.0007 once.
    surface({{0.5f, 0.5f}});
    advance(0.2);
    surface({{0.5005f, 0.9f}});
    surface({{0.501f, 0.8f}});
    EXPECT_EQ(reports(), "");
    surface({{0.51f, 0.7f}});
    EXPECT_EQ(reports(), "move");
}

// The example configuration: eleven rows of trigger class 8 in order, the last one
// described; a failed save is logged and answered NO.
TEST_F(SiriRemoteTest, exampleConfigurationAddsItsRows)
{
    pvl::ObjectContext context(PivolanDataModel::model(), nullptr);
    int next = 100;
    PVLSiriExampleGestures::Neighbours n;
    n.nextGestureID = [&](pvl::ObjectContext&) { return next++; };
    QList<Gesture*> shown;
    EXPECT_TRUE(PVLSiriExampleGestures::addExampleGesturesToContext(
        context, [&](Gesture* g) { shown << g; }, {}, n));
    ASSERT_EQ(shown.size(), 11);
    QStringList rows;
    for (Gesture* g : shown)
        rows << QStringLiteral("%1>%2").arg(g->gestureType()).arg(g->action());
    EXPECT_EQ(rows.join(QLatin1Char(' ')).toStdString(),
              "327>26 328>27 329>28 330>29 202>29 323>23 320>24 321>25 325>123 202>29 337>166");
    EXPECT_EQ(shown.last()->desc().toStdString(), "Activate Mouse Control by holding Menu");
    EXPECT_EQ(shown.first()->isTouchpad(), 8);
    EXPECT_EQ(shown.first()->order(), 100);
}

// The battery widget against simulated power sources: titles and icons by display flags,
// estimate and source state, the change report and the 7 s refresh on the virtual clock,
// hiding while charging, and descriptions with missing or wrong values.

#include "WidgetTestSupport.h"
#include "platform/power/PowerSources.h"
#include "widgets/PVLBatteryWidgetView.h"

namespace {

using Sources = pvl::PowerSources;

// One battery's description.
QVariantMap battery(double percent, bool onBattery, bool charging = false, double minutesToFull = 0,
                    QVariant max = 100.0, bool present = true)
{
    // The percentage shown is worked out from two entries, the current capacity and the full one:
    // 3000 of 4000 gives 75%. With the default full capacity of 100, the first argument is the
    // percentage itself.
    QVariantMap d{{Sources::kIsPresentKey, present},
                  {Sources::kCurrentCapacityKey, percent},
                  {Sources::kPowerSourceStateKey, onBattery ? Sources::kBatteryPowerValue : Sources::kACPowerValue},
                  {Sources::kIsChargingKey, charging},
                  {Sources::kTimeToFullChargeKey, minutesToFull}};
    // An invalid QVariant leaves the key out of the map, which is a different input from a full
    // capacity of 0. The table below has a row for each, and both end in "00%".
    if (max.isValid())
        d.insert(Sources::kMaxCapacityKey, max);
    return d;
}

// With both flags set, the time moves into brackets and gains an "h": "85% (2:05h)" instead of
// "2:05".
constexpr const char* kBoth =
    R"({"PVLTouchBarShowBatteryPercentage": true, "PVLTouchBarShowRemainingBatteryTime": true})";
constexpr const char* kPercent = R"({"PVLTouchBarShowBatteryPercentage": true})";
constexpr const char* kTime = R"({"PVLTouchBarShowRemainingBatteryTime": true})";

class BatteryWidgetTest : public WidgetTest
{
protected:
    // The simulated sources go in before a test makes its first widget, so that its first reading
    // already comes from them.
    void SetUp() override
    {
        WidgetTest::SetUp();
        pvl::setPowerSources(&power);
    }
    void TearDown() override
    {
        // The pointer set here refers to a member of the fixture, so it is taken back before that
        // member is destroyed.
        pvl::setPowerSources(nullptr);
        WidgetTest::TearDown();
    }
    // Goes through the same factory as other buttons, then moves ownership to a pointer of the
    // concrete type. The cast is unchecked and relies on the row's type being kType. advance(0)
    // runs what is due at once without moving the virtual clock on.
    std::unique_ptr<PVLBatteryWidgetView> widget(const QByteArray& settings)
    {
        Gesture* row = widgetRow(PVLBatteryWidgetView::kType, "Battery", settings);
        std::unique_ptr<PVLTouchBarButton> b = PVLBatteryWidgetView::widgetWithGesture(row);
        auto w = std::unique_ptr<PVLBatteryWidgetView>(static_cast<PVLBatteryWidgetView*>(b.release()));
        advance(0);
        return w;
    }
    pvl::SimPowerSources power;
};

// The estimate is in seconds and applies while on battery power: 7500 s is 2 h and 300 s, so
// "2:05". While charging, the title takes its time from the source's minutes to full instead: 65
// gives "1:05".
struct BatteryCase
{
    const char* name;
    QByteArray settings;
    double estimate;
    QList<QVariantMap> sources;
    QString title;
    QString icon;
};

TEST_F(BatteryWidgetTest, TitlesAndIcons)
{
    const BatteryCase cases[] = {
        {"no flag shows the time", "{}", 7500, {battery(85, true)}, "2:05", PVLBatteryWidgetView::kFullIcon},
        {"both", kBoth, 7500, {battery(85, true)}, "85% (2:05h)", PVLBatteryWidgetView::kFullIcon},
        {"percentage only", kPercent, 7500, {battery(85, true)}, "85%", PVLBatteryWidgetView::kFullIcon},
        {"time only", kTime, 7500, {battery(85, true)}, "2:05", PVLBatteryWidgetView::kFullIcon},
        {"two digits at least", kPercent, 7500, {battery(7, true)}, "07%", PVLBatteryWidgetView::kEmptyIcon},
        {"19 is empty", kPercent, 600, {battery(19, true)}, "19%", PVLBatteryWidgetView::kEmptyIcon},
        {"20 is half", kPercent, 600, {battery(20, true)}, "20%", PVLBatteryWidgetView::kHalfIcon},
        {"69 is half", kPercent, 600, {battery(69, true)}, "69%", PVLBatteryWidgetView::kHalfIcon},
        {"70 is full", kPercent, 600, {battery(70, true)}, "70%", PVLBatteryWidgetView::kFullIcon},
        {"charging, 65 minutes to full",
         kTime,
         Sources::kTimeRemainingUnlimited,
         {battery(40, false, true, 65)},
         "1:05",
         PVLBatteryWidgetView::kChargingIcon},
        {"charging with both",
         kBoth,
         Sources::kTimeRemainingUnlimited,
         {battery(40, false, true, 65)},
         "40% (1:05h)",
         PVLBatteryWidgetView::kChargingIcon},
        {"charged on external power",
         kBoth,
         Sources::kTimeRemainingUnlimited,
         {battery(100, false)},
         "∞",
         PVLBatteryWidgetView::kChargingIcon},
        {"charging without a time keeps the placeholder",
         kTime,
         Sources::kTimeRemainingUnlimited,
         {battery(40, false, true, 0)},
         "?:??",
         PVLBatteryWidgetView::kChargingIcon},
        {"no power sources keep the placeholder", kPercent, 7500, {}, "??%", PVLBatteryWidgetView::kChargingIcon},
        {"an absent battery is skipped",
         kPercent,
         7500,
         {battery(50, true, false, 0, 100.0, false)},
         "??%",
         PVLBatteryWidgetView::kChargingIcon},
        {"the last source's state stays",
         kPercent,
         7500,
         {battery(90, true), battery(30, true)},
         "30%",
         PVLBatteryWidgetView::kHalfIcon},
        {"capacity in other units",
         kPercent,
         7500,
         {battery(3000, true, false, 0, 4000.0)},
         "75%",
         PVLBatteryWidgetView::kFullIcon},
        {"full capacity 0 skips the percentage",
         kPercent,
         7500,
         {battery(50, true, false, 0, 0.0)},
         "00%",
         PVLBatteryWidgetView::kEmptyIcon},
        {"no full capacity skips the percentage",
         kPercent,
         7500,
         {battery(50, true, false, 0, QVariant())},
         "00%",
         PVLBatteryWidgetView::kEmptyIcon},
        {"a capacity of the wrong kind is missing",
         kPercent,
         7500,
         {[] {
             // The value is the text "50" rather than a number. It must not be converted, or the
             // title would read "50%".
             QVariantMap b = battery(50, true);
             b.insert(Sources::kCurrentCapacityKey, "50");
             return b;
         }()},
         "00%",
         PVLBatteryWidgetView::kEmptyIcon},
    };
    for (const BatteryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Estimate and sources are set before the widget is made, because the title is checked
        // with no change report and no timer tick in between. A new widget for each row keeps a
        // placeholder or icon from carrying over to the next.
        power.setTimeRemainingEstimate(c.estimate);
        power.setPowerSourcesInfo(c.sources);
        auto w = widget(c.settings);
        EXPECT_EQ(w->title(), c.title);
        EXPECT_EQ(w->iconName(), c.icon);
        EXPECT_FALSE(w->image().isNull()) << "the icon is in the program's resources";
        EXPECT_TRUE(w->imageIsTemplate());
        EXPECT_EQ(w->frame().height(), 30);
        EXPECT_GT(w->frame().width(), 20);
    }
}

TEST_F(BatteryWidgetTest, FollowsChangeReportsAndTheTimer)
{
    power.setTimeRemainingEstimate(7500);
    power.setPowerSourcesInfo({battery(85, true)});
    auto w = widget(kBoth);
    ASSERT_EQ(w->title(), "85% (2:05h)");

    // Still estimating after a change: the placeholder with the full icon.
    power.setTimeRemainingEstimate(Sources::kTimeRemainingUnknown);
    // No virtual time passes between the change and the check, so the new title can only come from
    // the report and not from the 7 s timer.
    power.postChange();
    processEvents();
    EXPECT_EQ(w->title(), "?:??");
    EXPECT_EQ(w->iconName(), PVLBatteryWidgetView::kFullIcon);

    // Without a report, the next 7 s tick reads again.
    power.setTimeRemainingEstimate(3600 + 59 * 60 + 59);
    // The estimate is 3600 + 3540 + 59 = 7199 s, one second short of two hours. The expected
    // "1:59" shows that leftover seconds are dropped, not rounded up.
    power.setPowerSourcesInfo({battery(19, true)});
    // The two steps close in on the tick: at 6.9 s the old title must still stand, and the further
    // 0.1 s completes the 7 s.
    advance(6.9);
    EXPECT_EQ(w->title(), "?:??");
    advance(0.1);
    EXPECT_EQ(w->title(), "19% (1:59h)");
    EXPECT_EQ(w->iconName(), PVLBatteryWidgetView::kEmptyIcon);

    // A widget that is gone is not called.
    w.reset();
    // Both ways of reaching the widget, the report and the timer, are tried after its destruction.
    // There is nothing to compare; the test passes if neither calls into the destroyed object.
    power.postChange();
    advance(7);
}

TEST_F(BatteryWidgetTest, HidesWhileChargingAndComesBack)
{
    power.setTimeRemainingEstimate(Sources::kTimeRemainingUnlimited);
    power.setPowerSourcesInfo({battery(40, false, true, 65)});
    // Hiding shows as a width of 0, even though a padding of 10 is set: the padding must not keep
    // an empty strip on the bar.
    auto w = widget(R"({"PVLTouchBarBatteryHideOnCharging": true, "PVLTouchBarItemPadding": 10})");
    EXPECT_TRUE(w->currentlyCharging());
    EXPECT_EQ(w->frame().width(), 0);

    // Making the widget may already have counted layout updates, so the check further down
    // compares with this value and not with 0.
    const int before = frameUpdates;
    power.setTimeRemainingEstimate(7500);
    power.setPowerSourcesInfo({battery(85, true)});
    power.postChange();
    processEvents();
    // Runs the work that is due at once, so that the frame is measured after the new title has
    // been laid out.
    advance(0);
    EXPECT_EQ(w->title(), "2:05");
    EXPECT_GT(w->frame().width(), 20);
    EXPECT_GT(frameUpdates, before) << "the bar lays itself out again";

    // The padding widens the button.
    power.setPowerSourcesInfo({battery(85, true)});
    // Both widgets show the same title and icon from the same source, so the difference in width
    // is the padding alone: 10 points, give or take half a point.
    auto unpadded = widget("{}");
    EXPECT_NEAR(w->frame().width() - unpadded->frame().width(), 10, 0.5);
}

TEST_F(BatteryWidgetTest, NoIconWhenHidden)
{
    // The three estimates cover a known time, external power and a time still being worked out,
    // since the icon must stay away in each of these states and not just in the first.
    for (const double estimate : {7500.0, Sources::kTimeRemainingUnlimited, Sources::kTimeRemainingUnknown}) {
        power.setTimeRemainingEstimate(estimate);
        // The estimate also chooses the source's state: above 0 the source is on battery power,
        // otherwise on external power.
        power.setPowerSourcesInfo({battery(50, estimate > 0)});
        auto w = widget(R"({"PVLTouchBarHideBatteryIcon": true})");
        EXPECT_TRUE(w->image().isNull()) << estimate;
        EXPECT_TRUE(w->iconName().isEmpty());
    }
}

} // namespace

/*
 * Replays scripted finger touches through the trackpad recognisers and compares the reports that
 * come out with those written beside the rows. The tap table runs all its cases through one
 * fixture, so the loop puts flags, defaults and environment back and lets time pass before the
 * next case starts. The edge regions are checked without any touch, by calling the classifier with
 * coordinates. The remaining tests look at what a touch leaves behind: tap times, the moving and
 * resizing flags, the momentum block and the named trigger.
 */
#include "GestureFixture.h"

namespace {

using F = PVLFamilyFlag;

// One row of the tap table, filled by position. The last three members have defaults, so a case
// stops at the last one it needs, but it must write {} for those it skips: the moving-pointer case
// passes {}, {151}, 4 to reach pointerStep.
struct TapCase
{
    const char* what;
    // Families switched on for this case alone. Two families in one case show that a failed tap
    // does not fall through to a smaller finger count: three drifting fingers with the two-finger
    // family on still report nothing.
    std::vector<PVLFamilyFlag> flags;
    // One row per frame: milliseconds from the start of the replay, then finger:x,y for the
    // fingers down, or - for none, then => and the expected reports. 173@400 is trigger 173 put
    // off by 400 ms; stop is the cancelling of a delayed report. A delayed report that comes due
    // shows up as a plain number in a later row.
    const char* trace;
    // User defaults written before the replay and removed after it.
    std::vector<std::pair<const char*, QVariant>> settings = {};
    // Triggers that count as having nothing assigned. They still appear among the reports, but the
    // recogniser then goes on: a low three-finger tap gives 104 and then 139, and 151 listed here
    // no longer rules out the five-finger tap 111.
    std::set<qint64> unconfigured = {};
    // Non-zero makes the pointer move during the touch, which rules out the five-finger tap.
    double pointerStep = 0;
};

} // namespace

// Taps are recognised on the lift. Only every second frame of a touch reaches the
// recognisers, so each touch below has two frames of its count.
TEST_F(GestureTest, liftReportsTapsByFingerCountWithDoubleTaps)
{
    // With the double-tap delay at 0.5 s, two fingers wait 0.5 - 0.1 = 0.4 s, hence 173@400, while
    // three and four fingers wait the full 500 ms. A delay of 0.05 s would go negative and becomes
    // 0. A lone tap lifted at 20 ms is therefore due at 420 ms and is seen in the row at 500. On
    // the second tap, two and three fingers schedule once more before the stop; four fingers only
    // stop.
    const TapCase cases[] = {
        {"two-finger tap", {F::touchpad2FingerTap}, R"(
            0   1:.4,.5 2:.6,.5   => -
            10  1:.4,.5 2:.6,.5   => -
            20  -                 => 173
        )"},
        {"a second two-finger tap 0.3 s after a reported one, without a double tap: nothing",
         {F::touchpad2FingerTap},
         R"(
            0   1:.4,.5 2:.6,.5   => -
            10  1:.4,.5 2:.6,.5   => -
            20  -                 => 173
            300 1:.4,.5 2:.6,.5   => -
            310 1:.4,.5 2:.6,.5   => -
            320 -                 => -
        )"},
        {"two-finger double tap: the first waits the delay less 0.1 s, the second cancels it",
         {F::touchpad2FingerTap, F::isTPTwoFingerDoubleTapUsed},
         R"(
            0   1:.4,.5 2:.6,.5   => -
            10  1:.4,.5 2:.6,.5   => -
            20  -                 => 173@400
            200 1:.4,.5 2:.6,.5   => -
            210 1:.4,.5 2:.6,.5   => -
            220 -                 => 173@400 stop 179
            900 -                 => -
        )"},
        {"a lone two-finger tap with the double tap in use fires after the delay",
         {F::touchpad2FingerTap, F::isTPTwoFingerDoubleTapUsed},
         R"(
            0   1:.4,.5 2:.6,.5   => -
            10  1:.4,.5 2:.6,.5   => -
            20  -                 => 173@400
            500 -                 => 173
        )"},
        {"a double-tap delay below 0.1 s waits nothing and makes no double tap",
         {F::touchpad2FingerTap, F::isTPTwoFingerDoubleTapUsed},
         R"(
            0   1:.4,.5 2:.6,.5   => -
            10  1:.4,.5 2:.6,.5   => -
            20  -                 => 173@0
            60  1:.4,.5 2:.6,.5   => 173
            70  1:.4,.5 2:.6,.5   => -
            80  -                 => 173@0
        )",
         {{"tpThreeFingerDoubleTapDelay", 0.05}}},
        {"two fingers held too long are no tap", {F::touchpad2FingerTap}, R"(
            0   1:.4,.5 2:.6,.5   => -
            10  1:.4,.5 2:.6,.5   => -
            300 -                 => -
        )"},
        {"three-finger tap", {F::touchpad3FingerTap}, R"(
            0   1:.3,.5 2:.5,.5 3:.7,.5   => -
            10  1:.3,.5 2:.5,.5 3:.7,.5   => -
            20  -                         => 104
        )"},
        {"without a 104 trigger a low three-finger tap is the bottom tap",
         {F::touchpad3FingerTap},
         R"(
            0   1:.3,.3 2:.5,.3 3:.7,.3   => -
            10  1:.3,.3 2:.5,.3 3:.7,.3   => -
            20  -                         => 104 139
        )",
         {},
         {104}},
        {"without a 104 trigger a high three-finger tap is the top tap",
         {F::touchpad3FingerTap},
         R"(
            0   1:.3,.7 2:.5,.7 3:.7,.7   => -
            10  1:.3,.7 2:.5,.7 3:.7,.7   => -
            20  -                         => 104 140
        )",
         {},
         {104}},
        {"three-finger double tap", {F::touchpad3FingerTap, F::isTPThreeFingerDoubleTapUsed}, R"(
            0   1:.3,.5 2:.5,.5 3:.7,.5   => -
            10  1:.3,.5 2:.5,.5 3:.7,.5   => -
            20  -                         => 104@500
            200 1:.3,.5 2:.5,.5 3:.7,.5   => -
            210 1:.3,.5 2:.5,.5 3:.7,.5   => -
            220 -                         => 104@500 stop 163
            900 -                         => -
        )"},
        {"three fingers that drift make no tap, and no two-finger tap is tried",
         {F::touchpad3FingerTap, F::touchpad2FingerTap},
         R"(
            0   1:.3,.5 2:.5,.5 3:.7,.5   => -
            10  1:.3,.5 2:.5,.5 3:.7,.5   => -
            20  1:.3,.6 2:.5,.6 3:.7,.6   => -
            30  1:.3,.6 2:.5,.6 3:.7,.6   => -
            40  -                         => -
        )"},
        {"a three-finger tap within 0.3 s of a four-finger frame: nothing", {F::touchpad3FingerTap}, R"(
            0   1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            10  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            20  1:.3,.5 2:.4,.5 3:.5,.5           => -
            30  1:.3,.5 2:.4,.5 3:.5,.5           => -
            40  -                                 => -
        )"},
        {"four-finger tap", {F::touchpad4FingerTap}, R"(
            0   1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            10  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            20  -                                 => 110
        )"},
        {"four-finger double tap; a third tap starts anew", {F::touchpad4FingerTap, F::isTPFourFingerDoubleTapUsed}, R"(
            0   1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            10  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            20  -                                 => 110@500
            200 1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            210 1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            220 -                                 => stop 169
            400 1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            410 1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5   => -
            420 -                                 => 110@500
        )"},
        // Every five-finger touch reports its touch-and-move 151 first; a 151 that ran
        // is no tap.
        {"five-finger tap with the pointer unmoved",
         {F::touchpad5FingerTap},
         R"(
            0   1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.5,.2   => -
            10  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.5,.2   => 151
            20  -                                         => 111
        )",
         {},
         {151}},
        {"five fingers whose 151 ran: no tap", {F::touchpad5FingerTap}, R"(
            0   1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.5,.2   => -
            10  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.5,.2   => 151
            20  -                                         => -
        )"},
        {"five fingers while the pointer moved: nothing, and no four-finger tap is tried",
         {F::touchpad5FingerTap, F::touchpad4FingerTap},
         R"(
            0   1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.5,.2   => -
            10  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.5,.2   => 151
            20  -                                         => -
        )",
         {},
         {151},
         4},
        {"one-finger tap at the top left", {F::touchpadTaps}, R"(
            0   1:.2,.95   => -
            10  1:.2,.95   => -
            20  -          => 122
        )"},
        {"a top tap exactly at x = 0.3 is the middle tap", {F::touchpadTaps}, R"(
            0   1:.3,.95   => -
            10  1:.3,.95   => -
            20  -          => 124
        )"},
        {"with the top corners only, a tap at x = 0.2 is no edge tap",
         {F::touchpadTaps},
         R"(
            0   1:.2,.95   => -
            10  1:.2,.95   => -
            20  -          => -
        )",
         {{"tpSingleTop", 0}}},
        {"edge taps that need a double tap report the second within 0.35 s",
         {F::touchpadTaps},
         R"(
            0   1:.5,.03   => -
            10  1:.5,.03   => -
            20  -          => -
            200 1:.5,.03   => -
            210 1:.5,.03   => -
            220 -          => 127
        )",
         {{"tpSingleFingerDoubleTap", true}}},
        {"a finger resting too long is no edge tap", {F::touchpadTaps}, R"(
            0   1:.03,.5   => -
            10  1:.03,.5   => -
            400 -          => -
        )"},
        {"right side middle", {F::touchpadTaps}, R"(
            0   1:.97,.5   => -
            10  1:.97,.5   => -
            20  -          => 135
        )"},
    };
    // The cases share one fixture, so whatever a case changes has to be undone before the next
    // one, or its result would depend on the order of the table.
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [key, value] : c.settings)
            setDefault(key, value);
        for (auto f : c.flags)
            env.setFlag(f, true);
        env.unconfigured = c.unconfigured;
        env.pointerStep = c.pointerStep;
        // An empty string means that the rows matched.
        EXPECT_EQ(replay(c.trace), "");
        for (auto f : c.flags)
            env.setFlag(f, false);
        env.unconfigured.clear();
        env.pointerStep = 0;
        // Back to no stored value, so that a case such as tpSingleTop = 0 does not narrow the edge
        // taps of the cases after it.
        for (const auto& [key, value] : c.settings)
            pvl::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
        // The removal above also takes away the delay if the case had set it. The later double-tap
        // cases expect 104@500 and 110@500, so 0.5 s has to be stored again.
        setDefault("tpThreeFingerDoubleTapDelay", 0.5);
        // Two seconds outlast the 0.3 s and 0.35 s tap windows as well as delayed reports still
        // waiting. The four-finger double-tap case ends with one due at 420 + 500 = 920 ms.
        advanceSettled(2.0);
        // Drops what came due during the wait, so it is not counted against the next case.
        env.takeReports();
    }
}

// The region table, with the bounds on both sides of each border.
TEST(TrackpadEdgeTaps, regionsFollowTheTableAndItsCornersOnlyVariants)
{
    struct Case
    {
        double x, y;
        // Expected trigger for each pair of flags used below, with 0 for no edge tap. A
        // corners-only flag narrows its own edge and leaves the opposite edge and the sides alone:
        // (0.2, 0.95) loses 122 with top corners but keeps it with bottom corners.
        qint64 plain, topCorners, bottomCorners;
    };
    // y grows upwards, so 0.95 is the top edge. Along the top, 0.29 is still left, 0.3 and 0.7 are
    // both middle, and 0.71 is right. The edges are thin: y = 0.93 hits the top and 0.92 misses,
    // 0.07 hits the bottom and 0.08 misses. The sides answer at half height, but not at y = 0.33
    // or 0.66.
    const Case cases[] = {
        {0.2, 0.95, 122, 0, 122},   {0.07, 0.95, 122, 122, 122}, {0.29, 0.93, 122, 0, 122},
        {0.3, 0.95, 124, 0, 124},   {0.5, 0.95, 124, 124, 124},  {0.42, 0.95, 124, 0, 124},
        {0.7, 0.95, 124, 0, 124},   {0.71, 0.95, 123, 0, 123},   {0.95, 0.95, 123, 123, 123},
        {0.5, 0.92, 0, 0, 0},       {0.2, 0.05, 125, 125, 0},    {0.3, 0.05, 127, 127, 0},
        {0.5, 0.05, 127, 127, 127}, {0.8, 0.05, 126, 126, 0},    {0.93, 0.07, 126, 126, 126},
        {0.5, 0.08, 0, 0, 0},       {0.05, 0.5, 134, 134, 134},  {0.95, 0.5, 135, 135, 135},
        {0.05, 0.33, 0, 0, 0},      {0.95, 0.66, 0, 0, 0},       {0.5, 0.5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        EXPECT_EQ(PVLTrackpadGestures::edgeTapTrigger(c.x, c.y, false, false), c.plain);
        EXPECT_EQ(PVLTrackpadGestures::edgeTapTrigger(c.x, c.y, true, false), c.topCorners);
        EXPECT_EQ(PVLTrackpadGestures::edgeTapTrigger(c.x, c.y, false, true), c.bottomCorners);
    }
}

// With no tap family in use, touches of every count leave no report (but the five-
// finger touch-and-move, which is no tap), no delayed report, no recorded tap time
// behind.
TEST_F(GestureTest, tapFamiliesNotInUseCostNothing)
{
    // Taken before the replay, so that a tap time written during it could not be earlier than
    // this.
    const double before = clock.now();
    const double stamps[] = {state().fiveFingerTapTime, state().fourFingerTapTime, state().threeFingerTapTime,
                             state().tpTwoFingerTapTime, state().oneFingerTapTime};
    // No family flag is set here. The finger count falls from five to one, with 80 ms between a
    // lift and the next touch.
    EXPECT_EQ(replay(R"(
        0   1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.5,.2   => -
        10  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.5,.2   => 151
        20  -                                         => -
        100 1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5           => -
        110 1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5           => -
        120 -                                         => -
        200 1:.3,.5 2:.5,.5 3:.7,.5                   => -
        210 1:.3,.5 2:.5,.5 3:.7,.5                   => -
        220 -                                         => -
        300 1:.4,.5 2:.6,.5                           => -
        310 1:.4,.5 2:.6,.5                           => -
        320 -                                         => -
        400 1:.2,.95                                  => -
        410 1:.2,.95                                  => -
        420 -                                         => -
    )"),
              "");
    const double after[] = {state().fiveFingerTapTime, state().fourFingerTapTime, state().threeFingerTapTime,
                            state().tpTwoFingerTapTime, state().oneFingerTapTime};
    // The order of the two arrays must stay the same, since the times are compared by index.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(after[i], stamps[i]) << "tap time " << i;
    // Gives the comparison above its force: the old five-finger time lies before the replay, so a
    // newly recorded one would differ from it.
    EXPECT_LT(stamps[0], before);
    // The entries were reached all the same.
    EXPECT_GE(gestures.entryCount(PVLTrackpadGestures::Five), 1);
    EXPECT_GE(gestures.entryCount(PVLTrackpadGestures::Two), 1);
}

// The lift ends what the touch started: moving started by a gesture, the momentum
// block, the named trigger after no touch.
TEST_F(GestureTest, liftEndsMovingArmsMomentumBlockAndTheNamedTrigger)
{
    // A five-finger move whose action toggles window moving starts moving by gesture.
    env.actions[151] = 74;
    EXPECT_TRUE(gestures.careForMovingAndResizing(151, false));
    EXPECT_TRUE(state().windowMoving);
    EXPECT_TRUE(state().startedByModifiers);
    EXPECT_TRUE(state().startedByGesture);
    // Taking the reports also empties the list, so the next check sees just what the resize adds.
    EXPECT_EQ(env.takeReports(), QStringList{QStringLiteral("151")});
    // Resizing takes over from moving, which stops.
    env.actions[152] = 73;
    gestures.careForMovingAndResizing(152, false);
    EXPECT_TRUE(state().windowResizing);
    EXPECT_FALSE(state().windowMoving);
    // The order counts: a70, which goes with the end of moving, comes before the report of 152.
    EXPECT_EQ(env.takeReports(), (QStringList{QStringLiteral("a70"), QStringLiteral("152")}));

    // Armed while no finger is down; it takes effect at the lift in the replay below.
    gestures.blockMomentumAfterLift();
    touch->setNamedTrigger(QStringLiteral("idle"));
    touch->setNoTouchTimeout(2);
    // The first lift ends the resize with stopMoving and a72. The pauses between touches are then
    // 1500 - 20 = 1480 ms, 3400 - 1510 = 1890 ms and 5500 - 3410 = 2090 ms. Just the last exceeds
    // the 2 s timeout, so idle appears in the final row; each earlier touch starts the wait
    // afresh.
    EXPECT_EQ(replay(R"(
        0    1:.5,.5   => -
        10   1:.5,.5   => -
        20   -         => stopMoving a72
        1500 1:.5,.5   => -
        1510 -         => -
        3400 1:.5,.5   => -
        3410 -         => -
        5500 1:.5,.5   => named:idle
    )"),
              "");
    EXPECT_FALSE(state().windowResizing);
    // The name is cleared once it has been reported, so it has to be set again for another run.
    EXPECT_TRUE(touch->namedTrigger().isEmpty());
}

// Follows the block through its stages: armed, switched on by the lift, and switched off by the
// next touch. The rows carry no expected reports, as the flags are what is checked.
TEST_F(GestureTest, momentumIsBlockedAfterASwipeUntilTheNextTouch)
{
    gestures.blockMomentumAfterLift();
    EXPECT_EQ(replay("0 1:.5,.5\n10 1:.5,.5\n20 -\n"), "");
    EXPECT_TRUE(shared().blockTrackpadMomentum);
    // The lift uses up the request, so a later lift does not block momentum again by itself.
    EXPECT_FALSE(state().blockTrackpadMomentumWithNextZero);
    // This replay has no lift: putting the finger down is enough to end the block.
    EXPECT_EQ(replay("0 1:.5,.5\n10 1:.5,.5\n"), "");
    EXPECT_FALSE(shared().blockTrackpadMomentum);
}

/*
 * Replays finger movements on simulated trackpads and compares the reported trigger numbers with
 * those in the traces. The three large tables, for one, two and three fingers, go through run(),
 * which applies the settings, flags and unconfigured types of a case, replays it on the chosen
 * pad, then undoes them and lets two seconds pass. The remaining tests need more than a table
 * offers: they move the pointer in the middle of a swipe, write to the recognition state, play
 * recorded files or let one touch follow another. Since one fixture serves a whole table, a case
 * must not depend on what the previous one left behind.
 */
#include "FingerGestureFixture.h"

using F = PVLFamilyFlag;

// Timing and distance decide most of these cases. In the tip taps finger 1 rests while finger 2 is
// down from 200 to 300, that is 0.1 s, and the report comes at 310, the second frame with one
// finger again. Held until 500 it was down 0.3 s and nothing follows; a resting finger that goes
// from x = .5 to .7 has moved 0.2, more than the 0.15 allowed. For tap-and-drag the second touch
// at 100 comes 0.08 s after the lift at 20 and drags, while the one at 300 comes 0.28 s after it
// and does not.
TEST_F(FingerGestureTest, oneFingerGestures)
{
    // In the click cases p=30 is a resting finger, 200 a click and 800 a force click. A click is
    // reported on release, a force click while still pressed, and a reported force click silences
    // the release. Types listed as unconfigured still show up in the trace because they are tried:
    // with 186 and 203 both without a trigger, the press gives 186 203 and the release is then
    // free to give 157. The bottom-left triangle swipe reports at 40, the fifth frame, which the
    // count recognisers would not get to see.
    run({
        // ---- triangle swipes
        {"top-right triangle swipe reports 148 once", {F::triTRUsed}, R"(
            0   1:.97,.95   => -
            10  1:.97,.95   => -
            20  1:.85,.8    => -
            30  1:.7,.6     => -     # the control point
            40  1:.8,.6     => -
            50  1:.95,.6    => 148
            60  1:.96,.6    => -
            70  1:.96,.6    => -
            80  -           => -
        )"},
        {"moving left along the top cancels the top-right swipe", {F::triTRUsed}, R"(
            0   1:.97,.95   => -
            10  1:.97,.95   => -
            20  1:.7,.9     => -
            30  1:.7,.6     => -
            40  1:.95,.6    => -
            50  -           => -
        )"},
        {"bottom-left triangle swipe", {F::triBLUsed, F::triTRUsed}, R"(
            0   1:.03,.05   => -
            10  1:.03,.05   => -
            20  1:.2,.4     => -
            30  1:.1,.2     => -
            40  1:.05,.05   => 149
            50  -           => -
        )"},
        {"a triangle swipe starts only on the first finger of a touch", {F::triTRUsed}, R"(
            0   1:.5,.5     => -
            10  1:.5,.5     => -
            20  1:.97,.95   => -
            30  1:.7,.6     => -
            40  1:.95,.6    => -
            50  -           => -
        )"},
        // ---- tap-and-drag
        {"touch, lift and touch again within 0.25 s at x = 0.5 drags until the lift",
         {},
         R"(
            0   1:.5,.5     => -
            10  1:.5,.5     => -
            20  -           => -
            100 1:.5,.5     => -
            110 1:.5,.5     => a65
            120 1:.6,.5     => -
            130 1:.6,.5     => -
            140 -           => a66
        )",
         {{"touchpadDragging", true}}},
        {"no drag at x = 0.05",
         {},
         R"(
            0   1:.05,.5    => -
            10  1:.05,.5    => -
            20  -           => -
            100 1:.05,.5    => -
            110 1:.05,.5    => -
            140 -           => -
        )",
         {{"touchpadDragging", true}}},
        {"no drag when the second touch comes later than 0.25 s",
         {},
         R"(
            0   1:.5,.5     => -
            10  1:.5,.5     => -
            20  -           => -
            300 1:.5,.5     => -
            310 1:.5,.5     => -
            340 -           => -
        )",
         {{"touchpadDragging", true}}},
        // ---- tip taps with one finger resting
        {"a finger tapping 0.2 left of the resting one reports 113", {F::touchpadtipTaps}, R"(
            0   1:.5,.5;p=30                => -
            10  1:.5,.5;p=30                => -
            150 1:.5,.5;p=30                => -
            160 1:.5,.5;p=30                => -
            200 1:.5,.5;p=30 2:.3,.5;p=30   => -
            210 1:.5,.5;p=30 2:.3,.5;p=30   => -
            300 1:.5,.5;p=30                => -
            310 1:.5,.5;p=30                => 113
            320 -                           => -
        )"},
        {"tapping right of it reports 114", {F::touchpadtipTaps}, R"(
            0   1:.5,.5;p=30                => -
            10  1:.5,.5;p=30                => -
            150 1:.5,.5;p=30                => -
            160 1:.5,.5;p=30                => -
            200 1:.5,.5;p=30 2:.7,.5;p=30   => -
            210 1:.5,.5;p=30 2:.7,.5;p=30   => -
            300 1:.5,.5;p=30                => -
            310 1:.5,.5;p=30                => 114
            320 -                           => -
        )"},
        {"the resting finger moved more than 0.15 in between: nothing", {F::touchpadtipTaps}, R"(
            0   1:.5,.5;p=30                => -
            10  1:.5,.5;p=30                => -
            150 1:.5,.5;p=30                => -
            160 1:.5,.5;p=30                => -
            200 1:.5,.5;p=30 2:.3,.5;p=30   => -
            210 1:.5,.5;p=30 2:.3,.5;p=30   => -
            300 1:.7,.5;p=30                => -
            310 1:.7,.5;p=30                => -
            320 -                           => -
        )"},
        {"a tapping finger held 0.3 s is no tip tap", {F::touchpadtipTaps}, R"(
            0   1:.5,.5;p=30                => -
            10  1:.5,.5;p=30                => -
            150 1:.5,.5;p=30                => -
            160 1:.5,.5;p=30                => -
            200 1:.5,.5;p=30 2:.3,.5;p=30   => -
            210 1:.5,.5;p=30 2:.3,.5;p=30   => -
            500 1:.5,.5;p=30                => -
            510 1:.5,.5;p=30                => -
            520 -                           => -
        )"},
        {"a tapping finger smaller than the sensitivity is ignored, also as two fingers",
         {F::touchpadtipTaps, F::trackpad2FingerSwipes},
         R"(
            0   1:.5,.5;p=30                      => -
            10  1:.5,.5;p=30                      => -
            150 1:.5,.5;p=30                      => -
            160 1:.5,.5;p=30                      => -
            200 1:.5,.5;p=30 2:.3,.5;p=30;s=.2    => -
            210 1:.5,.5;p=30 2:.3,.5;p=30;s=.2    => -
            220 1:.5,.8;p=30 2:.3,.8;p=30;s=.2    => -
            230 1:.5,.8;p=30 2:.3,.8;p=30;s=.2    => -
            300 1:.5,.8;p=30                      => -
            310 1:.5,.8;p=30                      => -
            320 -                                 => -
        )"},
        {"without a 113 trigger for the frontmost app nothing is recorded",
         {F::touchpadtipTaps},
         R"(
            0   1:.5,.5;p=30                => -
            10  1:.5,.5;p=30                => -
            150 1:.5,.5;p=30                => -
            160 1:.5,.5;p=30                => -
            200 1:.5,.5;p=30 2:.3,.5;p=30   => -
            210 1:.5,.5;p=30 2:.3,.5;p=30   => -
            300 1:.5,.5;p=30                => -
            310 1:.5,.5;p=30                => -
            320 -                           => -
        )",
         {},
         {113}},
        {"on a force trackpad a tap without pressure is no tip tap", {F::touchpadtipTaps}, R"(
            0   1:.5,.5                     => -
            10  1:.5,.5                     => -
            150 1:.5,.5                     => -
            160 1:.5,.5                     => -
            200 1:.5,.5 2:.3,.5             => -
            210 1:.5,.5 2:.3,.5             => -
            300 1:.5,.5                     => -
            310 1:.5,.5                     => -
            320 -                           => -
        )"},
        // ---- corner clicks and force clicks
        {"a click released in the bottom-left corner reports 157", {F::trackpadCornerClickBottomLeft}, R"(
            0   1:.05,.05;p=30    => -
            10  1:.05,.05;p=30    => -
            20  1:.05,.05;p=200   => -
            30  1:.05,.05;p=200   => -
            40  1:.05,.05;p=50    => -
            50  1:.05,.05;p=50    => 157
            60  -                 => -
        )"},
        {"pressing through to a force click reports 186 and no 157 follows", {F::trackpadCornerClickBottomLeft}, R"(
            0   1:.05,.05;p=30    => -
            10  1:.05,.05;p=30    => -
            20  1:.05,.05;p=200   => -
            30  1:.05,.05;p=200   => -
            40  1:.05,.05;p=800   => -
            50  1:.05,.05;p=800   => 186
            60  1:.05,.05;p=50    => -
            70  1:.05,.05;p=50    => -
            80  -                 => -
        )"},
        {"with only 157 configured, pressing through reports 157 on release",
         {F::trackpadCornerClickBottomLeft},
         R"(
            0   1:.05,.05;p=30    => -
            10  1:.05,.05;p=30    => -
            20  1:.05,.05;p=200   => -
            30  1:.05,.05;p=200   => -
            40  1:.05,.05;p=800   => -
            50  1:.05,.05;p=800   => 186 203
            60  1:.05,.05;p=50    => -
            70  1:.05,.05;p=50    => 157
            80  -                 => -
        )",
         {},
         {186, 203}},
        {"a force click in the middle reports 203; a click there reports nothing",
         {F::trackpadCornerClickBottomLeft},
         R"(
            0   1:.5,.5;p=30      => -
            10  1:.5,.5;p=30      => -
            20  1:.5,.5;p=200     => -
            30  1:.5,.5;p=200     => -
            40  1:.5,.5;p=800     => -
            50  1:.5,.5;p=800     => 203
            60  1:.5,.5;p=50      => -
            70  1:.5,.5;p=50      => -
            80  1:.5,.5;p=200     => -
            90  1:.5,.5;p=200     => -
            100 1:.5,.5;p=50      => -
            110 1:.5,.5;p=50      => -
            120 -                 => -
        )"},
        {"a corner whose click is not in use is the middle", {}, R"(
            0   1:.05,.05;p=30    => -
            10  1:.05,.05;p=30    => -
            20  1:.05,.05;p=800   => -
            30  1:.05,.05;p=800   => 203
            40  1:.05,.05;p=50    => -
            50  1:.05,.05;p=50    => -
            60  -                 => -
        )"},
        {"the force click also clicks the Touch Bar's emulated mouse when set",
         {},
         R"(
            0   1:.5,.5;p=30      => -
            10  1:.5,.5;p=30      => -
            20  1:.5,.5;p=800     => -
            30  1:.5,.5;p=800     => 203 tbDown tbUp
            40  -                 => -
        )",
         {{"PVLTouchBarClickByForceClick", true}}},
        {"top-right corner click and force click", {F::trackpadCornerClickTopRight}, R"(
            0   1:.95,.95;p=30    => -
            10  1:.95,.95;p=30    => -
            20  1:.95,.95;p=200   => -
            30  1:.95,.95;p=200   => -
            40  1:.95,.95;p=50    => -
            50  1:.95,.95;p=50    => 183
            60  1:.95,.95;p=800   => -
            70  1:.95,.95;p=800   => 185
            80  -                 => -
        )"},
    });
}

// The touch is cut into several replays so that the test can move the pointer between them. A
// piece without a closing lift leaves the finger down, and the next piece carries on the same
// touch.
TEST_F(FingerGestureTest, triangleSwipeKeepsThePointerWhereItBegan)
{
    env.setFlag(F::triTRUsed, true);
    // The place where the swipe begins, and to which the pointer must return.
    env.pointer = QPointF(300, 200);
    // Ends at the control point of the triangle, with the swipe begun but not yet reported.
    EXPECT_EQ(replay("0 1:.97,.95 => -\n10 1:.97,.95 => -\n20 1:.7,.6 => -\n"), "");
    // Hidden as long as the swipe is under way, so the user does not see it being moved back and
    // forth.
    EXPECT_TRUE(env.pointerHidden);
    // The system moves the pointer with the finger; the next frame puts it back.
    env.pointer = QPointF(420, 260);
    // The finger goes on from the control point to the right edge, which completes the swipe on
    // the second of these frames.
    EXPECT_EQ(replay("0 1:.8,.6 => -\n10 1:.95,.6 => 148\n"), "");
    // Back at the starting point although the test had moved it to (420, 260) in between.
    EXPECT_EQ(env.pointer, QPointF(300, 200));
    // Shown again as soon as the swipe is complete; the finger has not been lifted yet.
    EXPECT_FALSE(env.pointerHidden);
    // After the swipe the pointer is free again.
    const int warps = env.warps;
    // The rest of the same touch: the finger still moves and then lifts, but the swipe has already
    // been reported.
    EXPECT_EQ(replay("0 1:.9,.6 => -\n10 1:.9,.6 => -\n20 - => -\n"), "");
    // Comparing the number of warps catches a pointer that is still held even if it would be put
    // back to the very same place.
    EXPECT_EQ(env.warps, warps);

    // A cancelled swipe frees the pointer at once.
    env.pointer = QPointF(300, 200);
    // A new touch that starts in the same corner but runs left along the top to x = .7, y = .9,
    // the movement which cancels the swipe in the table above.
    EXPECT_EQ(replay("0 1:.97,.95 => -\n10 1:.97,.95 => -\n20 1:.7,.9 => -\n"), "");
    // Counted only after the cancellation, because the frames before it belong to a live swipe and
    // may move the pointer.
    const int cancelled = env.warps;
    // Stands for the system moving the pointer with the finger once the swipe has been given up.
    env.pointer = QPointF(500, 100);
    // These frames pass the control point. A cancelled swipe must not start again from there
    // within the same touch.
    EXPECT_EQ(replay("0 1:.7,.6 => -\n10 1:.7,.6 => -\n20 - => -\n"), "");
    EXPECT_EQ(env.warps, cancelled);
    // The pointer stays where the system put it. With the hold still active it would have returned
    // to (300, 200).
    EXPECT_EQ(env.pointer, QPointF(500, 100));
    // Cancelling has to show the pointer too, or it would stay hidden with no swipe left to bring
    // it back.
    EXPECT_FALSE(env.pointerHidden);
}

// In the first case the fingers have moved 0.15 at 30, which is too little, and 0.3 at 50, which
// reports 160. Going further right adds nothing, but turning back reports 159 in the same touch.
// The starting place chooses between the plain and the edge number: the same upward movement gives
// 161 from y = .4 and 168 from y = .03. On the built-in pad a pair that lands at x = .1 counts as
// a left-edge start only when one finger was alone at x = .03 just before; without it the result
// is 160.
TEST_F(FingerGestureTest, twoFingerGestures)
{
    // The tip-tap cases come in pairs that differ only in the pad, because the allowed distance
    // between the resting fingers depends on it: 0.3 apart is too close for the middle tap on the
    // built-in pad but gives 138 on a Magic Trackpad 2. In the click cases the harder finger
    // decides. Pressures of 100 on the left and 200 on the right give 177, also when the contacts
    // arrive in the other order, and equal pressures give 181. When that type has no trigger the
    // general one is tried next, hence 177 174 and 181 175.
    run({
        // ---- swipes
        {"right then left in one touch", {F::trackpad2FingerSwipes}, R"(
            0   1:.3,.5 2:.4,.5     => -
            10  1:.3,.5 2:.4,.5     => -
            20  1:.45,.5 2:.55,.5   => -
            30  1:.45,.5 2:.55,.5   => -
            40  1:.6,.5 2:.7,.5     => -
            50  1:.6,.5 2:.7,.5     => 160
            60  1:.7,.5 2:.8,.5     => -
            70  1:.7,.5 2:.8,.5     => -
            80  1:.9,.5 2:.95,.5    => -
            90  1:.9,.5 2:.95,.5    => -
            100 1:.35,.5 2:.45,.5   => -
            110 1:.35,.5 2:.45,.5   => 159
            120 -                   => -
        )"},
        {"down, and fingers too far apart make no swipe", {F::trackpad2FingerSwipes}, R"(
            0   1:.4,.7 2:.5,.7     => -
            10  1:.4,.7 2:.5,.7     => -
            20  1:.4,.4 2:.5,.4     => -
            30  1:.4,.4 2:.5,.4     => 162
            40  -                   => -
            100 1:.2,.7 2:.7,.7     => -
            110 1:.2,.7 2:.7,.7     => -
            120 1:.2,.4 2:.7,.4     => -
            130 1:.2,.4 2:.7,.4     => -
            140 -                   => -
        )"},
        {"with the bottom-edge swipe in use an upward swipe from the middle is the plain swipe",
         {F::trackpad2FingerSwipes, F::isBottomEdgeSwipeUsed},
         R"(
            0   1:.4,.4 2:.5,.4     => -
            10  1:.4,.4 2:.5,.4     => -
            20  1:.4,.7 2:.5,.7     => -
            30  1:.4,.7 2:.5,.7     => 161
            40  -                   => -
        )"},
        {"started with both fingers below y = 0.05 it reports 168",
         {F::trackpad2FingerSwipes, F::isBottomEdgeSwipeUsed},
         R"(
            0   1:.4,.03 2:.5,.03   => -
            10  1:.4,.03 2:.5,.03   => -
            20  1:.4,.3 2:.5,.3     => -
            30  1:.4,.3 2:.5,.3     => 168
            40  -                   => -
        )"},
        {"started on another edge, an upward swipe reports nothing",
         {F::trackpad2FingerSwipes, F::isBottomEdgeSwipeUsed, F::isLeftEdgeSwipeUsed},
         R"(
            0   1:.02,.3 2:.04,.5   => -
            10  1:.02,.3 2:.04,.5   => -
            20  1:.02,.6 2:.04,.8   => -
            30  1:.02,.6 2:.04,.8   => -
            40  -                   => -
        )"},
        {"a swipe from the left edge", {F::trackpad2FingerSwipes, F::isLeftEdgeSwipeUsed}, R"(
            0   1:.02,.45 2:.03,.55 => -
            10  1:.02,.45 2:.03,.55 => -
            20  1:.3,.45 2:.31,.55  => -
            30  1:.3,.45 2:.31,.55  => 165
            40  -                   => -
        )"},
        {"built-in: at x = 0.1 a left-edge start needs one finger first alone at the side",
         {F::trackpad2FingerSwipes, F::isLeftEdgeSwipeUsed},
         R"(
            0   1:.03,.5            => -
            10  1:.03,.5            => -
            60  1:.1,.45 2:.1,.55   => -
            70  1:.1,.45 2:.1,.55   => -
            80  1:.4,.45 2:.4,.55   => -
            90  1:.4,.45 2:.4,.55   => 165
            100 -                   => -
            500 1:.1,.45 2:.1,.55   => -
            510 1:.1,.45 2:.1,.55   => -
            520 1:.4,.45 2:.4,.55   => -
            530 1:.4,.45 2:.4,.55   => 160
            540 -                   => -
        )"},
        {"Magic Trackpad: one finger at the side edge suffices",
         {F::trackpad2FingerSwipes, F::isLeftEdgeSwipeUsed},
         R"(
            0   1:.045,.45 2:.15,.55 => -
            10  1:.045,.45 2:.15,.55 => -
            20  1:.35,.45 2:.45,.55 => -
            30  1:.35,.45 2:.45,.55 => 165
            40  -                   => -
        )",
         {},
         {},
         Pad::Magic},
        {"requiring the edges: a left swipe ending at x = 0.1 reports nothing, at 0.07 it does",
         {F::trackpad2FingerSwipes},
         R"(
            0   1:.5,.5 2:.6,.5     => -
            10  1:.5,.5 2:.6,.5     => -
            20  1:.1,.5 2:.2,.5     => -
            30  1:.1,.5 2:.2,.5     => -
            40  1:.05,.5 2:.07,.5   => -
            50  1:.05,.5 2:.07,.5   => 159
            60  -                   => -
        )",
         {{"twoFingerSwipeRequiresSwipeToEdges", true}}},
        {"requiring the edges: upward needs both fingers at y >= 0.97, even after an edge start",
         {F::trackpad2FingerSwipes, F::isBottomEdgeSwipeUsed},
         R"(
            0   1:.4,.03 2:.5,.03   => -
            10  1:.4,.03 2:.5,.03   => -
            20  1:.4,.9 2:.5,.96    => -
            30  1:.4,.9 2:.5,.96    => -
            40  1:.4,.97 2:.5,.98   => -
            50  1:.4,.97 2:.5,.98   => 168
            60  -                   => -
        )",
         {{"twoFingerSwipeRequiresSwipeToEdges", true}}},
        // ---- tip taps with two fingers resting
        {"a third finger tapping between a pair 0.4 apart reports 138",
         {F::tpTwoFingerTipTaps},
         R"(
            0   1:.2,.5 2:.6,.5             => -
            10  1:.2,.5 2:.6,.5             => -
            300 1:.2,.5 2:.6,.5 3:.4,.5     => -
            310 1:.2,.5 2:.6,.5 3:.4,.5     => -
            400 1:.2,.5 2:.6,.5             => -
            410 1:.2,.5 2:.6,.5             => 138
            420 -                           => -
        )",
         {{"PVLTwoFingerTipTapMinSpread", 0.05}}},
        {"built-in: a pair 0.3 apart is too close for the middle tap",
         {F::tpTwoFingerTipTaps},
         R"(
            0   1:.3,.5 2:.6,.5             => -
            10  1:.3,.5 2:.6,.5             => -
            300 1:.3,.5 2:.6,.5 3:.45,.5    => -
            310 1:.3,.5 2:.6,.5 3:.45,.5    => -
            400 1:.3,.5 2:.6,.5             => -
            410 1:.3,.5 2:.6,.5             => -
            420 -                           => -
        )",
         {{"PVLTwoFingerTipTapMinSpread", 0.05}}},
        {"Magic Trackpad 2: the same tap reports 138",
         {F::tpTwoFingerTipTaps},
         R"(
            0   1:.3,.5 2:.6,.5             => -
            10  1:.3,.5 2:.6,.5             => -
            300 1:.3,.5 2:.6,.5 3:.45,.5    => -
            310 1:.3,.5 2:.6,.5 3:.45,.5    => -
            400 1:.3,.5 2:.6,.5             => -
            410 1:.3,.5 2:.6,.5             => 138
            420 -                           => -
        )",
         {{"PVLTwoFingerTipTapMinSpread", 0.05}},
         {},
         Pad::Magic2},
        {"built-in: a right tap beside a pair 0.4 apart is too wide", {F::tpTwoFingerTipTaps}, R"(
            0   1:.25,.5 2:.65,.5             => -
            10  1:.25,.5 2:.65,.5             => -
            300 1:.25,.5 2:.65,.5 3:.82,.5     => -
            310 1:.25,.5 2:.65,.5 3:.82,.5     => -
            400 1:.25,.5 2:.65,.5             => -
            410 1:.25,.5 2:.65,.5             => -
            420 -                           => -
        )"},
        {"Magic Trackpad 2: the same right tap reports 133",
         {F::tpTwoFingerTipTaps},
         R"(
            0   1:.25,.5 2:.65,.5             => -
            10  1:.25,.5 2:.65,.5             => -
            300 1:.25,.5 2:.65,.5 3:.82,.5     => -
            310 1:.25,.5 2:.65,.5 3:.82,.5     => -
            400 1:.25,.5 2:.65,.5             => -
            410 1:.25,.5 2:.65,.5             => 133
            420 -                           => -
        )",
         {},
         {},
         Pad::Magic2},
        {"a left tap; one held too long reports nothing", {F::tpTwoFingerTipTaps}, R"(
            0   1:.4,.5 2:.6,.5             => -
            10  1:.4,.5 2:.6,.5             => -
            300 1:.4,.5 2:.6,.5 3:.2,.5     => -
            310 1:.4,.5 2:.6,.5 3:.2,.5     => -
            400 1:.4,.5 2:.6,.5             => -
            410 1:.4,.5 2:.6,.5             => 132
            420 -                           => -
            1000 1:.4,.5 2:.6,.5            => -
            1010 1:.4,.5 2:.6,.5            => -
            1300 1:.4,.5 2:.6,.5 3:.2,.5    => -
            1310 1:.4,.5 2:.6,.5 3:.2,.5    => -
            1600 1:.4,.5 2:.6,.5            => -
            1610 1:.4,.5 2:.6,.5            => -
            1620 -                          => -
        )"},
        // ---- click and force click
        {"right finger harder: 177", {F::isTwoFingerClickUsed}, R"(
            0   1:.4,.5;p=30 2:.6,.5;p=30     => -
            10  1:.4,.5;p=30 2:.6,.5;p=30     => -
            20  1:.4,.5;p=100 2:.6,.5;p=200   => -
            30  1:.4,.5;p=100 2:.6,.5;p=200   => -
            40  1:.4,.5;p=30 2:.6,.5;p=30     => -
            50  1:.4,.5;p=30 2:.6,.5;p=30     => 177
            60  -                             => -
        )"},
        {"right finger harder without a 177 trigger: 174; the order of the contacts does not matter",
         {F::isTwoFingerClickUsed},
         R"(
            0   1:.6,.5;p=30 2:.4,.5;p=30     => -
            10  1:.6,.5;p=30 2:.4,.5;p=30     => -
            20  1:.6,.5;p=200 2:.4,.5;p=100   => -
            30  1:.6,.5;p=200 2:.4,.5;p=100   => -
            40  1:.6,.5;p=30 2:.4,.5;p=30     => -
            50  1:.6,.5;p=30 2:.4,.5;p=30     => 177 174
            60  -                             => -
        )",
         {},
         {177}},
        {"left finger harder: force click 180, no click on release", {F::isTwoFingerForceClickUsed}, R"(
            0   1:.4,.5;p=30 2:.6,.5;p=30     => -
            10  1:.4,.5;p=30 2:.6,.5;p=30     => -
            20  1:.4,.5;p=300 2:.6,.5;p=200   => -
            30  1:.4,.5;p=300 2:.6,.5;p=200   => -
            40  1:.4,.5;p=800 2:.6,.5;p=300   => -
            50  1:.4,.5;p=800 2:.6,.5;p=300   => 180
            60  1:.4,.5;p=30 2:.6,.5;p=30     => -
            70  1:.4,.5;p=30 2:.6,.5;p=30     => -
            80  -                             => -
        )"},
        {"equal pressures: force click 181, else 175",
         {F::isTwoFingerForceClickUsed},
         R"(
            0   1:.4,.5;p=30 2:.6,.5;p=30     => -
            10  1:.4,.5;p=30 2:.6,.5;p=30     => -
            20  1:.4,.5;p=200 2:.6,.5;p=200   => -
            30  1:.4,.5;p=200 2:.6,.5;p=200   => -
            40  1:.4,.5;p=800 2:.6,.5;p=800   => -
            50  1:.4,.5;p=800 2:.6,.5;p=800   => 181 175
            60  -                             => -
        )",
         {},
         {181}},
        {"a click whose first finger moved reports nothing", {F::isTwoFingerClickUsed}, R"(
            0   1:.4,.5;p=30 2:.6,.5;p=30     => -
            10  1:.4,.5;p=30 2:.6,.5;p=30     => -
            20  1:.4,.5;p=200 2:.6,.5;p=200   => -
            30  1:.4,.5;p=200 2:.6,.5;p=200   => -
            40  1:.45,.5;p=30 2:.6,.5;p=30    => -
            50  1:.45,.5;p=30 2:.6,.5;p=30    => -
            60  -                             => -
        )"},
    });
}

TEST_F(FingerGestureTest, threeFingerGestures)
{
    // In the tip swipes only the left finger may move: from y = .6 to .35 it reports 142, but not
    // when the right finger drops by .1 as well. The way back up may follow at once as 143,
    // whereas a second swipe down 0.2 s after the first stays silent. Pinch and spread alternate,
    // so a further pinch counts only after a spread. The pinch cases start with four still frames,
    // which gives the recogniser two frames of three fingers before the movement begins. Clicks
    // try the general number first, then the harder finger's: 112 188 and 170 193.
    run({
        // ---- own swipes
        {"right once, not again in the touch, then left on reversal",
         {F::touchPad3FingerSwipesOnLion},
         R"(
            0   1:.3,.5 2:.4,.5 3:.5,.5       => -
            10  1:.3,.5 2:.4,.5 3:.5,.5       => -
            20  1:.35,.5 2:.45,.5 3:.55,.5    => -
            30  1:.35,.5 2:.45,.5 3:.55,.5    => -
            40  1:.4,.5 2:.5,.5 3:.6,.5       => -
            50  1:.4,.5 2:.5,.5 3:.6,.5       => 101
            60  1:.45,.5 2:.55,.5 3:.65,.5    => -
            70  1:.45,.5 2:.55,.5 3:.65,.5    => -
            460 1:.6,.5 2:.7,.5 3:.8,.5       => -
            470 1:.6,.5 2:.7,.5 3:.8,.5       => -
            900 1:.3,.5 2:.4,.5 3:.5,.5       => -
            910 1:.3,.5 2:.4,.5 3:.5,.5       => 100
            920 -                             => -
        )",
         {{"PVLTpThreeFingerSwipeSensitivity", 0.25}}},
        {"vertical swipes need 0.08 more",
         {F::touchPad3FingerSwipesOnLion},
         R"(
            0   1:.3,.4 2:.4,.4 3:.5,.4       => -
            10  1:.3,.4 2:.4,.4 3:.5,.4       => -
            20  1:.3,.5 2:.4,.5 3:.5,.5       => -
            30  1:.3,.5 2:.4,.5 3:.5,.5       => -
            40  1:.3,.52 2:.4,.52 3:.5,.52    => -
            50  1:.3,.52 2:.4,.52 3:.5,.52    => 102
            60  -                             => -
        )",
         {{"PVLTpThreeFingerSwipeSensitivity", 0.25}}},
        {"one finger lagging behind makes no swipe",
         {F::touchPad3FingerSwipesOnLion},
         R"(
            0   1:.3,.5 2:.4,.5 3:.5,.5       => -
            10  1:.3,.5 2:.4,.5 3:.5,.5       => -
            20  1:.32,.5 2:.55,.5 3:.65,.5    => -
            30  1:.32,.5 2:.55,.5 3:.65,.5    => -
            40  -                             => -
        )",
         {{"PVLTpThreeFingerSwipeSensitivity", 0.25}}},
        {"a swipe while pressed is the click-swipe 154 and no click follows",
         {F::touchPad3FingerSwipesOnLion, F::clickSwipesUsed, F::threeFingerClickUsed},
         R"(
            0   1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            10  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            20  1:.3,.5;p=200 2:.4,.5;p=200 3:.5,.5;p=200    => -
            30  1:.3,.5;p=200 2:.4,.5;p=200 3:.5,.5;p=200    => -
            40  1:.4,.5;p=200 2:.5,.5;p=200 3:.6,.5;p=200    => -
            50  1:.4,.5;p=200 2:.5,.5;p=200 3:.6,.5;p=200    => 154
            60  1:.4,.5;p=30 2:.5,.5;p=30 3:.6,.5;p=30       => -
            70  1:.4,.5;p=30 2:.5,.5;p=30 3:.6,.5;p=30       => -
            80  -                                            => -
        )",
         {{"PVLTpThreeFingerSwipeSensitivity", 0.25}}},
        // ---- click and force click
        {"a click reports 112 on release; without it the harder finger's 188",
         {F::threeFingerClickUsed},
         R"(
            0   1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            10  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            20  1:.3,.5;p=300 2:.4,.5;p=100 3:.5,.5;p=100    => -
            30  1:.3,.5;p=300 2:.4,.5;p=100 3:.5,.5;p=100    => -
            40  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            50  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => 112 188
            60  -                                            => -
        )",
         {},
         {112}},
        {"a force click reports 170; without it the right finger's 193, and no click follows",
         {F::threeFingerClickUsed},
         R"(
            0   1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            10  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            20  1:.3,.5;p=100 2:.4,.5;p=100 3:.5,.5;p=300    => -
            30  1:.3,.5;p=100 2:.4,.5;p=100 3:.5,.5;p=300    => -
            40  1:.3,.5;p=100 2:.4,.5;p=100 3:.5,.5;p=800    => -
            50  1:.3,.5;p=100 2:.4,.5;p=100 3:.5,.5;p=800    => 170 193
            60  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            70  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
            80  -                                            => -
        )",
         {},
         {170}},
        // ---- tip swipes of the left finger
        {"left finger down 0.25 reports 142, up right after 143", {F::tp3FingerSingleSwipes}, R"(
            0   1:.3,.6 2:.5,.5 3:.6,.5       => -
            10  1:.3,.6 2:.5,.5 3:.6,.5       => -
            100 1:.3,.5 2:.5,.5 3:.6,.5       => -
            110 1:.3,.5 2:.5,.5 3:.6,.5       => -
            200 1:.3,.35 2:.5,.5 3:.6,.5      => -
            210 1:.3,.35 2:.5,.5 3:.6,.5      => 142
            220 1:.3,.35 2:.5,.5 3:.6,.5      => -
            230 1:.3,.35 2:.5,.5 3:.6,.5      => -
            400 1:.3,.6 2:.5,.5 3:.6,.5       => -
            410 1:.3,.6 2:.5,.5 3:.6,.5       => 143
            420 -                             => -
        )"},
        {"the same direction again within 0.68 s: nothing", {F::tp3FingerSingleSwipes}, R"(
            0   1:.3,.7 2:.5,.5 3:.6,.5       => -
            10  1:.3,.7 2:.5,.5 3:.6,.5       => -
            200 1:.3,.45 2:.5,.5 3:.6,.5      => -
            210 1:.3,.45 2:.5,.5 3:.6,.5      => 142
            220 1:.3,.45 2:.5,.5 3:.6,.5      => -
            230 1:.3,.45 2:.5,.5 3:.6,.5      => -
            400 1:.3,.2 2:.5,.5 3:.6,.5       => -
            410 1:.3,.2 2:.5,.5 3:.6,.5       => -
            420 -                             => -
        )"},
        {"left finger right and left", {F::tp3FingerSingleSwipes}, R"(
            0   1:.2,.5 2:.5,.5 3:.6,.5       => -
            10  1:.2,.5 2:.5,.5 3:.6,.5       => -
            200 1:.32,.5 2:.5,.5 3:.6,.5      => -
            210 1:.32,.5 2:.5,.5 3:.6,.5      => 145
            220 1:.32,.5 2:.5,.5 3:.6,.5      => -
            230 1:.32,.5 2:.5,.5 3:.6,.5      => -
            400 1:.2,.5 2:.5,.5 3:.6,.5       => -
            410 1:.2,.5 2:.5,.5 3:.6,.5       => 146
            420 -                             => -
        )"},
        {"the right finger moving along is no tip swipe", {F::tp3FingerSingleSwipes}, R"(
            0   1:.3,.6 2:.5,.5 3:.6,.5       => -
            10  1:.3,.6 2:.5,.5 3:.6,.5       => -
            200 1:.3,.35 2:.5,.5 3:.6,.4      => -
            210 1:.3,.35 2:.5,.5 3:.6,.4      => -
            220 -                             => -
        )"},
        // ---- thumb pinch
        {"thumb pinch 197, spread 198, pinch again 197", {F::threeFingerPinchUsed}, R"(
            0   1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            10  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            20  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            30  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            40  1:.5,.1;a=.349 2:.4,.5 3:.6,.5     => -
            50  1:.5,.1;a=.349 2:.4,.5 3:.6,.5     => -
            60  1:.5,.1;a=.349 2:.4,.35 3:.6,.35   => -
            70  1:.5,.1;a=.349 2:.4,.35 3:.6,.35   => 197
            80  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            90  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => 198
            100 1:.5,.1;a=.349 2:.4,.35 3:.6,.35   => -
            110 1:.5,.1;a=.349 2:.4,.35 3:.6,.35   => 197
            120 -                                  => -
        )"},
        {"a second pinch without a spread between is not reported", {F::threeFingerPinchUsed}, R"(
            0   1:.5,.05 2:.4,.9 3:.6,.9           => -
            10  1:.5,.05 2:.4,.9 3:.6,.9           => -
            20  1:.5,.05 2:.4,.9 3:.6,.9           => -
            30  1:.5,.05 2:.4,.9 3:.6,.9           => -
            40  1:.5,.05 2:.4,.5 3:.6,.5           => -
            50  1:.5,.05 2:.4,.5 3:.6,.5           => 197
            60  1:.5,.05 2:.4,.15 3:.6,.15         => -
            70  1:.5,.05 2:.4,.15 3:.6,.15         => -
            80  -                                  => -
        )"},
        {"coming from four fingers no thumb pinch is recognised", {F::threeFingerPinchUsed}, R"(
            0   1:.5,.1;a=.349 2:.4,.7 3:.6,.7 4:.8,.7  => -
            10  1:.5,.1;a=.349 2:.4,.7 3:.6,.7 4:.8,.7  => -
            20  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            30  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            40  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            50  1:.5,.1;a=.349 2:.4,.7 3:.6,.7     => -
            60  1:.5,.1;a=.349 2:.4,.35 3:.6,.35   => -
            70  1:.5,.1;a=.349 2:.4,.35 3:.6,.35   => -
            80  -                                  => -
        )"},
    });
}

// The tip tap with three fingers resting is reported when the count comes back to
// three after the fourth finger's tap was recorded (by the four-finger frames).
TEST_F(FingerGestureTest, threeFingerTipTapReportsTheSideOfTheFourthFinger)
{
    // Stays set for both sides and for the late tap at the end, so that only the recorded time and
    // side differ between them.
    env.setFlag(F::tpThreeFingerTipTaps, true);
    // Both sides use the same finger positions. What differs is the recorded side, so the report
    // must come from that and not from where the fingers are.
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        // There is no lift at the end: the touch goes on with four fingers down, and the next
        // replay begins by taking the fourth away.
        EXPECT_EQ(replay(R"(
            0   1:.3,.5 2:.45,.5 3:.6,.5          => -
            10  1:.3,.5 2:.45,.5 3:.6,.5          => -
            20  1:.3,.5 2:.45,.5 3:.6,.5 4:.8,.5  => -
            30  1:.3,.5 2:.45,.5 3:.6,.5 4:.8,.5  => -
        )"),
                  "");
        // Written by hand in place of the four-finger frames, so the test covers the reporting
        // half alone. It has to follow the replay above, whose own four-finger frames could
        // otherwise overwrite it.
        state().threeFingerTipTapTimeRec = clock.now();
        // Chooses between the two reports: 136 for true, 137 for false.
        state().threeLeftTipTap = left;
        // The frame at 0 is dropped as every other frame is, so the return to three fingers is
        // noticed, and the tap reported, at 10.
        EXPECT_EQ(replay(left ? "0 1:.3,.5 2:.45,.5 3:.6,.5 => -\n10 1:.3,.5 2:.45,.5 3:.6,.5 => 136\n20 - => -\n"
                              : "0 1:.3,.5 2:.45,.5 3:.6,.5 => -\n10 1:.3,.5 2:.45,.5 3:.6,.5 => 137\n20 - => -\n"),
                  "");
        // Keeps the tap and the lift of the left round from counting in the right one.
        advanceSettled(2.0);
    }
    // A tap recorded too long ago is none.
    EXPECT_EQ(replay("0 1:.3,.5 2:.45,.5 3:.6,.5\n10 1:.3,.5 2:.45,.5 3:.6,.5\n"
                     "20 1:.3,.5 2:.45,.5 3:.6,.5 4:.8,.5\n30 1:.3,.5 2:.45,.5 3:.6,.5 4:.8,.5\n"),
              "");
    // By the time the frame at 10 is handled the record is about 0.31 s old, which is past the
    // limit. The side is left as the loop set it, since the age alone has to stop the report.
    state().threeFingerTipTapTimeRec = clock.now() - 0.3;
    EXPECT_EQ(replay("0 1:.3,.5 2:.45,.5 3:.6,.5 => -\n10 1:.3,.5 2:.45,.5 3:.6,.5 => -\n20 - => -\n"), "");
}

// With no family in use the same movements leave no trace: no reports, no pointer
// fixing or hiding, no drag.
TEST_F(FingerGestureTest, familiesNotInUseLeaveNoTrace)
{
    // A known place to compare with after all the movements.
    env.pointer = QPointF(300, 200);
    // With their families in use these movements would report, in order, the top-right triangle
    // swipe 148, the tip tap 113, the bottom-edge swipe 168, the middle tip tap 138, a
    // three-finger swipe to the right, the tip swipe 142 and the thumb pinch 197. When a table
    // case changes its distances or times, the matching trace here should follow, or it would stay
    // silent for the wrong reason.
    const char* traces[] = {
        "0 1:.97,.95\n10 1:.97,.95\n20 1:.7,.6\n30 1:.7,.6\n40 1:.95,.6\n50 1:.95,.6\n60 -\n",
        "0 1:.5,.5;p=30\n10 1:.5,.5;p=30\n150 1:.5,.5;p=30\n160 1:.5,.5;p=30\n200 1:.5,.5;p=30 2:.3,.5;p=30\n"
        "210 1:.5,.5;p=30 2:.3,.5;p=30\n300 1:.5,.5;p=30\n310 1:.5,.5;p=30\n320 -\n",
        "0 1:.4,.03 2:.5,.03\n10 1:.4,.03 2:.5,.03\n20 1:.4,.3 2:.5,.3\n30 1:.4,.3 2:.5,.3\n40 -\n",
        "0 1:.2,.5 2:.6,.5\n10 1:.2,.5 2:.6,.5\n300 1:.2,.5 2:.6,.5 3:.4,.5\n310 1:.2,.5 2:.6,.5 3:.4,.5\n"
        "400 1:.2,.5 2:.6,.5\n410 1:.2,.5 2:.6,.5\n420 -\n",
        "0 1:.3,.5 2:.4,.5 3:.5,.5\n10 1:.3,.5 2:.4,.5 3:.5,.5\n40 1:.4,.5 2:.5,.5 3:.6,.5\n"
        "50 1:.4,.5 2:.5,.5 3:.6,.5\n60 -\n",
        "0 1:.3,.6 2:.5,.5 3:.6,.5\n10 1:.3,.6 2:.5,.5 3:.6,.5\n200 1:.3,.35 2:.5,.5 3:.6,.5\n"
        "210 1:.3,.35 2:.5,.5 3:.6,.5\n220 -\n",
        "0 1:.5,.1;a=.349 2:.4,.7 3:.6,.7\n10 1:.5,.1;a=.349 2:.4,.7 3:.6,.7\n20 1:.5,.1;a=.349 2:.4,.7 3:.6,.7\n"
        "30 1:.5,.1;a=.349 2:.4,.7 3:.6,.7\n60 1:.5,.1;a=.349 2:.4,.35 3:.6,.35\n"
        "70 1:.5,.1;a=.349 2:.4,.35 3:.6,.35\n80 -\n",
    };
    for (const char* trace : traces) {
        // The traces have no descriptions, so the text of the trace itself names the failing one.
        SCOPED_TRACE(trace);
        EXPECT_EQ(replay(trace), "");
        // The trace lines carry no =>, and such lines are not checked against an expectation, so
        // the absence of reports is asserted separately.
        EXPECT_EQ(env.takeReports().join(QLatin1Char(' ')).toStdString(), "");
        advanceSettled(1.0);
    }
    // Checked once after the whole loop: a single warp in any of the touches would show up here.
    // The first trace is the likeliest to cause one, as a triangle swipe holds the pointer.
    EXPECT_EQ(env.warps, 0);
    EXPECT_FALSE(env.pointerHidden);
    // Catches a pointer that was moved in some way other than a counted warp.
    EXPECT_EQ(env.pointer, QPointF(300, 200));
}

// Touchpad recordings of swipes in the evdev format through the touchpad reader.
TEST_F(FingerGestureTest, touchpadRecordingsOfSwipesReportTheirDirections)
{
    // Switching palm recognition resets the recognition state: a first touch leaves it.
    setDefault("PVLEnablePalmRecognition", true);
    // The result is not looked at, as the touch serves only to get the reset over with before the
    // recordings start.
    replay("0 1:0.5,0.5\n10 1:0.5,0.5\n20 -\n");
    advanceSettled(2.0);
    // Both families are on for every recording, so a three-finger swipe that was also taken for a
    // two-finger one would add a second number and fail the comparison.
    for (auto f : {F::trackpad2FingerSwipes, F::touchPad3FingerSwipesOnLion})
        env.setFlag(f, true);
    // The numbers are those the simulated frames give in the tables: 160 and 161 for two fingers,
    // 100 for three fingers to the left. The downward three-finger swipe, 103, is covered here
    // alone.
    const std::pair<const char*, const char*> cases[] = {
        {"generic-touchpad-two-finger-swipe-right.evemu", "160"},
        {"generic-touchpad-two-finger-swipe-up.evemu", "161"},
        {"generic-touchpad-three-finger-swipe-left.evemu", "100"},
        {"generic-touchpad-three-finger-swipe-down.evemu", "103"},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        // The whole output of the recording must equal the number, so a swipe reported twice fails
        // as well.
        EXPECT_EQ(replayRecording(file), expected);
        advanceSettled(2.0);
        // Throws away whatever arrived while time was moved on, so that it is not counted for the
        // next recording.
        env.takeReports();
    }
}

// With palm recognition on, the raw frame decides the edge start before the filter
// hides fingers at the edge; that decision holds for its own touch only.
TEST_F(FingerGestureTest, rawFrameEdgeStartsHoldForTheirTouchOnly)
{
    setDefault("PVLEnablePalmRecognition", true);
    // Lets the change of setting settle before the first touch, which is the one under test here.
    advanceSettled(2.0);
    for (auto f : {F::trackpad2FingerSwipes, F::isBottomEdgeSwipeUsed})
        env.setFlag(f, true);
    // The report at 40 shows the filter at work. Frame 0 lies at the edge and is hidden, so
    // counting starts at 10 and the recognisers get 20 and 40, at y = .1 and y = .4. That is a
    // rise of 0.3 from a start well above the edge, which by itself would be the plain swipe 161.
    // Only the decision taken from the raw frame 0 turns it into 168.
    EXPECT_EQ(replay(R"(
        0   1:.4,.03 2:.5,.03   => -
        10  1:.4,.1 2:.5,.1     => -
        20  1:.4,.1 2:.5,.1     => -
        30  1:.4,.2 2:.5,.2     => -
        40  1:.4,.4 2:.5,.4     => 168
        50  1:.4,.4 2:.5,.4     => -
        60  -                   => -
    )"),
              "");
    // The lift has to clear the decision, or it would apply to the touch that follows.
    EXPECT_FALSE(state().preFilterStartedTwoFingerSwipeOnEdge);
    advanceSettled(1.0);
    // Starts at y = .3, far from the edge, so nothing is hidden and the frames at 10 and 30 are
    // delivered. The rise is again 0.3, but now it must give 161; a decision left over from the
    // first touch would make it 168.
    EXPECT_EQ(replay(R"(
        0   1:.4,.3 2:.5,.3     => -
        10  1:.4,.3 2:.5,.3     => -
        20  1:.4,.45 2:.5,.45   => -
        30  1:.4,.6 2:.5,.6     => 161
        40  -                   => -
    )"),
              "");
}

// The click's stillness test reads the movement of its own touch, not what an earlier
// swipe left behind when the swipes are no longer in use.
TEST_F(FingerGestureTest, threeFingerClickAfterAnEarlierVerticalSwipe)
{
    // Sets the distance that the swipe in the first touch has to exceed: each finger moves up by
    // .2 there, well beyond it.
    setDefault("PVLTpThreeFingerSwipeSensitivity", 0.25);
    env.setFlag(F::touchPad3FingerSwipesOnLion, true);
    // On during both touches. In the first one no finger is pressed, so only the swipe can report.
    env.setFlag(F::threeFingerClickUsed, true);
    // Leaves a vertical movement of .2 per finger behind in the recognition state, which is what
    // the second touch must not pick up.
    EXPECT_EQ(replay(R"(
        0   1:.3,.3 2:.4,.3 3:.5,.3       => -
        10  1:.3,.3 2:.4,.3 3:.5,.3       => -
        20  1:.3,.5 2:.4,.5 3:.5,.5       => -
        30  1:.3,.5 2:.4,.5 3:.5,.5       => 102
        40  -                             => -
    )"),
              "");
    // Separates the two touches in time, so a click missing below could not be put down to the
    // swipe having just ended.
    advanceSettled(2.0);
    // With the swipes off, the click recogniser cannot count on the swipe code to start the
    // movement afresh for the new touch.
    env.setFlag(F::touchPad3FingerSwipesOnLion, false);
    // The fingers stay at y = .5 while the pressure goes from 30 to 200 and back, so the release
    // at 50 is a still click. Measured against the old movement it would look like a click with
    // moving fingers and 112 would be missing. No second number follows because 112 has a trigger
    // here.
    EXPECT_EQ(replay(R"(
        0   1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
        10  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
        20  1:.3,.5;p=200 2:.4,.5;p=200 3:.5,.5;p=200    => -
        30  1:.3,.5;p=200 2:.4,.5;p=200 3:.5,.5;p=200    => -
        40  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => -
        50  1:.3,.5;p=30 2:.4,.5;p=30 3:.5,.5;p=30       => 112
        60  -                                            => -
    )"),
              "");
}

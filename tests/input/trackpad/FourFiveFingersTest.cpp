/*
 * Replays scripted touches on a trackpad, mostly with four and five fingers, and compares what is
 * reported frame by frame. A script line holds the time in milliseconds, then the contacts as
 * id:x,y or a button change, and after => the report due at that moment; a dash means no contacts
 * or no report. Tables passed to run() pair each script with the complete set of family flags in
 * use, so a case with an empty set must not inherit flags from the one before. Tests that check or
 * change something between two touches call replay() or replayOn() themselves and let time pass
 * with advanceSettled() where the touches must not influence each other.
 */
#include "FingerGestureFixture.h"

using F = PVLFamilyFlag;

// The custom four-finger tap sequence: fingers placed one by one, each at least 0.05 s
// after the previous one, report 164 with the rank of each finger by x in the order
// of placement.
TEST_F(FingerGestureTest, customTapSequence)
{
    // The digits after 164 are pairs, placement number then rank by x. In the third case the
    // fingers land at .5, .7, .2 and .9, which rank 2, 3, 1 and 4, hence 12 23 31 44. Each
    // position is sent twice because the report comes one frame after the fourth finger, at 610
    // and not at 600. The negative cases bound the timing: a fourth finger 600 ms after the first
    // is accepted, one at 1600 ms is not. After a full lift, three fingers landing together leave
    // only one single placement, so the earlier two do not count.
    run({
        {"placed from left to right: 11223344", {F::customTP4FSequenceUsed}, R"(
            0    1:.2,.5                            => -
            10   1:.2,.5                            => -
            200  1:.2,.5 2:.4,.5                    => -
            210  1:.2,.5 2:.4,.5                    => -
            400  1:.2,.5 2:.4,.5 3:.6,.5            => -
            410  1:.2,.5 2:.4,.5 3:.6,.5            => -
            600  1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            610  1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => 164:11223344
            620  1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            630  1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            700  -                                  => -
        )"},
        {"placed from right to left: 14233241", {F::customTP4FSequenceUsed}, R"(
            0    1:.8,.5                            => -
            10   1:.8,.5                            => -
            200  1:.8,.5 2:.6,.5                    => -
            210  1:.8,.5 2:.6,.5                    => -
            400  1:.8,.5 2:.6,.5 3:.4,.5            => -
            410  1:.8,.5 2:.6,.5 3:.4,.5            => -
            600  1:.8,.5 2:.6,.5 3:.4,.5 4:.2,.5    => -
            610  1:.8,.5 2:.6,.5 3:.4,.5 4:.2,.5    => 164:14233241
            700  -                                  => -
        )"},
        {"the frame order does not matter, the positions do", {F::customTP4FSequenceUsed}, R"(
            0    1:.5,.5                            => -
            10   1:.5,.5                            => -
            200  2:.7,.5 1:.5,.5                    => -
            210  2:.7,.5 1:.5,.5                    => -
            400  3:.2,.5 2:.7,.5 1:.5,.5            => -
            410  3:.2,.5 2:.7,.5 1:.5,.5            => -
            600  4:.9,.5 3:.2,.5 2:.7,.5 1:.5,.5    => -
            610  4:.9,.5 3:.2,.5 2:.7,.5 1:.5,.5    => 164:12233144
            700  -                                  => -
        )"},
        {"the fourth finger 1.6 s after the first: nothing", {F::customTP4FSequenceUsed}, R"(
            0    1:.2,.5                            => -
            10   1:.2,.5                            => -
            500  1:.2,.5 2:.4,.5                    => -
            510  1:.2,.5 2:.4,.5                    => -
            1000 1:.2,.5 2:.4,.5 3:.6,.5            => -
            1010 1:.2,.5 2:.4,.5 3:.6,.5            => -
            1600 1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            1610 1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            1700 -                                  => -
        )"},
        {"four fingers placed together are no sequence", {F::customTP4FSequenceUsed}, R"(
            0    1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            10   1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            100  -                                  => -
        )"},
        {"a finger lifted and placed again after the lift starts anew", {F::customTP4FSequenceUsed}, R"(
            0    1:.2,.5                            => -
            10   1:.2,.5                            => -
            200  1:.2,.5 2:.4,.5                    => -
            210  1:.2,.5 2:.4,.5                    => -
            300  -                                  => -
            400  1:.2,.5 2:.4,.5 3:.6,.5            => -
            410  1:.2,.5 2:.4,.5 3:.6,.5            => -
            600  1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            610  1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            700  -                                  => -
        )"},
        {"not in use: nothing", {}, R"(
            0    1:.2,.5                            => -
            10   1:.2,.5                            => -
            200  1:.2,.5 2:.4,.5                    => -
            210  1:.2,.5 2:.4,.5                    => -
            400  1:.2,.5 2:.4,.5 3:.6,.5            => -
            410  1:.2,.5 2:.4,.5 3:.6,.5            => -
            600  1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            610  1:.2,.5 2:.4,.5 3:.6,.5 4:.8,.5    => -
            700  -                                  => -
        )"},
    });
}

// With palm recognition and the sequences' exclusion from it, the raw frames record
// the placements.
TEST_F(FingerGestureTest, customTapSequenceFromRawFrames)
{
    // Both defaults are set before any frame is replayed, so the whole sequence runs under one
    // configuration. Changing palm recognition resets the recognition state, so it must not happen
    // between two placements.
    setDefault("PVLEnablePalmRecognition", true);
    // This exclusion is what lets the placements be taken from the raw frames although palm
    // recognition is on. The visible effect is the earlier report in the script below.
    setDefault("PVLExclude4FingerSequencesFromFiltering", true);
    // Time has to pass between the switch of the defaults and the first finger, so that the touch
    // at 0 is judged as a fresh one.
    advanceSettled(2.0);
    // run() takes the flags from its table, but a direct replay() does not, so the family has to
    // be put in use by hand. Without it the sequence reports nothing, as the last case of
    // customTapSequence shows.
    env.setFlag(F::customTP4FSequenceUsed, true);
    // These are the positions of the right-to-left case above, with the same pairs 14 23 32 41.
    // The difference is the moment: 164 is due at 600, in the very frame that brings the fourth
    // finger, and the repeated frame at 610 must not report it again.
    EXPECT_EQ(replay(R"(
        0    1:.8,.5                            => -
        10   1:.8,.5                            => -
        200  1:.8,.5 2:.6,.5                    => -
        210  1:.8,.5 2:.6,.5                    => -
        400  1:.8,.5 2:.6,.5 3:.4,.5            => -
        410  1:.8,.5 2:.6,.5 3:.4,.5            => -
        600  1:.8,.5 2:.6,.5 3:.4,.5 4:.2,.5    => 164:14233241
        610  1:.8,.5 2:.6,.5 3:.4,.5 4:.2,.5    => -
        700  -                                  => -
    )"),
              "");
}

// Swipes are judged by how far the fingers travel together, and y grows upwards, so .5 to .38 is a
// swipe down. Four fingers report after 0.12 each and stay silent after 0.08 each; five report
// after 0.15 each and stay silent after 0.13 each. Distance alone is not enough: when three
// fingers go left by 0.2 and the fourth goes right by 0.05, nothing is reported. A change to the
// thresholds has to keep these pairs of cases on their two sides.
TEST_F(FingerGestureTest, fourAndFiveFingerSwipes)
{
    // After a report the same direction stays silent: the further 0.12 to the left at 500 gives
    // nothing. The way back reports although the fingers only return to where they were placed, so
    // travel is not measured from the placement. Five fingers report 151 on touch. Listing 151 in
    // the fifth member keeps that report from counting as a trigger that ran; without the list,
    // the same upward move that gives 131 is held back. The last member assigns actions to
    // triggers, here 74 to 151, and the window moving it starts must stop in the lift frame
    // itself.
    run({
        {"left reports 105 once per direction, right at once after it", {F::tpFourFingerSwipes}, R"(
            0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            20  1:.38,.5 2:.48,.5 3:.58,.5 4:.68,.5     => -
            30  1:.38,.5 2:.48,.5 3:.58,.5 4:.68,.5     => 105
            40  1:.38,.5 2:.48,.5 3:.58,.5 4:.68,.5     => -
            50  1:.38,.5 2:.48,.5 3:.58,.5 4:.68,.5     => -
            500 1:.26,.5 2:.36,.5 3:.46,.5 4:.56,.5     => -
            510 1:.26,.5 2:.36,.5 3:.46,.5 4:.56,.5     => -
            900 1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            910 1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => 106
            920 -                                       => -
        )"},
        {"down 107 and up 108", {F::tpFourFingerSwipes}, R"(
            0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            20  1:.5,.38 2:.6,.38 3:.7,.38 4:.8,.38     => -
            30  1:.5,.38 2:.6,.38 3:.7,.38 4:.8,.38     => 107
            40  1:.5,.38 2:.6,.38 3:.7,.38 4:.8,.38     => -
            50  1:.5,.38 2:.6,.38 3:.7,.38 4:.8,.38     => -
            500 1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            510 1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => 108
            520 -                                       => -
        )"},
        {"one finger moving against the others: nothing", {F::tpFourFingerSwipes}, R"(
            0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            20  1:.3,.5 2:.4,.5 3:.5,.5 4:.85,.5        => -
            30  1:.3,.5 2:.4,.5 3:.5,.5 4:.85,.5        => -
            40  -                                       => -
        )"},
        {"short of the sensitivity: nothing", {F::tpFourFingerSwipes}, R"(
            0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
            20  1:.42,.5 2:.52,.5 3:.62,.5 4:.72,.5     => -
            30  1:.42,.5 2:.52,.5 3:.62,.5 4:.72,.5     => -
            40  -                                       => -
        )"},
        {"five fingers up 0.15 each (sum 0.75): 131",
         {F::tpFiveFingerSwipes},
         R"(
            0   1:.2,.4 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4         => -
            10  1:.2,.4 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4         => 151
            20  1:.2,.55 2:.3,.55 3:.4,.55 4:.5,.55 5:.6,.55    => -
            30  1:.2,.55 2:.3,.55 3:.4,.55 4:.5,.55 5:.6,.55    => 131
            40  -                                               => -
        )",
         {},
         {151}},
        {"five fingers up 0.13 each (sum 0.65): nothing",
         {F::tpFiveFingerSwipes},
         R"(
            0   1:.2,.4 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4         => -
            10  1:.2,.4 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4         => 151
            20  1:.2,.53 2:.3,.53 3:.4,.53 4:.5,.53 5:.6,.53    => -
            30  1:.2,.53 2:.3,.53 3:.4,.53 4:.5,.53 5:.6,.53    => -
            40  -                                               => -
        )",
         {},
         {151}},
        {"five fingers left 128 then right 129 (six contacts swipe as five)",
         {F::tpFiveFingerSwipes},
         R"(
            0   1:.3,.4 2:.4,.4 3:.5,.4 4:.6,.4 5:.7,.4 6:.2,.1     => -
            10  1:.3,.4 2:.4,.4 3:.5,.4 4:.6,.4 5:.7,.4 6:.2,.1     => 151
            20  1:.15,.4 2:.25,.4 3:.35,.4 4:.45,.4 5:.55,.4 6:.2,.1 => -
            30  1:.15,.4 2:.25,.4 3:.35,.4 4:.45,.4 5:.55,.4 6:.2,.1 => 128
            40  1:.15,.4 2:.25,.4 3:.35,.4 4:.45,.4 5:.55,.4 6:.2,.1 => -
            50  1:.15,.4 2:.25,.4 3:.35,.4 4:.45,.4 5:.55,.4 6:.2,.1 => -
            600 1:.15,.4 2:.25,.4 3:.35,.4 4:.45,.4 5:.55,.4 6:.2,.1 => -
            610 1:.15,.4 2:.25,.4 3:.35,.4 4:.45,.4 5:.55,.4 6:.2,.1 => -
            620 1:.3,.4 2:.4,.4 3:.5,.4 4:.6,.4 5:.7,.4 6:.2,.1     => -
            630 1:.3,.4 2:.4,.4 3:.5,.4 4:.6,.4 5:.7,.4 6:.2,.1     => 129
            640 -                                                   => -
        )",
         {},
         {151}},
        {"a five-finger touch whose trigger ran holds the swipes back for 0.5 s", {F::tpFiveFingerSwipes}, R"(
            0   1:.2,.4 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4         => -
            10  1:.2,.4 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4         => 151
            20  1:.2,.55 2:.3,.55 3:.4,.55 4:.5,.55 5:.6,.55    => -
            30  1:.2,.55 2:.3,.55 3:.4,.55 4:.5,.55 5:.6,.55    => -
            40  -                                               => -
        )"},
        {"window moving started by the five-finger touch ends at the lift",
         {},
         R"(
            0   1:.2,.4 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4         => -
            10  1:.2,.4 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4         => 151
            20  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.7,.5         => -
            30  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5 5:.7,.5         => -
            40  -                                               => stopMoving a70
        )",
         {},
         {},
         Pad::Force,
         {{151, 74}}},
    });
}

// Four-finger swipes are a family like the others: with none configured they report
// nothing and leave the momentum scroll after the lift alone.
TEST_F(FingerGestureTest, fourFingerSwipesNotInUseBlockNoMomentum)
{
    // The fingers travel 0.2 each, well beyond the 0.12 that is enough for a four-finger swipe, so
    // the silence can only come from the family not being in use and not from too short a move.
    EXPECT_EQ(replay(R"(
        0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
        10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
        20  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5         => -
        30  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5         => -
        40  -                                       => -
    )"),
              "");
    // The check has to come before the second replay, which is expected to set this value. A block
    // left on here would suppress the scroll after a lift although no swipe was configured.
    EXPECT_FALSE(shared().blockTrackpadMomentum);
    // The second script counts from 0 again, so the pause between the two touches comes from this
    // call. It keeps the second touch from being taken as a continuation of the first.
    advanceSettled(2.0);
    // The flag is the only thing that changes between the two replays. Whatever differs in the
    // results is therefore due to the family being in use.
    env.setFlag(F::tpFourFingerSwipes, true);
    // Identical frames to the first replay, now with 105 due at 30, one frame after the move
    // arrived at 20.
    EXPECT_EQ(replay(R"(
        0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
        10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5         => -
        20  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5         => -
        30  1:.3,.5 2:.4,.5 3:.5,.5 4:.6,.5         => 105
        40  -                                       => -
    )"),
              "");
    // The value is read after the fingers have lifted, so the block must outlast the touch:
    // momentum scrolling only begins once the fingers are gone.
    EXPECT_TRUE(shared().blockTrackpadMomentum);
}

// Pinches with the thumb and the clicks of force trackpads (the fixture's pad).
TEST_F(FingerGestureTest, fourAndFiveFingerPinchesAndForceClicks)
{
    // In the pinches only the thumb moves, the contact that carries ax=16/8. Going from .2,.05 to
    // .3,.35 brings its distance to finger 2 from about .68 down to .36, and the way back is the
    // spread, reported within the same touch. In the click cases p is the pressure. A click waits
    // for the release, because a press may still grow into a force click: 200 on each finger gives
    // 121 only once p is back at 30. A force click reports while pressed and uses up the press, so
    // neither the release nor the lift adds 121 or 141. One finger at 250 or 650 is enough with
    // five on the pad.
    run({
        {"thumb pinch with three fingers 194, spread 195", {F::fourFingerPinchUsed}, R"(
            0   1:.3,.7 2:.4,.7 3:.5,.7 4:.2,.05;ax=16/8     => -
            10  1:.3,.7 2:.4,.7 3:.5,.7 4:.2,.05;ax=16/8     => -
            20  1:.3,.7 2:.4,.7 3:.5,.7 4:.3,.35;ax=16/8     => -
            30  1:.3,.7 2:.4,.7 3:.5,.7 4:.3,.35;ax=16/8     => 194
            40  1:.3,.7 2:.4,.7 3:.5,.7 4:.2,.05;ax=16/8     => -
            50  1:.3,.7 2:.4,.7 3:.5,.7 4:.2,.05;ax=16/8     => 195
            60  -                                            => -
        )"},
        {"thumb pinch with four fingers 200",
         {F::fiveFingerPinchUsed},
         R"(
            0   1:.3,.7 2:.4,.7 3:.5,.7 4:.6,.7 5:.2,.05;ax=16/8     => -
            10  1:.3,.7 2:.4,.7 3:.5,.7 4:.6,.7 5:.2,.05;ax=16/8     => 151
            20  1:.3,.7 2:.4,.7 3:.5,.7 4:.6,.7 5:.35,.4;ax=16/8     => -
            30  1:.3,.7 2:.4,.7 3:.5,.7 4:.6,.7 5:.35,.4;ax=16/8     => 200
            40  -                                                    => -
        )",
         {},
         {151}},
        {"four-finger click reports 121 on release", {}, R"(
            0   1:.5,.5;p=30 2:.6,.5;p=30 3:.7,.5;p=30 4:.8,.5;p=30      => -
            10  1:.5,.5;p=30 2:.6,.5;p=30 3:.7,.5;p=30 4:.8,.5;p=30      => -
            20  1:.5,.5;p=200 2:.6,.5;p=200 3:.7,.5;p=200 4:.8,.5;p=200  => -
            30  1:.5,.5;p=200 2:.6,.5;p=200 3:.7,.5;p=200 4:.8,.5;p=200  => -
            40  1:.5,.5;p=30 2:.6,.5;p=30 3:.7,.5;p=30 4:.8,.5;p=30      => -
            50  1:.5,.5;p=30 2:.6,.5;p=30 3:.7,.5;p=30 4:.8,.5;p=30      => 121
            60  -                                                        => -
        )"},
        {"four-finger force click 171 and no click after it", {}, R"(
            0   1:.5,.5;p=30 2:.6,.5;p=30 3:.7,.5;p=30 4:.8,.5;p=30      => -
            10  1:.5,.5;p=30 2:.6,.5;p=30 3:.7,.5;p=30 4:.8,.5;p=30      => -
            20  1:.5,.5;p=200 2:.6,.5;p=200 3:.7,.5;p=200 4:.8,.5;p=200  => -
            30  1:.5,.5;p=200 2:.6,.5;p=200 3:.7,.5;p=200 4:.8,.5;p=200  => -
            40  1:.5,.5;p=700 2:.6,.5;p=200 3:.7,.5;p=200 4:.8,.5;p=200  => -
            50  1:.5,.5;p=700 2:.6,.5;p=200 3:.7,.5;p=200 4:.8,.5;p=200  => 171
            60  1:.5,.5;p=30 2:.6,.5;p=30 3:.7,.5;p=30 4:.8,.5;p=30      => -
            70  1:.5,.5;p=30 2:.6,.5;p=30 3:.7,.5;p=30 4:.8,.5;p=30      => -
            80  -                                                        => -
        )"},
        {"five-finger click 141 at 200, force click 172 at 600",
         {},
         R"(
            0   1:.2,.4;p=30 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30         => -
            10  1:.2,.4;p=30 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30         => 151
            20  1:.2,.4;p=250 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30        => -
            30  1:.2,.4;p=250 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30        => -
            40  1:.2,.4;p=30 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30         => -
            50  1:.2,.4;p=30 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30         => 141
            60  1:.2,.4;p=250 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30        => -
            70  1:.2,.4;p=250 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30        => -
            80  1:.2,.4;p=650 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30        => -
            90  1:.2,.4;p=650 2:.3,.4;p=30 3:.4,.4;p=30 4:.5,.4;p=30 5:.6,.4;p=30        => 172
            100 -                                                                        => -
        )",
         {},
         {151}},
    });
}

// The button of trackpads with a mechanical button (a built-in one without force).
TEST_F(FingerGestureTest, trackpadButtonClicks)
{
    // The finger count at the press picks the trigger, and the corner matters for a single finger
    // only: five fingers with one at .05,.05 still give 141. Two fingers must be close, .2 apart
    // gives 174 and .5 nothing. Three fingers report on the release when click-swipes are in use,
    // since the press may be the start of one. A trigger assigned to a mouse button holds that
    // button from press to release. Its release is obeyed even 5 ms after the press, or the button
    // would stay down; with no button held, the release at 25 and the press at 27 are dropped, so
    // no second 121 follows.
    run({
        {"five fingers: 141 at the press and never a corner click",
         {F::trackpadCornerClickBottomLeft},
         R"(
            0   1:.05,.05 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4   => -
            10  1:.05,.05 2:.3,.4 3:.4,.4 4:.5,.4 5:.6,.4   => 151
            20  button 1                                    => 141
            100 button 0                                    => -
            110 -                                           => -
        )",
         {},
         {151},
         Pad::Plain},
        {"four fingers: 121 at the press",
         {},
         R"(
            0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5     => -
            10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5     => -
            20  button 1                            => 121
            100 button 0                            => -
            110 -                                   => -
        )",
         {},
         {},
         Pad::Plain},
        {"four fingers, 121 set to Middle Click: the middle button is held, a release inside the debounce lets go",
         {},
         R"(
            0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5     => -
            10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5     => -
            20  button 1                            => mdown
            25  button 0                            => mup
            28  button 1                            => -
            100 -                                   => -
        )",
         {},
         {},
         Pad::Plain,
         {{121, 1}}},
        {"a bounce inside the debounce is dropped when no button is held",
         {},
         R"(
            0   1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5     => -
            10  1:.5,.5 2:.6,.5 3:.7,.5 4:.8,.5     => -
            20  button 1                            => 121
            25  button 0                            => -
            27  button 1                            => -
            100 button 0                            => -
            110 -                                   => -
        )",
         {},
         {},
         Pad::Plain},
        {"three fingers: 112 at the press",
         {},
         R"(
            0   1:.4,.5 2:.5,.5 3:.6,.5     => -
            10  1:.4,.5 2:.5,.5 3:.6,.5     => -
            20  button 1                    => 112
            100 button 0                    => -
            110 -                           => -
        )",
         {},
         {},
         Pad::Plain},
        {"three fingers with click-swipes in use: 112 on the release",
         {F::clickSwipesUsed},
         R"(
            0   1:.4,.5 2:.5,.5 3:.6,.5     => -
            10  1:.4,.5 2:.5,.5 3:.6,.5     => -
            20  button 1                    => -
            100 button 0                    => 112
            110 -                           => -
        )",
         {},
         {},
         Pad::Plain},
        {"three fingers, 112 set to Middle Click: the middle button is held",
         {},
         R"(
            0   1:.4,.5 2:.5,.5 3:.6,.5     => -
            10  1:.4,.5 2:.5,.5 3:.6,.5     => -
            20  button 1                    => mdown
            100 button 0                    => mup
            110 -                           => -
        )",
         {},
         {},
         Pad::Plain,
         {{112, 1}}},
        {"two fingers 0.2 apart: 174",
         {},
         R"(
            0   1:.4,.5 2:.6,.5             => -
            10  1:.4,.5 2:.6,.5             => -
            20  button 1                    => 174
            100 button 0                    => -
            110 -                           => -
        )",
         {},
         {},
         Pad::Plain},
        {"two fingers, 174 set to Right Click: the right button is held",
         {},
         R"(
            0   1:.4,.5 2:.6,.5             => -
            10  1:.4,.5 2:.6,.5             => -
            20  button 1                    => rdown
            24  button 0                    => rup
            110 -                           => -
        )",
         {},
         {},
         Pad::Plain,
         {{174, 4}}},
        {"two fingers, 174 set to Middle Click: the middle button is held",
         {},
         R"(
            0   1:.4,.5 2:.6,.5             => -
            10  1:.4,.5 2:.6,.5             => -
            20  button 1                    => mdown
            100 button 0                    => mup
            110 -                           => -
        )",
         {},
         {},
         Pad::Plain,
         {{174, 1}}},
        {"two fingers 0.5 apart: nothing, no corner click either",
         {F::trackpadCornerClickBottomLeft, F::trackpadCornerClickBottomRight},
         R"(
            0   1:.03,.05 2:.53,.05         => -
            10  1:.03,.05 2:.53,.05         => -
            20  button 1                    => -
            100 button 0                    => -
            110 -                           => -
        )",
         {},
         {},
         Pad::Plain},
        {"one finger in the corners: 157 bottom left, 158 bottom right",
         {F::trackpadCornerClickBottomLeft, F::trackpadCornerClickBottomRight},
         R"(
            0   1:.05,.05                   => -
            10  1:.05,.05                   => -
            20  button 1                    => 157
            100 button 0                    => -
            110 -                           => -
            500 1:.95,.05                   => -
            510 1:.95,.05                   => -
            520 button 1                    => 158
            600 button 0                    => -
            610 -                           => -
            900 1:.5,.05                    => -
            910 1:.5,.05                    => -
            920 button 1                    => -
            990 button 0                    => -
            999 -                           => -
        )",
         {},
         {},
         Pad::Plain},
        {"corner clicks not in use: nothing",
         {},
         R"(
            0   1:.05,.05                   => -
            10  1:.05,.05                   => -
            20  button 1                    => -
            100 button 0                    => -
            110 -                           => -
        )",
         {},
         {},
         Pad::Plain},
    });
}

// A three-finger press that the event tap took as a right click, and a deferred
// three-finger click that a click-swipe took over.
TEST_F(FingerGestureTest, threeFingerPressTakenByOthers)
{
    // Set before the press, because the decision is made when the button goes down. It stands for
    // the event tap having already turned this press into a right click.
    env.rightClickedByTap = true;
    // The same contacts and button changes report 112 at the press in trackpadButtonClicks. Here
    // one physical press must not act twice, so both the press and the release stay silent.
    EXPECT_EQ(replayOn(Pad::Plain, R"(
        0   1:.4,.5 2:.5,.5 3:.6,.5     => -
        10  1:.4,.5 2:.5,.5 3:.6,.5     => -
        20  button 1                    => -
        100 button 0                    => -
        110 -                           => -
    )"),
              "");
    // Must be cleared before the second half. Otherwise that half would be silent because of the
    // right click and would prove nothing about the click-swipe.
    env.rightClickedByTap = false;
    // Separates the two presses, so the debounce and the state of the first touch have no part in
    // the second.
    advanceSettled(2.0);
    // With click-swipes in use the three-finger click is deferred to the release, which opens the
    // gap between press and release that the rest of the test needs.
    env.setFlag(F::clickSwipesUsed, true);
    // The script stops on purpose with the button down and three fingers on the pad. The click is
    // now pending, and nothing may be reported yet.
    EXPECT_EQ(replayOn(Pad::Plain, R"(
        0   1:.4,.5 2:.5,.5 3:.6,.5     => -
        10  1:.4,.5 2:.5,.5 3:.6,.5     => -
        20  button 1                    => -
    )"),
              "");
    // Cancels the pending click, as a click-swipe does when it takes the press over. It has to run
    // between press and release: earlier there is nothing to cancel, later 112 would already be
    // out.
    touch->stopThreeFingerClickPerform();
    // Continues the touch of the previous replay, which is why no contacts are placed first and no
    // time is let pass in between. The release would give 112 if the click were still pending;
    // after the cancellation it gives nothing.
    EXPECT_EQ(replayOn(Pad::Plain, R"(
        0   button 0                    => -
        10  -                           => -
    )"),
              "");
}

// A clickpad recording in the evdev format: two fingers close together press the pad
// (BTN_LEFT), the touchpad reader hands the button to the pipeline.
TEST_F(GestureTest, clickpadRecordingOfTwoFingersClicks)
{
    // Switching palm recognition resets the recognition state: a first touch leaves it.
    setDefault("PVLEnablePalmRecognition", true);
    // One finger rests briefly and lifts. This script has no expected reports and its result is
    // not used; the touch only serves to bring the recognition back to its normal state.
    replay("0 1:0.5,0.5\n10 1:0.5,0.5\n20 -\n");
    // Leaves a pause after the preparing touch, so that its finger is not combined with the two
    // fingers of the recording.
    advanceSettled(2.0);
    // Here the result is the list of reports itself and not a comparison with a script. 174 alone
    // is due, the trigger that a two-finger press gives on the plain pad in trackpadButtonClicks,
    // so a recorded clickpad and a scripted button lead to the same outcome.
    EXPECT_EQ(replayRecording("generic-clickpad-two-finger-click.evemu"), "174");
    // Confirms the route as well as the result: the click must have come in through the button
    // entry, once for the press and once for the release, and not have been derived from the
    // contacts.
    EXPECT_EQ(gestures.entryCount(PVLTrackpadGestures::Button), 2);
}

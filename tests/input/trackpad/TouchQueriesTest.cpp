/*
 * Puts the trackpad input into a chosen state and checks what it answers to the mouse side:
 * whether a click or a scroll may pass, which device the input came from and which gestures are in
 * use. Most tests are tables whose rows start from freshState(), change flags, settings or state
 * through a Ctx and compare one answer. The others replay finger frames or move the simulated
 * clock to check resets, pauses, the repeat timer and the force-click machine. Rows of one test
 * share a fixture, so what a row leaves behind must be cleared by freshState() or by the loop that
 * runs it.
 */
#include "GestureFixture.h"

#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "platform/events/SyntheticEvent.h"
#include "platform/haptics/Haptics.h"
#include "platform/store/ObjectContext.h"

#include <functional>

namespace {

using F = PVLFamilyFlag;

// What a test row may set up before asking.
struct Ctx
{
    // The references reach the live objects of the fixture, so a row's writes take effect at once
    // and need no copying back.
    RecordingTouchEnvironment& env;
    PVLTouch& touch;
    TrackpadGestureState& s;
    PVLTrackpadSharedState& sh;
    // A copy of the clock, taken when the Ctx is built. Rows derive their time stamps from it, as
    // in now - 0.2, so the clock must not move between building the Ctx and asking.
    double now;
    // Writes a user default. Defaults outlast the row, so the loop running the rows has to remove
    // each key used here.
    std::function<void(const char*, const QVariant&)> setting;
};

struct Row
{
    // Shown through SCOPED_TRACE when a row fails. In the click table the leading number is that
    // of the rule being tried, not the reason expected back.
    const char* what;
    std::function<void(Ctx&)> setup;
    const char* expected;
};

} // namespace

// Fixture for table tests on one long-lived input: it offers a neutral starting state, a handle
// for the rows and the loop that joins the two.
class TouchQueriesTest : public GestureTest
{
protected:
    // A fresh recognition state, with every time stamp a while back.
    void freshState()
    {
        for (int f = 0; f < int(F::Count); ++f)
            env.setFlag(PVLFamilyFlag(f), false);
        env.highSierra = true;
        touch->setSystemThreeFingerDraggingEnabled(false);
        // This reset sets time stamps such as lastSucTapPerformed to the current time, so it has
        // to come before the clock is moved on.
        touch->resetAfterSleepWithoutRefresh(true);
        // Without these two seconds the input would seem to have just finished a tap sequence, and
        // rule 5 would refuse clicks in rows that are about something else.
        advanceSettled(2.0);
        // Any value but 6 would do for the finger rules; 6 is the one with which the tablet row
        // skips them.
        shared().lastUsedTrackpadType = 4;
        // What the reset keeps (the lift or the Magic Mouse clears it).
        for (PVLRelaxed<bool>* flag : {&state().leftTipTapActive, &state().rightTipTapActive, &state().threeFingerSwipe,
                                       &state().allow2FScrollingBlockMM, &state().blockMagicMouseMomentumWithNextZero})
            *flag = false;
        shared().blockTrackpadMomentum = false;
    }
    Ctx ctx()
    {
        return Ctx{env,      *touch,      state(),
                   shared(), clock.now(), [this](const char* key, const QVariant& v) { setDefault(key, v); }};
    }
    // The ask function runs once per row, after the row's set-up, and returns its answer as text.
    // It may carry side effects of its own, as the click table's does when it clears its event.
    void runRows(const std::vector<Row>& rows, const std::function<QString()>& ask)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            freshState();
            // Must follow freshState(), which moves the clock by two seconds; a Ctx built earlier
            // would hold a stale now, and "0.2 s ago" would really be 2.2 s ago.
            Ctx c = ctx();
            row.setup(c);
            EXPECT_EQ(ask().toStdString(), row.expected);
            // These are the two settings the rows of this loop write. A row that sets another one
            // needs its key added here, or the value reaches the rows after it.
            for (const char* key : {"blockMagicTrackpadEdgeTaps", "blockMagicTrackpadEdgeTapsRange"})
                pvl::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
        }
    }
};

// Each rule of the click decision, with its preconditions and without one of them.
TEST_F(TouchQueriesTest, clickDecisionFollowsItsRulesInOrder)
{
    pvl::SyntheticEvent mouseClick;
    mouseClick.subtype = 0;
    pvl::SyntheticEvent trackpadClick;
    trackpadClick.subtype = 3;
    // Null for most rows. A row points it at one of the two events above, and the ask function
    // below reads it by reference.
    const pvl::SyntheticEvent* event = nullptr;

    // Meets all conditions of rule 2b on a trackpad without force, so that rows can take one away
    // or add a rule that comes earlier.
    const auto twoFingerClick = [](Ctx& c) {
        c.sh.lastTPTap = 2;
        c.sh.touchingTP = 2;
        c.env.setFlag(F::isTwoFingerClickUsed, true);
    };
    const auto fromTrackpad = [](Ctx& c) { c.sh.touchingTP = 1; };
    // The first finger rests at x 0.5 and the click started at 0.51, so f2x alone sets the
    // distance: 0.6 puts the fingers 0.1 apart, 0.9 puts them 0.4 apart. It also sets touchingTP
    // to 1, overwriting what an earlier helper stored.
    const auto forceFingers = [](Ctx& c, double f2x) {
        c.sh.forceTouchInUse = true;
        c.sh.lastTPTap = 2;
        c.sh.touchingTP = 1;
        c.s.twoFingerForceClickFinger1X = 0.5;
        c.s.twoFingerForceClickFinger1Y = 0.5;
        c.s.twoFingerForceClickFinger2X = f2x;
        c.s.twoFingerForceClickFinger2Y = 0.5;
        c.s.twoFingerClickStartX = 0.51;
        c.s.twoFingerClickStartY = 0.5;
    };
    // The expected text is the reason for refusing, and an empty one means that the click passes.
    // Up to rule 10 reason and rule number agree; after that they part, since rule 11 answers
    // "11", "12" or "13" and rule 12 answers "14" or "15". Most rules come as a pair, one row
    // meeting the conditions and one missing a single condition.
    const std::vector<Row> rows = {
        {"nothing applies: the click passes", fromTrackpad, ""},
        {"1: a mouse's click passes whatever the trackpad holds",
         [&](Ctx& c) {
             twoFingerClick(c);
             event = &mouseClick;
         },
         ""},
        {"1: a trackpad's click does not",
         [&](Ctx& c) {
             twoFingerClick(c);
             event = &trackpadClick;
         },
         "2b"},
        {"1: before 10.13 the subtype is not asked",
         [&](Ctx& c) {
             // The same mouse event that passed above is refused here, because its subtype does
             // not count before 10.13.
             twoFingerClick(c);
             c.env.highSierra = false;
             event = &mouseClick;
         },
         "2b"},
        {"2a: two-finger force click near its start",
         [&](Ctx& c) {
             forceFingers(c, 0.6);
             c.env.setFlag(F::isTwoFingerForceClickUsed, true);
         },
         "2a"},
        {"2a: not with the fingers 0.4 apart",
         [&](Ctx& c) {
             forceFingers(c, 0.9);
             c.env.setFlag(F::isTwoFingerForceClickUsed, true);
         },
         ""},
        {"2a: not without the force click in use", [&](Ctx& c) { forceFingers(c, 0.6); }, ""},
        {"2b: two fingers on a trackpad without force", twoFingerClick, "2b"},
        {"2b: on a force trackpad only near the click's start",
         [&](Ctx& c) {
             twoFingerClick(c);
             forceFingers(c, 0.95);
             // Set again because forceFingers() has just put it back to 1, while rule 2b is about
             // two touching fingers. What refuses to match is then the position: the fingers are
             // 0.45 apart.
             c.sh.touchingTP = 2;
         },
         ""},
        {"2b: not without the two-finger click in use",
         [&](Ctx& c) {
             twoFingerClick(c);
             // Cleared after the helper, which would otherwise raise it again.
             c.env.setFlag(F::isTwoFingerClickUsed, false);
         },
         ""},
        {"3: a Magic Trackpad's edge",
         [](Ctx& c) {
             c.setting("blockMagicTrackpadEdgeTaps", true);
             c.setting("blockMagicTrackpadEdgeTapsRange", 0.1);
             c.sh.touchingTP = 1;
             c.sh.magicTrackpadInUse = true;
             // With a range of 0.1 the finger at 0.05 lies inside the blocked strip. The next row
             // keeps all of this and adds the held button.
             c.sh.lastXPosition = 0.05;
         },
         "3"},
        {"3: not while the button is down",
         [](Ctx& c) {
             c.setting("blockMagicTrackpadEdgeTaps", true);
             c.setting("blockMagicTrackpadEdgeTapsRange", 0.1);
             c.sh.touchingTP = 1;
             c.sh.magicTrackpadInUse = true;
             c.sh.trackpadClicked = true;
             c.sh.lastXPosition = 0.05;
         },
         ""},
        {"4: another mouse right after an edge tap in the outer strip",
         [](Ctx& c) {
             // touchingTP is left alone here, unlike in the rows using fromTrackpad: this rule is
             // about a click made elsewhere while a tap on the pad's edge is still recent.
             c.env.setFlag(F::touchpadTaps, true);
             c.s.lastEdgeTapTime = c.now - 0.2;
             c.sh.lastXPosition = 0.98;
         },
         "4"},
        {"4: another mouse 0.5 s after the edge tap",
         [](Ctx& c) {
             c.env.setFlag(F::touchpadTaps, true);
             c.s.lastEdgeTapTime = c.now - 0.5;
             c.sh.lastXPosition = 0.98;
         },
         ""},
        {"5: right after a tap sequence",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.s.lastSucTapPerformed = c.now - 0.2;
         },
         "5"},
        {"5: not 0.35 s after it",
         [&](Ctx& c) {
             // Together with the row before, this places the end of the window between 0.2 and
             // 0.35 s after the tap sequence.
             fromTrackpad(c);
             c.s.lastSucTapPerformed = c.now - 0.35;
         },
         ""},
        {"6: a tablet skips the finger rules",
         [&](Ctx& c) {
             fromTrackpad(c);
             // Apart from this type the set-up is that of the first row for rule 7, which refuses
             // the click. So it is the type that lets it through.
             c.sh.lastUsedTrackpadType = 6;
             c.sh.lastTPTap = 3;
             c.env.setFlag(F::tpThreeFingerTapused, true);
         },
         ""},
        {"7: three fingers with the three-finger tap in use",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.sh.lastTPTap = 3;
             c.env.setFlag(F::tpThreeFingerTapused, true);
         },
         "7"},
        {"7: not with the system's three-finger dragging",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.sh.lastTPTap = 3;
             c.env.setFlag(F::tpThreeFingerTapused, true);
             // This goes through the input's own setter, not through a flag of the environment, so
             // freshState() has to switch it off by the same call.
             c.touch.setSystemThreeFingerDraggingEnabled(true);
         },
         ""},
        {"8: four fingers with three-finger tip taps",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.sh.lastTPTap = 4;
             c.env.setFlag(F::tpThreeFingerTipTaps, true);
         },
         "8"},
        {"8: not with two fingers",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.sh.lastTPTap = 2;
             c.env.setFlag(F::tpThreeFingerTipTaps, true);
         },
         ""},
        {"9: three fingers with two-finger tip taps",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.sh.lastTPTap = 3;
             c.env.setFlag(F::tpTwoFingerTipTaps, true);
         },
         "9"},
        {"9: not with the system's three-finger dragging",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.sh.lastTPTap = 3;
             c.env.setFlag(F::tpTwoFingerTipTaps, true);
             c.touch.setSystemThreeFingerDraggingEnabled(true);
         },
         ""},
        {"10: click swipes with three fingers",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.sh.lastTPTap = 3;
             c.env.setFlag(F::clickSwipesUsed, true);
         },
         "10"},
        {"10: not with two",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.sh.lastTPTap = 2;
             c.env.setFlag(F::clickSwipesUsed, true);
         },
         ""},
        {"11: 0.2 s after a corner click",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.s.lastCornerClickTime = c.now - 0.2;
         },
         "11"},
        {"11: 0.35 s after it",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.s.lastCornerClickTime = c.now - 0.35;
         },
         ""},
        {"11: in a corner whose click is in use",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.env.setFlag(F::trackpadCornerClickTopRight, true);
             // Both positions run from 0 to 1 with y growing upwards, so 0.95, 0.95 is the top
             // right corner. In the next row x is 0.05, which is the top left corner, and its flag
             // is not raised.
             c.sh.lastXPosition = 0.95;
             c.sh.lastYPosition = 0.95;
         },
         "12"},
        {"11: not in another corner",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.env.setFlag(F::trackpadCornerClickTopRight, true);
             c.sh.lastXPosition = 0.05;
             c.sh.lastYPosition = 0.95;
         },
         ""},
        {"11: the outer strip with taps in use",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.env.setFlag(F::touchpadTaps, true);
             // The finger is near the lower edge but no corner flag is raised, so the refusal
             // comes from the strip and carries its own reason, "13".
             c.sh.lastYPosition = 0.02;
         },
         "13"},
        {"11: not while the button is down",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.env.setFlag(F::touchpadTaps, true);
             c.sh.lastYPosition = 0.02;
             c.sh.trackpadClicked = true;
         },
         ""},
        {"12: right after a tip tap",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.s.tipTapTime = c.now - 0.1;
         },
         "14"},
        {"12: while a tip tap is active",
         [&](Ctx& c) {
             fromTrackpad(c);
             // The reset does not clear this one; freshState() does it by hand, otherwise the rows
             // below would all be refused with "14".
             c.s.leftTipTapActive = true;
         },
         "14"},
        {"12: two fingers just touched near each other",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.env.setFlag(F::touchpadtipTaps, true);
             c.s.lastTwoFingerTime = c.now - 0.2;
             c.s.clickBlockDistance = 0.3;
             // The height of 0.2 is enough for the block and 0.1 in the next row is not, with time
             // and distance unchanged.
             c.s.clickBlockY = 0.2;
         },
         "15"},
        {"12: not below the block's height",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.env.setFlag(F::touchpadtipTaps, true);
             c.s.lastTwoFingerTime = c.now - 0.2;
             c.s.clickBlockDistance = 0.3;
             c.s.clickBlockY = 0.1;
         },
         ""},
        {"12: not without tip taps in use",
         [&](Ctx& c) {
             fromTrackpad(c);
             c.s.lastTwoFingerTime = c.now - 0.2;
             c.s.clickBlockDistance = 0.3;
             c.s.clickBlockY = 0.2;
         },
         ""},
    };
    runRows(rows, [&] {
        const auto d = touch->clickDecision(event);
        // Cleared after each question, since freshState() knows nothing of it and the next row
        // would otherwise be asked about this row's event.
        event = nullptr;
        // The two members must agree in every row: a click is allowed exactly when there is no
        // reason against it.
        EXPECT_EQ(d.allowed, QByteArray(d.reason).isEmpty());
        return QString::fromLatin1(d.reason);
    });
}

TEST_F(TouchQueriesTest, scrollBlockFollowsItsRules)
{
    // Answers are "pass" or "block", with " started" added when the question itself switched on
    // the lasting block.
    const std::vector<Row> rows = {
        {"nothing", [](Ctx&) {}, "pass"},
        {"a running scroll block", [](Ctx& c) { c.sh.blockScrollStarted = true; }, "block"},
        {"a two-finger swipe that started at an edge", [](Ctx& c) { c.s.startedTwoFingerSwipeOnEdge = true; }, "block"},
        {"two Magic Mouse fingers with the block and the family in use",
         [](Ctx& c) {
             c.s.lastTap = 2;
             c.s.allow2FScrollingBlockMM = true;
             c.env.setFlag(F::doNotScroll2, true);
         },
         "block"},
        {"two Magic Mouse fingers without the block",
         [](Ctx& c) {
             c.s.lastTap = 2;
             c.env.setFlag(F::doNotScroll2, true);
         },
         "pass"},
        {"a three-finger swipe with its family in use",
         [](Ctx& c) {
             c.s.threeFingerSwipe = true;
             c.env.setFlag(F::doNotScroll3, true);
         },
         "block"},
        {"a three-finger swipe without it", [](Ctx& c) { c.s.threeFingerSwipe = true; }, "pass"},
        {"four Magic Mouse fingers", [](Ctx& c) { c.s.mmFourFingerDown = true; }, "block"},
        {"trackpad momentum with the Magic Mouse's momentum block",
         [](Ctx& c) {
             // Neither condition is enough alone; the row after the next one shows that the first
             // by itself lets the scroll pass.
             c.sh.blockTrackpadMomentum = true;
             c.s.blockMagicMouseMomentumWithNextZero = true;
         },
         "block"},
        {"trackpad momentum alone", [](Ctx& c) { c.sh.blockTrackpadMomentum = true; }, "pass"},
        {"four trackpad fingers", [](Ctx& c) { c.sh.lastTPTap = 4; }, "block"},
        {"three trackpad fingers with three-finger swipes start a block",
         [](Ctx& c) {
             c.sh.lastTPTap = 3;
             c.env.setFlag(F::touchPad3FingerSwipesOnLion, true);
         },
         "block started"},
        {"three trackpad fingers without them", [](Ctx& c) { c.sh.lastTPTap = 3; }, "pass"},
    };
    runRows(rows, [&] {
        // Read before asking, because blockScrolling() may set this flag itself. Comparing before
        // and after tells a block that was already running from one that the call began.
        const bool before = shared().blockScrollStarted;
        QString answer = QString::fromLatin1(touch->blockScrolling() ? "block" : "pass");
        if (!before && shared().blockScrollStarted)
            answer += QStringLiteral(" started");
        return answer;
    });

    // The started block lasts until the next trackpad frame with fingers.
    freshState();
    env.setFlag(F::touchPad3FingerSwipesOnLion, true);
    shared().lastTPTap = 3;
    EXPECT_TRUE(touch->blockScrolling());
    // The finger count no longer asks for a block, so the next answer depends on the block that
    // was started above.
    shared().lastTPTap = 0;
    EXPECT_TRUE(touch->blockScrolling());
    EXPECT_EQ(replay("0 1:.5,.5\n10 1:.5,.5\n"), "");
    // The replayed frames have written their own finger count, so it is set to 0 again to have the
    // same situation as before them.
    shared().lastTPTap = 0;
    EXPECT_FALSE(touch->blockScrolling());
}

// Whether the input comes from a trackpad, over time.
TEST_F(TouchQueriesTest, trackpadOrMouseDependsOnFingersAndHowLongAgo)
{
    freshState();
    // A touch and its lift, then time passes.
    EXPECT_EQ(replay("0 1:.5,.5\n10 1:.5,.5\n"), "");
    EXPECT_TRUE(touch->touchpad());
    EXPECT_EQ(replay("0 -\n"), "");
    EXPECT_FALSE(touch->touchpad()) << "after the lift the count is 0";

    struct Step
    {
        double at; // seconds after the lift
        int lastTap; // the Magic Mouse's state
        int lastTPTap;
        bool expected;
    };
    // Steps must be in rising order of time, since the clock only moves forward; the last two
    // share 2.1 s, which makes the second advance zero. The third and fourth row fail for
    // different reasons: one because the lift is over 2 s ago, the other because the last frame
    // is.
    const Step steps[] = {
        {0.3, 2, 0, true}, // the Magic Mouse touched: the trackpad still counts within 2 s
        {1.9, -2, 0, true},
        {2.1, -2, 0, false},
        {2.1, 0, 1, false}, // a count above 0 counts only within 0.4 s of the last frame
    };
    const double lift = clock.now();
    for (const Step& st : steps) {
        SCOPED_TRACE(st.at);
        // Advances by what is missing up to the step's time, so that each time counts from the
        // lift and not from the step before.
        clock.advance(lift + st.at - clock.now());
        state().lastTap = st.lastTap;
        shared().lastTPTap = st.lastTPTap;
        EXPECT_EQ(touch->touchpad(), st.expected);
    }
    // The finger count is still 1 from the last step, so only the age of the last frame changes
    // here: 0.3 s counts and 0.5 s does not, on either side of 0.4 s.
    shared().lastTouchTime = clock.now() - 0.3;
    EXPECT_TRUE(touch->touchpad());
    shared().lastTouchTime = clock.now() - 0.5;
    EXPECT_FALSE(touch->touchpad());
    // The tap state the dispatcher sees follows the source.
    shared().touchpad = false;
    state().lastTap = 3;
    EXPECT_EQ(touch->getLastTap(), 3);
}

// A deferred reset is only armed by its first call and runs on the second.
TEST_F(TouchQueriesTest, deferredResetsNeedTwoCalls)
{
    freshState();
    state().middleclickX = 0.4;
    state().twoFingerSwipe = true;
    // Kept to show that the first call leaves the stamp alone.
    const double before = state().threeFingerTime;
    touch->noMiddleClick();
    touch->swipeGestureDone();
    EXPECT_EQ(double(state().middleclickX), 0.4);
    EXPECT_TRUE(state().twoFingerSwipe);
    EXPECT_EQ(double(state().threeFingerTime), before);
    // Separates the stamp expected from the second call from the one kept above; at an unmoved
    // clock the two could not be told apart.
    advance(1.0);
    touch->noMiddleClick();
    touch->swipeGestureDone();
    EXPECT_EQ(double(state().middleclickX), 0);
    EXPECT_FALSE(state().twoFingerSwipe);
    EXPECT_TRUE(state().taplock);
    EXPECT_EQ(double(state().threeFingerTime), clock.now());
    // The second call also takes the arming back, so a later call has to arm the reset anew.
    EXPECT_FALSE(state().nextRoundForceMiddleClickStopIfNecessary);
    // Armed by the mouse input, taken by the next trackpad frame.
    touch->swipeGestureDone();
    advance(1.0);
    // One call alone only arms, so a stamp equal to the current time must come from a frame of
    // this replay.
    EXPECT_EQ(replay("0 1:.5,.5\n10 1:.5,.5\n"), "");
    EXPECT_EQ(double(state().threeFingerTime), clock.now());
}

// A held trigger with delay 0.5 and rate 0.1 repeats every 0.1 s after its delay until
// the fingers lift; a stop during the delay keeps it from ever starting.
TEST_F(TouchQueriesTest, repeatTimerFollowsDelayAndRateAndStops)
{
    freshState();
    pvl::ObjectContext store(PivolanDataModel::model(), nullptr);
    Gesture& row = *store.insert<Gesture>();
    // The first run comes one interval after the delay, at 0.5 + 0.1 = 0.6 s. Runs at 0.6, 0.7,
    // 0.8 and 0.9 make 4 by 0.95 s, and the one at 1.0 makes 5 by 1.05 s.
    row.setRepeatDelay(0.5);
    row.setRepeatRate(0.1);
    struct Step
    {
        double at;
        // The total since the counter was last set to 0, not the runs within this step.
        int runs;
    };
    const auto schedule = [&](const std::vector<Step>& steps) {
        // Times restart with each call of schedule(), so they count from the moment just before it
        // and not from the start of the timer.
        const double start = clock.now();
        for (const Step& st : steps) {
            // The checks sit 0.05 s away from the expected runs, so rounding in the clock's sums
            // cannot move a run across one.
            clock.advance(start + st.at - clock.now());
            processEvents();
            EXPECT_EQ(env.rowRuns.load(), st.runs) << "at " << st.at;
        }
    };
    touch->startRepeatTimer(&row);
    touch->startRepeatTimer(&row); // a second start while one runs changes nothing
    schedule({{0.45, 0}, {0.55, 0}, {0.65, 1}, {0.95, 4}, {1.05, 5}});
    EXPECT_EQ(replay("0 -\n"), ""); // the lift stops it
    // A full second covers ten intervals, so a timer that survived the lift would show.
    schedule({{1.0, 5}});

    env.rowRuns = 0;
    touch->startRepeatTimer(&row);
    // Still inside the delay of 0.5 s, so nothing has run when the stop comes.
    schedule({{0.3, 0}});
    touch->stopRepeatTimer();
    schedule({{2.0, 0}});
    // Nothing stale is left that would lock out the next start.
    touch->startRepeatTimer(&row);
    // The run at 0.6 s shows that the stopped timer did not leave the input believing that one was
    // still active, which would have ignored this start like the double start above.
    schedule({{0.65, 1}});
    touch->stopRepeatTimer();

    // A row without a rate does not repeat.
    env.rowRuns = 0;
    // A rate of 0 would mean an endless series without any time between runs, so the start must
    // leave nothing running even after the delay has passed.
    row.setRepeatRate(0.0);
    touch->startRepeatTimer(&row);
    schedule({{2.0, 0}});
    EXPECT_FALSE(touch->repeatStarted());
}

// The gesture pause holds trackpad frames too, and ends after its time.
TEST_F(TouchQueriesTest, pausingRecognitionHoldsTrackpadFramesForItsTime)
{
    freshState();
    env.setFlag(F::touchpad2FingerTap, true);
    touch->disableForSeconds(2);
    processEvents();
    // The same two-finger tap is made twice, with times in milliseconds from the start of the
    // replay. The first lies within the pause of 2000 ms and reports nothing; the second begins at
    // 2100 and reports 173 on its lift.
    EXPECT_EQ(replay(R"(
        0    1:.4,.5 2:.6,.5   => -
        10   1:.4,.5 2:.6,.5   => -
        20   -                 => -
        2100 1:.4,.5 2:.6,.5   => -
        2110 1:.4,.5 2:.6,.5   => -
        2120 -                 => 173
    )"),
              "");
    // Zooming pauses for 0.3 s.
    touch->disableZooming();
    EXPECT_TRUE(state().pauseZooming);
    // Just past the 0.3 s, so the flag must have been cleared by the clock and not by another
    // call.
    advance(0.31);
    EXPECT_FALSE(state().pauseZooming);
    // The pointer is shown only when it was hidden.
    touch->showCursor();
    EXPECT_FALSE(env.pointerHidden);
    touch->hideCursor();
    EXPECT_TRUE(env.pointerHidden);
    EXPECT_TRUE(touch->cursorHidden());
    touch->showCursor();
    EXPECT_FALSE(env.pointerHidden);
    // Typing pauses the trackpad until the pause ends.
    touch->disableBecauseOfKeyboardAction();
    EXPECT_TRUE(shared().disabledBecauseOfKeyboardInput);
    touch->enableAfterKeyboardInputDelay();
    EXPECT_FALSE(shared().disabledBecauseOfKeyboardInput);
}

// The shared force-click machine over one press: haptics only while the system's own
// response is off.
TEST_F(TouchQueriesTest, forceClickMachineClicksForceClicksAndReleases)
{
    pvl::RecordingHaptics haptics;
    pvl::setHaptics(&haptics);
    QList<QPair<QString, QVariantMap>> names;
    for (auto [w, n] :
         {std::pair{PVLTouchHaptics::Waveform::Click, "click"}, std::pair{PVLTouchHaptics::Waveform::Strong, "strong"},
          std::pair{PVLTouchHaptics::Waveform::Default, "default"}})
        names << qMakePair(QString::fromLatin1(n), PVLTouchHaptics::actuation(w, 1.0, true));
    // These three are the waveforms the cases below expect by name: "click" for the press,
    // "strong" for the force click and "default" for the release.
    haptics.setNames(names);
    setDefault("PVLForceForceHapticResponse", 2);
    // The recognisers read the settings of the frame they handle.
    EXPECT_EQ(replay("0 -\n"), "");

    struct Frame
    {
        // The pressure of the first finger in this frame; the second finger stays at 10
        // throughout.
        float pressure;
        const char* expected;
    };
    struct Case
    {
        const char* what;
        bool responseOff;
        bool clickAllowed;
        std::vector<Frame> frames;
        // Types for which the environment answers that nothing is configured. It still records the
        // report, so the type appears in the expected text even then.
        std::set<qint64> unconfigured = {};
    };
    // Read with the cases: 200 is above 150 and clicks, 350 is above 300 and makes a force click,
    // 900 is the report of a plain click and 901 that of a force click.
    const PVLTrackpadGestures::ForceClickRule rule{150, 300, 900, 901, 11};
    // Following the third case: 200 presses the button and plays "click", 350 plays "strong" and
    // reports 901, 400 adds nothing, and at 60 the button is released without 900 since 901 was
    // taken. In the fourth case nobody takes 901, so 900 follows on release. In the last case 100
    // does not release, so the button is still held at 160 and there is no second click.
    const Case cases[] = {
        {"a click reports on release; the system plays its own response",
         false,
         true,
         {{100, "-"}, {200, "clicked"}, {250, "-"}, {80, "-"}, {50, "released 900"}, {40, "-"}}},
        {"with the system response off the click and the release play",
         true,
         true,
         {{200, "clicked click"}, {50, "released default 900"}}},
        {"a force click reports at once and no click follows",
         true,
         true,
         {{200, "clicked click"}, {350, "strong 901"}, {400, "-"}, {60, "released default"}, {0, "-"}}},
        {"a force click without a trigger leaves the click to report on release",
         false,
         true,
         {{200, "clicked"}, {350, "901"}, {60, "released 900"}, {0, "-"}},
         {901}},
        {"click and force click in one frame", false, true, {{400, "clicked 901"}, {10, "released"}}},
        {"no click while the count's own conditions fail", true, false, {{200, "-"}, {350, "-"}, {20, "-"}}},
        {"a falling pressure does not click", false, true, {{60, "-"}, {200, "clicked"}, {100, "-"}, {160, "-"}}},
    };
    // The pad is the device being touched.
    shared().currentlyUsedDeviceID = pad->deviceID();
    MultitouchContact contacts[2];
    contacts[1].pressure = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        // A button still held from the case before would hide the first "clicked", which is noted
        // only when the flag goes from false to true.
        shared().trackpadClicked = false;
        state().lastForce = 0;
        if (c.responseOff)
            touch->disableSystemResponse();
        else
            touch->enableSystemResponse();
        // An assertion that ends the test, because with the wrong response state the haptics
        // expected in the frames below would mean nothing.
        ASSERT_EQ(bool(state().systemResponseDisabled), c.responseOff);
        env.unconfigured = c.unconfigured;
        // Both records are emptied here because the set-up above may itself have been recorded;
        // the first frame must start with nothing.
        env.takeReports();
        haptics.takeCalls();
        for (const Frame& f : c.frames) {
            contacts[0].pressure = f.pressure;
            // The machine returns nothing about the button, so a click or a release is read from
            // how this flag differs before and after the step.
            const bool wasClicked = shared().trackpadClicked;
            gestures.forceClickStep(contacts, 2, rule, c.clickAllowed);
            QStringList got;
            if (!wasClicked && shared().trackpadClicked)
                got << QStringLiteral("clicked");
            if (wasClicked && !shared().trackpadClicked)
                got << QStringLiteral("released");
            // Leaves out the open, close and gap entries. From "play <device> click" the section
            // starting at field 2 keeps just "click".
            for (const QString& line : haptics.takeCalls())
                if (line.startsWith(QLatin1String("play")))
                    got << line.section(QLatin1Char(' '), 2);
            // Reports are added after the haptics, so "default 900" states the order in which the
            // two records are read, not which of them happened first.
            got << env.takeReports();
            EXPECT_EQ((got.isEmpty() ? QStringLiteral("-") : got.join(QLatin1Char(' '))).toStdString(), f.expected)
                << "pressure " << f.pressure;
        }
    }
    env.unconfigured.clear();
    // The recorder is a local variable, so the global pointer has to be cleared before the
    // function ends.
    pvl::setHaptics(nullptr);
}

// The reset of the recognition state: at once while no frame is handled, and it ends
// a one-finger drag once.
TEST_F(TouchQueriesTest, resetEndsTheDragAndRestartsTheTimeStamps)
{
    freshState();
    state().currentlyDragging = true;
    state().lastAction = 105;
    shared().lastTPTap = 3;
    // Drops what the set-up recorded, so that the list compared below holds the reset's own action
    // alone.
    env.takeReports();
    touch->resetAfterSleepWithoutRefresh(true);
    // The drag is ended by running action 66, which the environment records as "a66".
    EXPECT_EQ(env.takeReports(), QStringList{QStringLiteral("a66")});
    EXPECT_EQ(shared().lastTPTap.load(), -2);
    EXPECT_EQ(int(state().lastAction), 0);
    EXPECT_EQ(double(state().clickTime), clock.now());
    EXPECT_EQ(double(state().lastSucTapPerformed), clock.now());
    // The first reset has already ended the drag, so repeating it must not run the action again.
    touch->resetAfterSleepWithoutRefresh(true);
    EXPECT_TRUE(env.takeReports().isEmpty());
}

// The smaller queries of the mouse input, each with the state that turns it.
TEST_F(TouchQueriesTest, smallQueriesFollowTheirState)
{
    struct Case
    {
        const char* what;
        std::function<void(Ctx&)> setup;
        // Each row brings its own question, unlike the tables above, because these queries share a
        // starting state but not a function.
        std::function<bool(PVLTouch&)> ask;
        bool expected;
    };
    const auto rightClick = [](PVLTouch& t) { return t.isRightClickAllowed(); };
    const auto twoFingerClick = [](PVLTouch& t) { return t.getTwoFingerClick(); };
    const auto middle = [](PVLTouch& t) { return t.getSingleFingerClickMiddle(); };
    const auto clickGestures = [](PVLTouch& t) { return t.threeFingerGesturesWhichProduceAClickEventUsed(); };
    const Case cases[] = {
        {"right click from another mouse", [](Ctx&) {}, rightClick, true},
        {"right click with three fingers and click swipes",
         [](Ctx& c) {
             c.sh.touchingTP = 3;
             c.env.setFlag(F::clickSwipesUsed, true);
         },
         rightClick, false},
        {"right click with two fingers and click swipes",
         [](Ctx& c) {
             c.sh.touchingTP = 2;
             c.env.setFlag(F::clickSwipesUsed, true);
         },
         rightClick, true},
        {"two-finger click not allowed", [](Ctx& c) { c.s.lastTap = 2; }, twoFingerClick, false},
        {"two-finger click lifted within 0.6 s",
         [](Ctx& c) {
             c.s.mmAllowTwoFingerClick = true;
             c.s.lastTap = 2;
             // The limit is 0.6 s: 0.5 s ago is accepted here and 0.7 s ago is refused in the next
             // row.
             c.s.twoFingerTapTime = c.now - 0.5;
         },
         twoFingerClick, true},
        {"two-finger click lifted 0.7 s ago",
         [](Ctx& c) {
             c.s.mmAllowTwoFingerClick = true;
             c.s.lastTap = 2;
             c.s.twoFingerTapTime = c.now - 0.7;
         },
         twoFingerClick, false},
        {"two-finger click without the lift rule",
         [](Ctx& c) {
             // With this setting off the age of the touch no longer matters, so even 5 s ago is
             // accepted.
             c.setting("noLiftTwoFingerClick", false);
             c.s.mmAllowTwoFingerClick = true;
             c.s.lastTap = 2;
             c.s.twoFingerTapTime = c.now - 5;
         },
         twoFingerClick, true},
        {"middle click in the zone",
         [](Ctx& c) {
             c.env.setFlag(F::singleFingerMiddleClick, true);
             // With 0.4 and 0.1 a finger at 0.5 is inside the zone and one at 0.65 is outside, so
             // the right value cannot be a position on the pad in itself.
             c.setting("singleFingerMiddleLeft", 0.4);
             c.setting("singleFingerMiddleRight", 0.1);
             c.s.lastTap = 1;
             c.sh.lastXPosition = 0.5;
         },
         middle, true},
        {"middle click right of the zone",
         [](Ctx& c) {
             c.env.setFlag(F::singleFingerMiddleClick, true);
             c.setting("singleFingerMiddleLeft", 0.4);
             c.setting("singleFingerMiddleRight", 0.1);
             c.s.lastTap = 1;
             c.sh.lastXPosition = 0.65;
         },
         middle, false},
        {"click gestures in use", [](Ctx& c) { c.env.setFlag(F::tpThreeFingerTipTaps, true); }, clickGestures, true},
        {"click gestures give way to the system's three-finger dragging",
         [](Ctx& c) {
             c.env.setFlag(F::tpThreeFingerTipTaps, true);
             // The setting and the system's dragging are both switched on here; the row before has
             // the same flag without them and answers true.
             c.setting("PVLThreeFingerDragCompatibilityMode", 1);
             c.touch.setSystemThreeFingerDraggingEnabled(true);
         },
         clickGestures, false},
        {"one Magic Mouse finger",
         [](Ctx& c) {
             c.s.isOneFingerDown = true;
             c.s.mmLastTwoFingerTouchTime = c.now - 1;
         },
         [](PVLTouch& t) { return t.oneFingerDown(); }, true},
        {"one Magic Mouse finger right after two",
         [](Ctx& c) {
             c.s.isOneFingerDown = true;
             c.s.mmLastTwoFingerTouchTime = c.now - 0.2;
         },
         [](PVLTouch& t) { return t.oneFingerDown(); }, false},
        {"three-finger swipes only with three fingers",
         [](Ctx& c) {
             c.s.allow3SwipeOnlyWith3Fingers = true;
             c.sh.lastTPTap = 2;
         },
         [](PVLTouch& t) { return t.allow3FingeSwipe(); }, false},
        {"three-finger swipe a second after the last", [](Ctx& c) { c.s.threeFingerTouchLeftSwipeTime = c.now - 1.5; },
         [](PVLTouch& t) { return t.allow3FingeSwipe(); }, true},
        {"four fingers on the trackpad", [](Ctx& c) { c.s.fourFingerTouchTP = true; },
         [](PVLTouch& t) { return t.fourFingerDown(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        Ctx x = ctx();
        c.setup(x);
        EXPECT_EQ(c.ask(*touch), c.expected);
        // Each default written by a row of this table is removed again; a new row that sets
        // another one must add its key.
        for (const char* key : {"noLiftTwoFingerClick", "singleFingerMiddleLeft", "singleFingerMiddleRight",
                                "PVLThreeFingerDragCompatibilityMode"})
            pvl::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
    }
    // The system's three-finger dragging frees the pointer from the three-finger block.
    env.setFlag(F::tp3FingerSingleSwipes, true);
    // Dragging is already off after freshState(), but the flag was raised since then. Calling the
    // setter again works the pointer block out with the family in use.
    touch->setSystemThreeFingerDraggingEnabled(false);
    EXPECT_TRUE(env.blockThreeFingerMouseMove);
    touch->setSystemThreeFingerDraggingEnabled(true);
    EXPECT_FALSE(env.blockThreeFingerMouseMove);
    EXPECT_TRUE(touch->sysThreeFingerDrag());
}

// The lift of the last finger: ends what the touch started and decides whether the
// touch was a tap.

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"

#include <cmath>

namespace {

using namespace PVLTrackpadAction;

constexpr quint64 kCommandKeyMask = 0x100000;

// Trigger types of the taps.
constexpr qint64 kFiveFingerTap = 111;
constexpr qint64 kFourFingerTap = 110;
constexpr qint64 kFourFingerDoubleTap = 169;
constexpr qint64 kThreeFingerTap = 104;
constexpr qint64 kThreeFingerTapBottom = 139;
constexpr qint64 kThreeFingerTapTop = 140;
constexpr qint64 kThreeFingerDoubleTap = 163;
constexpr qint64 kTwoFingerTap = 173;
constexpr qint64 kTwoFingerDoubleTap = 179;

// A touch whose pointer moved farther than this (points, per axis) is no five-finger tap.
constexpr double kFiveFingerTapPointerSlack = 3;

// Edge-tap regions: a band of the trackpad and, across it, three x ranges.
struct XRange
{
    double from, to;
    bool fromIncluded, toIncluded;
    // Each end is compared strictly or not by its own flag: x = 0.3 fails kLeft, whose upper end
    // is excluded, and passes kMiddle, whose lower end is included.
    bool contains(double x) const { return (fromIncluded ? x >= from : x > from) && (toIncluded ? x <= to : x < to); }
};
struct EdgeBand
{
    XRange left, right, middle;
    qint64 leftType, rightType, middleType;
};

// The middle of the top and bottom bands takes both of its bounds, so that no x
// between the corners falls through.
constexpr XRange kLeft{-1, 0.3, false, false};
// The outer limits -1 and 2 lie beyond the trackpad's 0 to 1 width, so a contact exactly on the
// rim still falls inside a range.
constexpr XRange kRight{0.7, 2, false, false};
constexpr XRange kMiddle{0.3, 0.7, true, true};
// The corner ranges leave gaps on purpose of the corners-only setting: x = 0.2 lies in none of
// them and gives no trigger.
constexpr XRange kCornerLeft{-1, 0.08, false, false};
constexpr XRange kCornerRight{0.92, 2, false, false};
constexpr XRange kCornerMiddle{0.42, 0.58, false, false};

constexpr EdgeBand kTop{kLeft, kRight, kMiddle, 122, 123, 124};
constexpr EdgeBand kTopCorners{kCornerLeft, kCornerRight, kCornerMiddle, 122, 123, 124};
constexpr EdgeBand kBottom{kLeft, kRight, kMiddle, 125, 126, 127};
constexpr EdgeBand kBottomCorners{kCornerLeft, kCornerRight, kCornerMiddle, 125, 126, 127};

// Returns the trigger type of the range that holds x, or 0 when x falls in a gap.
qint64 inBand(const EdgeBand& band, double x)
{
    if (band.left.contains(x))
        return band.leftType;
    if (band.right.contains(x))
        return band.rightType;
    if (band.middle.contains(x))
        return band.middleType;
    return 0;
}

} // namespace

qint64 PVLTrackpadGestures::edgeTapTrigger(double x, double y, bool topCornersOnly, bool bottomCornersOnly)
{
    // The top and bottom bands are tested before the sides, so a corner belongs to them: (0.05,
    // 0.95) gives 122, not 134. With topCornersOnly, (0.2, 0.95) gives 0 instead of 122.
    if (y > 0.92)
        return inBand(topCornersOnly ? kTopCorners : kTop, x);
    if (y < 0.08)
        return inBand(bottomCornersOnly ? kBottomCorners : kBottom, x);
    // The sides count only around the middle of the height: (0.05, 0.5) gives 134, while (0.05,
    // 0.2) gives 0.
    if (y > 0.33 && y < 0.66) {
        if (x < 0.08)
            return 134;
        if (x > 0.92)
            return 135;
    }
    return 0;
}

// ---- the named trigger after no touch

void PVLTrackpadGestures::scheduleNamedTrigger()
{
    const QString name = m_observer->namedTrigger();
    if (name.isEmpty())
        return;
    // A new lift restarts the wait, so that two lifts in quick succession fire the trigger once,
    // timed from the later one.
    m_namedTriggerFiring.cancel();
    // The callback runs after this method has returned, so it takes plain copies of the two
    // pointers and the name. Both objects must outlive the wait or the wait must be cancelled
    // first.
    PVLTouchEnvironment* env = &m_env;
    PVLGestureObserver* observer = m_observer;
    m_namedTriggerFiring = pvl::clock().callAfter(m_observer->noTouchTimeout(), [env, observer, name] {
        env->triggerNamedTrigger(name);
        observer->clearNamedTrigger();
    });
}

void PVLTrackpadGestures::cancelNamedTriggerWait()
{
    m_namedTriggerFiring.cancel();
}

// ---- the lift

void PVLTrackpadGestures::tp_0Fingers(double frameTime)
{
    // The order matters: what the touch held open is ended first, then the taps are tried, and
    // last come window moving, the per-touch blocks and the edge taps. The tap handlers judge
    // mostly by times stored during the touch, and none of them reads a flag that is cleared
    // before it runs.
    TrackpadGestureState& s = *m_state;
    if (m_shared->forceTouchInUse)
        m_observer->enableSystemResponse();
    // The request was made during the touch and takes effect at this zero frame. Clearing it keeps
    // the next lift from applying it again.
    if (s.blockTrackpadMomentumWithNextZero) {
        m_shared->blockTrackpadMomentum = true;
        s.blockMagicMouseMomentum = false;
        s.blockTrackpadMomentumWithNextZero = false;
    }
    if (s.magicMouseUsed)
        m_env.disableMagicMouseBlock();
    clearTriangleState();
    scheduleNamedTrigger();
    if (s.gestureDrawingStarted)
        m_env.performAction(stopRecordingDrawing);
    // After a zero frame that the pipeline marks as synthetic, the edge marks stay, so a
    // two-finger swipe begun at an edge is still known as one in the frames that follow.
    if (!m_pipeline->lastZeroWasSynthetic()) {
        s.startedTwoFingerSwipeOnEdge = false;
        s.startedTwoFingerSwipeOnBottomEdge = false;
        s.startedTwoFingerSwipeOnTopEdge = false;
        s.startedTwoFingerSwipeOnRightEdge = false;
        s.startedTwoFingerSwipeOnLeftEdge = false;
        // Each touch judges its own edge start.
        s.preFilterStartedTwoFingerSwipeOnEdge = false;
    }
    s.lastAction = 0;
    s.rightTipTapActive = false;
    s.leftTipTapActive = false;
    s.twoFingerTPSwipe = false;
    s.fiveFingerSwipe = false;
    s.threeFingerSwipeLeftFingerStartedTP = false;
    s.f3PinchActive = false;
    s.f4PinchActive = false;
    s.f5PinchActive = false;
    s.oneFingerFirstTouch = false;
    // Clearing currentlyDragging keeps a second zero frame from sending another stop.
    if (settings().touchpadDragging && s.currentlyDragging) {
        m_env.performAction(stopDragging);
        s.currentlyDragging = false;
    }
    // The cleanup sets lastTPTap back to 0, so a repeated zero frame skips it.
    if (m_shared->lastTPTap != 0)
        tp_0Fingers_ButMoreThan0Before();

    // Taps are tried only once a pinch is well over.
    if (frameTime - s.f3PinchTriggerTime > 0.3 && frameTime - s.f4PinchTriggerTime > 0.3 &&
        frameTime - s.f5PinchTriggerTime > 0.3) {
        // The table runs from the most fingers to the fewest, because fingers rarely lift together
        // and a five-finger touch usually passes through four, three and two on its way up.
        const struct
        {
            PVLFamilyFlag flag;
            bool (PVLTrackpadGestures::*handle)();
        } taps[] = {
            {PVLFamilyFlag::touchpad5FingerTap, &PVLTrackpadGestures::tp_0Fingers_HandleFiveFingerTap},
            {PVLFamilyFlag::touchpad4FingerTap, &PVLTrackpadGestures::tp_0Fingers_HandleFourFingerTap},
            {PVLFamilyFlag::touchpad3FingerTap, &PVLTrackpadGestures::tp_0Fingers_HandleThreeFingerTap},
            {PVLFamilyFlag::touchpad2FingerTap, &PVLTrackpadGestures::tp_0Fingers_HandleTwoFingerTap},
        };
        // Families not in use are skipped. The first handler that returns true ends the lift here,
        // so one touch is not judged again as a tap of fewer fingers.
        for (const auto& tap : taps)
            if (inUse(tap.flag) && (this->*tap.handle)())
                return;
    }
    tp_0Fingers_HandleMovingAndResizing();
    // The tap handlers above read these four blocks, so they may be reset only after the taps have
    // been tried.
    s.disableTwoFingerTapUntilNextRound = false;
    s.block4FingerTapSquenceUntilNextRound = false;
    s.disableFourFingerTapDueToVelocity = false;
    s.disableThreeFingerTapDueToVelocity = false;
    if (inUse(PVLFamilyFlag::touchpadTaps))
        tp_0Fingers_HandleSingleFingerEdgeTaps();
}

void PVLTrackpadGestures::tp_0Fingers_ButMoreThan0Before()
{
    // Releases what a gesture may have left held, then puts the per-touch state back to its start
    // values. The two allow flags at the end start as true, while allowTwoTipTap and
    // allowThreeTipTap start as false.
    TrackpadGestureState& s = *m_state;
    m_env.resetZoomAndRotate();
    m_observer->showCursor();
    if (m_env.runningOnMavericks() && !m_env.runningOnYosemite())
        m_env.performAction(endSyntheticGesture);
    m_env.forceCADClickUP();
    m_env.disableEventTapWithGestures();
    // Releasing the key depends on the flag, and clearing the flag keeps a later lift from
    // releasing it a second time.
    if (s.cmdTabOn2) {
        m_env.upThemAll(kCommandKeyMask);
        m_env.noCmdTab();
        s.cmdTabOn2 = false;
    }
    s.firstSucTapPosition = 100;
    s.secondSucTapPosition = 100;
    s.thirdSucTapPosition = 100;
    s.firstSucTap = 0;
    s.secondSucTap = 0;
    s.thirdSucTap = 0;
    s.fourthSucTap = 0;
    s.threeFingerTapsRecorded = false;
    s.blockTwoFingerTPSwipeUntilFingersLifted = false;
    s.aTipTapHasBeenDoneAfterStartingIt = false;
    s.fourFingerSwipe = false;
    s.allowTwoTipTap = false;
    s.allowThreeTipTap = false;
    s.fourFingerTouchTP = false;
    s.fourFingersDown = false;
    s.threeFingerSwipeSI = false;
    s.taplock = false;
    s.allowThreeFingerSwipeSI = true;
    s.allowFourFingerTap = true;
    m_shared->lastTPTap = 0;
}

bool PVLTrackpadGestures::tp_0Fingers_HandleFiveFingerTap()
{
    const TrackpadGestureState& s = *m_state;
    const double t = now();
    // A click within the last 0.7 s rules the tap out, since pressing the trackpad also puts
    // fingers down and lifts them.
    if (t - s.clickTime <= 0.7 || s.block4FingerTapSquenceUntilNextRound)
        return false;
    // The touch must be brief, by the same limit as the four-finger tap: with a limit of 0.25, a
    // start 0.2 s ago passes and one 0.3 s ago does not. A swipe begun within 0.8 s also refuses
    // it.
    if (!(t - s.fiveFingerTapTime < settings().fourFingerRecognizeTime) || t - s.swipeStartTime <= 0.8)
        return false;
    // A recent five-finger swipe refuses the tap unless a window is being moved or resized. Those
    // two flags are still valid here because they are cleared after the taps.
    if (t - s.fiveFingerSwipeStartTime <= 0.8 && !s.windowMoving && !s.windowResizing)
        return false;
    const QPointF p = m_env.pointerPosition();
    if (std::fabs(p.x() - s.fiveFingerTapMouseX) <= kFiveFingerTapPointerSlack &&
        std::fabs(p.y() - s.fiveFingerTapMouseY) <= kFiveFingerTapPointerSlack)
        report(kFiveFingerTap);
    // The result is true even when the pointer moved too far and nothing was reported, so the
    // touch is not tried as a tap of fewer fingers.
    return true;
}

bool PVLTrackpadGestures::tp_0Fingers_HandleFourFingerTap()
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    if (s.reachedLightForceTreshold || s.disableFourFingerTapDueToVelocity || t - s.clickTime < 0.5)
        return false;
    const double delay = doubleTapDelay();
    const bool doubleTapUsed = inUse(PVLFamilyFlag::isTPFourFingerDoubleTapUsed);
    // Brief means lifted within the recognition time, and the gaps below keep out the tail of
    // another gesture, such as a swipe or a tip tap.
    const bool brief = t - s.fourFingerTapTime < settings().fourFingerRecognizeTime;
    const bool tap = brief && t - s.threeFingerTime > 0.8 && t - s.swipeStartTime > 0.8 &&
        t - s.fiveFingerSwipeStartTime > 0.8 && t - s.threeFingerTipTapTimeRec > 0.6;
    // The second tap of a pair needs only to be brief, because the gaps asked of a first tap can
    // be too long for two taps in quick succession.
    if (!tap && !(t - s.firstTPFourFingerTap < delay && brief && doubleTapUsed))
        return false;
    // The absolute value matters: after a double tap the stored time lies ahead of now, and the
    // plain negative difference would be below any delay. With a delay of 0.3, taps at 10.0 and
    // 10.2 make a pair; the stored time becomes 10010.0, so a tap at 10.4 is not paired.
    if (std::fabs(t - s.firstTPFourFingerTap) < delay && doubleTapUsed) {
        // A third tap starts anew.
        s.firstTPFourFingerTap = s.firstTPFourFingerTap + 10000;
        stopDelayTimer();
        report(kFourFingerDoubleTap);
        return true;
    }
    // When a double tap is in use, the single tap waits out the delay, so that a second tap can
    // still stop it. Otherwise it is reported at once.
    if (doubleTapUsed)
        reportDelayed(kFourFingerTap, delay);
    else
        report(kFourFingerTap);
    s.firstTPFourFingerTap = t;
    return true;
}

bool PVLTrackpadGestures::tp_0Fingers_HandleThreeFingerTap()
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    if (s.disableThreeFingerTapDueToVelocity || t - s.last4TouchTime < 0.3 || s.reachedLightForceTreshold)
        return false;
    const PVLTouchSettings& set = settings();
    // The time since the three-finger touch must be under both limits, so the smaller one decides:
    // with 0.25 and 0.2, a touch of 0.22 s is refused.
    const double held = t - s.threeFingerTapTime;
    if (!(held < set.touchpadThreeFingerRecognizeTime && held < set.fourFingerRecognizeTime))
        return false;
    // These gaps keep a click, a four-finger tap or a swipe from ending as a three-finger tap
    // while its fingers lift one by one.
    if (t - s.threeFingerTime <= 0.5 || t - s.clickTime <= 0.5 || t - s.fourFingerTapTime <= 0.5 ||
        t - s.fiveFingerSwipeStartTime <= 0.8)
        return false;
    // Fingers that drifted made no tap, and no tap of fewer fingers either.
    if (std::fabs(s.min3FX - s.firstMin3FX) > 0.05 || std::fabs(s.max3FX - s.firstMax3FX) > 0.05 ||
        std::fabs(s.min3FY - s.firstMin3FY) > 0.05 || std::fabs(s.max3FY - s.firstMax3FY) > 0.05)
        return true;
    const double delay = doubleTapDelay();
    const bool delayed = inUse(PVLFamilyFlag::isTPThreeFingerDoubleTapUsed);
    // Both ways of sending return whether the trigger was accepted, which decides below if the
    // next type is tried.
    const auto send = [&](qint64 type) { return delayed ? reportDelayed(type, delay) : report(type); };
    // The general tap goes first, and the tap by height is tried only if that gave false. With a
    // range of 0.5, an average y of 0.3 gives the bottom type and 0.5 itself the top type.
    bool ran = send(kThreeFingerTap);
    if (!ran)
        ran = send(set.tpThreeFingerTapRange > s.tpLastAverageThreeFingerYPosition ? kThreeFingerTapBottom
                                                                                   : kThreeFingerTapTop);
    // A second tap inside the delay stops the waiting single tap and replaces its result, while a
    // later one becomes the first of a new pair.
    if (std::fabs(s.firstTPThreeFingerTap - t) < delay) {
        stopDelayTimer();
        ran = report(kThreeFingerDoubleTap);
    } else {
        s.firstTPThreeFingerTap = t;
    }
    if (ran)
        s.lastSucTapPerformed = t;
    // True even if no trigger ran, so that the lift does not go on to the two-finger tap.
    return true;
}

bool PVLTrackpadGestures::tp_0Fingers_HandleTwoFingerTap()
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    // Each way out goes through this, which dates the fault mark one second back. The test below
    // asks for more than 0.4 s, so an old mark cannot refuse the next tap.
    const auto exit = [&](bool result) {
        // A fault mark counts only for the lift that follows it.
        s.twoFingerTPTapFaultTime = t - 1;
        return result;
    };
    const bool recentScroll = t - s.lastScrollTime <= 0.3;
    if (s.reachedLightForceTreshold || s.disableTwoFingerTapUntilNextRound || recentScroll ||
        t - s.tpTwoFingerTapTime >= settings().touchpadThreeFingerRecognizeTime)
        return exit(false);
    const bool doubleTapUsed = inUse(PVLFamilyFlag::isTPTwoFingerDoubleTapUsed);
    // Without a double tap in use, a further tap within 0.4 s of the last successful one is
    // ignored, so a bouncing touch does not fire twice.
    if (t - s.lastTwoFingerTPTapTime < 0.4 && !doubleTapUsed)
        return exit(false);
    if (t - s.twoFingerTPTapFaultTime <= 0.4 || s.reachedLightForceTreshold || t - s.lastScrollTime <= 0.3 ||
        t - s.lastThreeFingerTouch <= 0.3 || t - s.tpTwoFingerClickTime <= 0.4)
        return exit(false);
    // The two-finger delay is the double-tap delay less 0.1 s, never below nothing.
    const double delay = std::max(0.0, doubleTapDelay() - 0.1);
    // The trigger is sent before the pair is checked; if this is the second tap, the timer just
    // started is stopped again and the double tap takes its place.
    bool found = doubleTapUsed ? reportDelayed(kTwoFingerTap, delay) : report(kTwoFingerTap);
    if (std::fabs(s.firstTPTwoFingerTapTime - t) < delay) {
        stopDelayTimer();
        found = report(kTwoFingerDoubleTap);
    } else {
        s.firstTPTwoFingerTapTime = t;
    }
    // Unlike the taps of more fingers, a tap that ran nothing returns false, so the lift goes on
    // with the steps after the taps.
    if (!found)
        return exit(false);
    s.lastTwoFingerTPTapTime = t;
    return exit(true);
}

bool PVLTrackpadGestures::tp_0Fingers_HandleSingleFingerEdgeTaps()
{
    TrackpadGestureState& s = *m_state;
    const PVLTouchSettings& set = settings();
    const double t = now();
    // More than one finger within the last 0.4 s refuses the edge tap, so the last finger of a
    // larger gesture does not count as a single one.
    if (t - s.lastTimeMoreThanOneFingersTouchedTheTrackpad <= 0.4 || t - s.lastCornerClickTime <= 0.5 ||
        !(std::fabs(t - s.oneFingerTapTime) < set.onetwoFingerRecognizeTime) || t - s.threeFingerTapTime <= 0.8 ||
        t - s.swipeStartTime <= 0.8)
        return false;
    m_shared->lastTPTap = 0;
    // With the double-tap setting, the first tap only stores its time. Taps at 10.0 and 10.3 reach
    // the trigger, since 0.3 is within 0.35; at 10.0 and 10.5 the second one counts as a new first
    // tap.
    if (set.tpSingleFingerDoubleTap) {
        if (t - s.tpSingleFingerTapTime > 0.35) {
            s.tpSingleFingerTapTime = t;
            return true;
        }
    }
    // The position was recorded while the finger was down, since a zero frame carries no contact.
    const qint64 type = edgeTapTrigger(s.tpSingleFingerTapPositionX, s.tpSingleFingerTapPositionY, set.tpTopCornersOnly,
                                       set.tpBottomCornersOnly);
    if (type != 0 && report(type))
        s.lastEdgeTapTime = t;
    return true;
}

void PVLTrackpadGestures::tp_0Fingers_HandleMovingAndResizing()
{
    TrackpadGestureState& s = *m_state;
    // A move or resize begun with the Magic Mouse is left running, as lifting fingers from the
    // trackpad does not end it.
    if (!s.startedByModifiers || m_shared->startedByMagicMouse)
        return;
    // The start mark is cleared first and the window flags last, because the flags still choose
    // which stop actions are sent.
    s.startedByModifiers = false;
    m_env.stopRelativeWindowMoving();
    if (s.windowMoving)
        m_env.performAction(stopWindowMoving);
    if (s.windowResizing)
        m_env.performAction(stopWindowResizing);
    s.windowMoving = false;
    s.windowResizing = false;
}

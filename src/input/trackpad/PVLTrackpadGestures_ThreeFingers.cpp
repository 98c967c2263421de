// Three fingers: the program's own swipes and click-swipes, the left finger's tip
// swipes while two fingers rest, the tip taps with three fingers resting, the thumb
// pinch and spread, the three-finger click and force click, and the records the lift
// and the two-finger tip taps need.

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"

#include <algorithm>
#include <cmath>

namespace {

// Own swipes and their click-swipe twins.
struct ThreeFingerSwipe
{
    qint64 type;
    qint64 clickSwipe;
};
// The pair shares one direction: lastAction stores the type value even when the clickSwipe value
// is reported, so a plain swipe and its click-swipe count as the same direction in the repeat
// check.
constexpr ThreeFingerSwipe kLeft{100, 153};
constexpr ThreeFingerSwipe kRight{101, 154};
constexpr ThreeFingerSwipe kUp{102, 155};
constexpr ThreeFingerSwipe kDown{103, 156};

constexpr qint64 kTipSwipeDown = 142;
constexpr qint64 kTipSwipeUp = 143;
constexpr qint64 kTipSwipeRight = 145;
constexpr qint64 kTipSwipeLeft = 146;

constexpr qint64 kThumbPinch = 197;
constexpr qint64 kThumbSpread = 198;
constexpr int kPinchReported = 1;
constexpr int kSpreadReported = 2;

// The sequence's placements mark a position of 100 after a lift and 120 after a report.
bool validSequencePosition(int position)
{
    return position != 100 && position != 120;
}

// A thumb lies low on the trackpad and is long, oval or flat.
bool looksLikeThumb(const MultitouchContact& c)
{
    // Written as a negated less-than, so a y that is not a number is turned away as well.
    if (!(c.y < 0.5f))
        return false;
    // The minorAxis test comes first to keep the division from running on zero. Axes of 12 and 7
    // give about 1.71 and pass as a thumb, while 10 and 7 give about 1.43 and go on to the
    // position test.
    if (c.majorAxis > 14.25f || (c.minorAxis > 0 && c.majorAxis / c.minorAxis > 1.65f))
        return true;
    // Turns radians into degrees: an angle of pi/2 becomes 90. At y 0.10 that lies between 28 and
    // 135 and is no thumb, but at y 0.05 the position alone is enough.
    const double degrees = double(c.angle) * 90.0 / (M_PI / 2);
    return c.y < 0.13f && (c.y < 0.06f || degrees > 135 || degrees < 28 || c.majorAxis > 15.25f);
}

} // namespace

// Handles one frame with three fingers. Until the end lastTPTap still describes the previous
// frame, and the helpers use that to spot the first frame of a phase. A true result means a tip
// swipe, tip tap or own swipe ended the frame, and those helpers set lastTPTap to 3 themselves
// because the early return skips the assignment here.
bool PVLTrackpadGestures::tp_3finger(const MultitouchContact* three, const MultitouchContact* all, int count,
                                     double frameTime)
{
    enter(Three);
    TrackpadGestureState& s = *m_state;
    tp_3Finger_GeneralSetup();

    // The helpers below take index 0 as the leftmost finger and index 2 as the rightmost, so they
    // need this sorted copy. The caller's array keeps its order.
    MultitouchContact sorted[3] = {three[0], three[1], three[2]};
    std::sort(std::begin(sorted), std::end(sorted),
              [](const MultitouchContact& l, const MultitouchContact& r) { return l.x < r.x; });
    // These extents must be current before the phase start below, which copies them as the first
    // extents.
    s.min3FX = sorted[0].x;
    s.max3FX = sorted[2].x;
    s.min3FY = std::min({sorted[0].y, sorted[1].y, sorted[2].y});
    s.max3FY = std::max({sorted[0].y, sorted[1].y, sorted[2].y});

    // The phase start below clears f3PinchActive after this call, so the start distance that
    // counts is measured on the second frame of a phase.
    if (inUse(PVLFamilyFlag::threeFingerPinchUsed))
        tp_3fingerPinch(count >= 3 ? all : three, frameTime);
    tp_3Finger_LastFingerCountWasDifferent(sorted);
    // The result is not used, so a click does not end the frame. The stillness test in there reads
    // the swipe sums of an earlier frame, since this frame's sums are only taken by the last call
    // of this method.
    if (m_shared->forceTouchInUse)
        tp_3fingerForceStuff(sorted);
    // The Magic Mouse recogniser's count: with no Magic Mouse in use it stays 0, so tip
    // swipes are allowed again on every frame and only their spacing in time applies.
    const int mouseCount = s.lastTap;
    if (mouseCount != -4 && mouseCount != -2 && mouseCount != 3)
        s.allowNew3SingleSwipe = true;
    if (tp_3Finger_HandleLeftFingerSwipe(sorted, frameTime))
        return true;
    // Works only on the first frame back at three fingers, so it has to run before lastTPTap
    // becomes 3 further down.
    if (tp_3Finger_PerformThreeFingerTipTapIfNecessary(sorted[0], sorted[2]))
        return true;
    if (!(settings().threeFingerClickLiftFinger && m_shared->lastTPTap == 3)) {
        s.fourFingerTouchTP = false;
        m_shared->threeFingerDown = true;
    }
    tp_3Finger_RecordTwoFingerTipTapValues(sorted);
    // Also relies on the old lastTPTap: once that is 3, the start time of the phase is kept
    // instead of being stamped again.
    tp_3Finger_RecordThreeFingerTipTapStartValues();
    tp_3Finger_RecordThreeFingerTapValues(sorted);
    // The x and y of the left finger are added into one number. The two-finger tip tap compares it
    // with the sum from the phase start: 0.80 at first and 0.88 at last differ by more than 0.05,
    // which marks a tip swipe and not a tap.
    s.threeFingerTouchLastPosition = double(sorted[0].x) + sorted[0].y;
    m_shared->lastTPTap = 3;
    return tp_3Finger_PerformSelfImplementedThreeFingerSwipesIfNecessary(sorted);
}

void PVLTrackpadGestures::tp_3Finger_GeneralSetup()
{
    TrackpadGestureState& s = *m_state;
    // Holds the pointer in place. The first three-finger frame stores its position, and the
    // following ones move it back there, so the stored point must not be refreshed during a phase.
    if (m_env.threeFingerMouseMoveBlocked()) {
        if (m_shared->lastTPTap == 3) {
            m_env.warpPointer(QPointF(s.fixedMouseX, s.fixedMouseY));
        } else {
            const QPointF p = m_env.pointerPosition();
            s.fixedMouseX = p.x();
            s.fixedMouseY = p.y();
        }
    }
    if (s.systemThreeFingerHorizEnabled && m_env.runningOnLion())
        m_env.enableEventTapWithGestures();
    s.lastThreeFingerTouch = now();
    s.allowFourFingerTap = true;
    s.fourFingerSwipe = false;
}

void PVLTrackpadGestures::tp_3Finger_LastFingerCountWasDifferent(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    const PVLTouchSettings& set = settings();
    // The program's own three-finger click and click-swipes take the press from the
    // system's force response, unless that is left to the two-finger click.
    if (!s.systemResponseDisabled && m_shared->forceTouchInUse && c[0].size > 0.3f && c[1].size > 0.3f &&
        c[2].size > 0.3f && (inUse(PVLFamilyFlag::threeFingerClickUsed) || inUse(PVLFamilyFlag::clickSwipesUsed)) &&
        (!set.dontOverrideTwoFingerForceTouchResponse ||
         !(inUse(PVLFamilyFlag::isTwoFingerClickUsed) || inUse(PVLFamilyFlag::isTwoFingerForceClickUsed))))
        m_observer->disableSystemResponse();
    const int last = m_shared->lastTPTap;
    // Everything below runs once per phase. Running it on later frames would move the start values
    // along with the fingers, and no travel could build up.
    if (last == 3)
        return;
    // The third placement of a tap sequence comes from fewer fingers, not from four.
    if (last < 3 && !(set.enableThumbFiltering && set.exclude4FingerSequencesFromFiltering))
        tp_3Finger_RecordSucTapValues(c);
    s.firstMin3FX = double(s.min3FX);
    s.firstMax3FX = double(s.max3FX);
    s.firstMin3FY = double(s.min3FY);
    s.firstMax3FY = double(s.max3FY);
    // Makes the left finger's tip swipe take new rest positions for this phase.
    s.threeFingerSwipeLeftFingerStartedTP = false;
    s.threeFingerTouchFirstPosition = double(c[0].x) + c[0].y;
    // A new phase has not moved: the click's stillness test must not read the sums an
    // earlier swipe left behind.
    s.swipeY3F = double(s.swipeYStart3F);
    m_env.enableEventTapWithGestures();
    s.f3PinchActive = false;
    s.f3PinchCurrentDistance = 0;
    // Coming down from four or more fingers keeps the thumb pinch off for this whole phase. A last
    // count of 4 sets the flag, and a later phase entered from two fingers clears it.
    s.f3PinchRequiresLeq2First = last > 3;
}

// ---- own swipes

bool PVLTrackpadGestures::tp_3Finger_PerformSelfImplementedThreeFingerSwipesIfNecessary(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    // Keeps the remains of a four-finger tap or a five-finger swipe from being read as a
    // three-finger swipe while the fingers lift.
    if (!inUse(PVLFamilyFlag::touchPad3FingerSwipesOnLion) || !(t - s.fourFingerTapTime > 0.4) ||
        !(float(t - s.fiveFingerSwipeStartTime) > 0.7f))
        return false;
    // A finger that gets too light ends the attempt. The block below may begin another one in the
    // same frame, with the present positions as its start.
    if (c[0].size < 0.1f || c[1].size < 0.1f || c[2].size < 0.3f)
        s.threeFingerSwipeSI = false;
    if (!s.threeFingerSwipeSI) {
        // The contacts are sorted by x, so these two gaps are never negative and need no absolute
        // value.
        if (c[1].x - c[0].x < 0.4f && c[2].x - c[1].x < 0.4f && c[0].size > 0.24f && c[1].size > 0.24f &&
            c[2].size > 0.24f) {
            s.threeFingerSwipeSI = true;
            s.threeFingerSwipeStartX0 = c[0].x;
            s.threeFingerSwipeStartX1 = c[1].x;
            s.threeFingerSwipeStartX2 = c[2].x;
            s.threeFingerSwipeStartY0 = c[0].y;
            s.threeFingerSwipeStartY1 = c[1].y;
            s.threeFingerSwipeStartY2 = c[2].y;
            // The totals are sums and not averages, so three fingers moving 0.05 each give a
            // travel of 0.15. The sensitivity is compared with that sum.
            s.swipeXStart3F = double(c[0].x) + c[1].x + c[2].x;
            s.swipeYStart3F = double(c[0].y) + c[1].y + c[2].y;
            s.swipeX3F = double(s.swipeXStart3F);
            s.swipeY3F = double(s.swipeYStart3F);
        }
        return false;
    }
    // Updated ahead of the time and size checks, so that the stillness test of the click sees the
    // travel even on frames where no swipe may be reported.
    s.swipeX3F = double(c[0].x) + c[1].x + c[2].x;
    s.swipeY3F = double(c[0].y) + c[1].y + c[2].y;
    if (float(t - s.swipeStartTime) < 0.35f || float(t - s.fiveFingerTapTime) < 0.6f || s.windowMoving ||
        s.windowResizing || !(c[0].size > 0.3f && c[1].size > 0.3f && c[2].size > 0.3f))
        return false;

    const double sensitivity = settings().tpThreeFingerSwipeSensitivity;
    // Every finger must move at least a third of the way in the same direction.
    const double each = sensitivity / 3;
    const double startX[3] = {s.threeFingerSwipeStartX0, s.threeFingerSwipeStartX1, s.threeFingerSwipeStartX2};
    const double startY[3] = {s.threeFingerSwipeStartY0, s.threeFingerSwipeStartY1, s.threeFingerSwipeStartY2};
    // The sign turns travel to the left or down into a positive number. With a sensitivity of 0.3
    // each finger must cover 0.1: moves of 0.20, 0.08 and 0.05 add up to 0.33 but fail, because
    // two fingers stayed short.
    const auto allMoved = [&](const double* start, float MultitouchContact::*axis, double sign) {
        for (int i = 0; i < 3; ++i)
            if (!(sign * (c[i].*axis - start[i]) >= each))
                return false;
        return true;
    };
    const double dX = s.swipeX3F - s.swipeXStart3F;
    const double dY = s.swipeY3F - s.swipeYStart3F;
    const int last = s.lastAction;
    const ThreeFingerSwipe* swipe = nullptr;
    // A vertical travel of at least the sensitivity rules out the horizontal swipes. With 0.3, a
    // dY of 0.35 goes to the vertical branch, which asks for 0.38, so nothing is reported yet.
    if (std::fabs(dY) < sensitivity &&
        (!m_env.trackpadThreeFingerHorizSwipeGesture() || m_env.runningOnMountainLion())) {
        // The comparison with the last action stops one direction from repeating until some other
        // action has been stored.
        if (dX >= sensitivity && last != kRight.type && allMoved(startX, &MultitouchContact::x, 1))
            swipe = &kRight;
        else if (dX <= -sensitivity && last != kLeft.type && allMoved(startX, &MultitouchContact::x, -1))
            swipe = &kLeft;
    } else {
        // A vertical swipe needs a little more way than a horizontal one.
        const double vertical = sensitivity + 0.08;
        if (dY <= -vertical && last != kDown.type && allMoved(startY, &MultitouchContact::y, -1))
            swipe = &kDown;
        else if (dY >= vertical && last != kUp.type && allMoved(startY, &MultitouchContact::y, 1))
            swipe = &kUp;
    }
    // The start positions stay as they are, so a slow swipe goes on adding up over the next
    // frames.
    if (!swipe)
        return false;

    // Stored before reporting, so a swipe that report() turns down still blocks its own repeat and
    // starts the 0.35 second pause.
    s.lastAction = int(swipe->type);
    s.swipeStartTime = t;
    if (m_shared->trackpadClicked && inUse(PVLFamilyFlag::clickSwipesUsed)) {
        // The press belongs to the click-swipe: no three-finger click follows.
        m_observer->stopThreeFingerClickPerform();
        if (report(swipe->clickSwipe)) {
            s.forceClickTrigger = false;
            blockMomentumAfterLift();
        }
    } else if (report(swipe->type)) {
        blockMomentumAfterLift();
    }
    // Tracking starts afresh from the current positions. Without this the travel already used
    // would count towards the next swipe.
    s.threeFingerSwipeSI = false;
    m_observer->swipeGestureDone();
    m_shared->lastTPTap = 3;
    return true;
}

// ---- tip swipes of the left finger

bool PVLTrackpadGestures::tp_3Finger_HandleLeftFingerSwipe(const MultitouchContact* c, double frameTime)
{
    TrackpadGestureState& s = *m_state;
    const MultitouchContact& left = c[0];
    const MultitouchContact& middle = c[1];
    const MultitouchContact& right = c[2];
    if (!s.threeFingerSwipeLeftFingerStartedTP) {
        // Waits for the middle and right finger to rest close together, then keeps all three
        // places as the reference. That frame never reports anything; the movement is judged from
        // the next one on.
        if (std::hypot(middle.x - right.x, middle.y - right.y) < 0.3) {
            s.threeFingerSwipeRightFingerXPosition = right.x;
            // Despite its name this field holds the y of the right finger alone, and the stillness
            // test below compares it with that finger's y.
            s.threeFingerSwipeLeftFingerAverageOthers = right.y;
            s.threeFingerSwipeLeftFingerPosition = left.y;
            s.threeFingerSwipeLeftFingerXPosition = left.x;
            s.threeFingerSwipeLeftFingerMiddleX = middle.x;
            s.threeFingerSwipeLeftFingerMiddleY = middle.y;
            s.threeFingerSwipeLeftFingerAverageXOthers = (double(middle.x) + right.x) / 2;
            // Taken from frameTime because the 0.15 second rest is measured against frameTime, not
            // against now().
            s.tp3FingerSingleLeftSwipeStartedTimestamp = frameTime;
            s.threeFingerSwipeLeftFingerStartedTP = true;
        } else {
            s.allowNew3SingleSwipe = false;
        }
        return false;
    }
    if (!inUse(PVLFamilyFlag::tp3FingerSingleSwipes)) {
        s.threeFingerSwipeLeftFingerStartedTP = false;
        return false;
    }
    // How still the resting fingers must be.
    const double still = magicTrackpad() ? 0.009 : 0.05;
    // A failed test leaves the reference in place, so the swipe can still be recognised once the
    // right finger is back within its limits and 0.15 seconds have passed.
    if (!(std::fabs(right.x - s.threeFingerSwipeRightFingerXPosition) < still &&
          frameTime - s.tp3FingerSingleLeftSwipeStartedTimestamp > 0.15 &&
          std::fabs(right.y - s.threeFingerSwipeLeftFingerAverageOthers) < 0.05))
        return false;
    const double t = now();
    // The 0.68 seconds run from the last tip swipe that report() accepted.
    const bool allowed = t - s.threeFingerTouchLeftSwipeTime > 0.68 && s.allowNew3SingleSwipe;
    const int last = s.lastAction;
    const double dy = left.y - s.threeFingerSwipeLeftFingerPosition;
    const double dx = left.x - s.threeFingerSwipeLeftFingerXPosition;
    qint64 type = 0;
    // The reverse of the last direction is always allowed.
    if (dy < -0.2 && (allowed || last == kTipSwipeUp))
        type = kTipSwipeDown;
    else if (dy > 0.2 && (allowed || last == kTipSwipeDown))
        type = kTipSwipeUp;
    else if (std::fabs(middle.x - s.threeFingerSwipeLeftFingerMiddleX) < still) {
        // Sideways swipes need only 0.1 against 0.2 for vertical ones, but the middle finger must
        // also be still. A left finger going from 0.30 to 0.42 gives a dx of 0.12 and is a swipe
        // to the right.
        if (dx > 0.1 && (allowed || last == kTipSwipeLeft))
            type = kTipSwipeRight;
        else if (dx < -0.1 && (allowed || last == kTipSwipeRight))
            type = kTipSwipeLeft;
    }
    if (type == 0)
        return false;
    s.lastAction = int(type);
    // Cleared whether or not the report succeeds, so the next swipe is measured from new rest
    // positions.
    s.threeFingerSwipeLeftFingerStartedTP = false;
    if (!report(type))
        return false;
    // The travel of the left finger must not count towards a swipe of all three.
    s.threeFingerSwipeSI = false;
    s.allowNew3SingleSwipe = false;
    // Also read by the two-finger tip taps, which hold off for 0.5 seconds after this moment.
    s.threeFingerTouchLeftSwipeTime = t;
    m_shared->lastTPTap = 3;
    return true;
}

// ---- tip taps with three fingers resting

void PVLTrackpadGestures::tp_3Finger_RecordThreeFingerTipTapStartValues()
{
    TrackpadGestureState& s = *m_state;
    if (!inUse(PVLFamilyFlag::tpThreeFingerTipTaps) || (s.allowThreeTipTap && m_shared->lastTPTap == 3))
        return;
    // Keeps the time of the first frame of a phase, because later frames leave through the return
    // above as long as the flag is set.
    s.threeFingerTipTapTimeStart = now();
    s.allowThreeTipTap = true;
}

// Recognises the tap on the first frame back at three fingers: the left finger must be about where
// it was at the previous such frame, and the recorded tap must be recent.
bool PVLTrackpadGestures::tp_3Finger_PerformThreeFingerTipTapIfNecessary(const MultitouchContact& left,
                                                                         const MultitouchContact& right)
{
    TrackpadGestureState& s = *m_state;
    if (m_shared->lastTPTap == 3)
        return false;
    s.fourFingerTouchTP = false;
    s.fourFingersDown = false;
    s.fourFingerSwipe = false;
    s.tp3positionXLeft = left.x;
    s.tp3positionXRight = right.x;
    // Read before it is overwritten below. The field holds the x of the left finger at the last
    // phase start, not a distance.
    const float previousLeft = s.tp3lastLeftRightDistance;
    s.tp3lastLeftRightDistance = left.x;
    if (!inUse(PVLFamilyFlag::tpThreeFingerTipTaps))
        return false;
    const double t = now();
    // A custom tap sequence under way is no tip tap.
    if (s.thirdSucTap > 0 && t - s.thirdSucTap > 0.035 && validSequencePosition(s.thirdSucTapPosition) &&
        t - s.firstSucTap < 1.5)
        return false;
    // A left finger at 0.30 before and 0.42 now has moved by 0.12, so the hand was shifted or
    // another finger was lifted. The time limits keep swipes and clicks from passing as taps.
    if (std::fabs(left.x - previousLeft) > 0.1f || t - s.threeFingerTipTapTimeRec > 0.25 ||
        t - s.swipeStartTime < 0.5 || t - s.clickTime < 0.7 || t - s.threeFingerTime < 0.7)
        return false;
    if (!report(s.threeLeftTipTap ? 136 : 137))
        return false;
    m_shared->lastTPTap = 3;
    return true;
}

// ---- thumb pinch

void PVLTrackpadGestures::tp_3fingerPinch(const MultitouchContact* c, double frameTime)
{
    TrackpadGestureState& s = *m_state;
    if (s.f3PinchRequiresLeq2First)
        return;
    // The braces hand over the state fields themselves, so thumbPinch writes through them although
    // it takes the group as const. Only the first three contacts are looked at.
    thumbPinch(c, 3,
               {s.f3PinchActive, s.f3PinchBlock, s.f3PinchStartDistance, s.f3PinchCurrentDistance, s.f3PinchTriggerTime,
                kThumbPinch, kThumbSpread},
               frameTime);
}

void PVLTrackpadGestures::thumbPinch(const MultitouchContact* c, int n, const PinchFields& f, double frameTime)
{
    int thumb = -1;
    // When several contacts look like a thumb, the last one is taken.
    for (int i = 0; i < n; ++i)
        if (looksLikeThumb(c[i]))
            thumb = i;
    // Without a thumb the start distance and the block stay unchanged, and the next frame with a
    // thumb carries on from them.
    if (thumb < 0)
        return;
    double cx = 0, cy = 0;
    for (int i = 0; i < n; ++i) {
        if (i == thumb)
            continue;
        // A value below 0.01 stands for not set yet. With two other fingers at 0.4 and 0.6 the
        // centre becomes 0.4 and then 0.5, their midpoint.
        cx = cx < 0.01 ? c[i].x : (cx + c[i].x) / 2;
        cy = cy < 0.01 ? c[i].y : (cy + c[i].y) / 2;
    }
    const double d = std::hypot(c[thumb].x - cx, c[thumb].y - cy);
    // The first measurement only sets the reference, and a block of 0 leaves both directions open.
    if (!f.active) {
        f.startDistance = d;
        f.active = true;
        f.block = 0;
        return;
    }
    f.currentDistance = d;
    // Pinch and spread alternate, each 0.3 away from the distance at the last report.
    if (f.block != kPinchReported) {
        // From a start of 0.60 a distance of 0.28 reports the pinch and becomes the new reference,
        // so a spread then needs more than 0.58. The state moves on whatever report() returns.
        if (f.startDistance - d > 0.3) {
            report(f.pinch);
            f.startDistance = d;
            f.triggerTime = frameTime;
            f.block = kPinchReported;
        } else if (f.block == kSpreadReported) {
            // After a spread only a pinch may follow, so the spread test below must not be
            // reached.
            return;
        }
    }
    if (f.startDistance - d < -0.3) {
        report(f.spread);
        f.startDistance = d;
        f.triggerTime = frameTime;
        f.block = kSpreadReported;
    }
}

// ---- click and force click

bool PVLTrackpadGestures::tp_3fingerForceStuff(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    const PVLTouchSettings& set = settings();
    // A pinch under way is no press.
    const double vertical = std::fabs(c[0].velocityY);
    if (s.f3PinchRequiresLeq2First && vertical > 10)
        return false;
    // A pinch counts as under way once it has reported or its distance has changed by more than
    // 0.1, for example from 0.60 to 0.48.
    if (s.f3PinchActive && vertical > 10 &&
        (s.f3PinchBlock != 0 || std::fabs(s.f3PinchCurrentDistance - s.f3PinchStartDistance) > 0.1))
        return false;
    const bool clickUsed = inUse(PVLFamilyFlag::threeFingerClickUsed) || inUse(PVLFamilyFlag::clickSwipesUsed);
    const bool haptics = s.systemResponseDisabled;
    const float pressure = std::max({c[0].pressure, c[1].pressure, c[2].pressure});
    // The hardest of the three fingers sets the level. The third value is plainly true here, where
    // the two-finger click first checks size and the force of the lighter finger.
    const ForceFrame f = forceClickLevels(
        pressure, {set.normalClickPressure3F, set.forceClickPressure3F, true, clickUsed ? 11 : -1, haptics, haptics});
    const float leftPressure = c[0].pressure;
    const float rightPressure = c[2].pressure;
    // Remembered at the press because the release below needs it. Only the outer fingers are
    // compared, and equal pressures keep the earlier value.
    if (f.clicked && leftPressure != rightPressure)
        s.forceClickHardestFinger = leftPressure > rightPressure ? 1 : 3;
    // Fingers that moved up or down made a swipe, not a click.
    const bool still = std::fabs(s.swipeY3F - s.swipeYStart3F) < 0.1;
    // The travel is a sum over three fingers, so 0.04 of each in one direction gives 0.12 and
    // already counts as movement.
    if (f.forceClicked && still) {
        // The general force click goes first, and the type for the harder side is tried only when
        // that one was not accepted.
        bool ran = report(170);
        if (!ran && leftPressure != rightPressure)
            ran = report(leftPressure > rightPressure ? 191 : 193);
        if (!ran)
            return false;
        forceClickRan();
        return true;
    }
    if (f.clickReleased && still) {
        if (report(112))
            return true;
        const int hardest = s.forceClickHardestFinger;
        // The two-finger click writes 1 or 2 into the same field, so the value is checked before
        // it selects a type.
        if (hardest == 1 || hardest == 3)
            return report(hardest == 1 ? 188 : 190);
    }
    return false;
}

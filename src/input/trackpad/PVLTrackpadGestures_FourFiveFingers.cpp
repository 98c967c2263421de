// Four and five fingers: the swipes, the thumb pinch and spread, the clicks and force
// clicks, the five-finger touch that can start window moving, the records of the four-
// and five-finger taps and of the tip tap with three fingers resting; and the custom
// four-finger tap sequence, whose placements the lower counts record.

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"

#include <algorithm>
#include <cmath>

namespace {

// Swipe types by direction: left, right, down, up.
constexpr qint64 kFourFingerSwipes[4] = {105, 106, 107, 108};
constexpr qint64 kFiveFingerSwipes[4] = {128, 129, 130, 131};
// A five-finger swipe needs this change of the sums of the positions.
constexpr float kFiveFingerSwipeThreshold = 0.7f;

constexpr qint64 kFiveFingerMove = 151;
constexpr qint64 kFourFingerPinch = 194;
constexpr qint64 kFourFingerSpread = 195;
constexpr qint64 kFiveFingerPinch = 200;
constexpr qint64 kFiveFingerSpread = 201;
constexpr qint64 kFourFingerClick = 121;
constexpr qint64 kFourFingerForceClick = 171;
constexpr qint64 kFiveFingerClick = 141;
constexpr qint64 kFiveFingerForceClick = 172;
constexpr qint64 kTapSequence = 164;

// Haptic pattern played when a four- or five-finger press is let go.
constexpr int kReleaseHaptic = 11;

// A placement position at or above this marks a sequence that is over: 100 after the
// lift, 120 after a report.
constexpr int kSequenceReported = 120;

// Where each finger of a four- or five-finger swipe started.
using StartField = PVLRelaxed<double> TrackpadGestureState::*;
// Entry i belongs to contact i of the frame, so a swipe relies on the contacts keeping their order
// from frame to frame. The first four entries serve the four- and the five-finger swipe alike:
// when either takes its starting positions, it overwrites those of the other.
constexpr StartField kStartX[5] = {
    &TrackpadGestureState::tp4FingerSwipeF1XStart, &TrackpadGestureState::tp4FingerSwipeF2XStart,
    &TrackpadGestureState::tp4FingerSwipeF3XStart, &TrackpadGestureState::tp4FingerSwipeF4XStart,
    &TrackpadGestureState::tp5FingerSwipeF5XStart};
constexpr StartField kStartY[5] = {
    &TrackpadGestureState::tp4FingerSwipeF1YStart, &TrackpadGestureState::tp4FingerSwipeF2YStart,
    &TrackpadGestureState::tp4FingerSwipeF3YStart, &TrackpadGestureState::tp4FingerSwipeF4YStart,
    &TrackpadGestureState::tp5FingerSwipeF5YStart};

struct Sums
{
    double x = 0, y = 0;
};
Sums sums(const MultitouchContact* c, int n)
{
    Sums s;
    for (int i = 0; i < n; ++i) {
        s.x += c[i].x;
        s.y += c[i].y;
    }
    return s;
}

// The contact whose x lies nearest to `x`; the first of equals.
int nearest(const MultitouchContact* c, int n, double x)
{
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(c[i].x - x) < std::fabs(c[best].x - x))
            best = i;
    return best;
}

} // namespace

// ---- four fingers

bool PVLTrackpadGestures::tp_4finger(const MultitouchContact* four, const MultitouchContact* all, int count,
                                     double frameTime)
{
    enter(Four);
    TrackpadGestureState& s = *m_state;
    s.last4TouchTime = now();
    // lastTPTap still holds the finger count of the frame before, so this runs when four fingers
    // have just come together. It has to come ahead of the force and pinch steps, which would
    // otherwise read the pinch state of an earlier touch.
    if (m_shared->lastTPTap != 4)
        tp_4Finger_LastFingerCountWasDifferent();
    if (m_shared->forceTouchInUse)
        tp_4fingerForceStuff(four);
    if (inUse(PVLFamilyFlag::fourFingerPinchUsed))
        tp_4fingerPinch(count >= 4 ? all : four, frameTime);
    const PVLTouchSettings& set = settings();
    // The sequence goes ahead of the tip tap. It acts while lastTPTap is not yet 4, and the tip
    // tap may set that; after a report it leaves thirdSucTapPosition at 120 and allowThreeTipTap
    // false, so the same finger is not counted as a tip tap too.
    if (!(set.enableThumbFiltering && set.exclude4FingerSequencesFromFiltering))
        tp_4Finger_Handle4FingerTapSequence(four);
    tp_4Finger_RecordThreeFingerTipTapValues(four);
    if (tp_4Finger_PerformFourFingerSwipesIfNecessary(four))
        return true;
    tp_4Finger_RecordFourFingerTapValues(four);
    m_shared->lastTPTap = 4;
    return false;
}

void PVLTrackpadGestures::tp_4Finger_LastFingerCountWasDifferent()
{
    TrackpadGestureState& s = *m_state;
    if (m_shared->forceTouchInUse)
        m_observer->disableSystemResponse();
    m_env.enableEventTapWithGestures();
    s.fourFingerTouchTP = true;
    m_shared->threeFingerDown = false;
    s.threeFingerSwipe = false;
    s.f4PinchActive = false;
    s.f4PinchCurrentDistance = 0;
    // Coming down from five fingers: the thumb was not placed as a pinch begins.
    s.f4PinchRequiresLeq3First = m_shared->lastTPTap > 4;
}

void PVLTrackpadGestures::tp_4Finger_RecordThreeFingerTipTapValues(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    if (!(s.thirdSucTapPosition < kSequenceReported) || !s.allowThreeTipTap ||
        !(t - s.threeFingerTipTapTimeStart > 0.25) || !(t - s.threeFingerTipTapTimeRec > 0.1))
        return;
    // A tap sequence under way is no tip tap (an unset placement time is 0).
    if (inUse(PVLFamilyFlag::customTP4FSequenceUsed) && !(s.secondSucTap < 130))
        return;
    const PVLTouchSettings& set = settings();
    const double spread = set.threeFingerTipTapMinSpread;
    const float minSize = set.tp3TipTapSensitivity;
    const auto tapped = [&](auto outside) {
        return std::any_of(c, c + 4, [&](const MultitouchContact& f) { return outside(f.x) && f.size > minSize; });
    };
    // With the resting fingers between 0.30 and 0.60 and a spread of 0.10, a contact at x 0.15 is
    // a left tip tap and one at 0.75 a right one; 0.25 is too close. Left is tested first and wins
    // if both sides match.
    if (tapped([&](double x) { return x < s.tp3positionXLeft - spread; }))
        s.threeLeftTipTap = true;
    else if (tapped([&](double x) { return x > s.tp3positionXRight + spread; }))
        s.threeLeftTipTap = false;
    else
        return; // The fourth finger came down between the resting ones: no tip tap.
    s.threeFingerTipTapTimeRec = t;
    s.threeFingerTipTapTimeStart = t;
    m_shared->lastTPTap = 4;
    s.allowThreeTipTap = false;
}

qint64 PVLTrackpadGestures::manyFingerSwipeDirection(const MultitouchContact* c, int n, const qint64 types[4],
                                                     float threshold, float dX, float dY) const
{
    // Two things are needed: the fingers all moved the same way from their own starts, and the sum
    // changed by at least the threshold. Five fingers going right by 0.15 each give dX 0.75, over
    // 0.7, hence 129; if one of them stays put, there is no swipe to the right.
    const TrackpadGestureState& s = *m_state;
    bool left = true, right = true, down = true, up = true;
    for (int i = 0; i < n; ++i) {
        const double dx = c[i].x - (s.*kStartX[i]);
        const double dy = c[i].y - (s.*kStartY[i]);
        left = left && dx < 0;
        right = right && dx > 0;
        down = down && dy < 0;
        up = up && dy > 0;
    }
    // A direction equal to lastAction is not given again, so one long movement does not repeat its
    // swipe while lastAction keeps that type. The opposite direction stays open.
    const int last = s.lastAction;
    if (left || right) {
        if (dX >= threshold && last != types[1])
            return types[1];
        if (dX <= -threshold && last != types[0])
            return types[0];
    }
    if (down || up) {
        if (dY <= -threshold && last != types[2])
            return types[2];
        if (dY >= threshold && last != types[3])
            return types[3];
    }
    return 0;
}

bool PVLTrackpadGestures::tp_4Finger_PerformFourFingerSwipesIfNecessary(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    // fiveFingerSwipeStartTime is set when a five-finger swipe or the five-finger move goes off.
    // The 0.7 s wait keeps a hand that lifts from five fingers to four from adding a second swipe.
    if (!inUse(PVLFamilyFlag::tpFourFingerSwipes) || !(float(t - s.fiveFingerSwipeStartTime) > 0.7f))
        return false;
    const Sums now4 = sums(c, 4);
    // The first frame stores where the fingers are and reports nothing. As a swipe clears the
    // flag, the next frame takes new starting positions, and a further swipe has to cover the full
    // distance again.
    if (!s.fourFingerSwipe) {
        s.fourFingerSwipe = true;
        for (int i = 0; i < 4; ++i) {
            s.*kStartX[i] = c[i].x;
            s.*kStartY[i] = c[i].y;
        }
        s.swipeXStart = float(now4.x);
        s.swipeYStart = float(now4.y);
        s.swipeX = float(now4.x);
        s.swipeY = float(now4.y);
        return false;
    }
    s.swipeX = float(now4.x);
    s.swipeY = float(now4.y);
    // During these waits the starting positions stay as they are, so movement made meanwhile
    // counts once the wait is over. A swipe at 10.00 s allows the next from about 10.35 s on; a
    // recorded five-finger touch holds swipes back for 0.6 s.
    if (float(t - s.swipeStartTime) < 0.35f || s.fourFingersDown || float(t - s.fiveFingerTapTime) < 0.6f ||
        s.windowMoving || s.windowResizing)
        return false;
    const qint64 type = manyFingerSwipeDirection(c, 4, kFourFingerSwipes, settings().tpFourFingerSwipeSensitivity,
                                                 s.swipeX - s.swipeXStart, s.swipeY - s.swipeYStart);
    if (type == 0)
        return false;
    s.lastAction = int(type);
    s.swipeStartTime = t;
    report(type);
    blockMomentumAfterLift();
    s.fourFingerSwipe = false;
    m_observer->swipeGestureDone();
    m_shared->lastTPTap = 4;
    return true;
}

void PVLTrackpadGestures::manyFingerForceStuff(const MultitouchContact* c, int n, double clickPressure,
                                               double forceClickPressure, qint64 forceClickTrigger, qint64 clickTrigger)
{
    const bool haptics = m_state->systemResponseDisabled;
    // The hardest press decides: pressures of 40, 90, 60 and 55 count as 90, not as their sum or
    // mean, so one firm finger is enough for a click.
    float pressure = 0;
    for (int i = 0; i < n; ++i)
        pressure = std::max(pressure, c[i].pressure);
    const ForceFrame f =
        forceClickLevels(pressure, {clickPressure, forceClickPressure, true, kReleaseHaptic, haptics, haptics});
    if (f.forceClicked && report(forceClickTrigger))
        forceClickRan();
    if (f.clickReleased)
        report(clickTrigger);
}

void PVLTrackpadGestures::tp_4fingerForceStuff(const MultitouchContact* c)
{
    // Pressure is ignored when the touch came down from five fingers, and in an active pinch that
    // has a block set or has changed its distance by more than 0.1. A start of 0.50 and a current
    // 0.62 differ by 0.12, so pressing harder then makes no click.
    const TrackpadGestureState& s = *m_state;
    // A thumb pinch under way is no press.
    if (s.f4PinchRequiresLeq3First ||
        (s.f4PinchActive &&
         (s.f4PinchBlock != 0 || std::fabs(s.f4PinchCurrentDistance - s.f4PinchStartDistance) > 0.1)))
        return;
    const PVLTouchSettings& set = settings();
    manyFingerForceStuff(c, 4, set.normalClickPressure4F, set.forceClickPressure4F, kFourFingerForceClick,
                         kFourFingerClick);
}

void PVLTrackpadGestures::tp_4fingerPinch(const MultitouchContact* all, double frameTime)
{
    // After five fingers the flag stays set as long as the count goes between four and five. It
    // clears when four fingers come together after three or fewer, so a lifting fifth finger
    // cannot start a pinch.
    TrackpadGestureState& s = *m_state;
    if (s.f4PinchRequiresLeq3First)
        return;
    thumbPinch(all, 4,
               {s.f4PinchActive, s.f4PinchBlock, s.f4PinchStartDistance, s.f4PinchCurrentDistance, s.f4PinchTriggerTime,
                kFourFingerPinch, kFourFingerSpread},
               frameTime);
}

// ---- five fingers

bool PVLTrackpadGestures::tp_5finger(const MultitouchContact* five, const MultitouchContact* all, int count,
                                     double frameTime)
{
    enter(Five);
    TrackpadGestureState& s = *m_state;
    const bool first = m_shared->lastTPTap != 5;
    if (first) {
        s.f5PinchActive = false;
        if (m_shared->forceTouchInUse)
            m_observer->disableSystemResponse();
    }
    // The pointer is remembered when five fingers come together and put back there in the later
    // five-finger frames. The triangle swipes keep their point in fixedMouseX and fixedMouseY as
    // well, so the two cannot hold different points at once.
    if (inUse(PVLFamilyFlag::block5FingerMove)) {
        if (first) {
            const QPointF p = m_env.pointerPosition();
            s.fixedMouseX = p.x();
            s.fixedMouseY = p.y();
        } else {
            m_env.warpPointer(QPointF(s.fixedMouseX, s.fixedMouseY));
        }
    }
    if (inUse(PVLFamilyFlag::fiveFingerPinchUsed))
        tp_5fingerPinch(count >= 5 ? all : five, frameTime);
    if (m_shared->forceTouchInUse)
        tp_5fingerForceStuff(five);
    if (first)
        tp_5Finger_CareForMovingAndResizing();
    if (tp_5Finger_PerformFiveFingerSwipesIfNecessary(five)) {
        m_shared->lastTPTap = 5;
        return true;
    }
    if (first)
        tp_5Finger_RecordFiveFingerTapValues();
    m_shared->lastTPTap = 5;
    return false;
}

void PVLTrackpadGestures::tp_5Finger_CareForMovingAndResizing()
{
    m_state->f5PinchCurrentDistance = 0;
    // When the move is taken, the time set here holds off five-finger swipes for 0.5 s and
    // four-finger swipes for 0.7 s, so the first movement of the hand does not read as a swipe.
    if (careForMovingAndResizing(kFiveFingerMove, false))
        m_state->fiveFingerSwipeStartTime = now();
}

bool PVLTrackpadGestures::tp_5Finger_PerformFiveFingerSwipesIfNecessary(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    if (!inUse(PVLFamilyFlag::tpFiveFingerSwipes) || !(float(t - s.fiveFingerSwipeStartTime) > 0.5f))
        return false;
    const Sums now5 = sums(c, 5);
    if (!s.fiveFingerSwipe) {
        s.fiveFingerSwipe = true;
        for (int i = 0; i < 5; ++i) {
            s.*kStartX[i] = c[i].x;
            s.*kStartY[i] = c[i].y;
        }
        s.fiveFingerSwipeXStart = now5.x;
        s.fiveFingerSwipeYStart = now5.y;
        s.fiveFingerSwipeX = float(now5.x);
        s.fiveFingerSwipeY = float(now5.y);
        return false;
    }
    s.fiveFingerSwipeX = float(now5.x);
    s.fiveFingerSwipeY = float(now5.y);
    const qint64 type = manyFingerSwipeDirection(c, 5, kFiveFingerSwipes, kFiveFingerSwipeThreshold,
                                                 float(s.fiveFingerSwipeX - s.fiveFingerSwipeXStart),
                                                 float(s.fiveFingerSwipeY - s.fiveFingerSwipeYStart));
    if (type == 0)
        return false;
    s.lastAction = int(type);
    s.fiveFingerSwipeStartTime = t;
    // Unlike the four-finger swipe, one that ran no trigger returns false and skips
    // swipeGestureDone; the new start, the last action and the 0.5 s wait apply all the same.
    const bool ran = report(type);
    s.fiveFingerSwipe = false;
    if (!ran)
        return false;
    m_observer->swipeGestureDone();
    return true;
}

void PVLTrackpadGestures::tp_5Finger_RecordFiveFingerTapValues()
{
    TrackpadGestureState& s = *m_state;
    if (!inUse(PVLFamilyFlag::touchpad5FingerTap) && !inUse(PVLFamilyFlag::touchpad5FingerClick))
        return;
    // The time also serves tp_4Finger_PerformFourFingerSwipesIfNecessary, which waits 0.6 s from
    // it, so that four fingers left over from a five-finger tap make no swipe.
    s.fiveFingerTapTime = now();
    const QPointF p = m_env.pointerPosition();
    s.fiveFingerTapMouseX = p.x();
    s.fiveFingerTapMouseY = p.y();
}

void PVLTrackpadGestures::tp_5fingerForceStuff(const MultitouchContact* c)
{
    const TrackpadGestureState& s = *m_state;
    if (s.f5PinchActive && (s.f5PinchBlock != 0 || std::fabs(s.f5PinchCurrentDistance - s.f5PinchStartDistance) > 0.1))
        return;
    const PVLTouchSettings& set = settings();
    manyFingerForceStuff(c, 5, set.normalClickPressure5F, set.forceClickPressure5F, kFiveFingerForceClick,
                         kFiveFingerClick);
}

void PVLTrackpadGestures::tp_5fingerPinch(const MultitouchContact* all, double frameTime)
{
    TrackpadGestureState& s = *m_state;
    thumbPinch(all, 5,
               {s.f5PinchActive, s.f5PinchBlock, s.f5PinchStartDistance, s.f5PinchCurrentDistance, s.f5PinchTriggerTime,
                kFiveFingerPinch, kFiveFingerSpread},
               frameTime);
}

// ---- the custom four-finger tap sequence

void PVLTrackpadGestures::tp_2Finger_RecordSucTapValues(const MultitouchContact& a, const MultitouchContact& b)
{
    TrackpadGestureState& s = *m_state;
    if (!inUse(PVLFamilyFlag::customTP4FSequenceUsed))
        return;
    const double t = now();
    const double age = t - s.firstSucTap;
    if (!(age > 0.03 && age < 100 && s.firstSucTapPosition < 100))
        return;
    // With the first finger at 0.40 and contacts at 0.41 and 0.70, the distances are 0.01 and
    // 0.30, so 0.70 is the new one. From a first position of 4, a finger to the right gives 8 and
    // one to the left 0.
    const double firstX = s.firstSucTapX;
    // The new finger is the one farther from the first.
    const MultitouchContact& added = std::fabs(a.x - firstX) > std::fabs(b.x - firstX) ? a : b;
    s.secondSucTap = t;
    s.secondSucTapX = added.x;
    s.secondSucTapPosition = s.firstSucTapPosition + (added.x > firstX ? 4 : -4);
}

void PVLTrackpadGestures::tp_3Finger_RecordSucTapValues(const MultitouchContact* c)
{
    enter(SucTap3);
    TrackpadGestureState& s = *m_state;
    if (!inUse(PVLFamilyFlag::customTP4FSequenceUsed))
        return;
    const double t = now();
    const double age = t - s.secondSucTap;
    if (!(age > 0.05 && age < 100 && s.secondSucTapPosition <= 99))
        return;
    s.thirdSucTap = t;
    // A touch that places its fingers one by one is no four-finger tap.
    s.allowFourFingerTap = false;
    // The new finger is the lowest index that matches neither earlier one. With contacts at 0.3,
    // 0.5 and 0.7, first at 0.3 and second at 0.7, indices 0 and 2 are taken and 1 is new.
    const int second = nearest(c, 3, s.secondSucTapX);
    const int first = nearest(c, 3, s.firstSucTapX);
    int added = 0;
    while (added < 2 && (added == second || added == first))
        ++added;
    s.thirdSucTapX = c[added].x;
    s.thirdSucTapPosition = 0;
}

QString PVLTrackpadGestures::sequenceString(const MultitouchContact* c, const int placed[4])
{
    float xs[4] = {c[0].x, c[1].x, c[2].x, c[3].x};
    std::sort(std::begin(xs), std::end(xs));
    // The leftmost is 1, the rightmost 4, the two between 2 and 3; equal within 0.001.
    const auto rank = [&](float x) {
        const auto at = [&](int i) { return std::fabs(x - xs[i]) < 0.001f; };
        return at(0) ? 1 : at(3) ? 4 : at(1) ? 2 : at(2) ? 3 : 0;
    };
    // Writes pairs of placement number and rank from the left. With fingers at 0.2, 0.4, 0.6 and
    // 0.8 placed in the order 0.4, 0.2, 0.6, 0.8, the ranks are 2, 1, 3, 4 and the string is
    // 12213344.
    return QString::asprintf("1%d2%d3%d4%d", rank(c[placed[0]].x), rank(c[placed[1]].x), rank(c[placed[2]].x),
                             rank(c[placed[3]].x));
}

void PVLTrackpadGestures::tp_4Finger_Handle4FingerTapSequence(const MultitouchContact* c)
{
    enter(Sequence4);
    TrackpadGestureState& s = *m_state;
    if (!inUse(PVLFamilyFlag::customTP4FSequenceUsed) || m_shared->lastTPTap == 4 ||
        s.block4FingerTapSquenceUntilNextRound)
        return;
    // The fourth finger has to land more than 0.035 s after the third and within 1.5 s of the
    // first. Once the frame ends with lastTPTap at 4, the test above turns later frames away, so a
    // finger that landed too early is not tried again.
    const double t = now();
    if (!(t - s.thirdSucTap > 0.035 && s.thirdSucTapPosition <= 99 && t - s.firstSucTap < 1.5))
        return;
    // The earlier fingers are found again by their x, as their indices can have changed since they
    // landed; the lowest index left over is the fourth finger.
    int placed[4] = {nearest(c, 4, s.firstSucTapX), nearest(c, 4, s.secondSucTapX), nearest(c, 4, s.thirdSucTapX), 0};
    while (placed[3] < 3 && std::find(placed, placed + 3, placed[3]) != placed + 3)
        ++placed[3];
    const QString sequence = sequenceString(c, placed);
    s.fourthSucTap = t;
    // 120 fails the `<= 99` tests of the third and fourth placement steps and the `< 120` test of
    // the tip tap, so the fingers of a reported sequence do not go through those steps again.
    s.secondSucTapPosition = kSequenceReported;
    s.thirdSucTapPosition = kSequenceReported;
    s.block4FingerTapSquenceUntilNextRound = true;
    reportWithString(kTapSequence, sequence);
    s.lastSucTapPerformed = t;
    s.allowFourFingerTap = false;
    s.allowThreeTipTap = false;
}

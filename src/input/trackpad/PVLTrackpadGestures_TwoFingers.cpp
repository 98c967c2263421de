// Two fingers: swipes and edge swipes, the tip taps with two fingers resting, the
// two-finger click and force click with the harder finger told apart.

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"

#include <cmath>

namespace {

constexpr qint64 kSwipeLeft = 159;
constexpr qint64 kSwipeRight = 160;
constexpr qint64 kSwipeUp = 161;
constexpr qint64 kSwipeDown = 162;
constexpr qint64 kSwipeFromLeftEdge = 165;
constexpr qint64 kSwipeFromRightEdge = 166;
constexpr qint64 kSwipeFromTopEdge = 167;
constexpr qint64 kSwipeFromBottomEdge = 168;

// The three-finger frame stores one of these in twoLeftTipTap while the tapping finger is down,
// and the first frame back at two fingers turns it into a gesture type.
constexpr int kTipTapLeftSide = 0;
constexpr int kTipTapRightSide = 1;
constexpr int kTipTapMiddle = 2;

double distance(const MultitouchContact& a, const MultitouchContact& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

bool PVLTrackpadGestures::magicTrackpad() const
{
    // Either generation gets the stricter stillness limit for tip swipes and the more generous
    // rule for starting at a side edge.
    return m_shared->magicTrackpadInUse || m_shared->magicTrackpad2InUse;
}

// Handles one frame with two fingers. lastTPTap keeps describing the previous frame until the end,
// so the helpers can recognise a new phase. Tip taps and swipes that return true set it to 2
// themselves, since the early return skips the last assignment.
bool PVLTrackpadGestures::tp_2finger(const MultitouchContact& a, const MultitouchContact& b)
{
    enter(Two);
    TrackpadGestureState& s = *m_state;
    if (m_shared->lastTPTap != 2)
        tp_2Finger_ButLastFingerCountWasDifferent(a, b);
    if (m_shared->forceTouchInUse) {
        // Must follow the phase start above, which gives the response back to the system; in the
        // other order the override would be undone on the first frame.
        if (a.size > 0.3f && b.size > 0.3f &&
            (inUse(PVLFamilyFlag::isTwoFingerForceClickUsed) || inUse(PVLFamilyFlag::isTwoFingerClickUsed)) &&
            !settings().dontOverrideTwoFingerForceTouchResponse)
            m_observer->disableSystemResponse();
        // The result is dropped, so the frame goes on to taps and swipes after a click.
        tp_2fingerForceStuff(a, b);
    }
    tp_2Finger_RecordTwoFingerTapValues(a, b);
    s.twoFingerForceClickFinger1X = a.x;
    s.twoFingerForceClickFinger1Y = a.y;
    s.twoFingerForceClickFinger2X = b.x;
    s.twoFingerForceClickFinger2Y = b.y;
    // The count is left at -2 here, so the following frames stop at the same place until something
    // else changes it.
    if (m_shared->lastTPTap == -2)
        return false;
    if (m_shared->lastTPTap != 2) {
        s.allowNew3SingleSwipe = true;
        // Clears the reference of the three-finger tip swipe, so the next three-finger phase
        // stores new rest positions.
        s.threeFingerSwipeLeftFingerStartedTP = false;
        if (tp_2Finger_PerformTipTapsIfNecessary(a, b))
            return true;
    }
    // Has to run before lastTPTap becomes 2, because a changed count is one of its reasons to
    // stamp a new start time.
    tp_2finger_2FingerTipTapPhase0();
    // A too small second finger: the frame is swallowed.
    if (tp_2Finger_Record1FingerTipTapValues(a, b))
        return true;
    if (tp_2Finger_Handle2FingerSwipes(a, b))
        return true;
    m_shared->lastTPTap = 2;
    return false;
}

// Runs while lastTPTap is not 2, which makes it the start of a two-finger phase. It still needs
// the old count to tell whether one finger was down before.
void PVLTrackpadGestures::tp_2Finger_ButLastFingerCountWasDifferent(const MultitouchContact& a,
                                                                    const MultitouchContact& b)
{
    TrackpadGestureState& s = *m_state;
    if (m_shared->forceTouchInUse)
        m_observer->enableSystemResponse();
    m_observer->showCursor();
    s.threeFingersUsedForSwipe = false;
    m_shared->threeFingerDown = false;
    s.threeFingerSwipe = false;

    // A side-edge swipe on a built-in trackpad starts on the frame around it: the first
    // finger is seen alone at the side before the second one arrives.
    const bool fromSide =
        m_shared->lastTPTap == 1 && now() - s.firstSucTap > 0.03 && (s.firstSucTapX > 0.95 || s.firstSucTapX < 0.05);
    // With this flag set, the edge flags already found must survive, and the call would clear them
    // first.
    if (!s.preFilterStartedTwoFingerSwipeOnEdge)
        applyTwoFingerEdgeStarts(a, b, fromSide);
    // With the sequences excluded from palm filtering the raw frame recorded this.
    const PVLTouchSettings& set = settings();
    if (!(set.enableThumbFiltering && set.exclude4FingerSequencesFromFiltering))
        tp_2Finger_RecordSucTapValues(a, b);

    s.clickBlockDistance = std::fabs(a.x - b.x);
    s.clickBlockY = std::min(a.y, b.y);
    s.triangelSwipeBlockMouseMove = false;
    if (inUse(PVLFamilyFlag::isTPPinchingUsed) || inUse(PVLFamilyFlag::isTPRotateUsed))
        m_env.enableEventTapWithGestures();
    else
        m_env.disableEventTapWithGestures();
    if (settings().tpScrollingEnabled && m_shared->lastTPTap != -2)
        m_env.enableEventTapScroll();
}

// Clears the earlier edge flags and marks the edges where both fingers start now, returning
// whether there was one. Two flags can be set in a corner: fingers at x 0.03 and y 0.97 mark left
// and top if both edge swipes are in use.
bool PVLTrackpadGestures::applyTwoFingerEdgeStarts(const MultitouchContact& a, const MultitouchContact& b,
                                                   bool fromSide)
{
    TrackpadGestureState& s = *m_state;
    s.startedTwoFingerSwipeOnEdge = false;
    s.startedTwoFingerSwipeOnLeftEdge = false;
    s.startedTwoFingerSwipeOnRightEdge = false;
    s.startedTwoFingerSwipeOnTopEdge = false;
    s.startedTwoFingerSwipeOnBottomEdge = false;
    const double x1 = a.x, x2 = b.x, y1 = a.y, y2 = b.y;
    const bool magic = magicTrackpad();
    bool any = false;
    // Takes the flag by reference and sets the common edge flag with it, so the two cannot
    // disagree.
    const auto mark = [&](PVLRelaxed<bool>& side) {
        side = true;
        s.startedTwoFingerSwipeOnEdge = true;
        any = true;
    };
    if (inUse(PVLFamilyFlag::isLeftEdgeSwipeUsed)) {
        const bool near = x1 < 0.2 && x2 < 0.2;
        // Fingers at 0.04 and 0.15 are enough on a Magic Trackpad, since one of them is within
        // 0.05. On other trackpads the same pair counts only with fromSide, while 0.03 and 0.04
        // count on both.
        if ((x1 < 0.05 && x2 < 0.05) || (magic ? near && (x1 <= 0.05 || x2 <= 0.05 || fromSide) : fromSide && near))
            mark(s.startedTwoFingerSwipeOnLeftEdge);
    }
    if (inUse(PVLFamilyFlag::isTopEdgeSwipeUsed) && y1 > 0.95 && y2 > 0.95)
        mark(s.startedTwoFingerSwipeOnTopEdge);
    if (inUse(PVLFamilyFlag::isBottomEdgeSwipeUsed) && y1 < 0.05 && y2 < 0.05)
        mark(s.startedTwoFingerSwipeOnBottomEdge);
    if (inUse(PVLFamilyFlag::isRightEdgeSwipeUsed)) {
        const bool near = x1 > 0.8 && x2 > 0.8;
        // The mirror image of the left edge: 0.96 and 0.85 pass on a Magic Trackpad, but need
        // fromSide elsewhere.
        if ((x1 > 0.95 && x2 > 0.95) || (magic ? near && (x1 >= 0.95 || x2 >= 0.95 || fromSide) : fromSide && near))
            mark(s.startedTwoFingerSwipeOnRightEdge);
    }
    return any;
}

// ---- swipes

bool PVLTrackpadGestures::tp_2Finger_Handle2FingerSwipes(const MultitouchContact& a, const MultitouchContact& b)
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    if (s.blockTwoFingerTPSwipeUntilFingersLifted || !inUse(PVLFamilyFlag::trackpad2FingerSwipes) ||
        t - s.threeFingerTime < 0.5)
        return false;
    const float midX = (a.x + b.x) / 2;
    const float midY = (a.y + b.y) / 2;
    // The first frame only stores the midpoint. The test of lastTPTap restarts the measurement
    // when the flag is left over from an earlier phase.
    if (!s.twoFingerTPSwipe || m_shared->lastTPTap != 2) {
        s.twoFingerTPSwipe = true;
        s.twoFingerSwipeXStart = midX;
        s.twoFingerSwipeYStart = midY;
        return false;
    }
    s.twoSwipeX = midX;
    s.twoSwipeY = midY;
    // Fingers that are far apart are not swiping together. The start point is kept, so the swipe
    // can go on when they come closer.
    if (!(std::fabs(a.y - b.y) < 0.4f && distance(a, b) < 0.4 && std::fabs(t - s.threeFingerTapTime) > 0.4))
        return false;

    const PVLTouchSettings& set = settings();
    const float sensitivity = set.tpTwoFingerSwipeSensitivity;
    const bool edges = set.twoFingerSwipeRequiresSwipeToEdges;
    const bool edgeStart = s.startedTwoFingerSwipeOnEdge;
    const float dy = midY - float(double(s.twoFingerSwipeYStart));
    const float dx = midX - float(double(s.twoFingerSwipeXStart));
    // A swipe whose edge variant is in use reports the edge type when it started on
    // that edge, the plain type when it started on no edge, nothing when it started on
    // another edge.
    const auto choose = [&](qint64 plain, PVLFamilyFlag edgeUsed, bool startedThere, qint64 edgeType) -> qint64 {
        s.twoFingerSwipeTime = t;
        // After a start on the left edge, an upward swipe gives 0 if the bottom edge swipe is in
        // use, because it did not begin there. If the bottom edge swipe is not in use, the plain
        // upward type is returned.
        if (edgeStart && inUse(edgeUsed))
            return startedThere ? edgeType : 0;
        return plain;
    };
    qint64 plain = 0;
    qint64 type = 0;
    // The vertical directions are tested first, so a diagonal that passes the limit both ways is
    // treated as vertical.
    if (dy >= sensitivity) {
        // With the edge setting on, both fingers must arrive: 0.98 and 0.95 is not enough yet. The
        // start point stays, so a later frame of the same movement can still report.
        if (s.lastAction == kSwipeUp || (edges && (a.y < 0.97f || b.y < 0.97f)))
            return false;
        plain = kSwipeUp;
        type = choose(plain, PVLFamilyFlag::isBottomEdgeSwipeUsed, s.startedTwoFingerSwipeOnBottomEdge,
                      kSwipeFromBottomEdge);
    } else if (dy <= -sensitivity) {
        // A swipe that began on an edge is excused from reaching the opposite one.
        if (s.lastAction == kSwipeDown || (edges && !edgeStart && (a.y > 0.05f || b.y > 0.05f)))
            return false;
        plain = kSwipeDown;
        type = choose(plain, PVLFamilyFlag::isTopEdgeSwipeUsed, s.startedTwoFingerSwipeOnTopEdge, kSwipeFromTopEdge);
    } else if (dx <= -sensitivity) {
        if (s.lastAction == kSwipeLeft || (edges && !edgeStart && (a.x > 0.08f || b.x > 0.08f)))
            return false;
        plain = kSwipeLeft;
        type =
            choose(plain, PVLFamilyFlag::isRightEdgeSwipeUsed, s.startedTwoFingerSwipeOnRightEdge, kSwipeFromRightEdge);
    } else if (dx >= sensitivity) {
        if (s.lastAction == kSwipeRight || (edges && (a.x < 0.93f || b.x < 0.93f)))
            return false;
        plain = kSwipeRight;
        type = choose(plain, PVLFamilyFlag::isLeftEdgeSwipeUsed, s.startedTwoFingerSwipeOnLeftEdge, kSwipeFromLeftEdge);
    }
    // A refused report changes neither lastAction nor the start point, so the next frame may try
    // again.
    if (type == 0 || !report(type))
        return false;
    // Stores the plain direction even for an edge swipe, because the repeat checks above compare
    // only with the plain types.
    s.lastAction = int(plain);
    // The next frame takes a new start midpoint, so the travel already reported is not counted
    // twice.
    s.twoFingerTPSwipe = false;
    m_shared->lastTPTap = 2;
    return true;
}

// ---- tip taps with two fingers resting

void PVLTrackpadGestures::tp_2finger_2FingerTipTapPhase0()
{
    TrackpadGestureState& s = *m_state;
    // Keeps the first time stamp while the fingers rest. Once a third finger has been recorded the
    // flag is false, and the time is stamped anew.
    if (m_shared->lastTPTap == 2 && s.allowTwoTipTap)
        return;
    if (!inUse(PVLFamilyFlag::tpTwoFingerTipTaps))
        return;
    s.twoFingerTipTapTimeStart = now();
    s.allowTwoTipTap = true;
}

// Finds which of the three fingers is the tapping one by comparing them with the two resting
// positions, which tp_2Finger_PerformTipTapsIfNecessary stored when the two-finger phase began.
void PVLTrackpadGestures::tp_3Finger_RecordTwoFingerTipTapValues(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    const double t = now();
    // The two fingers must have rested for more than 0.2 seconds, so three fingers landing almost
    // together do not count as a tap.
    if (!s.allowTwoTipTap || !(t - s.twoFingerTipTapTimeStart > 0.2) || !(t - s.twoFingerTipTapTimeRec > 0.1))
        return;
    if (!(std::fabs(c[1].x - c[0].x) < 0.6f && std::fabs(c[2].x - c[0].x) < 0.6f))
        return;
    const PVLTouchSettings& set = settings();
    const float m = set.twoFingerTipTapMinSpread;
    const float minSize = set.tp2TipTapSensitivity;
    const float left = s.tp2positionXLeft;
    const float right = s.tp2positionXRight;
    for (int i = 0; i < 3; ++i) {
        const MultitouchContact& k = c[i];
        if (!(k.size > minSize))
            continue;
        int side;
        // With resting fingers at 0.40 and 0.60 and a spread of 0.05, a finger at 0.50 is the
        // middle, 0.30 the left side and 0.70 the right side. The resting fingers themselves lie
        // within the spread and match nothing.
        if (k.x > left + m && k.x < right - m)
            side = kTipTapMiddle;
        else if (k.x < left - m)
            side = kTipTapLeftSide;
        else if (k.x > right + m)
            side = kTipTapRightSide;
        else
            continue;
        s.twoLeftTipTap = side;
        s.twoFingerTipTapTimeRec = t;
        // One record per rest: further three-finger frames must not replace the side until
        // tp_2finger_2FingerTipTapPhase0 allows it again.
        s.allowTwoTipTap = false;
        return;
    }
}

bool PVLTrackpadGestures::tp_2Finger_PerformTipTapsIfNecessary(const MultitouchContact& a, const MultitouchContact& b)
{
    TrackpadGestureState& s = *m_state;
    if (m_shared->lastTPTap == 2)
        return false;
    const float left = std::min(a.x, b.x);
    // Saved before the new value is written below. It is the left finger's x from the last phase
    // start, and shows whether the resting finger stayed where it was.
    const float previousLeft = s.tp2lastLeftRightDistance;
    // Stored ahead of all the checks that follow, since the next three-finger frame needs the
    // present resting positions even if no tap is reported now.
    s.tp2positionXLeft = left;
    s.tp2positionXRight = std::max(a.x, b.x);
    s.tp2lastLeftRightDistance = left;
    if (!inUse(PVLFamilyFlag::tpTwoFingerTipTaps))
        return false;
    const double t = now();
    if (t - s.threeFingerTouchLeftSwipeTime < 0.5)
        return false;
    // The left finger of the three moved: that was a tip swipe, not a tap.
    if (inUse(PVLFamilyFlag::tp3FingerSingleSwipes) &&
        !(std::fabs(s.threeFingerTouchLastPosition - s.threeFingerTouchFirstPosition) < 0.05))
        return false;
    // The left finger may differ by at most 0.1 from the earlier phase, and the third finger must
    // have been recorded no more than 0.25 seconds ago. Longer contact is not a tap.
    if (std::fabs(left - previousLeft) > 0.1f || t - s.twoFingerTipTapTimeRec > 0.25 || t - s.clickTime < 0.7 ||
        t - s.threeFingerTime < 0.7)
        return false;
    const bool secondGeneration = m_shared->magicTrackpad2InUse;
    const double apart = distance(a, b);
    qint64 type = 0;
    switch (int(s.twoLeftTipTap)) {
    // A tap in the middle needs room between the resting fingers, while one on the right needs
    // them close together. At 0.40 apart a Magic Trackpad 2 accepts both, and other trackpads only
    // the middle one.
    case kTipTapMiddle:
        if (apart > (secondGeneration ? 0.25 : 0.35))
            type = 138;
        break;
    case kTipTapRightSide:
        if (apart < (secondGeneration ? 0.45 : 0.35))
            type = 133;
        break;
    // Covers the left side, which has no limit on how far apart the resting fingers are.
    default:
        type = 132;
        break;
    }
    if (type == 0 || !careForMovingAndResizing(type, false))
        return false;
    m_shared->lastTPTap = 2;
    return true;
}

// ---- click and force click

bool PVLTrackpadGestures::tp_2fingerForceStuff(const MultitouchContact& a, const MultitouchContact& b)
{
    TrackpadGestureState& s = *m_state;
    const PVLTouchSettings& set = settings();
    const double multiplier = m_shared->forceMultiplier;
    const bool clickUsed =
        inUse(PVLFamilyFlag::isTwoFingerForceClickUsed) || inUse(PVLFamilyFlag::isTwoFingerClickUsed);
    const bool mayPlay = s.systemResponseDisabled || !set.dontOverrideTwoFingerForceTouchResponse;
    // The lighter finger decides here, so both must really press. With a multiplier of 1 and a
    // least force of 50, pressures of 200 and 30 are refused.
    const bool clickAllowed =
        a.size > 0.35f && b.size > 0.35f && std::min(a.pressure, b.pressure) * multiplier > set.minForceNecessary;
    // The level follows the harder finger, while clickAllowed followed the lighter one. The fourth
    // value also depends on lastTPTap, so it is -1 on the first frame of a phase.
    const ForceFrame f = forceClickLevels(std::max(a.pressure, b.pressure),
                                          {set.normalClickPressure2F, set.forceClickPressure2F, clickAllowed,
                                           mayPlay && m_shared->lastTPTap == 2 && clickUsed ? 11 : -1,
                                           mayPlay && clickUsed, s.systemResponseDisabled && clickUsed});
    // Which finger pressed harder, by their places left and right.
    const bool firstLeft = a.x < b.x;
    // Gives 1 for the left finger and 2 for the right. If the first finger is at 0.6, the second
    // at 0.4 and the first presses harder, the two flags differ and the result is 2.
    const auto harder = [&](bool firstHarder) { return firstHarder == firstLeft ? 1 : 2; };
    if (f.clicked) {
        // The place of the first finger at the press is the reference for both movement limits
        // below.
        s.twoFingerClickStartX = a.x;
        s.twoFingerClickStartY = a.y;
        if (a.pressure != b.pressure && a.x != b.x)
            s.forceClickHardestFinger = harder(a.pressure > b.pressure);
    }
    const double moved = std::hypot(a.x - s.twoFingerClickStartX, a.y - s.twoFingerClickStartY);
    const bool together = distance(a, b) < 0.4;
    if (f.forceClicked && moved < 0.04 && together) {
        // Equal pressures or equal x leave this false, so a tie is reported with the type for the
        // right finger.
        const bool leftHarder = a.pressure != b.pressure && a.x != b.x && harder(a.pressure > b.pressure) == 1;
        // The side's own type goes first and the general force click is the fallback, the reverse
        // of the order used for three fingers.
        if (report(leftHarder ? 180 : 181) || report(175)) {
            forceClickRan();
            return true;
        }
    }
    // Uses the finger remembered at the press, because the pressures at release no longer tell
    // which one pressed harder. The type without a side is tried only if the first report is
    // refused.
    if (f.clickReleased && moved < 0.03 && together)
        return report(s.forceClickHardestFinger == 1 ? 176 : 177) || report(174);
    return false;
}

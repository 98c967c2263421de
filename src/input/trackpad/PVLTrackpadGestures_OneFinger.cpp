// One finger: triangle swipes out of the corners, tap-and-drag, the tip taps with one
// finger resting, corner clicks and force clicks, and the records the lift needs.

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"
#include "platform/core/MainThread.h"

#include <cmath>

namespace {

using namespace PVLTrackpadAction;
using Flag = PVLRelaxed<bool> TrackpadGestureState::*;

constexpr qint64 kTipTapLeft = 113;
constexpr qint64 kTipTapRight = 114;
constexpr qint64 kSingleFingerForceClick = 203;

// A triangle swipe: the finger starts in a corner, moves inward past a control point
// and comes back to the edge it started at.
struct TriangleCorner
{
    PVLFamilyFlag used;
    qint64 type;
    Flag started;
    Flag controlPointReached;
    bool (*start)(double x, double y);
    bool (*cancel)(double x, double y);
    bool (*controlPoint)(double x, double y);
    // The top corners end at their side edge, the bottom corners at the bottom edge, at whatever
    // point along it. Top right from (0.97, 0.95) by way of (0.70, 0.60) fires at (0.94, 0.30);
    // reaching (0.70, 0.85) instead cancels, as the finger went along the top edge.
    bool (*fire)(double x, double y);
};

// In the order they are tested.
const TriangleCorner kTriangleCorners[] = {
    {PVLFamilyFlag::triTRUsed, 148, &TrackpadGestureState::triangleSwipeRStarted,
     &TrackpadGestureState::triangleSwipeRControlpointReached, [](double x, double y) { return x > 0.95 && y > 0.9; },
     [](double x, double y) { return x < 0.75 && y > 0.8; }, [](double x, double y) { return x < 0.75 && y <= 0.8; },
     [](double x, double) { return x > 0.93; }},
    {PVLFamilyFlag::triTLUsed, 147, &TrackpadGestureState::triangleSwipeLStarted,
     &TrackpadGestureState::triangleSwipeLControlpointReached, [](double x, double y) { return x < 0.05 && y > 0.9; },
     [](double x, double y) { return x > 0.25 && y > 0.8; }, [](double x, double y) { return x > 0.25 && y <= 0.8; },
     [](double x, double) { return x < 0.07; }},
    {PVLFamilyFlag::triBLUsed, 149, &TrackpadGestureState::triangleSwipeBLStarted,
     &TrackpadGestureState::triangleSwipeBLControlpointReached, [](double x, double y) { return x < 0.05 && y < 0.1; },
     [](double x, double y) { return y > 0.3 && x < 0.1; }, [](double x, double y) { return y > 0.3 && x >= 0.1; },
     [](double, double y) { return y < 0.07; }},
    {PVLFamilyFlag::triBRUsed, 150, &TrackpadGestureState::triangleSwipeBRStarted,
     &TrackpadGestureState::triangleSwipeBRControlpointReached, [](double x, double y) { return x > 0.95 && y < 0.1; },
     [](double x, double y) { return y > 0.3 && x > 0.8; }, [](double x, double y) { return y > 0.3 && x <= 0.8; },
     [](double, double y) { return y < 0.07; }},
};

// Corner clicks: where the finger is, whether its click is in use, what it reports.
struct ClickCorner
{
    PVLFamilyFlag used;
    bool (*contains)(double x, double y);
    qint64 click;
    qint64 forceClick;
};

// In the order they are tested.
const ClickCorner kClickCorners[] = {
    {PVLFamilyFlag::trackpadCornerClickBottomLeft, [](double x, double y) { return y < 0.1 && x < 0.07; }, 157, 186},
    {PVLFamilyFlag::trackpadCornerClickBottomRight, [](double x, double y) { return y < 0.1 && x > 0.93; }, 158, 187},
    {PVLFamilyFlag::trackpadCornerClickTopRight, [](double x, double y) { return y > 0.9 && x > 0.93; }, 183, 185},
    {PVLFamilyFlag::trackpadCornerClickTopLeft, [](double x, double y) { return y > 0.9 && x < 0.07; }, 182, 184},
};

} // namespace

// ---- triangle swipes

bool PVLTrackpadGestures::tp_1Finger_HandleTriangleSwipes(const MultitouchContact& c)
{
    enter(Triangle);
    TrackpadGestureState& s = *m_state;
    if (s.triangelSwipeBlockMouseMove)
        m_env.warpPointer(QPointF(s.fixedMouseX, s.fixedMouseY));
    const double x = c.x;
    const double y = c.y;
    for (const TriangleCorner& corner : kTriangleCorners) {
        if (!inUse(corner.used))
            continue;
        PVLRelaxed<bool>& started = s.*corner.started;
        PVLRelaxed<bool>& controlPoint = s.*corner.controlPointReached;
        if (!started) {
            // A last count of 0 means no finger was down before, so a swipe begins when the finger
            // lands in the corner, not when it slides into it.
            if (m_shared->lastTPTap == 0 && corner.start(x, y)) {
                const QPointF p = m_env.pointerPosition();
                s.fixedMouseX = p.x();
                s.fixedMouseY = p.y();
                m_observer->hideCursor();
                s.triangelSwipeBlockMouseMove = true;
                started = true;
                continue;
            }
        } else if (corner.cancel(x, y)) {
            started = false;
            controlPoint = false;
            s.triangelSwipeBlockMouseMove = false;
            continue;
        } else if (corner.controlPoint(x, y)) {
            controlPoint = true;
            continue;
        }
        // The control point tells a return from a start: a finger just landed at x 0.97 is already
        // past 0.93 and would fire at once. The branch that sets it leaves the corner for this
        // frame, so passing the control point and firing need separate frames.
        if (controlPoint && corner.fire(x, y)) {
            started = false;
            controlPoint = false;
            m_observer->showCursor();
            // The swipe is over whether or not a trigger ran.
            report(corner.type);
            return true;
        }
    }
    return false;
}

void PVLTrackpadGestures::clearTriangleState()
{
    TrackpadGestureState& s = *m_state;
    // Goes over corners not in use as well. tp_1Finger_HandleTriangleSwipes skips those, so a flag
    // left set when a corner is switched off would otherwise wait there until it is switched on
    // again.
    for (const TriangleCorner& corner : kTriangleCorners) {
        s.*corner.started = false;
        s.*corner.controlPointReached = false;
    }
    s.triangelSwipeBlockMouseMove = false;
}

bool PVLTrackpadGestures::triangleSwipeBlocksMouseMove() const
{
    return m_state->triangelSwipeBlockMouseMove;
}

// ---- the one-finger handler

bool PVLTrackpadGestures::tp_1finger(const MultitouchContact& c, double frameTime)
{
    enter(One);
    // The position is stored first because tp_1fingerForceStuff finds its corner from these shared
    // values, not from the contact.
    m_shared->lastYPosition = c.y;
    m_shared->lastXPosition = c.x;
    if (m_shared->lastTPTap != 1)
        tp_1Finger_LastFingerCountWasDifferent(c);
    if (m_shared->forceTouchInUse)
        tp_1fingerForceStuff(c);
    if (tp_1Finger_HandleSingleFingerDragging(c, frameTime))
        return true;
    // The order matters: the lock compares the finger with the stored resting place, the tip tap
    // depends on the lock, and the record then overwrites that place. lastTPTap becomes 1 last,
    // since all three test the count before.
    tp_1Finger_EnableTipTapLockIfFingersMoved(c);
    if (tp_1Finger_PerformTipTapIfNecessary())
        return true;
    tp_1Finger_RecordTipTapValues(c);
    tp_1Finger_RecordOneFingerTapPositionAndTime(c);
    m_shared->lastTPTap = 1;
    return false;
}

void PVLTrackpadGestures::tp_1Finger_LastFingerCountWasDifferent(const MultitouchContact& c)
{
    TrackpadGestureState& s = *m_state;
    if (m_shared->forceTouchInUse)
        m_observer->enableSystemResponse();
    s.blockTwoFingerTPSwipeUntilFingersLifted = false;
    s.twoFingerTPSwipe = false;
    s.fourFingerTouchTP = false;
    m_env.disableEventTapWithGestures();
    // With the sequences excluded from palm filtering the raw frame recorded this.
    const PVLTouchSettings& set = settings();
    if (!(set.enableThumbFiltering && set.exclude4FingerSequencesFromFiltering)) {
        // This runs also when fingers lift down to one, and the remaining finger then becomes the
        // first placement. tp_2Finger_RecordSucTapValues turns the 4 into 0 or 8 for the second.
        s.firstSucTap = now();
        s.firstSucTapX = c.x;
        s.firstSucTapPosition = 4;
    }
}

bool PVLTrackpadGestures::tp_1Finger_HandleSingleFingerDragging(const MultitouchContact& c, double frameTime)
{
    TrackpadGestureState& s = *m_state;
    if (!settings().touchpadDragging || s.oneFingerFirstTouch || !(c.x > 0.1f && c.x < 0.9f))
        return false;
    // singleFingerTouchTimestamp is the time of the touch before. With 10.00 s stored, a touch at
    // 10.20 s starts a drag; one at 10.30 s becomes the new first touch. oneFingerFirstTouch makes
    // later frames of that touch skip this, or they would themselves be taken for the second one.
    if (frameTime - s.singleFingerTouchTimestamp < 0.25 && !s.currentlyDragging) {
        m_env.performAction(startDragging);
        s.currentlyDragging = true;
        return true;
    }
    s.singleFingerTouchTimestamp = frameTime;
    s.oneFingerFirstTouch = true;
    return false;
}

// ---- tip taps with one finger resting

void PVLTrackpadGestures::tp_1Finger_EnableTipTapLockIfFingersMoved(const MultitouchContact& c)
{
    TrackpadGestureState& s = *m_state;
    const int last = m_shared->lastTPTap;
    if (!inUse(PVLFamilyFlag::touchpadtipTaps) || (last != 0 && last != 2))
        return;
    // The finger now alone should be the one that was resting. Stored at (0.40, 0.50) and found at
    // (0.60, 0.50), it is off by 0.20 and the lock closes; being assigned anew, the lock also
    // opens here when the finger is in place.
    s.tipTapLock = std::fabs(c.x - s.lastLocationX) > 0.15 || std::fabs(c.y - s.lastLocationY) > 0.15;
}

bool PVLTrackpadGestures::tp_1Finger_PerformTipTapIfNecessary()
{
    TrackpadGestureState& s = *m_state;
    // The tip tap fires when the tapping finger has just lifted, not while one finger simply stays
    // down, which is a last count of 1. A tap recorded at 5.00 s still counts at 5.15 s but not at
    // 5.25 s, and scrolling within the last 0.3 s rules it out.
    const double t = now();
    const int last = m_shared->lastTPTap;
    if (!(t - s.lastScrollTime > 0.3) || !s.allowTipTapTP || s.tipTapLock || !inUse(PVLFamilyFlag::touchpadtipTaps) ||
        last == 1 || last == -2 || !(t - s.tipTapTime < 0.2))
        return false;
    const bool left = s.leftTipTap;
    if (!careForMovingAndResizing(left ? kTipTapLeft : kTipTapRight, false))
        return false;
    (left ? s.leftTipTapActive : s.rightTipTapActive) = true;
    s.lastTwoFingerTime = t;
    // tp_1finger returns early on true and does not reach its own assignment, so the count is set
    // here; without it the next frame would take the finger as newly landed.
    m_shared->lastTPTap = 1;
    s.disableTwoFingerTapUntilNextRound = true;
    return true;
}

void PVLTrackpadGestures::tp_1Finger_RecordTipTapValues(const MultitouchContact& c)
{
    TrackpadGestureState& s = *m_state;
    const int last = m_shared->lastTPTap;
    if (!inUse(PVLFamilyFlag::touchpadtipTaps) || (last != 0 && last != 2))
        return;
    s.tipTapTimeStart = now();
    s.lastLocationX = c.x;
    s.lastLocationY = c.y;
}

bool PVLTrackpadGestures::tp_2Finger_Record1FingerTipTapValues(const MultitouchContact& a, const MultitouchContact& b)
{
    TrackpadGestureState& s = *m_state;
    const PVLTouchSettings& set = settings();
    const double t = now();
    if (!inUse(PVLFamilyFlag::touchpadtipTaps) || m_shared->lastTPTap != 1 || !(t - s.tipTapTimeStart > 0.1) ||
        !(std::hypot(a.x - b.x, a.y - b.y) < set.tipTapDistance))
        return false;
    const double minX = std::min(a.x, b.x);
    const double maxX = std::max(a.x, b.x);
    bool acceptable = false;
    // Either contact may be the resting one, so both are checked against the stored place. With it
    // at (0.40, 0.50), a contact at (0.41, 0.50) is 0.01 away and rests; one at (0.30, 0.55) taps,
    // and as 0.40 > 0.30 it is a left tip tap. If neither is found resting, acceptable stays false
    // and no tap is recorded.
    for (const MultitouchContact* c : {&a, &b}) {
        if (std::hypot(c->x - s.lastLocationX, c->y - s.lastLocationY) < 0.05 && minX > 0.01 && maxX < 0.99) {
            // The resting finger. A finger in a top corner or, near a side, a flat one
            // (a palm's edge) makes no tip tap.
            const bool topCorner =
                ((a.x < 0.2f || a.x > 0.9f) && a.y > 0.9f) || ((b.x < 0.2f || b.x > 0.8f) && b.y > 0.9f);
            const bool nearSide = a.x < 0.2f || a.x > 0.8f || b.x < 0.2f || b.x > 0.8f;
            const auto ratio = [](const MultitouchContact& k) {
                // A minor axis of 0 gives the ratio 0, which avoids the division and passes the
                // limit below.
                return k.minorAxis > 0 ? double(k.majorAxis) / k.minorAxis : 0.0;
            };
            // Near a side, axes of 12 and 6 give 2.0, above 1.9, and are refused; away from the
            // sides the shape does not matter.
            acceptable = !topCorner && (!nearSide || std::max(ratio(a), ratio(b)) <= 1.9);
        } else {
            // The tapping finger: a too small one swallows the frame.
            if (c->size < set.tpTipTapSensitivity)
                return true;
            s.leftTipTap = s.lastLocationX > c->x;
            (s.leftTipTap ? s.rightTipTapActive : s.leftTipTapActive) = false;
        }
    }
    if (!acceptable || !isConfigured(s.leftTipTap ? kTipTapLeft : kTipTapRight))
        return false;
    if (t - s.tipTapTime > 0.1) {
        s.allowTipTapTP = true;
        // On a force trackpad a tap has some pressure.
        if (m_shared->forceTouchInUse && a.pressure < 20 && b.pressure < 20)
            s.allowTipTapTP = false;
        else
            s.tipTapTime = t;
    }
    return false;
}

// ---- corner clicks and the single-finger force click

bool PVLTrackpadGestures::tp_1fingerForceStuff(const MultitouchContact& c)
{
    TrackpadGestureState& s = *m_state;
    const PVLTouchSettings& set = settings();
    const double force = c.pressure * m_shared->forceMultiplier;
    const double x = m_shared->lastXPosition;
    const double y = m_shared->lastYPosition;
    const ClickCorner* corner = nullptr;
    for (const ClickCorner& k : kClickCorners) {
        if (inUse(k.used) && k.contains(x, y)) {
            corner = &k;
            break;
        }
    }

    // The system's own force response stays off while a corner is pressed, so that its
    // force click does not act beside the corner's.
    const int last = m_shared->lastTPTap;
    // The limit is twice normalClickPressure: with 100, a force above 200 in a corner turns the
    // system response off and one below 200 turns it on again, in a corner or not. At exactly 200
    // nothing changes. This goes before `haptics` is read, which takes the new state.
    if (last == 0 || last == 1) {
        if (s.systemResponseDisabled && force < 2 * set.normalClickPressure)
            m_observer->enableSystemResponse();
        else if (!s.systemResponseDisabled && force > 2 * set.normalClickPressure && corner)
            m_observer->disableSystemResponse();
    }

    const bool haptics = s.systemResponseDisabled;
    const ForceFrame f = forceClickLevels(
        c.pressure,
        {set.normalClickPressure, set.forceClickPressure, force > set.minForceNecessary, -1, haptics, haptics});
    if (f.clicked) {
        s.rightTipTapActive = false;
        s.leftTipTapActive = false;
    }
    if (f.forceClicked) {
        // A corner comes first. If its report runs no trigger, the same press goes on to the touch
        // bar click and then to the single-finger force click.
        if (corner) {
            const bool ran = report(corner->forceClick);
            s.lastCornerClickTime = now();
            m_observer->enableSystemResponse();
            if (ran) {
                forceClickRan();
                return true;
            }
        }
        if (set.touchBarClickByForceClick) {
            // The posted work can run after this call has returned, so it gets a copy of the
            // pointer, not a reference to a local; the environment has to outlive it.
            PVLTouchEnvironment* env = &m_env;
            pvl::MainThread::post([env] {
                env->touchBarMouseDown();
                env->touchBarMouseUp();
            });
        }
        if (report(kSingleFingerForceClick)) {
            s.lastCornerClickTime = now();
            m_observer->enableSystemResponse();
            forceClickRan();
            return true;
        }
        return false;
    }
    // The corner comes from where the finger is at release, not where it pressed; sliding out of
    // it before letting go gives no corner click.
    if (f.clickReleased && corner) {
        s.lastCornerClickTime = now();
        return report(corner->click);
    }
    return false;
}

/*
 * Supplies the shared groundwork of the trackpad gestures: reporting through the environment, the
 * force-click machine, and the records of where and when a touch began. The recording methods
 * write times, positions and block flags into the recognition state, which outlives the frame, and
 * mostly return early when their trigger family is not in use. Several of them compare against
 * lastTPTap to spot a change of finger count, so they have to run while it still holds the
 * previous count. For force clicks, forceClickStep() reduces the contacts to one pressure,
 * forceClickLevels() advances the press, and the returned ForceFrame decides what is reported.
 * Nothing that touches the state or settings works before attach().
 */
#include "input/trackpad/PVLTrackpadGestures.h"

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchEnvironment.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace PVLTrackpadAction;

// Below this pressure (pressure units, all counts) a press counts as released.
constexpr double kReleasePressure = 70;

double distance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x1 - x2, y1 - y2);
}

} // namespace

PVLTrackpadGestures::PVLTrackpadGestures(PVLTouchEnvironment& environment) : m_env(environment) { }

PVLTrackpadGestures::~PVLTrackpadGestures()
{
    m_namedTriggerFiring.cancel();
}

// Has to run before the first frame: the constructor leaves these four pointers null and the
// recording and force methods dereference them unchecked. They are borrowed, so the pipeline and
// observer must outlive their use here.
void PVLTrackpadGestures::attach(PVLContactPipeline& pipeline, PVLGestureObserver& observer)
{
    m_pipeline = &pipeline;
    m_observer = &observer;
    m_shared = &pipeline.shared();
    m_state = &pipeline.gestureState();
}

double PVLTrackpadGestures::now() const
{
    return pvl::clock().now();
}

const PVLTouchSettings& PVLTrackpadGestures::settings() const
{
    return m_pipeline->frameSettings();
}

double PVLTrackpadGestures::doubleTapDelay() const
{
    return settings().threeFingerDoubleTapDelayTP;
}

// ---- reporting

bool PVLTrackpadGestures::inUse(PVLFamilyFlag flag) const
{
    return m_env.flag(flag);
}

bool PVLTrackpadGestures::report(qint64 type)
{
    return m_env.performShortcutOrActionForGestureID(type);
}

bool PVLTrackpadGestures::reportDelayed(qint64 type, double delay)
{
    return m_env.performShortcutOrActionForGestureIDDelayedBy(type, delay);
}

bool PVLTrackpadGestures::reportWithString(qint64 type, const QString& extra)
{
    return m_env.performShortcutOrActionForGestureIDWithString(type, false, extra);
}

bool PVLTrackpadGestures::isConfigured(qint64 type) const
{
    return m_env.checkIfGestureIsUsedInFrontmostApp(type);
}

void PVLTrackpadGestures::stopDelayTimer()
{
    m_env.stopDelayTimer();
}

bool PVLTrackpadGestures::careForMovingAndResizing(qint64 type, bool fromMagicMouse)
{
    // Moving and resizing exclude each other. If resizing is on and the type's action is
    // toggleWindowMoving, windowMoving becomes true, windowResizing becomes false and
    // stopWindowResizing is performed. The type is reported afterwards in every case, also when
    // its action is neither toggle.
    TrackpadGestureState& s = *m_state;
    const qint64 action = m_env.getActionForGestureID(type);
    const auto start = [&](PVLRelaxed<bool>& mode, PVLRelaxed<bool>& other, qint64 stopOther) {
        mode = true;
        s.startedByModifiers = !fromMagicMouse;
        m_shared->startedByMagicMouse = fromMagicMouse;
        s.startedByGesture = true;
        // The stop action runs only if the other mode was on, so an ordinary start performs no
        // extra action.
        if (other) {
            other = false;
            m_env.performAction(stopOther);
        }
    };
    if (action == toggleWindowMoving)
        start(s.windowMoving, s.windowResizing, stopWindowResizing);
    else if (action == toggleWindowResizing)
        start(s.windowResizing, s.windowMoving, stopWindowMoving);
    return report(type);
}

void PVLTrackpadGestures::blockMomentumAfterLift()
{
    m_state->blockTrackpadMomentumWithNextZero = true;
}

// ---- force clicks

PVLTrackpadGestures::ForceFrame PVLTrackpadGestures::forceClickLevels(float pressure, const ForceLevels& levels)
{
    // The flags carry the press from frame to frame. With levels 100 and 200, forces of 50, 120,
    // 250 and 60 give nothing, clicked, forceClicked and clickReleased. Between 70 and the click
    // level nothing resets, so a dip from 120 to 80 and back is still one click.
    TrackpadGestureState& s = *m_state;
    const double force = pressure * m_shared->forceMultiplier;
    ForceFrame out;

    // Release.
    if (force < kReleasePressure &&
        (s.reachedLightForceTreshold || m_shared->trackpadClicked || s.reachedStrongForceTreshold)) {
        // A negative releaseHaptic means no feedback. This test reads the level flags, so it must
        // come before they are cleared.
        if (levels.releaseHaptic >= 0 && (s.reachedLightForceTreshold || s.reachedStrongForceTreshold))
            m_observer->actuatey(levels.releaseHaptic);
        s.reachedLightForceTreshold = false;
        m_shared->trackpadClicked = false;
        s.reachedStrongForceTreshold = false;
    }
    // Click.
    if (!s.reachedLightForceTreshold && !s.reachedStrongForceTreshold && force > levels.clickPressure &&
        force > s.lastForce && levels.clickAllowed) {
        // Reached only while the force is rising, so a press that is easing off cannot start a
        // click. One frame may pass both levels, since the force-click test below sees the flag
        // set here.
        m_shared->trackpadClicked = true;
        s.reachedLightForceTreshold = true;
        m_observer->justClicked();
        if (levels.clickHaptic)
            m_observer->actuatey(int(settings().normalClickResponse));
        s.lastForceTouchTime = now();
        s.forceClickTrigger = true;
        out.clicked = true;
    }
    // Force click.
    if (s.reachedLightForceTreshold && !s.reachedStrongForceTreshold && force > levels.forceClickPressure) {
        s.reachedStrongForceTreshold = true;
        s.strongForceClickTrigger = true;
        if (levels.forceClickHaptic)
            m_observer->actuatey(int(settings().forceClickResponse));
        out.forceClicked = true;
    }
    // The click reports on release unless a force click ran a trigger during the press
    // (that clears the pending click). The pending click ends with the press either way,
    // so that it cannot fire later from a frame without pressure.
    if (force < kReleasePressure && s.forceClickTrigger) {
        s.forceClickTrigger = false;
        out.clickReleased = true;
    }
    s.lastForce = force;
    return out;
}

void PVLTrackpadGestures::forceClickRan()
{
    // Clearing the pending click keeps forceClickLevels() from returning clickReleased at the end
    // of this press, so one press does not run both triggers.
    m_state->lastStrongForceTouchClickTime = now();
    m_state->forceClickTrigger = false;
}

bool PVLTrackpadGestures::forceClickStep(const MultitouchContact* contacts, int count, const ForceClickRule& rule,
                                         bool clickAllowed)
{
    // Feedback is played here only when the system's own response is disabled; otherwise the
    // release haptic is passed as -1.
    const bool haptics = m_state->systemResponseDisabled;
    float pressure = 0;
    // The firmest finger stands for the whole touch. With no contacts the pressure stays 0, which
    // counts as a release.
    for (int i = 0; i < count; ++i)
        pressure = std::max(pressure, contacts[i].pressure);
    const ForceFrame f = forceClickLevels(pressure,
                                          {rule.clickPressure, rule.forceClickPressure, clickAllowed,
                                           haptics ? rule.releaseHaptic : -1, haptics, haptics});
    bool ran = false;
    // If no trigger ran for the force click, the click stays pending and is still reported on
    // release.
    if (f.forceClicked && report(rule.forceClickTrigger)) {
        forceClickRan();
        ran = true;
    }
    if (f.clickReleased && report(rule.clickTrigger))
        ran = true;
    return ran;
}

// ---- entries by finger count

void PVLTrackpadGestures::tp_1Finger_RecordOneFingerTapPositionAndTime(const MultitouchContact& c)
{
    TrackpadGestureState& s = *m_state;
    if (!inUse(PVLFamilyFlag::touchpadTaps) || m_shared->lastTPTap != 0)
        return;
    const double t = now();
    // A finger landing within 0.15 s of a two-finger tap, or one with a wide contact, is not
    // recorded, and the earlier position and time stay.
    if (t - s.twoFingerTapTime <= 0.15 || c.majorAxis >= 15)
        return;
    s.tpSingleFingerTapPositionX = c.x;
    s.tpSingleFingerTapPositionY = c.y;
    // A landing at most 0.1 s after the recorded one updates the position but keeps the earlier
    // time: touches at 10.00 and 10.05 leave 10.00.
    if (t - s.oneFingerTapTime > 0.1)
        s.oneFingerTapTime = t;
}

bool PVLTrackpadGestures::wouldThisTouchTriggerAnEdgeTap()
{
    // Judges the last recorded position, not a live contact, so the landing has to be recorded
    // first.
    const PVLTouchSettings& set = settings();
    return edgeTapTrigger(m_state->tpSingleFingerTapPositionX, m_state->tpSingleFingerTapPositionY,
                          set.tpTopCornersOnly, set.tpBottomCornersOnly) != 0;
}

void PVLTrackpadGestures::tp_2Finger_RecordTwoFingerTapValues(const MultitouchContact& a, const MultitouchContact& b)
{
    TrackpadGestureState& s = *m_state;
    if (!inUse(PVLFamilyFlag::touchpad2FingerTap))
        return;
    const double t = now();
    // A change of count restarts the measurement, so the first frame has zero elapsed time and
    // zero travel and passes the test below at once.
    if (m_shared->lastTPTap != 2) {
        s.tp2FingerFirstContactX = a.x;
        s.tp2FingerFirstContactY = a.y;
        s.tp2FingerFirstContactTime = t;
        // Fingers lifted from a touch of more: no tap.
        if (m_shared->lastTPTap > 2)
            return;
    }
    // Travel is measured on the first finger alone. For a touch begun at 5.00, frames up to about
    // 5.18 renew the tap time; later ones, or a move of 0.014 or more, set the fault time instead.
    if (t - s.tp2FingerFirstContactTime < 0.18 &&
        distance(a.x, a.y, s.tp2FingerFirstContactX, s.tp2FingerFirstContactY) < 0.014) {
        if (distance(a.x, a.y, b.x, b.y) < 0.55 && a.size > 0.3f && b.size > 0.3f)
            s.tpTwoFingerTapTime = t;
        return;
    }
    s.twoFingerTPTapFaultTime = t;
}

namespace {

// Fingers that move fast across the trackpad do not tap.
bool tooFastForATap(const MultitouchContact* c)
{
    // Reads three contacts, so callers need at least that many. One value must exceed 70 and all
    // four must exceed 0.1 in magnitude: x velocities of 80, 5 and 5 with a y velocity of 0.05 do
    // not count as too fast.
    const float v[4] = {c[0].velocityX, c[1].velocityX, c[2].velocityX, c[0].velocityY};
    bool anyFast = false;
    bool allMoving = true;
    for (float x : v) {
        anyFast = anyFast || std::fabs(x) > 70;
        allMoving = allMoving && std::fabs(x) > 0.1f;
    }
    return anyFast && allMoving;
}

} // namespace

void PVLTrackpadGestures::tp_3Finger_RecordThreeFingerTapValues(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    if (tooFastForATap(c))
        s.disableThreeFingerTapDueToVelocity = true;
    const float minSize = settings().touchpadTapPressure34;
    if (c[0].size > minSize && c[1].size > minSize && c[2].size > minSize)
        s.threeFingerTapPressureReached = true;
    else if (!s.threeFingerTapPressureReached)
        return;
    if (!inUse(PVLFamilyFlag::touchpad3FingerTap))
        return;
    s.threeFingerTapPressureReached = false;
    // Only neighbouring fingers are compared, which relies on the contacts being sorted by x. Once
    // recorded, later frames leave time and height alone while threeFingerTapsRecorded stays set,
    // so a resting touch does not look freshly placed.
    if (distance(c[0].x, c[0].y, c[1].x, c[1].y) < 0.6 && distance(c[1].x, c[1].y, c[2].x, c[2].y) < 0.6 &&
        !s.threeFingerTapsRecorded) {
        s.tpLastAverageThreeFingerYPosition = (c[0].y + c[1].y + c[2].y) / 3.0;
        s.threeFingerTapTime = now();
        s.threeFingerTapsRecorded = true;
    }
}

void PVLTrackpadGestures::tp_4Finger_RecordFourFingerTapValues(const MultitouchContact* c)
{
    TrackpadGestureState& s = *m_state;
    // Only the first three of the four contacts are judged. Fast movement also rules out the
    // three-finger tap, as fingers may lift one by one.
    if (tooFastForATap(c)) {
        s.disableThreeFingerTapDueToVelocity = true;
        s.disableFourFingerTapDueToVelocity = true;
    }
    if (!inUse(PVLFamilyFlag::touchpad4FingerTap) || m_shared->lastTPTap == 4 || !s.allowFourFingerTap)
        return;
    // A four-finger tap sequence under way is no tap (an unset placement time is 0).
    if (!inUse(PVLFamilyFlag::customTP4FSequenceUsed) || s.secondSucTap < 130)
        s.fourFingerTapTime = now();
}

void PVLTrackpadGestures::tp_pre_filter_2finger_lastCountDifferent(const MultitouchContact& a,
                                                                   const MultitouchContact& b)
{
    enter(PreFilter2);
    TrackpadGestureState& s = *m_state;
    s.twoFingerTPSwipe = true;
    // The system's own swipe in from the right edge keeps its fingers.
    if (m_env.notificationCenterTwoFingerSwipesUsed() && (a.x > 0.95f || b.x > 0.95f))
        s.blockTwoFingerTPSwipeUntilFingersLifted = true;
    s.twoFingerSwipeXStart = (a.x + b.x) / 2.0;
    s.twoFingerSwipeYStart = (a.y + b.y) / 2.0;
    // The edge starts are judged on the raw frame, before the filter hides a finger at
    // the edge; the previous raw count tells whether one finger came in from the side.
    const bool fromSide = m_shared->reallyTouchingFingers == 1 && now() - s.firstSucTap > 0.03 &&
        (s.firstSucTapX > 0.95 || s.firstSucTapX < 0.05);
    // Setting the count to 2 makes later comparisons with lastTPTap see a touch that already had
    // two fingers, so they do not treat it as a new landing.
    if (applyTwoFingerEdgeStarts(a, b, fromSide)) {
        m_shared->lastTPTap = 2;
        s.preFilterStartedTwoFingerSwipeOnEdge = true;
    }
    if (settings().exclude4FingerSequencesFromFiltering)
        tp_2Finger_RecordSucTapValues(a, b);
}

// The touch observer's side of the exchange with the mouse input: the click decision,
// the scroll block, where the input comes from, the deferred resets, the pauses, the
// pointer hiding and the repeat timer.

#include "app/PVLLog.h"
#include "input/trackpad/PVLTouch.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "model/Gesture.h"
#include "platform/core/MainThread.h"
#include "platform/events/SyntheticEvent.h"

#include <cmath>

namespace {

double now()
{
    return pvl::clock().now();
}

double distance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x1 - x2, y1 - y2);
}

// The event subtype of clicks that a trackpad made.
constexpr int kTouchSubtype = 3;

// The outer strip of the trackpad where edge taps start.
bool inOuterStrip(double x, double y)
{
    // Positions run from 0 to 1 with y growing upwards, as the corner rules below show. The
    // comparisons are strict, so x = 0.98 is in the strip and x = 0.97 is not.
    return x > 0.97 || y > 0.97 || y < 0.03 || x < 0.03;
}

// Trigger class of a tablet.
constexpr int kWacom = 6;

} // namespace

// ---- clicks

PVLTouch::ClickDecision PVLTouch::clickDecision(const pvl::SyntheticEvent* event) const
{
    // The rules are tried in order and the first match decides, so moving one changes which clicks
    // pass. The strings are the codes that isClickAllowedWithEvent() logs. They name the single
    // return rather than the heading: heading 11 covers codes 11 to 13, and heading 12 covers 14
    // and 15.
    const PVLTrackpadSharedState& sh = m_pipeline.shared();
    const TrackpadGestureState& s = state();
    // Fetched once, so that each rule reads the same snapshot even if new settings are published
    // meanwhile.
    const auto settings = m_pipeline.settings();
    const PVLTouchSettings& set = *settings;
    const auto used = [this](PVLFamilyFlag f) { return m_env.flag(f); };
    const auto swallow = [](const char* reason) { return ClickDecision{false, reason}; };
    const ClickDecision pass{true, ""};
    const double t = now();
    const int lastTPTap = sh.lastTPTap;
    const double x = sh.lastXPosition;
    const double y = sh.lastYPosition;

    // 1. Not from a trackpad at all.
    if (m_env.runningOnHighSierra() && event && event->subtype != kTouchSubtype)
        return pass;
    // 2. Two-finger clicks and force clicks that a trigger takes.
    if (lastTPTap == 2) {
        const double f1x = s.twoFingerForceClickFinger1X, f1y = s.twoFingerForceClickFinger1Y;
        const double f2x = s.twoFingerForceClickFinger2X, f2y = s.twoFingerForceClickFinger2Y;
        // The first finger must still be within 0.04 of where the click began, and the fingers
        // less than 0.4 apart. With a start at (0.50, 0.50), fingers at (0.52, 0.52) and (0.80,
        // 0.52) qualify, at distances of about 0.028 and 0.28; a first finger at (0.55, 0.50) has
        // moved 0.05 and does not.
        const bool nearStart = distance(f1x, f1y, s.twoFingerClickStartX, s.twoFingerClickStartY) < 0.04 &&
            distance(f1x, f1y, f2x, f2y) < 0.4;
        // Only the left and lower margins are tested, which also rules out finger positions still
        // at 0.
        if (sh.forceTouchInUse && used(PVLFamilyFlag::isTwoFingerForceClickUsed) && f1x > 0.03 && f1y > 0.03 &&
            f2x > 0.03 && f2y > 0.03 && nearStart)
            return swallow("2a");
        // Without Force Touch the positions do not matter; with it, the click must also have
        // stayed near its start.
        if (sh.touchingTP == 2 && used(PVLFamilyFlag::isTwoFingerClickUsed) && (!sh.forceTouchInUse || nearStart))
            return swallow("2b");
    }
    // 3. Taps at the side edges of a Magic Trackpad.
    const double range = set.blockMagicTrackpadEdgeTapsRange;
    // With a range of 0.1, taps at x below 0.1 or above 0.9 are swallowed. A physical press sets
    // trackpadClicked and gets past this rule.
    if (set.blockMagicTrackpadEdgeTaps && !sh.trackpadClicked && (sh.magicTrackpadInUse || sh.magicTrackpad2InUse) &&
        (x < range || x > 1 - range))
        return swallow("3");
    // 4. Another mouse: only an edge tap just fired is followed by its own click.
    if (!touchpad()) {
        if (t - s.lastEdgeTapTime < 0.4 && !sh.trackpadClicked && used(PVLFamilyFlag::touchpadTaps) &&
            inOuterStrip(x, y))
            return swallow("4");
        // The remaining rules judge trackpad gestures and must not swallow the click of another
        // mouse.
        return pass;
    }
    // 5. A tap sequence just performed.
    if (t - s.lastSucTapPerformed < 0.3)
        return swallow("5");
    // 6. A tablet has only the tip-tap rule.
    if (sh.lastUsedTrackpadType != kWacom) {
        // While the system's three-finger drag is on, rules 7, 9 and 10 stand back so that its
        // clicks get through. Rule 8, for four fingers, applies regardless.
        const bool threeFingerDrag = m_sysThreeFingerDrag;
        // 7. to 10. Clicks of three and four fingers that gestures take.
        if (lastTPTap == 3 && !threeFingerDrag && used(PVLFamilyFlag::tpThreeFingerTapused))
            return swallow("7");
        if (lastTPTap == 4 && used(PVLFamilyFlag::tpThreeFingerTipTaps))
            return swallow("8");
        if (lastTPTap == 3 && (used(PVLFamilyFlag::tpTwoFingerTipTaps) || used(PVLFamilyFlag::tpThreeFingerTipTaps)) &&
            !threeFingerDrag)
            return swallow("9");
        if ((used(PVLFamilyFlag::clickSwipesUsed) || used(PVLFamilyFlag::threeFingerClickUsed)) && lastTPTap >= 3 &&
            !threeFingerDrag)
            return swallow("10");
        // 11. Corners and edges.
        if (t - s.lastCornerClickTime < 0.3)
            return swallow("11");
        // Each corner is 0.07 wide and 0.1 high and counts only when a trigger uses it: a click at
        // (0.05, 0.05) is swallowed for the bottom left, one at (0.08, 0.05) is not.
        if ((used(PVLFamilyFlag::trackpadCornerClickBottomLeft) && y < 0.1 && x < 0.07) ||
            (used(PVLFamilyFlag::trackpadCornerClickBottomRight) && y < 0.1 && x > 0.93) ||
            (used(PVLFamilyFlag::trackpadCornerClickTopLeft) && y > 0.9 && x < 0.07) ||
            (used(PVLFamilyFlag::trackpadCornerClickTopRight) && y > 0.9 && x > 0.93))
            return swallow("12");
        if (!sh.trackpadClicked && used(PVLFamilyFlag::touchpadTaps) && inOuterStrip(x, y))
            return swallow("13");
    }
    // 12. Tip taps.
    if (t - s.tipTapTime < 0.2 || s.rightTipTapActive || s.leftTipTapActive)
        return swallow("14");
    // Rule 15 exists for tip taps only, so without such a trigger the click passes here.
    if (!used(PVLFamilyFlag::touchpadtipTaps) && !used(PVLFamilyFlag::tpTwoFingerTipTaps))
        return pass;
    // All three conditions must hold. A click 0.2 s after the last two-finger time, with a block
    // distance of 0.3 and a block y of 0.5, is swallowed; with a block y of 0.1 it passes.
    if (t - s.lastTwoFingerTime < 0.311 && s.clickBlockDistance <= 0.5 && s.clickBlockY > 0.16)
        return swallow("15");
    return pass;
}

bool PVLTouch::isClickAllowedWithEvent(const pvl::SyntheticEvent* event)
{
    const ClickDecision d = clickDecision(event);
    if (!d.allowed)
        PVLLog("c00", QString::fromLatin1(d.reason));
    return d.allowed;
}

// Once a click swipe or two-finger tip tap is in use, a right click from the trackpad passes only
// with fewer than three fingers touching.
bool PVLTouch::isRightClickAllowed() const
{
    if (!touchpad())
        return true;
    if (!m_env.flag(PVLFamilyFlag::clickSwipesUsed) && !m_env.flag(PVLFamilyFlag::tpTwoFingerTipTaps))
        return true;
    return m_pipeline.shared().touchingTP < 3;
}

// Not a pure query: the last test latches blockScrollStarted, and from then on the first test
// answers true even after the finger count has dropped.
bool PVLTouch::blockScrolling()
{
    PVLTrackpadSharedState& sh = m_pipeline.shared();
    const TrackpadGestureState& s = state();
    const int lastTap = s.lastTap;
    if (sh.blockScrollStarted || s.startedTwoFingerSwipeOnEdge)
        return true;
    // A last tap of 1 overrides a two-finger swipe that is still flagged, so one-finger scrolling
    // is not held back.
    if (lastTap != 1 && s.allow2FScrollingBlockMM && (lastTap == 2 || s.twoFingerSwipe) &&
        m_env.flag(PVLFamilyFlag::doNotScroll2))
        return true;
    if ((s.threeFingerSwipe || s.threeFingerSwipeLeftFingerStarted || lastTap == 3) &&
        m_env.flag(PVLFamilyFlag::doNotScroll3))
        return true;
    if (s.mmFourFingerDown)
        return true;
    if (sh.blockTrackpadMomentum && (s.blockMagicMouseMomentum || s.blockMagicMouseMomentumWithNextZero))
        return true;
    // The Magic Mouse's own block after one of its swipes: its lift clears the trackpad's
    // momentum block as it sets this one, so the test above alone would never see it.
    if (s.blockMagicMouseMomentum)
        return true;
    if (sh.lastTPTap > 3)
        return true;
    if (m_env.flag(PVLFamilyFlag::touchPad3FingerSwipesOnLion) && sh.lastTPTap == 3) {
        // Lasts until the next frame with fingers or disableBlockScroll.
        sh.blockScrollStarted = true;
        return true;
    }
    return false;
}

bool PVLTouch::threeFingerGesturesWhichProduceAClickEventUsed() const
{
    // In compatibility mode the system's three-finger drag takes precedence, and the gestures
    // count as unused even when their triggers exist.
    if (m_pipeline.settings()->threeFingerDragCompatibilityMode != 0 && m_sysThreeFingerDrag)
        return false;
    return m_env.flag(PVLFamilyFlag::clickSwipesUsed) || m_env.flag(PVLFamilyFlag::tpTwoFingerTipTaps) ||
        m_env.flag(PVLFamilyFlag::threeFingerClickUsed) || m_env.flag(PVLFamilyFlag::tpThreeFingerTipTaps);
}

// ---- where the input comes from

bool PVLTouch::touchpad() const
{
    const PVLTrackpadSharedState& sh = m_pipeline.shared();
    // Fingers on the trackpad settle the question. Otherwise a last tap above 0, or of -2, defers
    // to the shared touchpad flag for 2 s after lastZeroTime, and in the remaining cases a
    // trackpad tap counts for 0.4 s after the last touch: 0.3 s ago gives true, 0.5 s ago false.
    if (sh.touchingTP > 0)
        return true;
    const int lastTap = state().lastTap;
    const double t = now();
    if (lastTap > 0 || lastTap == -2)
        return sh.touchpad && t - sh.lastZeroTime < 2;
    if (sh.lastTPTap <= 0)
        return false;
    return t - sh.lastTouchTime < 0.4;
}

bool PVLTouch::isCurrentlyClicked() const
{
    // Reports a press only while click swipes are in use; without such a trigger the answer is
    // false even with the trackpad held down.
    return m_env.flag(PVLFamilyFlag::clickSwipesUsed) && m_pipeline.shared().trackpadClicked;
}

bool PVLTouch::fourFingerDown() const
{
    return state().mmFourFingerDown || state().fourFingerTouchTP;
}

bool PVLTouch::oneFingerDown() const
{
    return state().isOneFingerDown && now() - state().mmLastTwoFingerTouchTime >= 0.3;
}

bool PVLTouch::getTwoFingerClick() const
{
    const TrackpadGestureState& s = state();
    if (!s.mmAllowTwoFingerClick)
        return false;
    // With this setting the two-finger tap also expires after 0.6 s; otherwise it counts for as
    // long as lastTap stays 2.
    if (m_pipeline.settings()->liftTwoFingerClick)
        return s.lastTap == 2 && now() - s.twoFingerTapTime < 0.6;
    return s.lastTap == 2;
}

bool PVLTouch::getSingleFingerClickMiddle() const
{
    if (!m_env.flag(PVLFamilyFlag::singleFingerMiddleClick) || touchpad())
        return false;
    const int lastTap = state().lastTap;
    const auto set = m_pipeline.settings();
    const double x = m_pipeline.shared().lastXPosition;
    // The right bound is stored relative to 0.5 and is exclusive: with left at 0.3 and right at
    // 0.1 the zone is 0.3 <= x < 0.6.
    return (lastTap == 1 || lastTap == -4) && set->singleFingerMiddleLeft <= x &&
        x < set->singleFingerMiddleRight + 0.5;
}

PVLTouchQueries::ThreeFingerTimes PVLTouch::getThreeFingerTimes() const
{
    const double t = now();
    const double swipe = t - state().magicThreeFingerSwipeTime;
    const double tap = t - state().threeFingerTapTime;
    return {swipe, tap, swipe + tap};
}

bool PVLTouch::allow3FingeSwipe() const
{
    // More than a second must have passed since threeFingerTouchLeftSwipeTime, and with the
    // setting on, the last trackpad tap must have had exactly three fingers.
    return (!state().allow3SwipeOnlyWith3Fingers || m_pipeline.shared().lastTPTap == 3) &&
        now() - state().threeFingerTouchLeftSwipeTime > 1;
}

bool PVLTouch::lionThreeFingerUpDownSwipesUsed() const
{
    return m_env.flag(PVLFamilyFlag::touchPad3FingerSwipesOnLionUPDOWN);
}

bool PVLTouch::lionThreeFingerLeftRightSwipesUsed() const
{
    return m_env.flag(PVLFamilyFlag::touchPad3FingerSwipesOnLionLEFTRIGHT);
}

// Switching the drag on lifts the block on three-finger pointer movement, which dragging needs.
// Switching it off restores the block only if a three-finger swipe uses it; otherwise the
// environment's block is left as it is.
void PVLTouch::setSystemThreeFingerDraggingEnabled(bool on)
{
    m_sysThreeFingerDrag = on;
    if (on)
        m_env.setBlockThreeFingerMouseMove(false);
    else if (m_env.flag(PVLFamilyFlag::tp3FingerSingleSwipes))
        m_env.setBlockThreeFingerMouseMove(true);
}

// ---- resets the taps ask for

void PVLTouch::disableMomentumScrollBlock()
{
    TrackpadGestureState& s = m_pipeline.gestureState();
    s.blockMagicMouseMomentum = false;
    s.blockMagicMouseMomentumWithNextZero = false;
    m_pipeline.shared().blockTrackpadMomentum = false;
    s.blockTrackpadMomentumWithNextZero = false;
}

void PVLTouch::resetLastTap()
{
    m_pipeline.gestureState().lastScrollTime = now();
    m_pipeline.gestureState().lastTap = 0;
}

void PVLTouch::justClicked()
{
    // The queued call may run after the observer is gone, so it tests this token before using any
    // member. The same guard protects the timers and posted calls below.
    std::weak_ptr<bool> alive = m_alive;
    const auto stamp = [this, alive] {
        // Off the main thread the stamp is the time at which the queued call runs, slightly later
        // than the click.
        if (!alive.expired())
            m_pipeline.gestureState().clickTime = now();
    };
    if (pvl::MainThread::isMainThread())
        stamp();
    else
        pvl::MainThread::post(stamp);
}

void PVLTouch::noMiddleClick()
{
    // The reset state is changed on the main thread only, so a call from elsewhere queues itself
    // and returns before anything is armed.
    if (!pvl::MainThread::isMainThread()) {
        std::weak_ptr<bool> alive = m_alive;
        pvl::MainThread::post([this, alive] {
            if (!alive.expired())
                noMiddleClick();
        });
        return;
    }
    TrackpadGestureState& s = m_pipeline.gestureState();
    // The exchange arms the flag and tells whether it was armed already: the first call finds
    // false and stops, the second finds true and carries on with the reset.
    if (!s.nextRoundForceMiddleClickStopIfNecessary.exchange(true))
        return;
    s.nextRoundForceMiddleClickStopIfNecessary = false;
    s.middleclickX = 0;
    s.middleclickY = 0;
    s.threeFingersUsedForSwipe = false;
    s.twoFingerSwipe = false;
    s.twoFingerDown = false;
    m_pipeline.shared().threeFingerDown = false;
    s.threeFingerSwipe = false;
    s.taplock = true;
    const double t = now();
    // Moving the swipe times to now makes getThreeFingerTimes() count the time since the swipe
    // from zero again.
    s.twoFingerSwipeTime = t;
    s.magicThreeFingerSwipeTime = t;
}

void PVLTouch::swipeGestureDone()
{
    TrackpadGestureState& s = m_pipeline.gestureState();
    // Arms on the first call and performs on the second, like noMiddleClick(), but on the calling
    // thread.
    if (!s.nextRoundSwipeGestureDone.exchange(true))
        return;
    s.nextRoundSwipeGestureDone = false;
    // Taps right after a swipe are blocked from here.
    s.threeFingerTime = now();
}

// Calls only the resets that are already armed, so the call made here is the second one, which
// performs them.
void PVLTouch::performDeferredResets()
{
    const TrackpadGestureState& s = state();
    if (s.nextRoundForceMiddleClickStopIfNecessary)
        noMiddleClick();
    if (s.nextRoundSwipeGestureDone)
        swipeGestureDone();
}

// ---- pauses

void PVLTouch::disableForSeconds(double seconds)
{
    // Set before posting, so recognition stops at once even when the main thread is busy; only the
    // timer has to wait for it.
    m_pipeline.shared().gestureRecognitionDisabled = true;
    std::weak_ptr<bool> alive = m_alive;
    pvl::MainThread::post([this, alive, seconds] {
        if (alive.expired())
            return;
        // The latest pause decides when recognition resumes.
        m_reenableTimer.cancel();
        // A pause of 5 s followed one second later by a pause of 1 s ends 2 s after the first
        // began, not after 5.
        m_reenableTimer = pvl::clock().callAfter(seconds, [this, alive] {
            if (alive.expired())
                return;
            m_pipeline.shared().gestureRecognitionDisabled = false;
            // A touch under way when the pause began left no lift behind: start afresh.
            if (m_pipeline.shared().lastTPTap > 0)
                m_pipeline.requestReset();
        });
    });
}

void PVLTouch::disableZooming()
{
    m_pipeline.gestureState().pauseZooming = true;
    std::weak_ptr<bool> alive = m_alive;
    // Each call restarts the 0.3 s: calls at 0 and 0.2 s let zooming resume at 0.5 s.
    m_zoomingTimer.cancel();
    m_zoomingTimer = pvl::clock().callAfter(0.3, [this, alive] {
        if (!alive.expired())
            enableZooming();
    });
}

void PVLTouch::disableBecauseOfKeyboardAction()
{
    // A flag separate from the one disableForSeconds() uses, so the end of one pause does not cut
    // the other short.
    m_pipeline.shared().disabledBecauseOfKeyboardInput = true;
}

void PVLTouch::enableAfterKeyboardInputDelay()
{
    // With the centre-touch setting only a touch in the centre ends the pause.
    if (!m_pipeline.settings()->keyboardReenablesOnlyOnCenterTouch)
        m_pipeline.shared().disabledBecauseOfKeyboardInput = false;
}

// ---- pointer

void PVLTouch::hideCursor()
{
    // Set before the pointer is hidden, so that a showCursor() arriving in between is not ignored.
    m_cursorHidden = true;
    m_env.setPointerHidden(true);
}

void PVLTouch::showCursor()
{
    // Only the first call after a hide reaches the environment, which makes this cheap to call
    // repeatedly.
    if (!m_cursorHidden.exchange(false))
        return;
    m_env.setPointerHidden(false);
}

// ---- repeat timer

void PVLTouch::startRepeatTimer(Gesture* row)
{
    // The row is kept as a plain pointer by both timers, so it must stay alive until
    // stopRepeatTimer() has been called.
    if (!row)
        return;
    std::lock_guard lock(m_repeatMutex);
    // A second start while a delay or repetition is under way is ignored; the row that began first
    // keeps repeating.
    if (m_repeatStarted || m_gestureRepeatTimer.isValid())
        return;
    const double delay = double(float(row->repeatDelay()));
    const double rate = double(float(row->repeatRate()));
    // A row without a usable rate does not repeat (a rate of 0 would never let go).
    if (!(rate > 0) || !std::isfinite(rate))
        return;
    // Has to be true before the delay ends, since both the delayed call and repeatAction() do
    // nothing without it.
    m_repeatStarted = true;
    std::weak_ptr<bool> alive = m_alive;
    m_repeatDelay = pvl::clock().callAfter(delay, [this, alive, row, rate] {
        if (alive.expired())
            return;
        std::lock_guard lock(m_repeatMutex);
        // A stop during the delay cancelled this wait; a repetition starts only for
        // the press that is still held.
        if (!m_repeatStarted)
            return;
        m_gestureRepeatTimer = pvl::clock().callEvery(rate, 0, [this, alive, row] {
            if (!alive.expired())
                repeatAction(row);
        });
    });
}

void PVLTouch::repeatAction(Gesture* row)
{
    // Does not take the repeat lock, so an action that leads to stopRepeatTimer() does not block
    // on itself. Called with no repetition started, it does nothing.
    if (m_repeatStarted)
        m_env.performActionForGesture(row);
}

void PVLTouch::stopRepeatTimer()
{
    std::lock_guard lock(m_repeatMutex);
    // Cancelling alone would miss a delayed call that has already fired and is waiting for the
    // lock; it finds this flag false and starts no repetition.
    m_repeatStarted = false;
    m_repeatDelay.cancel();
    m_gestureRepeatTimer.cancel();
    // Empty handles let the next startRepeatTimer() pass its isValid() test.
    m_repeatDelay = {};
    m_gestureRepeatTimer = {};
}

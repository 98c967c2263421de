/*
 * Turns the contact frames of a touch-sensitive mouse into numbered gestures and passes them to
 * fire(), whose result tells whether the gesture counts as handled. A frame goes through
 * magicMouseFilterCallBack, which copies and crops the contacts, and magicMouseCallBack, which
 * chooses a handler by finger count; taps are decided when the count drops to zero. Handlers learn
 * about earlier frames through shared state: m_s.lastTap tells which kind of touch was handled
 * last, lastAction which gesture, and time stamps keep gestures from following each other too
 * closely. Handlers depend on lastTap being updated only after their first-frame checks.
 */
#include "input/mouse/PVLMagicMouse.h"

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchSettings.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

// Actions run directly by number.
constexpr qint64 kEndWindowMoving = 70;
constexpr qint64 kEndWindowResizing = 72;
constexpr qint64 kToggleWindowResizing = 73;
constexpr qint64 kToggleWindowMoving = 74;
constexpr qint64 kStopRecordingDrawing = 161;
// Mice of this vendor report extra buttons at the HID level.
constexpr qint64 kVendorWithExtraButtons = 0x046D;
// The scroll mark of lastTap.
constexpr int kScrollMark = -2;

double now()
{
    return pvl::clock().now();
}

double elapsed(double since)
{
    return now() - since;
}

// Once sanitise has run, both coordinates lie between 0 and 1, so the result lies between 0 and
// about 1.41.
double distance(const MultitouchContact& a, const MultitouchContact& b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

// A contact with a position outside the surface is brought onto it; one without a
// position at all (not a number) is no contact.
bool sanitise(MultitouchContact& c)
{
    // This has to come before the clamping, which would pass a NaN through unchanged. An infinite
    // position is refused as well.
    if (!std::isfinite(c.x) || !std::isfinite(c.y))
        return false;
    c.x = std::clamp(c.x, 0.0f, 1.0f);
    c.y = std::clamp(c.y, 0.0f, 1.0f);
    // The contact still counts as a finger, but adds nothing to the sums of sizes and does not
    // pass a positive pressure limit.
    if (!std::isfinite(c.size))
        c.size = 0;
    return true;
}

} // namespace

PVLMagicMouse::PVLMagicMouse(PVLMouseTouchEnvironment& environment, PVLContactPipeline& pipeline,
                             PVLGestureObserver& observer, PVLMouseTouchShared& shared)
    : m_env(environment),
      m_pipeline(pipeline),
      m_observer(observer),
      m_shared(shared),
      m_s(pipeline.gestureState()),
      m_sh(pipeline.shared())
{ }

// ---- frame filter

int PVLMagicMouse::magicMouseFilterCallBack(pvl::MultitouchDevice*, const MultitouchContact* contacts, int count,
                                            double timestamp, int, void* context)
{
    // The context has to be the PVLMagicMouse itself, since it is cast without a check.
    return static_cast<PVLMagicMouse*>(context)->magicMouseFilterCallBack(contacts, count, timestamp);
}

int PVLMagicMouse::magicMouseFilterCallBack(const MultitouchContact* contacts, int count, double timestamp)
{
    if (m_sh.gestureRecognitionDisabled)
        return 0;
    // m_frameSettings holds on to the settings object while m_set points into it, so all steps of
    // a frame work with the same values.
    m_frameSettings = m_pipeline.settings();
    m_set = m_frameSettings.get();
    const PVLTouchSettings& set = *m_set;

    // The filter works on a copy: the device's buffer is not ours to change.
    const int arrived = contacts ? std::clamp(count, 0, kMaxFrameContacts) : 0;
    // n advances only past accepted contacts, so a rejected one is overwritten by the next. It
    // never exceeds i, which keeps the writes inside the buffer.
    int n = 0;
    for (int i = 0; i < arrived; ++i) {
        m_frame[n] = contacts[i];
        if (sanitise(m_frame[n]))
            ++n;
    }
    const bool filtering = set.filterRightLeftTouches || set.usePartsForEverything;
    if (!filtering)
        return magicMouseCallBack(m_frame, n, timestamp);
    if (n > 0) {
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            const MultitouchContact& c = m_frame[i];
            const double x = c.x, y = c.y;
            // The edge test uses the number of contacts that arrived, before any were dropped. A
            // finger at x 0.97 is removed from a two-finger frame but stays in a three-finger
            // frame.
            const bool edge = arrived < 3 && set.filterRightLeftTouches && (x > 0.965 || x < 0.03);
            const bool outside = set.usePartsForEverything &&
                (x > set.rightIgnore || x < set.leftIgnore || y > set.upperIgnore || y < set.lowerIgnore);
            // Compacts in place: kept is never ahead of i, so a contact is read before its slot
            // can be overwritten.
            if (!edge && !outside)
                m_frame[kept++] = c;
        }
        n = kept;
    }
    // A run of frames that lose every contact reaches the recognisers as one lift.
    if (m_mm.lastThumbFilteredTapWasZero) {
        // For filtered counts 1, 0, 0, 1 the first zero passes on as the lift, the second is
        // swallowed, and the last frame clears the mark again.
        if (n == 0)
            return 0;
        m_mm.lastThumbFilteredTapWasZero = false;
    } else if (n == 0) {
        m_mm.lastThumbFilteredTapWasZero = true;
    }
    return magicMouseCallBack(m_frame, n, timestamp);
}

// ---- frame entry

int PVLMagicMouse::magicMouseCallBack(const MultitouchContact* contacts, int count, double timestamp)
{
    // Needed when a frame arrives here before any filter call has set m_set.
    if (!m_set) {
        m_frameSettings = m_pipeline.settings();
        m_set = m_frameSettings.get();
    }
    count = contacts ? std::clamp(count, 0, kMaxFrameContacts) : 0;
    if (m_env.liveViewActive())
        m_env.liveViewPoints(contacts, count, 1.0);
    m_mm.lastNum = m_mm.currentNum;
    m_mm.currentNum = count;
    m_sh.touchingTP = 0;
    // Only the first empty frame after a touch goes on, so a lift is evaluated once even if the
    // device keeps sending empty frames.
    if (count == 0 && m_mm.lastNum == 0)
        return 0;
    if (count > 0)
        m_shared.cancelNamedTrigger();
    if (!m_sh.currentlyActiveTouch)
        return 0;
    if (count == 0) {
        // Restarting the count at each lift fixes which frames are handled: the first of a touch
        // is skipped, the second handled, the third skipped. A touch of one frame therefore
        // reaches no finger handler, only the lift.
        m_mm.modCount = 0;
        generalSetup(0);
        mm_0fingers(timestamp);
        return 0;
    }
    // Only every second frame of a touch is looked at.
    if (++m_mm.modCount % 2 == 1)
        return 0;
    generalSetup(count);
    switch (count) {
    case 1:
        mm_1fingers(contacts[0], timestamp);
        break;
    case 2:
        mm_2fingers(contacts[0], contacts[1]);
        break;
    case 3:
        mm_3fingers(contacts[0], contacts[1], contacts[2]);
        break;
    // Five or more contacts end up here too; mm_4fingers reads the first four.
    default:
        mm_4fingers(contacts);
        break;
    }
    return 0;
}

void PVLMagicMouse::generalSetup(int n)
{
    // Runs before the handler looks at the gesture state, so resets put off earlier cannot wipe
    // out what this frame records.
    m_observer.performDeferredResets();
    m_sh.magicMouse = true;
    m_sh.noMouseTouchedSinceTrackpad = false;
    m_sh.touchpad = false;
    m_sh.magicTrackpadInUse = false;
    if (n == 1 || n == 2) {
        m_sh.blockScrollStarted = false;
        m_sh.blockTrackpadMomentum = false;
        m_s.blockTrackpadMomentumWithNextZero = false;
    }
    if (n != 1)
        m_s.isOneFingerDown = false;
    if (n > 0) {
        // lastTap is still 0 on the first handled frame after a completed lift, so a momentum
        // block left by the previous touch ends when a new one begins.
        if (m_s.lastTap == 0)
            m_s.blockMagicMouseMomentum = false;
        m_sh.blockScrollStarted = false;
    }
}

bool PVLMagicMouse::insideActiveArea(const MultitouchContact& c) const
{
    // The borders themselves are outside here, whereas the frame filter keeps a contact that lies
    // exactly on one.
    return m_set->leftIgnore < c.x && c.x < m_set->rightIgnore && m_set->lowerIgnore < c.y && c.y < m_set->upperIgnore;
}

void PVLMagicMouse::makeMomentumBlockActive()
{
    // Turns the pending block that a two- or three-finger swipe leaves behind into an active one.
    // The pending flag is cleared so that it takes effect once.
    m_s.blockMagicMouseMomentum = true;
    m_sh.blockTrackpadMomentum = false;
    m_s.blockMagicMouseMomentumWithNextZero = false;
}

double PVLMagicMouse::tapZoneLeft() const
{
    // Without a middle tap the left zone ends at 0.5 and the right one begins at 0.51, which
    // leaves a narrow strip between them.
    return flag(PVLFamilyFlag::mmSingleFingerMiddleTap) ? double(m_set->singleFingerTapLeft) : 0.5;
}

double PVLMagicMouse::tapZoneRight() const
{
    // The right setting counts from the middle of the surface: a value of 0.2 puts the border at
    // 0.7.
    return flag(PVLFamilyFlag::mmSingleFingerMiddleTap) ? m_set->singleFingerTapRight + 0.5 : 0.51;
}

// ---- lift

void PVLMagicMouse::liftReset()
{
    if (m_s.blockMagicMouseMomentumWithNextZero)
        makeMomentumBlockActive();
    PVLMouseTouchLiftReset(m_env, m_observer, m_s, m_sh, m_shared);
    m_env.resetCheckedForWindow();
    // Forgetting the last action lets the next touch repeat the same swipe, which
    // mm_2Fingers_Swipes refuses while lastAction still holds its type. A pinch (9) leaves a mark
    // of its own.
    m_s.lastAction = m_s.lastAction == 9 ? -2 : -3;
    m_s.mmFourFingerDown = false;
    m_s.threeFingersUsedForSwipe = false;
    m_sh.threeFingerDown = false;
    m_s.fourFingersDown = false;
    // A four-finger swipe tracked in this touch ends with it: its start must not carry
    // into the next touch, whose first frame would otherwise complete it.
    m_s.fourFingerSwipe = false;
    // mm_3fingers measures from here: three fingers that land within 0.12 seconds came down
    // together and are not taken for a tip tap.
    m_s.twoFingerTipTapTimeStart = now();
}

void PVLMagicMouse::mm_0fingers(double timestamp)
{
    liftReset();
    // Goes from more fingers to fewer and stops at the first match, because the fingers of a
    // three-finger tap seldom leave together and may also have left the traces of a smaller tap.
    if (mm_0Fingers_ThreeFingerTap() || mm_0Fingers_TwoFingerTap() || mm_0Fingers_TapAboveLogo() ||
        mm_0Fingers_OneFingerTaps(timestamp))
        return;
    m_s.taplock = false;
    m_s.lastTap = 0;
    // With a start time of 0 the duration test of the one-finger tap normally fails until
    // mm_1fingers notes a new start.
    m_s.singleFingerTouchTimestamp = 0;
}

// firstTap is the caller's own time stamp, so two- and three-finger taps are paired separately.
// The result tells the caller whether to record the tap in lastAction.
bool PVLMagicMouse::performTapOrDoubleTap(bool doubleTapUsed, qint64 single, qint64 twice, double& firstTap)
{
    bool ran;
    if (doubleTapUsed) {
        // Counted as ran: the single tap waits for a second one.
        m_env.performShortcutOrActionForGestureIDDelayedBy(single, m_set->systemDoubleClickTime);
        ran = true;
    } else {
        ran = fire(single);
    }
    if (std::abs(firstTap - now()) < m_set->systemDoubleClickTime) {
        m_env.stopDelayTimer();
        ran = fire(twice);
    } else {
        firstTap = now();
    }
    return ran;
}

bool PVLMagicMouse::mm_0Fingers_ThreeFingerTap()
{
    // The tap time was set by mm_3fingers when the fingers landed, so this limits how long they
    // may have stayed. The other terms reject a lift that ends a swipe, a four-finger touch, a tip
    // tap or a click.
    if (!flag(PVLFamilyFlag::mmThreeFingerTap) || elapsed(m_s.threeFingerTapTime) >= m_set->threeFingerRecognizeTime ||
        !(elapsed(m_s.magicThreeFingerSwipeTime) > 0.8 || m_s.lastAction == 1) ||
        elapsed(m_s.twoFingerSwipeTime) <= 0.4 || elapsed(m_s.mmFourFingerTime) <= 0.5 ||
        elapsed(m_s.twoFingerTipTapTimeRec) <= 0.8 || std::abs(m_s.clickTime - now()) <= 0.4)
        return false;
    m_s.taplock = false;
    const bool ran =
        performTapOrDoubleTap(flag(PVLFamilyFlag::isMMThreeFingerDoubleTapUsed), 9, 45, m_mm.firstMMThreeFingerTap);
    if (ran && m_s.lastAction != 9)
        m_s.lastAction = 1;
    m_s.lastTap = 0;
    // Returns true even if no action ran, so the same lift is not tried again as a two- or
    // one-finger tap.
    return true;
}

bool PVLMagicMouse::mm_0Fingers_TwoFingerTap()
{
    const double sinceTipTap = elapsed(m_s.tipTapTime);
    // The first contact may drift by less than 0.03 on each axis: from x 0.40 to 0.42 is still a
    // tap, to 0.44 is not. A lift between 0.23 and 0.6 seconds after a tip tap is rejected as
    // well.
    if (!flag(PVLFamilyFlag::magicMouse2FingerTap) || m_s.lastTap == kScrollMark ||
        elapsed(m_s.twoFingerTapTime) >= m_set->onetwoFingerRecognizeTime ||
        std::abs(m_mm.twoTap1PosStartX - m_mm.twoTap1PosEndX) >= 0.03 ||
        std::abs(m_mm.twoTap1PosStartY - m_mm.twoTap1PosEndY) >= 0.03 || elapsed(m_s.twoFingerSwipeTime) <= 0.5 ||
        elapsed(m_s.magicThreeFingerSwipeTime) <= 0.5 || elapsed(m_s.threeFingerTapTime) <= 0.8 ||
        elapsed(m_s.mmFourFingerTime) <= 0.5 || std::abs(m_s.clickTime - now()) <= 0.4 ||
        !(sinceTipTap > 0.6 || sinceTipTap < 0.23))
        return false;
    const bool ran =
        performTapOrDoubleTap(flag(PVLFamilyFlag::isMMTwoFingerDoubleTapUsed), 4, 44, m_mm.firstMMTwoFingerTap);
    if (ran && m_s.lastAction != 9)
        m_s.lastAction = 7;
    m_s.lastTap = 0;
    return true;
}

bool PVLMagicMouse::mm_0Fingers_TapAboveLogo()
{
    const float x = m_shared.mmSingleFingerTapPositionX, y = m_shared.mmSingleFingerTapPositionY;
    // The position is the one mm_1fingers stored for a fresh touch, and that touch must be less
    // than 0.2 seconds old.
    if (!(0.42f < x && x < 0.58f && y < 0.16f) || elapsed(m_s.tpSingleFingerTapTime) >= 0.2)
        return false;
    // Unlike the taps with more fingers, a miss here returns false, so the lift can still become
    // an ordinary one-finger tap.
    if (!fire(32))
        return false;
    if (m_s.lastAction != 9)
        m_s.lastAction = 32;
    m_s.lastTap = 0;
    return true;
}

bool PVLMagicMouse::mm_0Fingers_OneFingerTaps(double timestamp)
{
    const double sinceScroll = elapsed(m_s.lastScrollTime);
    // Normally 0.3 seconds must have passed since the last scroll event. During momentum scrolling
    // a gap between 0.03 and 0.1 seconds is enough, so a tap is possible while the page still
    // rolls.
    const bool scrollOver = sinceScroll > 0.3 || (m_momentumScrolling && sinceScroll > 0.03 && sinceScroll < 0.1);
    const double t = now();
    // The duration compares two frame time stamps, while the other terms compare values of now().
    // The two kinds of time must not be mixed, as they need not share a starting point.
    if (!(timestamp - m_s.singleFingerTouchTimestamp < 0.18) || !flag(PVLFamilyFlag::magicMouse1FingerTap) ||
        m_s.lastTap == kScrollMark || !scrollOver ||
        std::abs(m_s.oneFingerTapTime - t) >= m_set->onetwoFingerRecognizeTime ||
        std::abs(m_s.twoFingerTapTime - t) <= 0.3 || std::abs(m_s.clickTime - t) <= 0.4 ||
        std::abs(m_s.magicThreeFingerSwipeTime - t) <= 0.7 || std::abs(m_s.singleFingerSwipeTime - t) <= 0.7)
        return false;
    const auto recordClick = [&] {
        const QPointF p = m_env.pointerPosition();
        m_shared.recordLeftclickLocation(p.x(), p.y());
    };
    const double x = m_shared.singleFingerTapPosition;
    qint64 zone;
    if (x > tapZoneRight()) {
        zone = 3;
    } else if (x < tapZoneLeft()) {
        // This time stamp arms tap and drag: mm_1fingers starts dragging if the finger is back
        // within 0.25 seconds.
        m_shared.singleFingerTapTimeStamp = timestamp;
        zone = 2;
    } else {
        zone = 24;
    }
    recordClick();
    // The gesture of the zone has precedence; if nothing ran for it, the general one-finger tap
    // (1) is tried. Only if that fails too does the lift count as unhandled.
    if (!fire(zone)) {
        m_shared.singleFingerTapTimeStamp = timestamp;
        recordClick();
        if (!fire(1))
            return false;
    }
    PVLMouseTouchShared::tapHandled(m_s);
    return true;
}

// ---- one finger

void PVLMagicMouse::mm_1fingers(const MultitouchContact& c, double t)
{
    m_s.mmAllowTwoFingerClick = false;
    if (m_s.blockMagicMouseMomentumWithNextZero) {
        // This is the finger that remains after a swipe. Near the left or right edge it cancels
        // the pending momentum block; elsewhere it makes the block active at once, without waiting
        // for the lift.
        if (c.x < 0.05 || c.x > 0.91) {
            m_s.blockMagicMouseMomentumWithNextZero = false;
            m_s.allow2FScrollingBlockMM = false;
        } else {
            makeMomentumBlockActive();
        }
    }
    if (flag(PVLFamilyFlag::singleFingerMiddleClick))
        m_sh.lastXPosition = c.x;
    if (!m_s.oneFingerFirstTouch) {
        // Kept from the first frame of the touch; the tap test at the lift subtracts it to get the
        // duration.
        m_s.singleFingerTouchTimestamp = t;
        m_s.oneFingerFirstTouch = true;
    }
    // The value on entry is kept because the steps below change m_s.lastTap, while several of them
    // need to know what came before this frame.
    const int lastTap = m_s.lastTap;
    // The first one-finger frame after something else. Scrolling comes back, but the scroll event
    // tap is left alone while the touch is marked as scrolling.
    if (lastTap != 1) {
        m_s.twoFingerSwipe = false;
        m_mm.blockMomentum = false;
        m_env.reenableScrolling();
        if (lastTap != kScrollMark)
            m_env.enableEventTapScroll();
        if (m_s.lastAction == 9)
            m_s.lastAction = -2;
    }

    // Touchpad mode: the finger moves the pointer.
    if (m_s.touchpadMode) {
        const float px = m_shared.lastOneFingerPointX, py = m_shared.lastOneFingerPointY;
        m_shared.lastOneFingerPointX = c.x;
        m_shared.lastOneFingerPointY = c.y;
        // A new touch only stores its position; otherwise the pointer would jump by the distance
        // to where the last finger had left.
        if (lastTap != 0 && lastTap != kScrollMark) {
            const double dx = double(px) - c.x, dy = double(py) - c.y;
            // Until the finger has moved noticeably on both axes once, small shifts are taken for
            // trembling. After that every shift counts.
            if (m_shared.movedBefore || (std::abs(dx) > 0.0007 && std::abs(dy) > 0.0007)) {
                m_shared.movedBefore = true;
                // dx is the old position minus the new one: going from x 0.50 to 0.51 gives -0.01
                // and moves the pointer by +0.006. A rise in y by the same amount gives -0.015.
                if (c.size > 0.4)
                    m_env.moveTabletToXAndY(-0.6 * dx, 1.5 * dy);
            }
        }
    }

    // Tap and drag.
    if (flag(PVLFamilyFlag::dragging) && t - m_shared.singleFingerTapTimeStamp < 0.25 && !m_s.currentlyDragging) {
        m_env.enableEventTapMouseMoved();
        m_env.startDraggingWhenMouseMoves();
        m_s.currentlyDragging = true;
        return;
    }

    m_s.leftclick = m_set->leftRightClickRange > c.x;

    // Top touch.
    if (lastTap != 1 && !m_s.windowMoving && !m_s.windowResizing && c.y > 0.95) {
        fire(40);
        const qint64 action = m_env.getActionForGestureID(40);
        if (action == kToggleWindowMoving) {
            m_s.windowMoving = true;
            m_sh.startedByMagicMouse = true;
        } else if (action == kToggleWindowResizing) {
            m_s.windowResizing = true;
            m_sh.startedByMagicMouse = true;
        }
    }

    // Swipes go first, and a swipe that ran ends the frame before its finger can be recorded as a
    // tap or tip tap.
    if (mm_1Finger_Swipes(c))
        return;
    // A touch marked as scrolling may still swipe, but it records no tap and no tip tap.
    if (m_s.lastTap == kScrollMark)
        return;
    bool ended = false;
    mm_1Finger_TipTaps(c, ended);
    if (ended)
        return;

    // Clears the tracking of larger touches, so that fingers added later take new starting
    // positions instead of continuing from old ones.
    m_s.fourFingersDown = false;
    m_s.twoFingerDown = false;
    m_s.twoFingerSwipe = false;
    m_sh.threeFingerDown = false;
    m_s.threeFingerSwipe = false;
    m_s.threeFingersUsedForSwipe = false;

    // Tap recording.
    const int tap = m_s.lastTap;
    // A finger left over from a two- or three-finger touch (lastTap 2 or 3) records no tap. The
    // pause of 0.15 seconds covers fingers that leave one after the other.
    if (flag(PVLFamilyFlag::magicMouse1FingerTap) && (tap < 1 || tap > 3) &&
        std::abs(m_s.twoFingerTapTime - now()) > 0.15) {
        m_shared.mmSingleFingerTapPositionX = c.x;
        m_shared.mmSingleFingerTapPositionY = c.y;
        m_s.tpSingleFingerTapTime = now();
        if ((!m_set->usePartsForOne || insideActiveArea(c)) && c.size > m_set->tapPressure12 && tap != 1) {
            m_shared.singleFingerTapPosition = c.x;
            // Times less than 0.1 seconds apart belong to the same touch, so the earlier one
            // stays.
            if (std::abs(m_s.oneFingerTapTime - now()) > 0.1)
                m_s.oneFingerTapTime = double(m_s.tpSingleFingerTapTime);
        }
    }
    if (m_s.lastTap != kScrollMark)
        m_s.lastTap = 1;
}

bool PVLMagicMouse::mm_1Finger_Swipes(const MultitouchContact& c)
{
    if (m_s.touchpadMode || !flag(PVLFamilyFlag::magicMouse1FingerSwipes))
        return false;
    // The first frame only notes where the finger starts. After a swipe that ran, swipeLock has
    // the next frame begin a new one from its own position.
    if (!m_shared.singleFingerSwipe || m_shared.swipeLock) {
        m_shared.singleFingerSwipeXStart = c.x;
        m_shared.singleFingerSwipeYStart = c.y;
        m_shared.swipeLock = false;
        m_shared.singleFingerSwipe = true;
        return false;
    }
    if (elapsed(m_s.singleFingerSwipeTime) <= 0.28 || elapsed(m_s.twoFingerSwipeTime) <= 0.5 ||
        std::abs(m_s.magicThreeFingerSwipeTime - now()) <= 0.87 || std::abs(m_s.threeFingerTapTime - now()) <= 0.4)
        return false;
    static constexpr PVLSwipeTypes kSwipes{34, 33, 36, 35};
    const qint64 type = m_shared.singleFingerSwipeType(c, 0.2, 0.29, kSwipes);
    if (!type)
        return false;
    // Set before fire(), so a direction without an action also waits 0.28 seconds and takes a new
    // start, instead of firing again on each frame.
    m_s.singleFingerSwipeTime = now();
    m_shared.singleFingerSwipe = false;
    if (!fire(type))
        return false;
    m_shared.swipeLock = true;
    m_shared.singleFingerSwipeXStart = c.x;
    m_shared.singleFingerSwipeYStart = c.y;
    if (m_s.lastAction != 9)
        m_s.lastAction = 35;
    m_s.lastTap = 1;
    return true;
}

void PVLMagicMouse::mm_1Finger_TipTaps(const MultitouchContact& c, bool& ended)
{
    m_s.isOneFingerDown = true;
    m_s.mmFourFingerDown = false;
    // Arms tip taps once the finger presses firmly enough; a recorded two-finger tap disarms them
    // again.
    if (c.size >= m_set->mmTipTapSensitivity || m_set->useVerySensitiveTwoFingerTipTaps)
        m_shared.allowTipTap = true;
    const bool tipTaps = flag(PVLFamilyFlag::tipTaps);
    const int lastTap = m_s.lastTap;
    const bool resting = lastTap == 0 || lastTap == 2;
    // A remaining finger more than 0.15 away from the remembered place is not the one that was
    // resting, so the tip tap is locked.
    if (tipTaps && resting)
        m_s.tipTapLock = std::abs(double(c.x) - m_s.lastLocationX) > 0.15;
    if (m_shared.allowTipTap && tipTaps && lastTap != 1 && std::abs(m_s.tipTapTime - now()) < 0.22 && !m_s.tipTapLock &&
        lastTap != kScrollMark && std::abs(m_s.tipTapTimeStart - now()) > 0.1) {
        // A finger rests at x 0.6 and another touches briefly at 0.3: mm_2fingers sets leftTipTap
        // and the time, and when one finger is left within 0.22 seconds, 16 fires. A touch on the
        // right gives 17.
        if (fire(m_s.leftTipTap ? 16 : 17)) {
            m_s.tipTapTimeStart = now();
            if (m_s.lastAction != 9)
                m_s.lastAction = 8;
            m_s.lastTap = 1;
            ended = true;
            return;
        }
    }
    // The resting place is taken when the one-finger phase begins and not updated while it lasts;
    // mm_2fingers uses it to tell the two fingers apart.
    if (tipTaps && resting) {
        m_s.lastLocationX = c.x;
        m_s.lastLocationY = c.y;
        m_s.tipTapTimeStart = now();
    }
}

// ---- two fingers

void PVLMagicMouse::mm_2fingers(const MultitouchContact& a, const MultitouchContact& b)
{
    m_s.mmLastTwoFingerTouchTime = now();
    if (!(0.05 < a.x && a.x < 0.91 && 0.05 < b.x && b.x < 0.91))
        m_s.allow2FScrollingBlockMM = false;
    // While the touch goes on only the end position moves; a new one sets start and end alike.
    // Their difference is the drift that the two-finger tap checks at the lift.
    if (m_s.lastTap == 2) {
        m_mm.twoTap1PosEndX = a.x;
        m_mm.twoTap1PosEndY = a.y;
    } else {
        m_mm.twoTap1PosStartX = m_mm.twoTap1PosEndX = a.x;
        m_mm.twoTap1PosStartY = m_mm.twoTap1PosEndY = a.y;
        m_s.allowNew3SingleSwipe = true;
        m_s.threeFingerSwipeLeftFingerStarted = false;
        if (m_s.lastTap != kScrollMark)
            m_env.enableEventTapScroll();
    }
    mm_2Fingers_TopTouch(a, b);

    if (m_set->checkTwoFingerLeftRight2) {
        const bool aLeft = a.x < b.x;
        // Three frames add up the sizes and the fourth compares them, without adding its own. The
        // left side gets a bonus of 0.3: sums of 1.5 left and 1.7 right still count as left.
        if (++m_mm.sizeCounter < 4) {
            m_mm.leftSize += aLeft ? a.size : b.size;
            m_mm.rightSize += aLeft ? b.size : a.size;
        } else {
            m_s.leftclickAuto = m_mm.leftSize + 0.3f > m_mm.rightSize;
            m_mm.leftSize = m_mm.rightSize = 0;
            m_mm.sizeCounter = 0;
        }
    }

    mm_2Fingers_TipTaps(a, b);
    if (elapsed(m_s.mmFourFingerTime) > 0.8)
        m_s.twoFingerDown = true;

    // Arming two-finger tip taps.
    if (flag(PVLFamilyFlag::mmTwoFingerTipTaps)) {
        // A new touch, or one that has just fired tip tap 30, restarts the waiting time, so a
        // third finger has to land later than the first two.
        if (m_s.lastTap != 2 || m_s.lastAction == 30) {
            m_s.twoFingerTipTapTimeStart = now();
            m_s.lastAction = -1;
        }
        // Two contacts of size 0.7 or more arm the tip tap at once. Otherwise, without the very
        // sensitive setting, both must exceed 0.3 and one must lie above y 0.89.
        if (!m_s.allowTwoTipTap) {
            if (a.size >= 0.7f && b.size >= 0.7f)
                m_s.allowTwoTipTap = true;
            else if (m_set->useVerySensitiveTwoFingerTipTaps)
                m_s.allowTwoTipTap = !(m_s.lastTap == 2 && m_s.lastAction != 30);
            else
                m_s.allowTwoTipTap = a.size > 0.3f && b.size > 0.3f && (a.y > 0.89f || b.y > 0.89f);
        }
    }

    // One-finger tip taps: the second finger lands beside the resting one.
    if (a.size > m_set->mmTipTapSensitivity && b.size > m_set->mmTipTapSensitivity) {
        const double t = now();
        if (m_shared.allowTipTap && flag(PVLFamilyFlag::tipTaps) && m_s.lastTap != 2 &&
            std::abs(m_s.tipTapTimeStart - t) > 0.1) {
            if (m_s.lastTap == 1) {
                bool found = false;
                // The contact within 0.05 of the remembered place is the resting finger, and the
                // other one decides the side. If neither is close enough, found stays false and no
                // tip tap is noted.
                for (const MultitouchContact* f : {&a, &b}) {
                    const double d = std::hypot(f->x - m_s.lastLocationX, f->y - m_s.lastLocationY);
                    if (d < 0.05 && std::abs(a.x - b.x) < 0.7f && std::abs(a.y - b.y) < 0.23f)
                        found = true;
                    else
                        m_s.leftTipTap = m_s.lastLocationX > f->x;
                }
                if (found && std::abs(m_s.tipTapTime - t) > 0.1)
                    m_s.tipTapTime = t;
            }
        } else {
            m_s.twoFingerDown = false;
        }
    }

    // Two-finger tap recording.
    if (a.size > m_set->tapPressure12 && b.size > m_set->tapPressure12 && flag(PVLFamilyFlag::magicMouse2FingerTap) &&
        m_s.lastTap != 2 && m_s.lastTap != kScrollMark &&
        (!m_set->usePartsForTwo || (insideActiveArea(a) && insideActiveArea(b)))) {
        // Two fingers that remain from a three-finger touch are not a tap of their own: only
        // lastTap changes and no tap time is set.
        if (m_s.lastTap == 3) {
            m_s.lastTap = 2;
        } else if (!m_set->checkTwoFingerDistanceForMM2FingerTap || std::abs(a.y - b.y) < 0.15f) {
            // Noting the tap also disarms one-finger tip taps, so one pair of fingers cannot lead
            // to both gestures.
            if (std::abs(m_s.twoFingerTapTime - now()) > 0.09) {
                m_s.twoFingerTapTime = now();
                m_shared.allowTipTap = false;
            }
        }
    }

    m_s.threeFingersUsedForSwipe = false;
    m_sh.threeFingerDown = false;
    m_s.threeFingerSwipe = false;
    m_s.twoFingerDown = true;

    // Swipes and pinch have to run before lastTap becomes 2 below, because the pinch takes its
    // first distance while lastTap is something else.
    mm_2Fingers_Swipes(a, b);
    mm_2Fingers_Pinch(a, b);

    // The scroll mark survives this frame unless a gesture above replaced it, so a scrolling touch
    // does not turn into a tap at the lift.
    if (m_s.lastTap != kScrollMark) {
        if (a.size > m_set->mmTwoFingerClickPressure && b.size > m_set->mmTwoFingerClickPressure)
            m_s.mmAllowTwoFingerClick = true;
        m_s.lastTap = 2;
    }
}

// Sets the mode flags and ends the opposite mode; the toggle itself is left to the caller's
// fire(), which has to follow. Other actions are returned untouched.
qint64 PVLMagicMouse::startMovingOrResizingByTopTouch(qint64 type)
{
    // A touch that switches between moving and resizing ends the other mode first.
    const qint64 action = m_env.getActionForGestureID(type);
    const bool resize = action == kToggleWindowResizing;
    if (!resize && action != kToggleWindowMoving)
        return action;
    // With resizing chosen while moving is active, windowResizing becomes true, windowMoving
    // false, and action 70 ends the move.
    PVLRelaxed<bool>& starts = resize ? m_s.windowResizing : m_s.windowMoving;
    PVLRelaxed<bool>& ends = resize ? m_s.windowMoving : m_s.windowResizing;
    starts = true;
    m_sh.startedByMagicMouse = true;
    if (ends) {
        ends = false;
        m_env.performAction(resize ? kEndWindowMoving : kEndWindowResizing);
    }
    return action;
}

void PVLMagicMouse::mm_2Fingers_TopTouch(const MultitouchContact& a, const MultitouchContact& b)
{
    // Both fingers must lie above 0.9, since the lower of the two is tested. It counts on the
    // first two-finger frame only.
    if (m_s.lastTap == 2 || std::min(a.y, b.y) <= 0.9f)
        return;
    m_mm.twoFingerTopGesture = startMovingOrResizingByTopTouch(38);
    fire(38);
}

void PVLMagicMouse::mm_2Fingers_TipTaps(const MultitouchContact& a, const MultitouchContact& b)
{
    if (m_s.lastTap == 2)
        return;
    m_shared.singleFingerSwipe = false;
    m_s.fourFingersDown = false;
    m_s.mmFourFingerDown = false;
    m_s.tp2positionXLeft = std::min(a.x, b.x);
    m_s.tp2positionXRight = std::max(a.x, b.x);
    const float left = m_s.tp2positionXLeft;
    const bool leftMoved = std::abs(left - float(m_s.tp2lastLeftRightDistance)) > 0.1f;
    // Despite its name this holds the x of the left finger. A jump of more than 0.1 since the last
    // two-finger start means another pair of fingers, so no tip tap fires.
    m_s.tp2lastLeftRightDistance = left;
    if (m_s.lastTap < 0 || leftMoved || elapsed(m_s.twoFingerTipTapTimeRec) > 0.25 ||
        elapsed(m_s.threeFingerTouchLeftSwipeTime) <= 0.8)
        return;
    const float spread = std::abs(a.x - b.x);
    bool ran = false;
    // The number was set by mm_3fingers: 0 for a tap on the left, 1 on the right, 2 between the
    // fingers. A right tap needs resting fingers closer than 0.5, a middle tap more than 0.6
    // apart.
    switch (int(m_s.twoLeftTipTap)) {
    case 0:
        ran = fire(30);
        break;
    case 1:
        ran = spread < 0.5f && fire(31);
        break;
    case 2:
        ran = spread > 0.6f && fire(37);
        break;
    default:
        break;
    }
    if (ran) {
        m_s.lastTap = 2;
        if (m_s.lastAction != 9)
            m_s.lastAction = 30;
    }
}

void PVLMagicMouse::mm_2Fingers_Swipes(const MultitouchContact& a, const MultitouchContact& b)
{
    if (!flag(PVLFamilyFlag::magicMouse2FingerSwipes))
        return;
    float* pos = m_mm.twoFingerSwipePositionsMM;
    const float sumX = a.x + b.x, sumY = a.y + b.y;
    // The first frame stores where each finger and the sum of both began; movement is measured
    // from the next one on.
    if (!m_s.twoFingerSwipe) {
        m_s.twoFingerSwipe = true;
        pos[0] = a.x, pos[1] = a.y, pos[2] = b.x, pos[3] = b.y;
        m_s.twoFingerSwipeXStart = sumX;
        m_s.twoFingerSwipeYStart = sumY;
        return;
    }
    m_s.twoSwipeX = sumX;
    m_s.twoSwipeY = sumY;
    if (std::abs(a.y - b.y) >= 0.25f || distance(a, b) >= 0.7 ||
        std::abs(m_s.magicThreeFingerSwipeTime - now()) <= 0.87 || std::abs(m_s.threeFingerTapTime - now()) <= 0.4)
        return;
    bool horizontal = true;
    // For a finger lying flat the start moves along with it. dY becomes 0 and the horizontal
    // directions are off, so no swipe completes in this frame.
    if (m_set->flatLyingFingersMM2F && (a.majorAxis > 12.0f || b.majorAxis > 12.0f)) {
        m_s.twoFingerSwipeXStart = sumX;
        m_s.twoFingerSwipeYStart = sumY;
        horizontal = false;
    }
    const double s = m_set->swipeIntensity;
    const double dX = sumX - m_s.twoFingerSwipeXStart, dY = sumY - m_s.twoFingerSwipeYStart;
    const double aX = a.x - pos[0], aY = a.y - pos[1], bX = b.x - pos[2], bY = b.y - pos[3];
    struct Direction
    {
        bool wanted;
        qint64 type;
    };
    const bool flat = -s < dY && dY < s;
    const bool lion = horizontal && flat && flag(PVLFamilyFlag::mm2FingerSwipesOnLion);
    // Each finger has to cover the full distance, not just their sum. With an intensity of 0.1,
    // both moving 0.12 to the right with steady heights give type 6; one moving 0.24 alone gives
    // nothing.
    const Direction directions[] = {
        {lion && dX <= -s && aX <= -s && bX <= -s, 5},
        {lion && dX >= s && aX >= s && bX >= s, 6},
        {dY >= s && aY >= s && bY >= s, 7},
        {dY <= -s && aY <= -s && bY <= -s, 8},
    };
    for (const Direction& d : directions) {
        // The same direction does not repeat while lastAction still holds it, but the opposite one
        // can follow.
        if (!d.wanted || m_s.lastAction == d.type)
            continue;
        m_s.twoFingerSwipeTime = now();
        // Cleared even if nothing runs, so the next frame starts measuring again.
        m_s.twoFingerSwipe = false;
        if (!fire(d.type))
            continue;
        if (m_s.lastAction != 9) {
            m_s.lastAction = int(d.type);
            m_s.twoFingerSwipeXStart = sumX;
            m_s.twoFingerSwipeYStart = sumY;
        }
        // The momentum after the swipe is stopped later, when a finger or all of them leave.
        m_s.blockMagicMouseMomentumWithNextZero = true;
        m_s.lastTap = 2;
        return;
    }
}

void PVLMagicMouse::mm_2Fingers_Pinch(const MultitouchContact& a, const MultitouchContact& b)
{
    if (!flag(PVLFamilyFlag::zooming) || m_s.pauseZooming || elapsed(m_s.mmFourFingerTime) <= 0.5 ||
        elapsed(m_s.magicThreeFingerSwipeTime) <= 0.5)
        return;
    const float d = float(distance(a, b));
    if (m_set->checkZoomY && m_set->betterZoomingRecognition) {
        // The factor turns radians into degrees, so 1.57 becomes about 90. When a contact stands
        // upright within four degrees, the distance is refreshed but not judged, which avoids a
        // jump afterwards.
        const auto straight = [](float angle) {
            const double degrees = angle * 90.0 / (M_PI / 2);
            return 86 < degrees && degrees < 94;
        };
        if (straight(a.angle) || straight(b.angle)) {
            m_mm.lastDistance = d;
            return;
        }
    }
    // With this check on, fingers at nearly the same height are not pinching, as their distance
    // also changes when they merely spread sideways.
    if (m_set->checkZoomY && std::abs(a.y - b.y) < 0.1f) {
        m_s.lastTap = 2;
        return;
    }
    if (m_s.lastTap != 2) {
        m_mm.useKeyboardSensitivity = true;
        m_mm.lastDistance = d;
    }
    const float step = m_mm.useKeyboardSensitivity ? m_set->zoomSensitivityKeyboard : m_set->zoomSensitivityPA;
    const auto pinch = [&](qint64 type, PVLRelaxed<double>& lastTime) {
        if (elapsed(lastTime) > m_set->mmZoomRepeatDelay && fire(type)) {
            lastTime = now();
            // The value 9 marks a pinch; other handlers leave it standing so the mark lasts until
            // a lift or a one-finger frame clears it.
            m_s.lastAction = 9;
            m_s.lastTap = 2;
        }
    };
    // With a base of 0.50 and a step of 0.05, a distance of 0.44 gives 14 and becomes the new
    // base. The base moves even while the repeat delay holds the action back, so no steps pile up.
    if (m_mm.lastDistance > d + step) {
        m_mm.lastDistance = d;
        pinch(14, m_s.lastPinchInTime);
    } else if (m_mm.lastDistance < d - step) {
        m_mm.lastDistance = d;
        pinch(15, m_s.lastPinchOutTime);
    }
}

// ---- three fingers

void PVLMagicMouse::mm_3fingers(const MultitouchContact& a, const MultitouchContact& b, const MultitouchContact& c)
{
    const MultitouchContact three[3] = {a, b, c};
    // The left finger moving alone is checked first. Once it is recognised the frame ends, so the
    // same movement cannot count as a three-finger swipe.
    if (mm_3Fingers_LeftFingerSwipes(three))
        return;
    // Top touch.
    if (m_s.lastTap != 3 && std::min({a.y, b.y, c.y}) > 0.9f) {
        // Setting lastTap here means that later frames of this touch no longer reach the tap
        // recording, so a touch at the top is not a three-finger tap as well.
        m_s.lastTap = 3;
        m_mm.threeFingerTopGesture = startMovingOrResizingByTopTouch(39);
        fire(39);
        return;
    }
    const bool firstFrame = m_s.lastTap != 3;
    if (firstFrame) {
        m_env.enableEventTapScroll();
        // All three fingers came down almost together, which speaks for a tap with three fingers
        // and against a tip tap beside two resting ones.
        if (flag(PVLFamilyFlag::mmThreeFingerTap) && elapsed(m_s.twoFingerTipTapTimeStart) < 0.12)
            m_s.allowTwoTipTap = false;
        m_shared.singleFingerSwipe = false;
        m_s.fourFingersDown = false;
    }

    // Which side the third finger tapped beside two resting ones.
    if (firstFrame && flag(PVLFamilyFlag::mmTwoFingerTipTaps) &&
        (!flag(PVLFamilyFlag::mmThreeFingerTap) ||
         (elapsed(m_s.twoFingerTipTapTimeStart) > 0.12 && m_s.allowTwoTipTap)) &&
        elapsed(m_s.twoFingerTipTapTimeRec) > 0.1) {
        // With resting fingers at 0.3 and 0.7, a contact between 0.43 and 0.57 is a middle tap,
        // one below 0.17 a left tap and one above 0.83 a right tap. The loops give the middle
        // precedence over left, and left over right.
        const float L = m_s.tp2positionXLeft, R = m_s.tp2positionXRight, S = m_set->mm2TipTapSensitivity;
        int side = -1;
        for (const MultitouchContact& f : three)
            if (side < 0 && L + 0.13f < f.x && f.x < R - 0.13f && f.size >= S)
                side = 2;
        for (const MultitouchContact& f : three)
            if (side < 0 && f.x < L - 0.13f && f.size >= S)
                side = 0;
        for (const MultitouchContact& f : three)
            if (side < 0 && f.x > R + 0.13f && f.size >= S)
                side = 1;
        if (side >= 0) {
            m_s.twoLeftTipTap = side;
            // Starts the 0.25 seconds in which mm_2Fingers_TipTaps must see two fingers again.
            m_s.twoFingerTipTapTimeRec = now();
        }
    }

    // Tap reliability.
    bool weak = false;
    bool heightsApart = false;
    if (m_set->checkThreeFingerDistanceForMM3FingerTap) {
        if (m_set->mmThreeFingerClickSensitivityCheck && std::min({a.size, b.size, c.size}) <= 0.6f)
            weak = true;
        else if (std::abs(a.y - b.y) >= 0.23f || std::abs(b.y - c.y) >= 0.23f)
            heightsApart = true;
    }
    if (heightsApart) {
        m_sh.threeFingerDown = false;
    } else if (!weak) {
        // Three fingers left over from a four-finger touch do not count until 0.8 seconds after
        // it. A weak contact skips this branch and leaves both flags as they were.
        m_sh.threeFingerDown = elapsed(m_s.mmFourFingerTime) > 0.8;
        m_s.mmFourFingerDown = false;
    }
    m_s.twoFingerDown = false;
    m_s.twoFingerSwipe = false;

    mm_3Fingers_Swipes(three, weak);

    // Three-finger tap recording.
    if (m_s.lastTap != 3) {
        m_s.lastTap = 3;
        const bool sameHeight = !m_set->checkThreeFingerDistanceForMM3FingerTap ||
            (std::abs(a.y - b.y) < 0.23f && std::abs(b.y - c.y) < 0.23f);
        const bool inside = !m_set->usePartsForThree || (insideActiveArea(a) && insideActiveArea(b));
        const float p = m_set->tapPressure3;
        // The limit on the sum rejects a heavy hand: three contacts of 1.7 add up to 5.1 and are
        // no tap.
        if (sameHeight && inside && a.size > p && b.size > p && c.size > p && a.size + b.size + c.size < 5.0f &&
            std::abs(m_s.threeFingerTapTime - now()) > 0.15)
            m_s.threeFingerTapTime = now();
    }
}

bool PVLMagicMouse::mm_3Fingers_LeftFingerSwipes(const MultitouchContact* three)
{
    if (!flag(PVLFamilyFlag::mm3FingerSingleSwipes))
        return false;
    int left = 0;
    for (int i = 1; i < 3; ++i)
        if (three[i].x < three[left].x)
            left = i;
    double others = 0;
    for (int i = 0; i < 3; ++i)
        if (i != left)
            others += three[i].y;
    others /= 2;
    if (m_s.lastTap != 3 && m_s.lastTap != kScrollMark)
        m_s.allowNew3SingleSwipe = true;
    // The first frame stores the height of the left finger and the average height of the other
    // two, and decides nothing yet.
    if (!m_s.threeFingerSwipeLeftFingerStarted) {
        m_s.threeFingerSwipeLeftFingerPosition = three[left].y;
        m_s.threeFingerSwipeLeftFingerAverageOthers = others;
        m_s.threeFingerSwipeLeftFingerStarted = true;
        return false;
    }
    // The other two fingers have to stay where they were; if their average shifts by more than
    // 0.1, the whole hand is moving.
    if (std::abs(others - m_s.threeFingerSwipeLeftFingerAverageOthers) > 0.1)
        return false;
    const double d = m_s.threeFingerSwipeLeftFingerPosition - three[left].y;
    // Normally 0.8 seconds must pass between two such swipes. The reverse direction is exempt, so
    // 42 may directly follow 41 and the other way round.
    const bool fresh = elapsed(m_s.threeFingerTouchLeftSwipeTime) > 0.8 && m_s.allowNew3SingleSwipe;
    qint64 type = 0;
    if (d > 0.2 && (fresh || m_s.lastAction == 42))
        type = 41;
    else if (d < -0.2 && (fresh || m_s.lastAction == 41))
        type = 42;
    if (!type)
        return false;
    // The start is dropped whether or not an action runs, so the next frame measures from the
    // finger's new height.
    m_s.threeFingerSwipeLeftFingerStarted = false;
    m_s.lastAction = int(type);
    if (fire(type)) {
        m_s.allowNew3SingleSwipe = false;
        m_s.threeFingerTouchLeftSwipeTime = now();
        m_s.lastTap = 3;
    }
    return true;
}

void PVLMagicMouse::mm_3Fingers_Swipes(const MultitouchContact* three, bool weak)
{
    if (!flag(PVLFamilyFlag::magicMouse3FingerSwipes) || !(weak || m_sh.threeFingerDown))
        return;
    float* pos = m_mm.threeFingerSwipePositionsMM;
    float sumX = 0, sumY = 0;
    for (int i = 0; i < 3; ++i)
        sumX += three[i].x, sumY += three[i].y;
    // The first frame stores each finger as an x, y pair, which is why every() below reads pos[2 *
    // i + axis].
    if (!m_s.threeFingerSwipe) {
        m_s.threeFingerSwipe = true;
        for (int i = 0; i < 3; ++i)
            pos[2 * i] = three[i].x, pos[2 * i + 1] = three[i].y;
        m_mm.threeFingerSwipeXStart = sumX;
        m_mm.threeFingerSwipeYStart = sumY;
        return;
    }
    m_mm.threeSwipeX = sumX;
    m_mm.threeSwipeY = sumY;
    // threeFingersUsedForSwipe allows one swipe per touch; a lift or a frame with one or two
    // fingers releases it. The times keep the swipe away from gestures that have just ended.
    if (elapsed(m_s.magicThreeFingerSwipeTime) <= 0.3 || m_s.threeFingersUsedForSwipe ||
        elapsed(m_s.twoFingerSwipeTime) <= 0.5 || elapsed(m_s.mmFourFingerTime) <= 0.8 ||
        elapsed(m_s.threeFingerTouchLeftSwipeTime) <= 0.8)
        return;
    const double s = m_set->swipeIntensity;
    const double dX = sumX - m_mm.threeFingerSwipeXStart, dY = sumY - m_mm.threeFingerSwipeYStart;
    // True if all three fingers moved at least s along the axis, 0 for x and 1 for y. The sign
    // makes the same test serve both directions.
    const auto every = [&](int axis, int sign) {
        for (int i = 0; i < 3; ++i)
            if (sign * (double(axis ? three[i].y : three[i].x) - pos[2 * i + axis]) < s)
                return false;
        return true;
    };
    const bool flat = -s < dY && dY < s;
    const std::pair<bool, qint64> directions[] = {
        {flat && dX >= s && every(0, 1), 11},
        {flat && dX <= -s && every(0, -1), 10},
        {dY >= s && every(1, 1), 13},
        {dY <= -s && every(1, -1), 12},
    };
    for (const auto& [wanted, type] : directions) {
        if (!wanted)
            continue;
        // All of this is set before fire(), so a direction without an action uses up the swipe of
        // this touch too.
        m_s.magicThreeFingerSwipeTime = now();
        m_s.threeFingerSwipe = false;
        m_s.threeFingersUsedForSwipe = true;
        if (fire(type)) {
            m_s.blockMagicMouseMomentumWithNextZero = true;
            if (m_s.lastAction != 9)
                m_s.lastAction = 2;
            m_s.lastTap = 3;
            m_s.taplock = true;
        }
        return;
    }
}

// ---- four fingers

void PVLMagicMouse::mm_4fingers(const MultitouchContact* four)
{
    if (m_s.lastTap != 4) {
        m_s.threeFingerSwipe = false;
        m_s.mmFourFingerDown = true;
        m_s.lastTap = 4;
    }
    // Renewed on each handled frame, because the handlers for fewer fingers measure from it and
    // stay quiet while the hand is being lifted.
    m_s.mmFourFingerTime = now();
    if (!flag(PVLFamilyFlag::mm4FingerSwipes))
        return;
    float sumX = 0, sumY = 0;
    for (int i = 0; i < 4; ++i)
        sumX += four[i].x, sumY += four[i].y;
    if (!m_s.fourFingerSwipe) {
        // swipeStartTime holds the time of the last completed swipe, so a new one starts no sooner
        // than half a second after it.
        if (elapsed(m_s.swipeStartTime) > 0.5) {
            m_s.fourFingerSwipe = true;
            m_s.swipeXStart = sumX;
            m_s.swipeYStart = sumY;
        }
        return;
    }
    m_s.swipeX = sumX;
    m_s.swipeY = sumY;
    if (elapsed(m_s.swipeStartTime) <= 0.5 || m_s.fourFingersDown)
        return;
    const double dY = sumY - m_s.swipeYStart;
    // The limits apply to the sum of four heights: -0.26 is an average fall of 0.065 per finger,
    // 0.2 an average rise of 0.05.
    const qint64 type = dY <= -0.26 ? 26 : dY >= 0.2 ? 27 : 0;
    if (!type)
        return;
    // Blocks a further swipe until the lift or a frame with fewer fingers clears it. It is set
    // even if fire() runs nothing.
    m_s.fourFingersDown = true;
    m_s.swipeStartTime = now();
    m_s.fourFingerSwipe = false;
    if (fire(type)) {
        m_observer.swipeGestureDone();
        m_s.lastTap = 4;
    }
}

// ---- touch observer operations

void PVLMagicMouse::setIsRecordingMouseGesture(bool recording)
{
    // Read by yarrowMouseButtonUp, which ends a running drawing when an extra button is released.
    m_s.gestureDrawingStarted = recording;
}

void PVLMagicMouse::yarrowMouseButtonDown(const HIDMouse& mouse, quint64 button)
{
    const bool extraButtons = mouse.vendorID == kVendorWithExtraButtons &&
        (mouse.product.startsWith(QLatin1String("MX Master")) ||
         pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLEnableAdvancedMouseDetection")));
    // Buttons become gesture numbers from 1002 to 1254, so button 5 fires gesture 1005.
    if (extraButtons && button >= 2 && button <= 254) {
        m_env.postClickNotification(button);
        fire(1000 + qint64(button));
    }
    // A button press on any other mouse means the touch surface is no longer the device in use, so
    // its flags and the touchpad's are cleared.
    if (!(mouse.vendorID == 0x05AC && mouse.productID != 0x0304)) {
        m_sh.magicMouse = false;
        m_sh.touchpad = false;
        m_sh.magicTrackpadInUse = false;
        m_sh.touchingTP = 0;
        m_sh.lastTPTap = 0;
    }
}

void PVLMagicMouse::yarrowMouseButtonUp(const HIDMouse& mouse, quint64 button)
{
    if (mouse.vendorID != kVendorWithExtraButtons || button < 2 || button > 254)
        return;
    m_env.postClickNotification(button);
    // The release of any button in the range ends the drawing; it need not be the button that
    // started it.
    if (m_s.gestureDrawingStarted)
        m_env.performAction(kStopRecordingDrawing);
}

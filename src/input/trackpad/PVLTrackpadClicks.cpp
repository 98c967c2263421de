// The button of trackpads with a mechanical button: the two- to five-finger clicks, the
// clicks in the bottom corners, and the middle or right button held from the press to
// the release when a click's trigger runs "Middle Click" or "Right Click". Runs on the
// devices' delivery thread after the pipeline's debounce.

#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"
#include "input/trackpad/PVLTouchEnvironment.h"
#include "input/trackpad/PVLTrackpadGestures.h"

#include <cmath>

namespace {

constexpr qint64 kFiveFingerClick = 141;
constexpr qint64 kFourFingerClick = 121;
constexpr qint64 kThreeFingerClick = 112;
constexpr qint64 kTwoFingerClick = 174;
constexpr qint64 kCornerClickBottomLeft = 157;
constexpr qint64 kCornerClickBottomRight = 158;

// The predefined actions a click's trigger may run that hold a button instead.
constexpr qint64 kMiddleClickAction = 1;
constexpr qint64 kRightClickAction = 4;

// How long a three-finger press waits for the event tap to see a three-finger right
// click first.
constexpr double kThreeFingerRightClickWait = 0.015;

// Two fingers closer than this (normalised) click as two fingers.
constexpr double kTwoFingerClickSpread = 0.4;

} // namespace

void PVLTrackpadGestures::buttonStateChanged(int state)
{
    enter(Button);
    TrackpadGestureState& s = *m_state;
    s.rightTipTapActive = false;
    s.leftTipTapActive = false;
    s.lastThreeFingerTouch = 0;
    if (state == 1)
        buttonPressed();
    else
        buttonReleased();
}

bool PVLTrackpadGestures::holdsSyntheticButton() const
{
    return m_state && (m_state->lastClickMiddleclick || m_state->lastWasRightClick);
}

void PVLTrackpadGestures::holdMiddleButton(bool cadClick)
{
    if (cadClick && settings().useCADClickN)
        m_env.enableEventTapMouseMoved();
    m_observer->noMiddleClick();
    // Marked before the press is posted, so that its release always passes the debounce.
    m_state->lastClickMiddleclick = true;
    m_env.middleMouseDown();
}

void PVLTrackpadGestures::buttonPressed()
{
    TrackpadGestureState& s = *m_state;
    m_observer->justClicked();
    if (m_observer->getLastTap() == 5) {
        report(kFiveFingerClick);
        return;
    }
    if (m_observer->fourFingerDown()) {
        if (m_env.getActionForGestureID(kFourFingerClick) == kMiddleClickAction) {
            holdMiddleButton(false);
            return;
        }
        report(kFourFingerClick);
    } else if (m_observer->getThreeFinger()) {
        // The event tap on the main thread may still record a three-finger right click.
        pvl::clock().sleepFor(kThreeFingerRightClickWait);
        if (m_env.threeFingerRightClicked()) {
            // The right click took the press.
        } else if (inUse(PVLFamilyFlag::clickSwipesUsed)) {
            // The click fires on release unless a click-swipe takes the press.
            s.performThreeFingerClick = true;
        } else if (m_env.getActionForGestureID(kThreeFingerClick) == kMiddleClickAction) {
            holdMiddleButton(true);
            return;
        } else {
            report(kThreeFingerClick);
        }
    } else if (m_shared->lastTPTap == 2 &&
               std::hypot(s.twoFingerForceClickFinger1X - s.twoFingerForceClickFinger2X,
                          s.twoFingerForceClickFinger1Y - s.twoFingerForceClickFinger2Y) < kTwoFingerClickSpread) {
        const qint64 action = m_env.getActionForGestureID(kTwoFingerClick);
        s.tpTwoFingerClickTime = now();
        if (action == kMiddleClickAction) {
            holdMiddleButton(true);
            return;
        }
        if (action == kRightClickAction) {
            s.lastWasRightClick = true;
            m_env.rightMouseDown();
            m_observer->justClicked();
        } else {
            report(kTwoFingerClick);
        }
    }
    tp_cornerClicks();
}

void PVLTrackpadGestures::tp_cornerClicks()
{
    const int fingers = m_shared->lastTPTap;
    if (fingers != 0 && fingers != 1)
        return;
    const double x = m_shared->lastXPosition;
    const double y = m_shared->lastYPosition;
    qint64 type = 0;
    if (inUse(PVLFamilyFlag::trackpadCornerClickBottomLeft) && y < 0.1 && x < 0.07)
        type = kCornerClickBottomLeft;
    else if (inUse(PVLFamilyFlag::trackpadCornerClickBottomRight) && y < 0.1 && x > 0.93)
        type = kCornerClickBottomRight;
    if (type == 0)
        return;
    report(type);
    m_state->lastCornerClickTime = now();
}

void PVLTrackpadGestures::buttonReleased()
{
    TrackpadGestureState& s = *m_state;
    if (s.lastWasRightClick.exchange(false))
        m_env.rightMouseUp();
    if (s.lastClickMiddleclick.exchange(false))
        m_env.middleMouseUp();
    else if (s.performThreeFingerClick.exchange(false))
        report(kThreeFingerClick);
}

#pragma once

#include "input/trackpad/TrackpadGestureState.h"
#include "platform/core/Clock.h"
#include "platform/multitouch/MultitouchContact.h"

#include <QString>

#include <functional>
#include <mutex>

// The trigger types of a one-finger swipe up, down, right and left.
struct PVLSwipeTypes
{
    qint64 up, down, right, left;
};

// The touch state that the Magic Mouse and the Siri Remote recognisers keep beside the
// trackpad input's recognition state (TrackpadGestureState, which they share with the
// trackpad recognisers): the one-finger tap, swipe and pointer-move memory. The two
// devices deliver on threads of their own, so every field is atomic.
struct PVLMouseTouchShared
{
    PVLRelaxed<float> singleFingerTapPosition;
    PVLRelaxed<float> mmSingleFingerTapPositionX;
    PVLRelaxed<float> mmSingleFingerTapPositionY;
    PVLRelaxed<double> singleFingerTapTimeStamp; // frame time
    PVLRelaxed<double> lastLeftclickLocationX;
    PVLRelaxed<double> lastLeftclickLocationY;
    PVLRelaxed<bool> singleFingerSwipe;
    PVLRelaxed<bool> swipeLock;
    PVLRelaxed<float> singleFingerSwipeXStart;
    PVLRelaxed<float> singleFingerSwipeYStart;
    PVLRelaxed<bool> movedBefore;
    PVLRelaxed<float> lastOneFingerPointX;
    PVLRelaxed<float> lastOneFingerPointY;
    PVLRelaxed<bool> allowTipTap;

    // The direction of a one-finger swipe from its start: up or down once the vertical
    // distance passes `vertical` (tested first, so a diagonal is vertical), else right or
    // left past `horizontal`; 0 for none.
    qint64 singleFingerSwipeType(const MultitouchContact& c, double vertical, double horizontal,
                                 const PVLSwipeTypes& types) const
    {
        const double dy = double(c.y) - singleFingerSwipeYStart;
        const double dx = double(c.x) - singleFingerSwipeXStart;
        if (dy > vertical)
            return types.up;
        if (dy < -vertical)
            return types.down;
        if (dx > horizontal)
            return types.right;
        if (dx < -horizontal)
            return types.left;
        return 0;
    }

    // Where the pointer was at the last left (or plain) one-finger tap, for tap-and-drag.
    void recordLeftclickLocation(double x, double y)
    {
        lastLeftclickLocationX = x;
        lastLeftclickLocationY = y;
    }

    // A one-finger tap ran: its touch is over.
    static void tapHandled(TrackpadGestureState& s)
    {
        if (s.lastAction != 9)
            s.lastAction = 6;
        s.lastTap = 0;
        s.singleFingerTouchTimestamp = 0;
    }

    // The pending firing of the follow-up named trigger after the fingers lift: one
    // cancellable delayed closure for both recognisers.
    void scheduleNamedTrigger(double delay, std::function<void()> fire)
    {
        std::lock_guard lock(m_namedMutex);
        namedTriggerCancellableBlock.cancel();
        namedTriggerCancellableBlock = pvl::clock().callAfter(delay, std::move(fire));
    }
    void cancelNamedTrigger()
    {
        std::lock_guard lock(m_namedMutex);
        namedTriggerCancellableBlock.cancel();
    }
    bool namedTriggerPending() const
    {
        std::lock_guard lock(m_namedMutex);
        return namedTriggerCancellableBlock.isValid();
    }

private:
    mutable std::mutex m_namedMutex;
    pvl::Timer namedTriggerCancellableBlock;
};

class PVLGestureObserver;
class PVLMouseTouchEnvironment;
struct PVLTrackpadSharedState;

// The part of a lift that the Magic Mouse and the Siri Remote share: the follow-up
// named trigger is scheduled, the repeat timer stops, window moving and resizing, a
// drawing and a tap-drag end, a held app switcher lets go of the command key, and the
// tap, swipe and two-finger marks are cleared.
void PVLMouseTouchLiftReset(PVLMouseTouchEnvironment& env, PVLGestureObserver& observer, TrackpadGestureState& s,
                            PVLTrackpadSharedState& sh, PVLMouseTouchShared& shared);

/*
 * Brings the touch state back to rest when the fingers lift, ending what a gesture still holds
 * open. The marks are spread over three state objects, and the end actions go out through the
 * environment at once, while a follow-up named trigger waits on a timer.
 */
#include "input/mouse/PVLMouseTouchShared.h"

#include "input/mouse/PVLMouseTouchEnvironment.h"
#include "input/trackpad/PVLContactPipeline.h"
#include "input/trackpad/PVLGestureObserver.h"

namespace {

// Actions run directly by number.
constexpr qint64 kEndDrag = 66;
constexpr qint64 kEndWindowMoving = 70;
constexpr qint64 kEndWindowResizing = 72;
constexpr qint64 kStopRecordingDrawing = 161;
constexpr quint64 kCommandKeyMask = 0x100000;

} // namespace

void PVLMouseTouchLiftReset(PVLMouseTouchEnvironment& env, PVLGestureObserver& observer, TrackpadGestureState& s,
                            PVLTrackpadSharedState& sh, PVLMouseTouchShared& shared)
{
    sh.lastTPTap = 0;
    s.startedByGesture = false;
    s.threeFingerSwipeLeftFingerStarted = false;
    s.oneFingerFirstTouch = false;
    s.mmAllowTwoFingerClick = false;

    const QString named = observer.namedTrigger();
    if (!named.isEmpty()) {
        // The closure runs after this call has returned, so it keeps its own copy of the name but
        // plain pointers: environment and observer must outlive the delay. Scheduling cancels a
        // firing still pending.
        PVLMouseTouchEnvironment* e = &env;
        PVLGestureObserver* o = &observer;
        shared.scheduleNamedTrigger(observer.noTouchTimeout(), [e, o, named] {
            e->triggerNamedTrigger(named);
            o->clearNamedTrigger();
        });
    }
    observer.stopRepeatTimer();

    // Tested before the flags are cleared below; a second lift then ends neither moving nor
    // resizing again.
    if (s.windowMoving)
        env.performAction(kEndWindowMoving);
    if (s.windowResizing)
        env.performAction(kEndWindowResizing);
    if (s.gestureDrawingStarted)
        env.performAction(kStopRecordingDrawing);
    s.windowMoving = false;
    s.windowResizing = false;
    sh.startedByMagicMouse = false;
    sh.magicMouse = false;
    // Command is released only when this mark says a gesture holds it.
    if (s.cmdTabOn2) {
        env.upThemAll(kCommandKeyMask);
        env.noCmdTab();
        s.cmdTabOn2 = false;
    }
    if (s.currentlyDragging) {
        env.performAction(kEndDrag);
        s.currentlyDragging = false;
    }
    env.enableEventTapScroll();
    shared.movedBefore = false;
    shared.allowTipTap = false;
    s.allowTwoTipTap = false;
    shared.singleFingerSwipe = false;
    s.threeFingerSwipe = false;
    s.twoFingerSwipe = false;
    s.twoFingerDown = false;
    shared.swipeLock = true;
}

/*
 * Holds the recognisers' state as one struct of independent atomic values, generated from a single
 * table. Each row gives a field's type, its name and the rule by which it is started and reset;
 * the struct expands the table into members, and its two methods expand it again into assignments,
 * so the three cannot drift apart. Data passes between threads one field at a time, through
 * plain-looking reads and assignments that are relaxed atomic operations underneath. A new object
 * holds zeros, and initialise() has to run before the starting values that are not zero can be
 * relied on.
 */
#pragma once

#include "input/trackpad/TrackpadGestureState_Fingers.h"

#include <atomic>

// A value that one thread writes and others read without a lock: the delivery thread
// of the multitouch devices writes most fields, the main thread reads them from the
// event taps and writes a few (clicks, deferred resets). Relaxed order: each field is
// a value on its own, as no reader relies on seeing two fields change together.
template <typename T> class PVLRelaxed
{
public:
    // The default argument gives each field a defined value, 0 or false, from the moment the
    // object exists, so a read before initialise() is not a read of garbage. Being constexpr, it
    // also lets an object with static storage be set up before any dynamic initialisation runs.
    // Setting the first value is not an atomic operation, though: the object must be fully
    // constructed before another thread is given access to it. The constructor is implicit, so a
    // plain value can initialise a field, as in PVLRelaxed<int> count = 5.
    constexpr PVLRelaxed(T v = T{}) : m_v(v) { }
    // Without copying, a field cannot be duplicated by accident into a second atomic that no
    // longer follows the first. It shows at the call site: auto t = state.clickTime asks for a
    // copy of the wrapper and does not compile, while double t = state.clickTime reads the value.
    // The rule spreads to the struct that holds the fields, which can be neither copied nor moved.
    // Code that wants a snapshot has to read the fields it needs one by one, and those reads may
    // straddle a write by another thread.
    PVLRelaxed(const PVLRelaxed&) = delete;
    // Assigning one field to another of the same type picks this deleted overload, although the
    // right side could convert to its value. So state.firstSucTap = state.secondSucTap is refused,
    // and the caller has to name the value, as in state.firstSucTap = double(state.secondSucTap).
    // That spelling makes visible that two separate steps happen, a load and then a store. If
    // another thread changes the source between them, the target receives the older value.
    PVLRelaxed& operator=(const PVLRelaxed&) = delete;
    // Each use of a field as a value is a new load, so a condition that names the same field twice
    // may see two different values; copy it into a local first when both tests must agree. A load
    // never returns a half-written value, and later loads of one field by one thread do not step
    // back to an older value. Nothing is promised across fields: if a thread stores a time and
    // then sets a flag, a reader may see the flag set and still get the old time.
    operator T() const { return m_v.load(std::memory_order_relaxed); }
    // The argument is converted to the field's type before it is stored: 2.7 given to an int field
    // is kept as 2, and any number other than 0 given to a bool field becomes true. There are no
    // compound operators, so a counter would be written as x = x + 1, which is a load followed by
    // a store. If the field holds 5 and another thread stores 0 in between, the result is 6 and
    // the 0 is lost. Such a pattern is sound only while one thread alone writes the field.
    PVLRelaxed& operator=(T v)
    {
        // The order is spelled out because a plain assignment to a std::atomic would use the
        // sequentially consistent order, which may cost a barrier on each write. The relaxed store
        // makes this one value visible to other threads and says nothing about what was written
        // before it. A field that is to announce that other data is ready would need a release
        // store here and an acquire load on the reading side; turning only one of the two into the
        // stronger form would not be enough.
        m_v.store(v, std::memory_order_relaxed);
        // Gives back the field and not the stored value, unlike std::atomic. Using the result as a
        // value therefore loads the field again, and that load may already return what another
        // thread has stored since. Chaining over two fields of the same type, as in a = b = true,
        // does not compile: the inner assignment yields a field, and the outer one then meets the
        // deleted copy assignment. Write the two assignments separately.
        return *this;
    }
    // Stores the new value and returns the previous one in a single indivisible step, the only
    // combined read and write offered here. It suits a flag that must be consumed once: if the
    // field is true and two threads both call exchange(false), one gets true and the other gets
    // false. With a read followed by an assignment, both could read true and both would act. The
    // relaxed order does not weaken this; it only means that the winner learns nothing about other
    // fields the setting thread wrote earlier.
    T exchange(T v) { return m_v.exchange(v, std::memory_order_relaxed); }

private:
    // Private, so that each access goes through the members above and gets the relaxed order;
    // direct use with the default operators would silently pick the stronger one. T has to be
    // trivially copyable, which the double, float, int and bool of the rows are. Reading without a
    // lock also depends on T being small enough for the processor's own atomic instructions: for a
    // large struct, std::atomic may fall back on an internal lock, and an event tap could then
    // wait for the delivery thread.
    std::atomic<T> m_v;
};

// The fields of the recognition state, one row each: X(type, name, reset).
//   Now      the reset and the creation set it to the current time;
//   Reset    the reset sets it to the current time, the creation to 0;
//   Start    the creation sets it to the current time, the reset leaves it;
//   Zero     the reset clears it (0, NO);
//   Keep     the reset leaves it.
// Times are seconds on the program's clock, positions normalised trackpad coordinates.
#define PVL_GESTURE_STATE_FIELDS(X)                                                                                    \
    /* time stamps shared between recognisers */                                                                       \
    X(double, clickTime, Now)                                                                                          \
    X(double, threeFingerTime, Now)                                                                                    \
    X(double, swipeStartTime, Now)                                                                                     \
    X(double, fiveFingerSwipeStartTime, Now)                                                                           \
    X(double, lastScrollTime, Now)                                                                                     \
    X(double, twoFingerSwipeTime, Now)                                                                                 \
    X(double, magicThreeFingerSwipeTime, Now)                                                                          \
    X(double, threeFingerTouchLeftSwipeTime, Now)                                                                      \
    X(double, singleFingerSwipeTime, Now)                                                                              \
    X(double, tipTapTime, Now)                                                                                         \
    X(double, tipTapTimeStart, Now)                                                                                    \
    X(double, twoFingerTapTime, Now)                                                                                   \
    X(double, mmFourFingerTime, Now)                                                                                   \
    X(double, touchpadFingerDownTime, Now)                                                                             \
    X(double, twoFingerTipTapTimeStart, Now)                                                                           \
    X(double, twoFingerTipTapTimeRec, Now)                                                                             \
    X(double, threeFingerTipTapTimeStart, Now)                                                                         \
    X(double, threeFingerTipTapTimeRec, Now)                                                                           \
    X(double, tpThumbTime, Now)                                                                                        \
    X(double, clickBlockTime, Now)                                                                                     \
    X(double, lastTwoFingerTime, Now)                                                                                  \
    X(double, lastSucTapPerformed, Reset)                                                                              \
    X(double, lastPinchInTime, Reset)                                                                                  \
    X(double, lastPinchOutTime, Reset)                                                                                 \
    X(double, lastCornerClickTime, Keep)                                                                               \
    X(double, lastEdgeTapTime, Keep)                                                                                   \
    X(double, lastTimeMoreThanOneFingersTouchedTheTrackpad, Start)                                                     \
    X(double, tpTwoFingerClickTime, Start)                                                                             \
    X(double, f3PinchTriggerTime, Keep) /* frame time */                                                               \
    X(double, f4PinchTriggerTime, Keep) /* frame time */                                                               \
    X(double, f5PinchTriggerTime, Keep) /* frame time */                                                               \
    /* taps: times, places and double-tap memory */                                                                    \
    X(double, fiveFingerTapTime, Now)                                                                                  \
    X(double, fourFingerTapTime, Now)                                                                                  \
    X(double, threeFingerTapTime, Now)                                                                                 \
    X(double, oneFingerTapTime, Now)                                                                                   \
    X(double, tpSingleFingerTapTime, Now)                                                                              \
    X(double, lastTwoFingerTPTapTime, Reset)                                                                           \
    X(double, last4TouchTime, Reset)                                                                                   \
    X(double, lastThreeFingerTouch, Keep)                                                                              \
    X(double, tpTwoFingerTapTime, Keep)                                                                                \
    X(double, twoFingerTPTapFaultTime, Keep)                                                                           \
    X(double, tp2FingerFirstContactTime, Keep)                                                                         \
    X(double, tp2FingerFirstContactX, Keep)                                                                            \
    X(double, tp2FingerFirstContactY, Keep)                                                                            \
    X(double, firstTPFourFingerTap, Keep)                                                                              \
    X(double, firstTPThreeFingerTap, Keep)                                                                             \
    X(double, firstTPTwoFingerTapTime, Keep)                                                                           \
    X(double, fiveFingerTapMouseX, Zero)                                                                               \
    X(double, fiveFingerTapMouseY, Zero)                                                                               \
    X(float, tpSingleFingerTapPositionX, Zero)                                                                         \
    X(float, tpSingleFingerTapPositionY, Zero)                                                                         \
    X(double, min3FX, Keep)                                                                                            \
    X(double, max3FX, Keep)                                                                                            \
    X(double, min3FY, Keep)                                                                                            \
    X(double, max3FY, Keep)                                                                                            \
    X(double, firstMin3FX, Keep)                                                                                       \
    X(double, firstMax3FX, Keep)                                                                                       \
    X(double, firstMin3FY, Keep)                                                                                       \
    X(double, firstMax3FY, Keep)                                                                                       \
    X(double, tpLastAverageThreeFingerYPosition, Zero)                                                                 \
    X(bool, threeFingerTapPressureReached, Keep)                                                                       \
    X(bool, threeFingerTapsRecorded, Keep)                                                                             \
    X(bool, disableTwoFingerTapUntilNextRound, Keep)                                                                   \
    X(bool, block4FingerTapSquenceUntilNextRound, Keep)                                                                \
    X(bool, disableFourFingerTapDueToVelocity, Keep)                                                                   \
    X(bool, disableThreeFingerTapDueToVelocity, Keep)                                                                  \
    X(bool, allowFourFingerTap, Keep)                                                                                  \
    /* custom tap sequence */                                                                                          \
    X(double, firstSucTap, Keep)                                                                                       \
    X(double, secondSucTap, Keep)                                                                                      \
    X(double, thirdSucTap, Keep)                                                                                       \
    X(double, fourthSucTap, Keep)                                                                                      \
    X(double, firstSucTapX, Keep)                                                                                      \
    X(int, firstSucTapPosition, Keep)                                                                                  \
    X(int, secondSucTapPosition, Keep)                                                                                 \
    X(int, thirdSucTapPosition, Keep)                                                                                  \
    /* per-touch gesture flags */                                                                                      \
    X(int, lastAction, Zero)                                                                                           \
    X(bool, oneFingerFirstTouch, Keep)                                                                                 \
    X(bool, currentlyDragging, Keep)                                                                                   \
    X(bool, rightTipTapActive, Keep)                                                                                   \
    X(bool, leftTipTapActive, Keep)                                                                                    \
    X(bool, twoFingerTPSwipe, Keep)                                                                                    \
    X(double, twoFingerSwipeXStart, Zero)                                                                              \
    X(double, twoFingerSwipeYStart, Zero)                                                                              \
    X(bool, fiveFingerSwipe, Zero)                                                                                     \
    X(bool, fourFingerSwipe, Keep)                                                                                     \
    X(bool, threeFingerSwipeLeftFingerStartedTP, Keep)                                                                 \
    X(bool, f3PinchActive, Keep)                                                                                       \
    X(bool, f4PinchActive, Keep)                                                                                       \
    X(bool, f5PinchActive, Keep)                                                                                       \
    X(bool, blockTwoFingerTPSwipeUntilFingersLifted, Keep)                                                             \
    X(bool, aTipTapHasBeenDoneAfterStartingIt, Keep)                                                                   \
    X(bool, allowTwoTipTap, Keep)                                                                                      \
    X(bool, allowThreeTipTap, Keep)                                                                                    \
    X(bool, fourFingerTouchTP, Zero)                                                                                   \
    X(bool, fourFingersDown, Keep)                                                                                     \
    X(bool, threeFingerSwipeSI, Keep)                                                                                  \
    X(bool, allowThreeFingerSwipeSI, Keep)                                                                             \
    X(bool, taplock, Zero)                                                                                             \
    X(bool, startedTwoFingerSwipeOnEdge, Zero)                                                                         \
    X(bool, startedTwoFingerSwipeOnBottomEdge, Zero)                                                                   \
    X(bool, startedTwoFingerSwipeOnTopEdge, Zero)                                                                      \
    X(bool, startedTwoFingerSwipeOnRightEdge, Zero)                                                                    \
    X(bool, startedTwoFingerSwipeOnLeftEdge, Zero)                                                                     \
    X(bool, preFilterStartedTwoFingerSwipeOnEdge, Zero)                                                                \
    X(bool, twoFingerSwipe, Keep)                                                                                      \
    X(bool, twoFingerDown, Zero)                                                                                       \
    X(bool, threeFingerSwipe, Keep)                                                                                    \
    X(bool, threeFingerSwipeLeftFingerStarted, Keep)                                                                   \
    X(bool, threeFingersUsedForSwipe, Keep)                                                                            \
    X(bool, performThreeFingerClick, Keep)                                                                             \
    X(bool, lastThumbFilteredTapWasZero, Zero)                                                                         \
    X(double, fixedMouseX, Zero)                                                                                       \
    X(double, fixedMouseY, Zero)                                                                                       \
    /* window moving and resizing by gesture */                                                                        \
    X(bool, windowMoving, Keep)                                                                                        \
    X(bool, windowResizing, Keep)                                                                                      \
    X(bool, startedByGesture, Keep)                                                                                    \
    X(bool, startedByModifiers, Zero)                                                                                  \
    /* force clicks */                                                                                                 \
    X(double, lastForce, Keep)                                                                                         \
    X(bool, reachedLightForceTreshold, Keep)                                                                           \
    X(bool, reachedStrongForceTreshold, Keep)                                                                          \
    X(bool, forceClickTrigger, Keep)                                                                                   \
    X(bool, strongForceClickTrigger, Keep)                                                                             \
    X(int, forceClickHardestFinger, Keep)                                                                              \
    X(double, lastForceTouchTime, Keep)                                                                                \
    X(double, lastStrongForceTouchClickTime, Keep)                                                                     \
    X(bool, systemResponseDisabled, Keep)                                                                              \
    /* momentum scrolling */                                                                                           \
    X(bool, blockTrackpadMomentumWithNextZero, Keep)                                                                   \
    X(bool, blockMagicMouseMomentum, Keep)                                                                             \
    X(bool, blockMagicMouseMomentumWithNextZero, Keep)                                                                 \
    /* what the click decision and the scroll block read */                                                            \
    X(double, twoFingerForceClickFinger1X, Keep)                                                                       \
    X(double, twoFingerForceClickFinger1Y, Keep)                                                                       \
    X(double, twoFingerForceClickFinger2X, Keep)                                                                       \
    X(double, twoFingerForceClickFinger2Y, Keep)                                                                       \
    X(double, twoFingerClickStartX, Keep)                                                                              \
    X(double, twoFingerClickStartY, Keep)                                                                              \
    X(double, clickBlockDistance, Zero)                                                                                \
    X(double, clickBlockY, Zero)                                                                                       \
    X(double, middleclickX, Zero)                                                                                      \
    X(double, middleclickY, Zero)                                                                                      \
    X(bool, nextRoundForceMiddleClickStopIfNecessary, Zero)                                                            \
    X(bool, nextRoundSwipeGestureDone, Keep)                                                                           \
    X(bool, pauseZooming, Zero)                                                                                        \
    X(bool, allow3SwipeOnlyWith3Fingers, Zero)                                                                         \
    X(bool, systemThreeFingerHorizEnabled, Keep)                                                                       \
    X(bool, touchpadMode, Zero)                                                                                        \
    X(bool, siriTouchpadMode, Zero)                                                                                    \
    X(bool, cmdTabOn2, Keep)                                                                                           \
    /* the Magic Mouse recogniser's side (written by the mouse input) */                                               \
    X(int, lastTap, Zero)                                                                                              \
    X(bool, mmFourFingerDown, Zero)                                                                                    \
    X(bool, isOneFingerDown, Keep)                                                                                     \
    X(double, mmLastTwoFingerTouchTime, Keep)                                                                          \
    X(bool, leftclick, Keep)                                                                                           \
    X(bool, leftclickAuto, Keep)                                                                                       \
    X(bool, mmAllowTwoFingerClick, Keep)                                                                               \
    X(bool, allow2FScrollingBlockMM, Keep)                                                                             \
    X(bool, gestureDrawingStarted, Keep)                                                                               \
    X(bool, magicMouseUsed, Keep)                                                                                      \
    PVL_FINGER_GESTURE_STATE_FIELDS(X)

// The process-wide state of the trackpad recognisers, partly shared with the Magic
// Mouse recogniser and read by the mouse input's event taps. The contact-frame
// pipeline owns it; finger counts, the button and the positions that the pipeline
// itself keeps live in its shared state (PVLTrackpadSharedState).
struct TrackpadGestureState
{
// Turns a row into one member, so X(double, clickTime, Now) becomes PVLRelaxed<double> clickTime;.
// The third argument is dropped here, which is why this header needs no definition of Now, Reset
// and the others; a misspelt kind shows up only where the methods expand the table. To add a
// field, add a row and choose the kind by what a reset should do to it. If its starting value is
// neither the current time nor zero, set it in initialise() as well, after the table has been
// applied.
#define PVL_GESTURE_STATE_MEMBER(type, name, reset) PVLRelaxed<type> name;
    // The finger fields come last, through the same X, so the same kinds govern them. As an
    // example, initialise(100) leaves clickTime and tpTwoFingerClickTime at 100, and
    // lastSucTapPerformed and lastCornerClickTime at 0. A following reset(130) moves clickTime and
    // lastSucTapPerformed to 130, clears twoFingerDown, and leaves tpTwoFingerClickTime,
    // lastCornerClickTime and fourFingersDown as they were. Both methods write the fields one
    // after another, with no lock around the whole, so a thread reading meanwhile can find some
    // fields already reset and others still old.
    PVL_GESTURE_STATE_FIELDS(PVL_GESTURE_STATE_MEMBER)
#undef PVL_GESTURE_STATE_MEMBER

    // The state at creation: the time stamps marked Now and Start are `now`.
    void initialise(double now);
    // The reset of the recognition state (sleep, wake, start, clock change): the time
    // stamps marked Now and Reset become `now`, the fields marked Zero are cleared.
    void reset(double now);
};

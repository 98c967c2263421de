/*
 * Fills and resets the recognition state by expanding the field table twice, so a row added there
 * is covered by both passes. The row's kind and the creation flag together pick the value in one
 * shared helper.
 */
#include "input/trackpad/TrackpadGestureState.h"

#include <limits>

namespace {

enum Kind
{
    Now,
    Reset,
    Start,
    Zero,
    Keep
};

template <typename T> void apply(PVLRelaxed<T>& field, Kind kind, bool creation, double now)
{
    switch (kind) {
    case Now:
        field = T(now);
        break;
    case Reset:
        // With now = 50, such a field becomes 0 at creation and 50 at a reset.
        field = creation ? T{} : T(now);
        break;
    case Start:
        if (creation)
            field = T(now);
        break;
    case Zero:
        field = T{};
        break;
    case Keep:
        if (creation)
            field = T{};
        break;
    }
}

} // namespace

void TrackpadGestureState::initialise(double now)
{
// Must precede the assignments below: they set Keep fields, which creation clears first.
#define PVL_GESTURE_STATE_INIT(type, name, reset) apply(name, reset, true, now);
    PVL_GESTURE_STATE_FIELDS(PVL_GESTURE_STATE_INIT)
#undef PVL_GESTURE_STATE_INIT
    allowFourFingerTap = true;
    allowThreeFingerSwipeSI = true;
    firstSucTapPosition = 100;
    secondSucTapPosition = 100;
    thirdSucTapPosition = 100;
    // Frame times count from the device's own start: "never" lies before any of them.
    f3PinchTriggerTime = -std::numeric_limits<double>::infinity();
    // Time elapsed since minus infinity is infinite, so it exceeds any finite limit.
    f4PinchTriggerTime = -std::numeric_limits<double>::infinity();
    f5PinchTriggerTime = -std::numeric_limits<double>::infinity();
}

void TrackpadGestureState::reset(double now)
{
#define PVL_GESTURE_STATE_RESET(type, name, reset) apply(name, reset, false, now);
    PVL_GESTURE_STATE_FIELDS(PVL_GESTURE_STATE_RESET)
#undef PVL_GESTURE_STATE_RESET
}

/*
 * Turns successive finger positions into slider-like steps, one at most per call, with the
 * caller's track as the only memory.
 */
#include "touchbar/PVLTouchBarSwipeRule.h"

#include "model/Gesture.h"

namespace {

double stepWidth(const Gesture* row)
{
    return row ? row->repeatRate() / 100.0 : 0.0;
}

} // namespace

PVLTouchBarSwipeStep pvlTouchBarSwipeStep(PVLTouchBarSwipeTrack& track, double x, Gesture* right, Gesture* left)
{
    PVLTouchBarSwipeStep step;
    // Strict comparison: from last 0.5 with a rate of 25, x must exceed 0.75.
    if (x > track.last + stepWidth(right)) {
        step.direction = 1;
        step.trigger = right;
    } else if (x < track.last - stepWidth(left)) {
        step.direction = 2;
        step.trigger = left;
    } else {
        return step;
    }
    step.relative = x - track.start;
    step.absolute = x;
    track.last = x;
    return step;
}

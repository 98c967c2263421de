#pragma once

#include <QtGlobal>

class Gesture;

// How a multi-finger swipe on the bar moves in steps, the way a slider does: the finger's
// position x (a fraction of the bar's width) steps right once it passes the last step's
// position by the right trigger's step width (its repeat rate in hundredths of the
// width), left likewise; slower movement accumulates until it crosses a step. A missing
// trigger has a step width of 0 and its step runs nothing, but the position still moves.
struct PVLTouchBarSwipeTrack
{
    // The position of the last step, and where the swipe (or its last reversal) began;
    // -1 when none yet.
    double last = -1;
    double start = -1;
};

struct PVLTouchBarSwipeStep
{
    // 0 no step, 1 a step to the right, 2 to the left.
    int direction = 0;
    // The trigger of the step (null when the direction has none).
    Gesture* trigger = nullptr;
    // The distance from the start and the finger's fraction of the width.
    double relative = 0;
    double absolute = 0;
};

// The swipe trigger types (Touch Bar class) by finger count (2 to 4) and direction:
// 644/645 two fingers left/right, 646/647 three, 648/649 four.
constexpr qint64 pvlTouchBarSwipeType(int fingers, bool right)
{
    return 644 + 2 * (fingers - 2) + (right ? 1 : 0);
}

// Applies the rule at x; a step moves the track's last position to x.
PVLTouchBarSwipeStep pvlTouchBarSwipeStep(PVLTouchBarSwipeTrack& track, double x, Gesture* right, Gesture* left);

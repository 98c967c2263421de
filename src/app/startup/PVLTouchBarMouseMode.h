#pragma once

// The Touch Bar's mouse mode as the mouse input drives it: a cursor on the bar at the
// pointer's place while the pointer rests at the bottom edge of a screen, and clicks
// delivered to the bar at that cursor. The Touch Bar controller implements it.
class PVLTouchBarMouseMode
{
public:
    virtual ~PVLTouchBarMouseMode() = default;
    // x: the pointer in points from the screen's left edge; the screen's width; its index;
    // an inset in points at each side.
    virtual void moveMouseCursorToPosition(double x, double screenWidth, int screen, double inset) = 0;
    virtual void hideMouseCursor() = 0;
    virtual void touchBarMouseDown() = 0;
    virtual void touchBarMouseUp() = 0;
};

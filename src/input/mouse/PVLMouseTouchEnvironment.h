#pragma once

#include "input/trackpad/PVLTouchEnvironment.h"

#include <QPointF>

// What the Magic Mouse and Siri Remote recognisers ask of their neighbours beyond what
// the trackpad input asks: the event handler's drag and scroll switches, the pointer
// moves, clicks and scrolls of the remote's trackpad mode, and the click notification
// of normal mice. Calls come on the devices' delivery threads unless marked otherwise.
class PVLMouseTouchEnvironment : public PVLTouchEnvironment
{
public:
    // ---- event handler
    virtual void reenableScrolling() = 0;
    virtual void startDraggingWhenMouseMoves() = 0;
    virtual void resetCheckedForWindow() = 0;
    // ---- dispatcher: moves the pointer by fractions of the first screen's size
    virtual void moveTabletToXAndY(double, double) = 0;
    // ---- action engine: the remote's trackpad mode
    virtual void leftclick() = 0;
    virtual void rightclick() = 0;
    virtual void siriRemotepostScrollWheelEventWithOffset(const QPointF&) = 0;
    // ---- the in-process "YarrowClickNotification" with the button number (main thread)
    virtual void postClickNotification(quint64) = 0;
};

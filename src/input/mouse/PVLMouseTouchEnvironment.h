#pragma once

#include "input/trackpad/PVLTouchEnvironment.h"

#include <QPointF>

// What the Magic Mouse and Siri Remote recognisers ask of their neighbours beyond what
// the trackpad input asks: the event handler's drag and scroll switches, the pointer
// moves, clicks and scrolls of the remote's trackpad mode, and the click notification
// of normal mice. Every call has a neutral default, so a test overrides only what it
// watches. Calls come on the devices' delivery threads unless marked otherwise.
class PVLMouseTouchEnvironment : public PVLTouchEnvironment
{
public:
    // ---- event handler
    virtual void reenableScrolling() { }
    virtual void startDraggingWhenMouseMoves() { }
    virtual void resetCheckedForWindow() { }
    // ---- dispatcher: moves the pointer by fractions of the first screen's size
    virtual void moveTabletToXAndY(double, double) { }
    // ---- action engine: the remote's trackpad mode
    virtual void leftclick() { }
    virtual void rightclick() { }
    virtual void siriRemotepostScrollWheelEventWithOffset(const QPointF&) { }
    // ---- the in-process "YarrowClickNotification" with the button number (main thread)
    virtual void postClickNotification(quint64) { }
};

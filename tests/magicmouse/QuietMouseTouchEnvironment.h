#pragma once

#include "../input/trackpad/QuietTouchEnvironment.h"
#include "input/mouse/PVLMouseTouchEnvironment.h"

// The Magic Mouse and Siri Remote recognisers' neighbours answering every operation
// neutrally, for tests that override only what they watch.
class QuietMouseTouchEnvironment : public QuietTouchEnvironment<PVLMouseTouchEnvironment>
{
public:
    void reenableScrolling() override { }
    void startDraggingWhenMouseMoves() override { }
    void resetCheckedForWindow() override { }
    void moveTabletToXAndY(double, double) override { }
    void leftclick() override { }
    void rightclick() override { }
    void siriRemotepostScrollWheelEventWithOffset(const QPointF&) override { }
    void postClickNotification(quint64) override { }
};

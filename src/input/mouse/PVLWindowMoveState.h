#pragma once

#include "platform/core/Clock.h"

#include <QPointF>

#include <vector>

// The state of window moving and resizing by pointer, synthetic drags, title-bar drags
// and the top-edge guard. Main thread only.
struct PVLWindowMoveState
{
    // The next pointer step is the first of a modifier-driven move.
    bool firstMove = false;
    // The move or resize going on was started by its modifier combination (not by an
    // action): letting go of the combination ends it.
    bool byModifiers = false;
    // The pointer (top-left coordinates) at the previous move step.
    QPointF lastMousePosition;
    // What pointer moves become during a synthetic drag (6: left dragged).
    int synthDragType = 6;
    // Moves seen during the synthetic drag, and whether its window got its old size back.
    int draggi = 0;
    bool synthDragRestored = false;
    // The next pointer move starts a drag.
    bool startDraggingOnMouseMove = false;
    // A title-bar drag moves a window.
    bool stopDragging = false;
    // Drag events since the drag took its window.
    int dragCount = 0;
    // The top-edge guard: two per activation, the start of its run, the pointer's y at
    // its previous check (top-left).
    int dragCounter = 0;
    double dragStartTime = 0;
    double previousPointerY = 0;
    std::vector<pvl::Timer> timers;
};

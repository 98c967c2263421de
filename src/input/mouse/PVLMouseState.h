#pragma once

#include "platform/core/Clock.h"

#include <QList>
#include <QPointF>

#include <array>

// The per-event state of the mouse handling (clicks, buttons, wheels, screen corners and
// the slow mouse). Main thread only.
struct PVLMouseButtonState
{
    // A swallowed press: the release with this event number is swallowed too.
    qint64 blockNumber = -1;
    bool rightMouseWasDown = false;
    // Forced middle clicks in progress: one-finger middle zone, two fingers, three or more
    // fingers, three-finger click-and-drag.
    bool lastClickSingleFinger = false;
    bool lastClickTwoFinger = false;
    bool lastClickThreeFinger = false;
    bool lastClickThreeFingerCAD = false;
    bool threeFingerClickBlocked = false;
    bool threeFingerRightClicked = false;
    // The gesture tap went off at a left press and comes back at the release.
    bool enableTapAgain = false;
    bool didTouchBarLeftClick = false;
    bool shouldStartRightMouseDrawing = false;
    bool requestedRightMouseDrawing = false;
    QPointF initialDrawingPosition;
    // The pointer positions of a right-button drawing from its press until its drawing
    // view takes them: the view's stroke starts at the press, not where the view started.
    QList<QPointF> drawingTrail;
    bool blockNextLookup = false;
    double rotateTime = 0;
    double zoomTime = 0;
    bool didSeeZeroScrollPhase = false;
    bool blockStartedByMagicMouse = false;
    int startedScrollBlockType = 0;
    // Drag bookkeeping of the pointer-move handling, set at each press.
    bool startDragging = false;
    bool checkedForWindow = false;

    // The current press of that button has release ("Trigger on Mouse Up") rows.
    bool triggerOnLeftMouseUp = false;
    bool triggerOnRightMouseUp = false;
    bool triggerOnOtherMouseUp = false;
    bool noMouseUpForNormalMouse = false;
    bool mouseRepeatCancelled = false;

    pvl::Timer drawingTimer;
    pvl::Timer mouseRepeatTimer;
    // The drawing view answered that the pointer moved (set by the drawing capture).
    bool drawingHasMoved = false;
};

// Screen corners and edges, the Touch Bar band and the slow mouse.
struct PVLScreenCornerState
{
    bool activatedMouseCorner = false;
    qint64 lastMouseMoveTrigger = 0;
    QPointF moveAwayLocation;
    double delayMouseMoveUntil = 0;
    bool onBottomOfScreen = false;
    int tbMouseMoves = 0;
    bool didShowMouseCursor = false;
    bool didEnableSlowMouse = false;
    // The slow mouse was switched on by its modifier combination.
    bool toggledByModifiers = false;
    double prevMouseSpeed = 1.0;
    double prevTrackpadSpeed = 1.0;
    pvl::Timer cornerMoveTimer;
};

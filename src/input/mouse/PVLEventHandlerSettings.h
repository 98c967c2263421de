#pragma once

#include <QtGlobal>

namespace pvl {
class UserDefaults;
}

// The settings the mouse event handler loads on every settings reload. Booleans read an
// absent key as NO and numbers as 0, unless the registered defaults give a value.
struct PVLEventHandlerSettings
{
    double inset13Inch = 90; // "PVL13InchInset"
    bool touchBarMouseModeClickBlock = false; // "PVLTouchBarMouseModeClickBlock"
    bool blockMagicMouseScrollWhenClicked = false;
    bool dontReverseSyntheticScrollEvents = false;
    double minDrawingMovement = 0;
    double tiltWheelDelay = 0;
    // Modifier combinations (control, shift, option, command, function).
    bool controlMove = false, shiftMove = false, optMove = false, cmdMove = false, functionMove = false;
    bool controlResize = false, shiftResize = false, optResize = false, cmdResize = false, functionResize = false;
    bool ctrlDisables = false, optDisables = false, fnDisables = false, cmdDisables = false, shiftDisables = false;
    bool functionSlow = false, controlSlow = false, optSlow = false, cmdSlow = false, shiftSlow = false;
    double slowSpeed = 0;
    bool touchBarMouseControl = false;
    bool tbMouseRequiresCtrl = false, tbMouseRequiresShift = false, tbMouseRequiresOpt = false,
         tbMouseRequiresCmd = false, tbMouseRequiresFn = false;
    bool drawingRightMouse = false;
    bool aggressiveMode = false;
    bool windowSnappingEnabled = false, dragMaxLeft = false, dragMaxRight = false, dragMaxTop = false,
         cornerSnap = false;
    bool w7DragResize = false;
    bool preventTopMissionControl = false, leftHalfBlock = false, rightHalfBlock = false;
    bool allowClicksWithNewFramework = false, useCADClick = false, checkTwoFingerLeftRight = false;
    bool reverseScrollingOnNormalMice = false;
    qint64 rotateSensitivity = 0;
    double rotateSensitivityTP = 0;
    double zoomSensitivity = 0;
    double zoomSensitivityTP = 0;
    double cmdScrollSensitivity = 0;
    qint64 windowGrabPosX = 0, windowGrabPosY = 0;

    // Combinations in use and the snapping drag (computed by load()).
    bool windowMovingEnabled() const { return controlMove || shiftMove || optMove || cmdMove || functionMove; }
    bool windowResizingEnabled() const
    {
        return controlResize || shiftResize || optResize || cmdResize || functionResize;
    }
    bool disablingByModifiersUsed() const
    {
        return ctrlDisables || optDisables || fnDisables || cmdDisables || shiftDisables;
    }
    bool slowMouseUsed() const { return functionSlow || controlSlow || optSlow || cmdSlow || shiftSlow; }
    bool w7Resizing() const
    {
        return windowSnappingEnabled && (dragMaxLeft || dragMaxRight || dragMaxTop || cornerSnap);
    }

    // Reads every key. A minimum time of 0 or less between rotate (or pinch) triggers
    // stays in force for this load, and 0.01 is written back under its key.
    void load(pvl::UserDefaults& defaults);
    // Forgets the values that a wake reloads (see resetAfterSleep).
    void clearWakeReloaded();
};

// The modifier match rule: control, option, command and shift held exactly when their
// setting is on; fn absent when its setting is off, or present without the numeric-pad
// flag (arrow keys carry both) when it is on.
bool PVLModifierCombinationHeld(quint64 flags, bool ctrl, bool opt, bool cmd, bool shift, bool fn);

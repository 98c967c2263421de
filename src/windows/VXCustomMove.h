#pragma once

#include "windows/VXScreenGeometry.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

// Custom move and resize: a window placed by a parameter dictionary (action 251's JSON,
// written by the configurator) instead of a position id. The dictionary comes from
// presets: a value of the wrong kind reads as absent, a screen frame that does not parse
// is ignored. These are pure functions of the screens, the window's frame and the
// pointer; VXMacWinHandler_Custom.cpp reads the window and applies the result.
namespace VXCustomMove {

// Which window: 0 the focused one, 2 every window whose title matches, else the one
// under the pointer.
enum WindowChoice : qint64
{
    kFocusedWindow = 0,
    kWindowsWithTitle = 2
};
// "PVLScreensToMove" values below 1.
enum ScreenStep : qint64
{
    kScreenUnderPointer = -1,
    kScreenWithFrame = -2
};
// Size modes: absolute points, percent of the target frame, fill (width and height
// otherwise kept), points added.
enum SizeMode : qint64
{
    kAbsolute = 0,
    kPercent = 1,
    kFill = 2,
    kAdd = 3
};

// The dictionary's keys, each read with its kind; missing or mistyped values are 0, NO
// or empty.
struct Parameters
{
    qint64 activeOrHoveredWindow = 0; // "PVLActiveOrHoveredWindow"
    QString titleToMatch; // "PVLTitleToMatch"
    qint64 screensToMove = 0; // "PVLScreensToMove"
    qint64 directionToMove = 0; // "PVLDirectionToMove": 1 left, 2 right, 3 up, 4 down
    qint64 originDisplay = 0; // "PVLOriginDisplay": 1 window's, 3 pointer's, else first
    std::optional<QRectF> specificScreenFrame; // "PVLSpecificScreenFrame" (bottom-left), with -2 only
    bool useVisibleFrame = false; // "PVLUseVisibleFrame"
    bool changeWidth = false; // "PVLChangeWindowWidth"
    bool changeHeight = false; // "PVLChangeWindowHeight"
    qint64 widthMode = 0; // "PVLChangeWidthRelative"
    qint64 heightMode = 0; // "PVLChangeHeightRelative"
    double widthAbsolute = 0; // "PVLNewWindowWidthAbsolute"
    double heightAbsolute = 0; // "PVLNewWindowHeightAbsolute"
    double widthPercent = 0; // "PVLNewWindowWidthRelative"
    double heightPercent = 0; // "PVLNewWindowHeightRelative"
    double addToWidth = 0; // "PVLAddToWidth"
    double addToHeight = 0; // "PVLAddToHeight"
    bool fillRight = false; // "PVLFillRight"
    bool fillBottom = false; // "PVLFillBottom"
    bool changeX = false; // "PVLChangeXOrigin"
    bool changeY = false; // "PVLChangeYOrigin"
    bool xPercent = false; // "PVLChangeXOriginRelative"
    bool yPercent = false; // "PVLChangeYOriginRelative"
    double xAbsolute = 0; // "PVLNewXAbsolute"
    double yAbsolute = 0; // "PVLNewYAbsolute"
    double xPercentValue = 0; // "PVLNewXRelative"
    double yPercentValue = 0; // "PVLNewYRelative"
    qint64 screenOrigin = 0; // "PVLScreenOrigin": 0 centre, 1-4 corners, 5 window, 6 pointer
    qint64 originToUse = 0; // "PVLOriginToUse": 0 centre, 1-4 corners of the window

    static Parameters fromVariantMap(const QVariantMap& map);
};

// What the placement reads of the desktop.
struct Inputs
{
    VXScreenGeometry geometry{{}};
    // Each screen's usable frame (bottom-left), in the screens' order.
    QList<QRectF> usableFrames;
    QPointF pointer; // top-left coordinates
    double menubarHeight = 22;
};

// A percentage of a length: the percentage is divided in single precision first.
double percentOf(double percent, double length);

// The screen a stepping ends on (index; -1 when there is none). count -1: the screen
// under the pointer; -2: the first screen whose frame (bottom-left) equals matchingRect,
// else as 0; otherwise from the origin display's screen count steps to the screen that
// touches the current one on the direction's side, wrapping round to the far end of the
// opposite side when no step was possible.
int findScreenForMovingDirection(const Inputs& in, int direction, qint64 count, const QRectF& windowFrame,
                                 int originDisplay, const std::optional<QRectF>& matchingRect);
// The screen of a window (top-left frame): the one its centre is on, else the nearest.
int windowScreen(const VXScreenGeometry& g, const QRectF& windowFrame);
// The target frame (top-left coordinates) the window is laid into on screen `target`.
QRectF targetFrame(const Parameters& p, const Inputs& in, int target);
// The window's new frame (top-left) from its current frame C, on screen `target`,
// coming from screen `from` (the window's own).
QRectF newFrame(const Parameters& p, const Inputs& in, const QRectF& C, int target, int from);

} // namespace VXCustomMove

#pragma once

#include "windows/VXScreenGeometry.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class HLVApp;

// The per-app snapping sizes of the frontmost app: fractions of the usable width and the
// smallest size the app accepts (a component below 1 means none).
struct VXAppSnapSizes
{
    QString appIdentifier;
    double leftSnapSize = 0.5;
    double rightSnapSize = 0.5;
    double topLeftSnapSize = 0.5;
    double topRightSnapSize = 0.5;
    QSizeF minSize{};

    // The context tracker's record; fractions it leaves at 0 (not configured) are halves.
    static VXAppSnapSizes fromHLVApp(const HLVApp& app, QSizeF minSize = {});
};

// What the frame rules read: settings of the window manager's cache and its state.
struct VXFrameSettings
{
    double padding = 0;
    bool noPaddingForMaximize = false;
    bool leaveGapAboveDock = false;
    double gapAboveDock = 0;
    bool leaveFourPixelsFreeIfDockIsHiddenOnLeftSide = false;
    bool windowActionOnMouseMonitor = false;
    int menubarHeight = 22;
    bool multipleMenubars = false; // displays have separate spaces
    // No menu bar: each screen's usable frame (the work area) holds the top edges, which
    // are measured from its top instead of below a menu bar of menubarHeight.
    bool workAreaTops = false;
    bool uBarUsed = false;
    double uBarSize = 0;
};

// The window position ids and their frame rules as pure functions of the screens, the
// window's frame and the settings: no platform call, no store access. The engine in
// VXMacWinHandler_Engine.cpp reads the window, calls these, and applies the result.
namespace VXPositionRules {

// Ids that carry out something other than a placement.
enum VXPositionId : qint64
{
    kMaximize = 0,
    kMoveToNextMonitor = 8,
    kMoveToPreviousMonitor = 9,
    kRestoreOldPosition = 10,
    kCenter = 17,
    kCenterOnNextMonitor = 18,
    kOverviewMenu = 100,
    kCycle = 999,
    kTerminateApp = 1337,
    kHideApp = 1338,
    kCloseWindow = 1339,
    kMinimizeWindow = 1340,
};

enum class IdKind
{
    Plain,
    Next,
    Previous
};
// Next: 1, 3, 5, 8, 18; previous: 9; everything else plain.
IdKind kindOfId(qint64 id);
// Whether the id has a row in the frame-rule table (8 and 9 move by their own rule).
bool hasFrameRule(qint64 id);
// The id cycling (999) applies after the last one.
qint64 nextCycleId(qint64 lastPosition, bool cycleQuarters);

// The usable frame of screen `index` (bottom-left): its visible frame less the gap above
// a visible Dock and less the bar at the bottom of the first screen.
QRectF reallyVisibleFrame(const VXScreenList& screens, int index, const VXFrameSettings& s);

// The frame the rules lay windows into, and where the Dock sits (0 none or bottom,
// 1 right, 2 left) with the width to remember for the size setter (none: unchanged).
struct VXAdjustedFrame
{
    QRectF frame;
    int dockPosition = 0;
    std::optional<double> dockWidth;
};
VXAdjustedFrame adjustedFrame(const VXScreen& target, const QRectF& usable, const VXFrameSettings& s);

struct VXScreenChoice
{
    int source = -1;
    int target = -1;
    qint64 id = 0; // the id the rules use: 18 becomes 17 once the next screen is chosen
};
// window: the window's frame (top-left); point: bottom-left.
std::optional<VXScreenChoice> chooseScreen(const VXScreenGeometry& g, qint64 id, const QRectF& window,
                                           const QPointF& point, bool isSmooth, bool lastSnapWithMouse,
                                           bool windowActionOnMouseMonitor);

// Steps 8 and 9: the window's new frame (top-left) on the chosen screen.
struct VXTargetFrame
{
    enum class Kind
    {
        Frame, // place the window at `frame`
        None, // the id has no frame rule: leave the window alone
        CentreOnNext // screens differ in size: run again as "Center on next Monitor"
    };
    Kind kind = Kind::None;
    QRectF frame;
    QRectF usable; // V, bottom-left
    VXAdjustedFrame adjusted; // A, bottom-left
};
VXTargetFrame targetFrame(const VXScreenGeometry& g, qint64 originalId, const VXScreenChoice& choice,
                          const QRectF& window, const VXFrameSettings& s, const VXAppSnapSizes& sizes);

// Steps 11 to 13: a drawer's width taken out, windows of fixed size aligned to the right
// or bottom edge, and the bottom kept on the usable area.
QRectF finishFrame(const VXScreenGeometry& g, qint64 id, const VXTargetFrame& t, const VXScreenChoice& choice,
                   const QRectF& window, int drawer, bool sizeSettable, const VXFrameSettings& s);

// The size setter's intermediate size for an app that did not take the requested size
// D (it has S); none: stop. R is the target screen's frame, k the caller's parameter.
struct VXNudgeInput
{
    QSizeF requested;
    QSizeF actual;
    QRectF screen;
    qint64 parameter = -1;
    QSizeF minSize;
    QString appIdentifier;
    double dockWidth = 0;
    bool leaveGapAboveDock = false;
    double gapAboveDock = 0;
};
std::optional<QSizeF> nudgeSize(const VXNudgeInput& in);

} // namespace VXPositionRules

#pragma once

#include "windows/VXScreenGeometry.h"

#include <QPointF>
#include <QRectF>

#include <optional>

struct VXWindowSettings;
struct VXAppSnapSizes;

// The edge and corner rules of a window move, as pure functions of the screens, the
// pointer and the settings. Every rectangle and point is in bottom-left coordinates
// (origin at the bottom left of the first screen, y up).
//
// Zones: 1 left edge, 2 right edge, 3 top edge, 4 bottom-left, 5 bottom-right,
// 6 top-left and 7 top-right corner.
namespace HLVEdgeSnapRules {

// The test of the zone check that matched; the replace rule tells some of them apart.
enum class Branch
{
    None,
    BottomStrip,
    LeftBand,
    RightBand,
    TopOfMenuBarScreen,
    TopOfOtherScreen
};

struct Request
{
    int zone = 0; // 0: nothing requested
    int screen = -1; // index into the screen list
    Branch branch = Branch::None;
    bool operator==(const Request&) const = default;
};

// The inputs of one check that stay the same during a move.
struct Inputs
{
    const VXWindowSettings* settings = nullptr;
    VXScreenList screens; // full and usable frames
    bool drag = true; // title-bar or synthetic drag; false: a relative move
    bool multipleMenubars = false;
};

// The width of the edge band: "recognitionArea" + 10 with several screens; on one
// screen 2 when "HLVIncreaseSnappingArea" is on, else "recognitionArea" + 2.
int edgeBand(int screenCount, int recognitionArea, bool increaseSnappingArea);
// The corner size: band / 6 (integer division) + the configured corner size.
double cornerArea(int band, double originalCornerArea);
// Any edge or corner switch on at all.
bool anyZoneEnabled(const VXWindowSettings& s);
// Whether the corner's zone (4 to 7) may be requested for this kind of move; `general`
// lets "cornerSnap" stand in for the per-corner switch of a drag.
bool cornerAllowed(const VXWindowSettings& s, int zone, bool drag, bool general = false);

// The zone the pointer asks for (zone 0 when none). Only the first screen that holds the
// pointer (x in [minX, maxX), y in (minY, maxY]) is examined.
Request zoneForPointer(const Inputs& in, const QPointF& mouse);

// Whether a request may replace the preview shown with final frame `shown` on screen
// (F, V): only when the shown preview is of another kind.
bool replacePasses(const Request& r, const QRectF& shown, const VXScreen& screen, double rightSnapSize);

enum class Leave
{
    Stay,
    KeepAndEnd,
    Close
};
// The leave rule for the zone shown while the pointer is at `mouse`.
Leave leaveRule(const Inputs& in, int position, const QPointF& mouse);

// The area previews fill on a screen: its usable frame, but the full frame's left edge
// and width when the two differ by less than 7 points (a hidden Dock's strip), unless 4
// points are to be left free and the usable frame starts at exactly 4.
QRectF usableArea(const VXScreen& screen, bool leaveFourPixelsFree);
// The rectangle a zone's window takes in the area E; nothing for an unknown zone or a
// switched-off edge.
std::optional<QRectF> targetForZone(const VXWindowSettings& s, int zone, const QRectF& E, const VXAppSnapSizes& sizes);

// Whether the edge switch ("dragMax") of zones 1 to 3 lets a drag ask for the zone.
bool dragEdgeAllowed(const VXWindowSettings& s, int zone);

} // namespace HLVEdgeSnapRules

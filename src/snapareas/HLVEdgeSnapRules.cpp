/*
 * Decides by arithmetic alone which zone the pointer asks for, whether that request may replace
 * the shown preview, when a preview must go, and which rectangle a zone fills. Zones 1 and 2 are
 * the left and right parts, 3 the whole usable area, 4 and 5 the bottom corners, 6 and 7 the top
 * corners. The origin is at the bottom left, so y grows upwards. The functions keep no state
 * between calls, and the settings pointer in the inputs must not be null.
 */
#include "snapareas/HLVEdgeSnapRules.h"

#include "windows/VXPositionRules.h"
#include "windows/VXWindowSettings.h"

#include <cmath>

namespace HLVEdgeSnapRules {

namespace {

// The strip above a screen's bottom edge where the pointer asks for bottom corners only.
constexpr double kBottomStrip = 10;
// How far past the band the corner zones reach along the left and right edges.
constexpr double kCornerReach = 11;
// The extra width of the bottom corners' strip beyond band and corner size.
constexpr double kBottomCornerWidth = 30;
// The top zone's depth on the menu-bar screen and on the others.
constexpr double kTopZone = 12;
constexpr double kTopZoneOther = 9;
// The menu bar's hiding shortens the top zones by this much.
constexpr double kHiddenMenuBarAllowance = 5;

struct Geometry
{
    int band = 0;
    double corner = 0;
    double m5 = 0;
};

Geometry geometryOf(const Inputs& in)
{
    const VXWindowSettings& s = *in.settings;
    Geometry g;
    g.band = edgeBand(int(in.screens.size()), s.globalRecognitionArea, s.increaseSnappingArea);
    g.corner = cornerArea(g.band, s.originalCornerArea);
    g.m5 = s.menubarHeight == 0 ? kHiddenMenuBarAllowance : 0;
    return g;
}

double right(const QRectF& r)
{
    return r.x() + r.width();
}
// QRectF::top() would return y, which is the lower edge in these coordinates.
double top(const QRectF& r)
{
    return r.y() + r.height();
}

} // namespace

// For a recognitionArea of 5 the band is 15 with two screens, and 7 with one screen and
// increaseSnappingArea off. With several screens the flag has no effect.
int edgeBand(int screenCount, int recognitionArea, bool increaseSnappingArea)
{
    if (screenCount >= 2)
        return recognitionArea + 10;
    if (screenCount == 1 && !increaseSnappingArea)
        return recognitionArea + 2;
    return 2;
}

double cornerArea(int band, double originalCornerArea)
{
    // The division is on integers: a band of 15 adds 2, so an original 50 becomes 52, and a band
    // below 6 adds nothing.
    return double(band / 6) + originalCornerArea;
}

bool anyZoneEnabled(const VXWindowSettings& s)
{
    return s.dragMaxLeft || s.dragMaxRight || s.dragMaxTop || s.cornerSnap || s.maxLeft || s.maxRight || s.maxTop ||
        s.cornerSnapViaGesture;
}

// Moves other than drags share one switch for the four corners. In a drag, general selects the
// common switch; without it each corner has its own.
bool cornerAllowed(const VXWindowSettings& s, int zone, bool drag, bool general)
{
    if (!drag)
        return s.cornerSnapViaGesture;
    if (general)
        return s.cornerSnap;
    switch (zone) {
    case 4:
        return s.cornerSnapBottomLeft;
    case 5:
        return s.cornerSnapBottomRight;
    case 6:
        return s.cornerSnapTopLeft;
    case 7:
        return s.cornerSnapTopRight;
    default:
        return false;
    }
}

// The areas are tested in a fixed order: bottom strip, left band, right band, top. Once the
// pointer is in one of them the function returns, so an earlier area hides the later ones. Zone 0
// in the result means no request.
Request zoneForPointer(const Inputs& in, const QPointF& mouse)
{
    int i = -1;
    // The first screen that contains the pointer wins; its index also decides which top rule
    // applies.
    for (int k = 0; k < in.screens.size(); ++k) {
        if (VXScreenGeometry::mouseInRect(mouse, in.screens[k].frame)) {
            i = k;
            break;
        }
    }
    if (i < 0)
        return {};
    const VXWindowSettings& s = *in.settings;
    const Geometry g = geometryOf(in);
    const QRectF& F = in.screens[i].frame;
    const double mx = mouse.x(), my = mouse.y();
    const double b = g.band, ca = g.corner;
    const auto allowed = [&](int zone, bool general = false) { return cornerAllowed(s, zone, in.drag, general); };
    const auto req = [i](int zone, Branch branch) { return Request{zone, i, branch}; };

    if (my < F.y() + kBottomStrip) {
        // With a corner size of 52 and a band of 15, this corner ends 52 + 15 + 30 = 97 from the
        // left edge.
        if (allowed(4) && mx < F.x() + ca + b + kBottomCornerWidth)
            return req(4, Branch::BottomStrip);
        if (allowed(5) && mx > right(F) - ca - b - kBottomCornerWidth)
            return req(5, Branch::BottomStrip);
        return {};
    }
    if (mx <= F.x() + b + kCornerReach) {
        if (allowed(4) && my <= F.y() + ca)
            return req(4, Branch::LeftBand);
        if (allowed(6) && my >= top(F) - ca)
            return req(6, Branch::LeftBand);
        // With a band of 15 the corners reach to 26 from the edge but the left zone only to 15.
        // Between the two, away from the corners, nothing is asked for.
        if (mx <= F.x() + b)
            return req(1, Branch::LeftBand);
        return {};
    }
    if (mx >= right(F) - b) {
        if (allowed(5) && my <= F.y() + ca)
            return req(5, Branch::RightBand);
        if (allowed(7) && my >= top(F) - ca)
            return req(7, Branch::RightBand);
        return req(2, Branch::RightBand);
    }
    if (i == 0 || in.multipleMenubars) {
        // On a screen whose top is at 900 this area starts above 888, or above 893 when
        // menubarHeight is 0.
        if (my > top(F) - (kTopZone - g.m5)) {
            if (allowed(6) && mx < F.x() + ca + b)
                return req(6, Branch::TopOfMenuBarScreen);
            if (allowed(7) && mx > right(F) - ca - b)
                return req(7, Branch::TopOfMenuBarScreen);
            if (my > top(F) - kTopZone)
                return req(3, Branch::TopOfMenuBarScreen);
        }
        return {};
    }
    if (my > top(F) - (kTopZoneOther - g.m5)) {
        // In a drag the corners follow the common cornerSnap switch here instead of their own
        // ones.
        if (allowed(6, true) && mx < F.x() + ca + b)
            return req(6, Branch::TopOfOtherScreen);
        if (allowed(7, true) && mx > right(F) - ca - b)
            return req(7, Branch::TopOfOtherScreen);
        return req(3, Branch::TopOfOtherScreen);
    }
    return {};
}

bool replacePasses(const Request& r, const QRectF& P, const VXScreen& screen, double rightSnapSize)
{
    const QRectF& F = screen.frame;
    const QRectF& V = screen.visibleFrame;
    switch (r.zone) {
    case 4:
    case 6:
    case 7:
        // On a 900 high screen with 875 usable, a corner preview is 437.5 high, which is not above
        // 450, so it stays; a left or right preview of 875 gives way.
        return P.height() > F.height() * 0.5;
    case 5:
        return r.branch == Branch::RightBand ? P.height() > F.height() * rightSnapSize + 2
                                             : P.height() > F.height() * 0.5;
    case 1:
    case 2:
        // A corner preview gives way by its height (437.5 is below 447.5), a nearly full-width one
        // by its width. A half-wide left preview meets neither test, so it has to be closed before
        // the right one can come.
        return P.height() < V.height() * 0.5 + 10 || P.width() > F.width() - 50;
    case 3:
        // On the other screens width decides, so a half-wide left or right preview gives way too;
        // on a menu-bar screen height decides and it stays.
        return r.branch == Branch::TopOfOtherScreen ? P.width() < V.width() * 0.5 + 10
                                                    : P.height() < V.height() * 0.5 + 10;
    default:
        return false;
    }
}

Leave leaveRule(const Inputs& in, int position, const QPointF& mouse)
{
    const Geometry g = geometryOf(in);
    const double b = g.band, ca = g.corner;
    const double mx = mouse.x(), y = mouse.y() - 1;
    // The top zone closes deeper than it opens: with the top at 900 and a menu bar it opens above
    // 888, but closes once y is below 885. The gap prevents flicker.
    const double topLeave = in.settings->menubarHeight == 0 ? 10 : 15;
    Leave result = Leave::Stay;
    for (const VXScreen& screen : in.screens) {
        const QRectF& F = screen.frame;
        if (!VXScreenGeometry::pointInRect(QPointF(mx, y), F))
            continue;
        // The previews close on Leave::Close alone, so in this strip the shown one stays whatever
        // its position.
        if (F.y() - 1 < y && y < F.y() + kBottomStrip)
            return Leave::KeepAndEnd;
        // The side zones have a gap as well: with a band of 15 the left zone opens up to 15 from
        // the edge and closes from 26 on.
        const bool leaves = (position == 1 && mx >= F.x() + b + kCornerReach) ||
            ((position == 4 || position == 6) && mx >= F.x() + ca + b + (kCornerReach - g.m5)) ||
            (position == 2 && mx <= right(F) - b - kCornerReach) ||
            ((position == 5 || position == 7) && mx < right(F) - b - ca) || (position == 3 && y < top(F) - topLeave);
        if (leaves)
            result = Leave::Close;
    }
    return result;
}

QRectF usableArea(const VXScreen& screen, bool leaveFourPixelsFree)
{
    const QRectF& F = screen.frame;
    QRectF E = screen.visibleFrame;
    const double dx = std::abs(F.x() - E.x());
    // A side gap under 7 is given back to the window: a frame at 0, 1440 wide, with a visible area
    // starting at 4 yields 0 and 1440, unless leaveFourPixelsFree keeps the 4. setX leaves the
    // right edge in place, so the width has to be set after it.
    if (dx > 0 && dx < 7 && !(leaveFourPixelsFree && E.x() == 4)) {
        E.setX(F.x());
        E.setWidth(F.width());
    }
    return E;
}

bool dragEdgeAllowed(const VXWindowSettings& s, int zone)
{
    switch (zone) {
    case 1:
        return s.dragMaxLeft;
    case 2:
        return s.dragMaxRight;
    case 3:
        return s.dragMaxTop;
    default:
        return true;
    }
}

std::optional<QRectF> targetForZone(const VXWindowSettings& s, int zone, const QRectF& E, const VXAppSnapSizes& z)
{
    const double a = z.leftSnapSize, c = z.rightSnapSize, tl = z.topLeftSnapSize, tr = z.topRightSnapSize;
    const double halfH = E.height() / 2;
    switch (zone) {
    case 1:
        // Either switch is enough here; for a drag, dragEdgeAllowed has already insisted on
        // dragMaxLeft.
        if (!(s.dragMaxLeft || s.maxLeft))
            return std::nullopt;
        return QRectF(E.x(), E.y(), E.width() * a, E.height());
    case 2:
        if (!(s.dragMaxRight || s.maxRight))
            return std::nullopt;
        // A share of 0.6 on a width of 1440 starts at 576 and is 864 wide, so it ends at the right
        // edge.
        return QRectF(E.x() + (1 - c) * E.width(), E.y(), E.width() * c, E.height());
    case 3:
        if (!(s.dragMaxTop || s.maxTop))
            return std::nullopt;
        return E;
    case 4:
        // The bottom corners take their widths from the shares of the top corners above them.
        return QRectF(E.x(), E.y(), E.width() * tl, halfH);
    case 5:
        return QRectF(E.x() + (1 - tr) * E.width(), E.y(), E.width() * tr, halfH);
    case 6:
        return QRectF(E.x(), E.y() + halfH, E.width() * tl, halfH);
    case 7:
        return QRectF(E.x() + (1 - tr) * E.width(), E.y() + halfH, E.width() * tr, halfH);
    default:
        return std::nullopt;
    }
}

} // namespace HLVEdgeSnapRules

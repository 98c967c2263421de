/*
 * Works out the frame a window should get from an action's saved settings.
 * Parameters::fromVariantMap() reads the settings, findScreenForMovingDirection() picks the index
 * of the target screen, and newFrame() combines the two with the window's current frame, using
 * targetFrame() for the area to fill. Two coordinate systems meet here: screen frames count y
 * upwards, window frames and the pointer count it downwards from the top. flippedScreenBounds()
 * and cocoaPointFrom() convert between them, so values must be converted before they are mixed.
 * Nothing here moves a window; the results are only returned.
 */
#include "windows/VXCustomMove.h"

#include "windows/PVLSettingsValues.h"
#include "windows/VXRectString.h"

#include <cmath>
#include <limits>

namespace VXCustomMove {

namespace {

using PVLSettingsValues::flag;
using PVLSettingsValues::integer;
using PVLSettingsValues::real;
using PVLSettingsValues::text;

// Frames of two screens touch on a side when the edges are the same number.
bool touches(const QRectF& other, const QRectF& current, int direction)
{
    // 1 is left, 2 right, 3 above and 4 below; y grows upwards in screen frames, so the screen
    // above starts where the current one ends. A screen from 0 to 1920 has its right neighbour at
    // x = 1920.
    switch (direction) {
    case 1:
        return other.x() + other.width() == current.x();
    case 2:
        return other.x() == current.x() + current.width();
    case 3:
        return other.y() == current.y() + current.height();
    case 4:
        return other.y() + other.height() == current.y();
    default:
        return false;
    }
}

int opposite(int direction)
{
    // Indexed by direction, with 0 standing for no direction; the range test below keeps other
    // values out of the table.
    static constexpr int kOpposite[] = {0, 2, 1, 4, 3};
    return direction >= 1 && direction <= 4 ? kOpposite[direction] : 0;
}

double distance(const QRectF& r, const QPointF& p)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

Parameters Parameters::fromVariantMap(const QVariantMap& m)
{
    Parameters p;
    p.activeOrHoveredWindow = integer(m, "PVLActiveOrHoveredWindow");
    p.titleToMatch = text(m, "PVLTitleToMatch");
    p.screensToMove = integer(m, "PVLScreensToMove");
    p.directionToMove = integer(m, "PVLDirectionToMove");
    p.originDisplay = integer(m, "PVLOriginDisplay");
    // The frame text is parsed only for the mode that looks a screen up by its frame; in other
    // modes it is ignored even if the row contains one.
    if (p.screensToMove == kScreenWithFrame)
        p.specificScreenFrame = VXRectString::parse(text(m, "PVLSpecificScreenFrame"));
    // Flags are truncated to whole numbers before the test, so 1 or true switches one on while 0.5
    // reads as off.
    p.useVisibleFrame = flag(m, "PVLUseVisibleFrame");
    p.changeWidth = flag(m, "PVLChangeWindowWidth");
    p.changeHeight = flag(m, "PVLChangeWindowHeight");
    p.widthMode = integer(m, "PVLChangeWidthRelative");
    p.heightMode = integer(m, "PVLChangeHeightRelative");
    p.widthAbsolute = real(m, "PVLNewWindowWidthAbsolute");
    p.heightAbsolute = real(m, "PVLNewWindowHeightAbsolute");
    p.widthPercent = real(m, "PVLNewWindowWidthRelative");
    p.heightPercent = real(m, "PVLNewWindowHeightRelative");
    p.addToWidth = real(m, "PVLAddToWidth");
    p.addToHeight = real(m, "PVLAddToHeight");
    p.fillRight = flag(m, "PVLFillRight");
    p.fillBottom = flag(m, "PVLFillBottom");
    p.changeX = flag(m, "PVLChangeXOrigin");
    p.changeY = flag(m, "PVLChangeYOrigin");
    p.xPercent = flag(m, "PVLChangeXOriginRelative");
    p.yPercent = flag(m, "PVLChangeYOriginRelative");
    p.xAbsolute = real(m, "PVLNewXAbsolute");
    p.yAbsolute = real(m, "PVLNewYAbsolute");
    p.xPercentValue = real(m, "PVLNewXRelative");
    p.yPercentValue = real(m, "PVLNewYRelative");
    p.screenOrigin = integer(m, "PVLScreenOrigin");
    p.originToUse = integer(m, "PVLOriginToUse");
    return p;
}

// Computed in single precision, like the stored settings. The percentage is not limited: 50 of
// 1920 gives 960, and 150 of 1000 gives 1500.
double percentOf(double percent, double length)
{
    return double(float(percent) / 100.0f) * length;
}

int windowScreen(const VXScreenGeometry& g, const QRectF& windowFrame)
{
    // A negative index means that no screen matched. It is passed on only when there are no
    // screens at all; otherwise the search below always finds one.
    const int on = g.screenWithWindowRect(windowFrame);
    if (on >= 0 || g.screens().isEmpty())
        return on;
    // A window whose centre lies on no screen belongs to the nearest one.
    const QPointF centre = g.windowCentre(windowFrame);
    // Screen 0 is the first candidate, so the loop starts at 1; on equal distances the lower index
    // stays.
    int nearest = 0;
    for (int i = 1; i < g.screens().size(); ++i)
        if (distance(g.screens()[i].frame, centre) < distance(g.screens()[nearest].frame, centre))
            nearest = i;
    return nearest;
}

int findScreenForMovingDirection(const Inputs& in, int direction, qint64 count, const QRectF& windowFrame,
                                 int originDisplay, const std::optional<QRectF>& matchingRect)
{
    const VXScreenGeometry& g = in.geometry;
    const VXScreenList& screens = g.screens();
    // The pointer comes in top-left coordinates and must be flipped before it is compared with
    // screen frames.
    const int underPointer = g.screenWithMouseCursor(g.cocoaPointFrom(in.pointer));
    if (count == kScreenUnderPointer)
        return underPointer;
    // The frame must match exactly. Without a match, control falls through to the stepping below.
    if (count == kScreenWithFrame && matchingRect)
        for (int i = 0; i < screens.size(); ++i)
            if (screens[i].frame == *matchingRect)
                return i;
    if (screens.isEmpty())
        return -1;

    // Origin 1 starts at the window's screen and 3 at the pointer's; any other value starts at the
    // first screen.
    int start = 0;
    if (originDisplay == 1)
        start = windowScreen(g, windowFrame);
    else if (originDisplay == 3)
        start = underPointer;
    // No usable starting screen, for instance with the pointer outside all of them. targetFrame()
    // answers this index with an empty rectangle.
    if (start < 0)
        return -1;

    int result = start;
    // Each step moves to the lowest-numbered screen touching the current one on that side. With A,
    // B and C from left to right, two steps right from A reach C, and five steps also end at C.
    for (qint64 step = 0; step < count; ++step) {
        int next = -1;
        for (int i = 0; i < screens.size() && next < 0; ++i)
            if (i != result && touches(screens[i].frame, screens[result].frame, direction))
                next = i;
        if (next < 0)
            break; // no neighbour on that side: later steps find none either
        result = next;
    }
    // Unknown directions give 0 here, which rules out wrapping. Wrapping also needs a walk that
    // never left its start: with A, B and C from left to right, one step right from C goes back
    // over B to A. The number of passes is bounded by the number of screens, so the loop ends for
    // any arrangement.
    const int back = opposite(direction);
    if (count > 0 && result == start && screens.size() >= 2 && back) {
        // Nothing on that side: wrap round to the far end of the other side.
        for (int pass = 0; pass < screens.size(); ++pass)
            for (int i = 0; i < screens.size(); ++i)
                if (i != result && touches(screens[i].frame, screens[result].frame, back))
                    result = i;
    }
    return result;
}

QRectF targetFrame(const Parameters& p, const Inputs& in, int target)
{
    if (target < 0 || target >= in.geometry.screens().size())
        return {};
    // Usable frames are matched to screens by index; a screen without one falls back to its full
    // frame.
    const QRectF R = p.useVisibleFrame && target < in.usableFrames.size() ? in.usableFrames[target]
                                                                          : in.geometry.screens()[target].frame;
    // Flipped so that the result can be combined directly with window frames.
    return in.geometry.flippedScreenBounds(R);
}

// C is the window's current frame, target the screen to move to and from the screen it is on. The
// order matters: the size comes first because anchoring at the centre or far edge needs the new
// width and height, and filling comes last because it measures from the final position.
QRectF newFrame(const Parameters& p, const Inputs& in, const QRectF& C, int target, int from)
{
    const VXScreenGeometry& g = in.geometry;
    const QRectF R = targetFrame(p, in, target);
    double x = C.x(), y = C.y(), w = C.width(), h = C.height();

    // Size.
    const auto size = [](qint64 mode, double current, double absolute, double add, double percent, double length) {
        // Any mode other than absolute or add is treated as a percentage of the target frame's
        // length.
        switch (mode) {
        case kAbsolute:
            return absolute;
        case kAdd:
            return current + add;
        default:
            return percentOf(percent, length);
        }
    };
    // Fill mode is left for the end; until then w keeps the current width, which is also what the
    // anchoring below uses.
    if (p.changeWidth && p.widthMode != kFill)
        w = size(p.widthMode, C.width(), p.widthAbsolute, p.addToWidth, p.widthPercent, R.width());
    if (p.changeHeight && p.heightMode != kFill)
        h = size(p.heightMode, C.height(), p.heightAbsolute, p.addToHeight, p.heightPercent, R.height());

    const bool stepped = p.screensToMove > 0 && g.screens().size() >= 2 && from >= 0;
    // Left empty for an invalid index, so that the width and height tests below skip the division.
    // For a valid one, a window at 480 on a screen from 0 to 1920 is a quarter across; on a target
    // starting at 1920 and 2560 wide it lands at 1920 + 640 = 2560.
    const QRectF Sw = from >= 0 && from < g.screens().size() ? g.screens()[from].frame : QRectF();

    // Horizontal position: reference point plus offset, at the window's anchor.
    if (p.changeX) {
        const double o = p.xPercent ? percentOf(p.xPercentValue, R.width()) : p.xAbsolute;
        std::optional<double> ref;
        // Corners are numbered 1 top-left, 2 top-right, 3 bottom-left and 4 bottom-right, with 0
        // for the centre, so 1 and 3 share the left edge. 5 shifts the window from where it is and
        // leaves ref unset, which bypasses the anchor; 6 takes the pointer.
        switch (p.screenOrigin) {
        case 1:
        case 3:
            ref = R.x();
            break;
        case 0:
            ref = R.x() + R.width() / 2;
            break;
        case 2:
        case 4:
            ref = R.x() + R.width();
            break;
        case 5:
            x = C.x() + o;
            break;
        case 6:
            ref = in.pointer.x();
            break;
        default:
            break;
        }
        // The anchor uses the same numbering on the window itself. With the reference at the right
        // edge 1920, an offset of -20, a width of 800 and anchor 4, x is 1920 - 20 - 800 = 1100.
        if (ref) {
            if (p.originToUse == 1 || p.originToUse == 3)
                x = *ref + o;
            else if (p.originToUse == 0)
                x = *ref + o - w / 2;
            else if (p.originToUse == 2 || p.originToUse == 4)
                x = *ref + o - w;
        }
    } else if (stepped && Sw.width() > 0) {
        // The same relative place on the new screen.
        x = (C.x() - Sw.x()) / Sw.width() * R.width() + R.x();
    }

    // Vertical position: offsets count upwards.
    if (p.changeY) {
        // Window coordinates grow downwards, so the offset is subtracted: from a bottom edge at
        // 1080, an offset of 20 and a height of 600 with anchor 3 give y = 460.
        const double o = p.yPercent ? percentOf(p.yPercentValue, R.height()) : p.yAbsolute;
        std::optional<double> ref;
        switch (p.screenOrigin) {
        // Here 1 and 2 share an edge, the top, where the horizontal part paired 1 with 3.
        case 1:
        case 2:
            ref = R.y();
            break;
        case 0:
            ref = R.y() + R.height() / 2;
            break;
        case 3:
        case 4:
            ref = R.y() + R.height();
            break;
        case 5:
            y = C.y() - o;
            break;
        case 6:
            ref = in.pointer.y();
            break;
        default:
            break;
        }
        if (ref) {
            if (p.originToUse == 1 || p.originToUse == 2)
                y = *ref - o;
            else if (p.originToUse == 0)
                y = *ref - o - h / 2;
            else if (p.originToUse == 3 || p.originToUse == 4)
                y = *ref - o - h;
        }
    } else if (stepped && Sw.height() > 0) {
        const float mainHeight = float(g.screens().first().frame.height());
        // The fraction of the old screen's height that lies below the window's top, in upward
        // coordinates. With a main screen of 1080 and y = 270 on it, r is 810 / 1080 = 0.75, so on
        // a target 1440 high the top lands 0.25 * 1440 = 360 below the target's top.
        const double r = (double(mainHeight) - C.y() - Sw.y()) / Sw.height();
        // How far the window's top is from its screen's top: a window at the top stays
        // under the menu bar on the new screen.
        const double d = std::abs(C.y() - g.flippedScreenBounds(Sw).y());
        // Tops less than 35 from the screen's top are placed by the menu bar height instead of in
        // proportion, since scaling would change that small gap.
        y = d < 35 ? R.y() + in.menubarHeight : R.y() + (1 - r) * R.height();
    }

    // Fill to the target frame's bottom or right edge.
    if (p.changeHeight && p.heightMode == kFill && p.fillBottom)
        h = R.y() + R.height() - y;
    // Uses the final x: with x = 480 and a target from 0 to 1920 the width becomes 1440. Fill mode
    // without its flag leaves the width as it was.
    if (p.changeWidth && p.widthMode == kFill && p.fillRight)
        w = R.x() + R.width() - x;
    return QRectF(x, y, w, h);
}

} // namespace VXCustomMove

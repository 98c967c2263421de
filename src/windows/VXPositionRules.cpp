/*
 * Turns a window position id into a frame for the window, from screen rectangles with y upwards
 * and window rectangles with y downwards. chooseScreen finds the source and target screens and may
 * rewrite the id; targetFrame takes that choice and lays the window out in the target's usable
 * area; finishFrame then corrects the result for a drawer, a fixed window size and the bottom
 * edge. nudgeSize stands apart and compares a requested size with the one reached. Nothing is kept
 * between calls, so a choice holds only for the screen list it was made from.
 */
#include "windows/VXPositionRules.h"

#include "dispatch/context/HLVApp.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

VXAppSnapSizes VXAppSnapSizes::fromHLVApp(const HLVApp& app, QSizeF minSize)
{
    const auto orHalf = [](double v) { return v > 0 ? v : 0.5; };
    return VXAppSnapSizes{app.appIdentifier,           orHalf(app.leftSnapSize),     orHalf(app.rightSnapSize),
                          orHalf(app.topLeftSnapSize), orHalf(app.topRightSnapSize), minSize};
}

namespace VXPositionRules {

namespace {

bool isOneOf(qint64 id, std::initializer_list<qint64> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The x of a screen's usable area by the 7-point rule: a Dock hidden on the left leaves
// a strip narrower than 7 points, which counts as part of the screen.
bool dockHiddenOnLeft(const QRectF& frame, const QRectF& usable)
{
    const double a = std::abs(frame.x() - usable.x());
    return a > 0 && a < 7;
}

// The top (top-left coordinates) of the usable frame V a window is laid into; a window
// moved to a screen of the same size keeps its distance from the top of the usable area.
double usableTop(const VXScreenGeometry& g, const QRectF& V, const VXScreenList& screens, const VXScreenChoice& choice,
                 const QRectF& window, bool keepOffset, const VXFrameSettings& s)
{
    const double top = g.flippedScreenBounds(V).y();
    if (!keepOffset)
        return top;
    // A window above the source's usable top counts as distance 0. Half the padding comes off
    // because targetFrame adds it back: with a source top of 25, a window y of 125 and a target
    // top of 0, the window ends at exactly 100.
    const double sourceTop = g.flippedScreenBounds(reallyVisibleFrame(screens, choice.source, s)).y();
    return top + std::max(0.0, window.y() - sourceTop) - s.padding / 2;
}

} // namespace

IdKind kindOfId(qint64 id)
{
    // 5 is "Move To Right Half On Next Monitor": it belongs with the other next-screen ids.
    if (isOneOf(id, {1, 3, 5, 8, 18}))
        return IdKind::Next;
    if (id == kMoveToPreviousMonitor)
        return IdKind::Previous;
    return IdKind::Plain;
}

bool hasFrameRule(qint64 id)
{
    return (id >= 0 && id <= 5) || id == 8 || id == 9 || (id >= 11 && id <= 21) || isOneOf(id, {102, 104, 105, 106});
}

qint64 nextCycleId(qint64 last, bool cycleQuarters)
{
    if (cycleQuarters) {
        static const qint64 order[] = {0, 12, 4, 14, 13, 2, 11};
        // The modulo wraps the last entry, 11, back to 0; an id outside the ring also starts at 0.
        for (size_t i = 0; i < std::size(order); ++i)
            if (order[i] == last)
                return order[(i + 1) % std::size(order)];
        return 0;
    }
    switch (last) {
    case 0:
    case 12:
        return 4;
    case 4:
    case 13:
        return 2;
    default:
        return 0;
    }
}

QRectF reallyVisibleFrame(const VXScreenList& screens, int index, const VXFrameSettings& s)
{
    if (index < 0 || index >= screens.size())
        return {};
    const QRectF f = screens[index].frame;
    QRectF v = screens[index].visibleFrame;
    if (s.leaveGapAboveDock) {
        const double gap = s.gapAboveDock;
        // y grows upwards here, so a differing y means a raised bottom edge. The branches exclude
        // each other: at most one edge gets the gap, and a difference of 10 or less gets none.
        // With y 0 against 70 and a gap of 8, the bottom becomes 78 and the height shrinks by 8.
        if (f.y() != v.y()) {
            if (std::abs(f.y() - v.y()) > 10) {
                v.setY(v.y() + gap); // moves the bottom edge up, keeps the top
            }
        } else if (f.x() != v.x()) {
            if (std::abs(f.x() - v.x()) > 10)
                v.setX(v.x() + gap);
        } else if (f.x() + f.width() != v.x() + v.width()) {
            if (std::abs((f.x() + f.width()) - (v.x() + v.width())) > 10)
                v.setWidth(v.width() - gap);
        }
    }
    if (s.uBarUsed && index == 0)
        v.setY(v.y() + s.uBarSize);
    return v;
}

VXAdjustedFrame adjustedFrame(const VXScreen& target, const QRectF& v, const VXFrameSettings& s)
{
    const QRectF f = target.frame;
    VXAdjustedFrame out;
    out.frame = v;
    // For a hidden left Dock the whole screen frame replaces the usable one, y and height
    // included. That is why targetFrame takes the heights of stretched windows from V, not from
    // this frame.
    if (dockHiddenOnLeft(f, v) && !(s.leaveFourPixelsFreeIfDockIsHiddenOnLeftSide && v.x() == 4))
        out.frame = f;
    if (f.x() == v.x() && f.width() > v.width()) {
        out.dockPosition = 1;
        out.dockWidth = f.width() - v.width();
    } else if (v.x() > f.x() && f.width() > v.width()) {
        out.dockPosition = 2;
        out.dockWidth = -1;
    }
    return out;
}

// Returns the first screen in list order that matches, or nothing. Plain ids test the pointer when
// isSmooth is set and the window centre otherwise; the other ids test the centre and accept the
// pointer only if the last snap used the mouse too. Neighbouring grown frames overlap by a point,
// so there the list order decides.
std::optional<VXScreenChoice> chooseScreen(const VXScreenGeometry& g, qint64 id, const QRectF& window,
                                           const QPointF& point, bool isSmooth, bool lastSnapWithMouse,
                                           bool windowActionOnMouseMonitor)
{
    const VXScreenList& screens = g.screens();
    const QPointF centre = g.windowCentre(window);
    const IdKind kind = kindOfId(id);
    const int n = int(screens.size());
    for (int i = 0; i < n; ++i) {
        const QRectF grown = VXScreenGeometry::grown(screens[i].frame);
        if (kind == IdKind::Plain) {
            const bool hit = isSmooth ? VXScreenGeometry::mouseInRect(point, grown)
                                      : !windowActionOnMouseMonitor && VXScreenGeometry::pointInRect(centre, grown);
            if (hit)
                return VXScreenChoice{i, i, id};
            continue;
        }
        const bool hit = (!windowActionOnMouseMonitor && VXScreenGeometry::pointInRect(centre, grown)) ||
            (lastSnapWithMouse && isSmooth && VXScreenGeometry::mouseInRect(point, grown));
        if (!hit)
            continue;
        // The previous screen is the counterpart of the successor: the one before, wrapping
        // to the last.
        const int target = kind == IdKind::Next ? (i + 1) % n : (i + n - 1) % n;
        // With three screens, source 0 leads to 1 or, backwards, to 2; a single screen is its own
        // target. 18 must become 17 here because targetFrame's switch has no row for 18.
        return VXScreenChoice{i, target, id == kCenterOnNextMonitor ? qint64(kCenter) : id};
    }
    return std::nullopt;
}

// Takes X, W and H from the id's row, then works out the top edge separately, since that depends
// on the menu bar settings. W and H start as the window's own size, so rows that set only X keep
// it. A bad screen index or an id without a rule gives Kind::None.
VXTargetFrame targetFrame(const VXScreenGeometry& g, qint64 originalId, const VXScreenChoice& choice,
                          const QRectF& window, const VXFrameSettings& s, const VXAppSnapSizes& sizes)
{
    const VXScreenList& screens = g.screens();
    VXTargetFrame out;
    if (choice.target < 0 || choice.target >= screens.size() || choice.source < 0 || choice.source >= screens.size())
        return out;
    const qint64 id = choice.id;
    if (!hasFrameRule(id))
        return out;
    const VXScreen& target = screens[choice.target];
    const QRectF T = target.frame;
    const QRectF F1 = g.firstFrame();
    out.usable = reallyVisibleFrame(screens, choice.target, s);
    out.adjusted = adjustedFrame(target, out.usable, s);
    const QRectF A = out.adjusted.frame;
    const QRectF V = out.usable;
    const double p = s.padding;
    const double mb = s.menubarHeight;
    const double x0 = window.x(), y0 = window.y(), w0 = window.width(), h0 = window.height();
    const bool screenMove = id == kMoveToNextMonitor || id == kMoveToPreviousMonitor;

    double X = 0, Y = 0, W = w0, H = h0;
    bool centreOnTarget = false;
    if (screenMove) {
        const VXScreen& source = screens[choice.source];
        const QRectF S = source.frame;
        if (S.size() != T.size()) {
            if (id == kMoveToNextMonitor) {
                out.kind = VXTargetFrame::Kind::CentreOnNext;
                return out;
            }
            // The previous screen differs in size: centred there, size kept, as the next
            // screen's move does through "Center on next Monitor".
            centreOnTarget = true;
        } else {
            const QRectF sourceUsable = reallyVisibleFrame(screens, choice.source, s);
            const double xs = dockHiddenOnLeft(S, sourceUsable) ? S.x() : sourceUsable.x();
            // Comparing magnitudes also works left of the origin: a source edge of -1920 and a
            // window x of -1820 give a distance of 100, which is added to the target's left edge.
            X = std::trunc(std::abs(std::abs(xs) - std::abs(x0))) + A.x();
            // A window at y 100 on a first screen 1080 high, moved to an equal screen whose frame
            // starts at y 1080, gets 1080 - 1080 - 1080 + 100 + 0 = -980. Only the withMenuBar
            // branch below keeps this value; the others overwrite it.
            Y = choice.target == 0 ? y0 + S.y() : F1.height() - T.height() - T.y() + y0 + S.y();
        }
    }
    const qint64 ruleId = centreOnTarget ? qint64(kCenter) : id;
    const double L = sizes.leftSnapSize, R = sizes.rightSnapSize;
    const double TL = sizes.topLeftSnapSize, TR = sizes.topRightSnapSize;
    switch (ruleId) {
    case 0:
        if (s.noPaddingForMaximize) {
            X = A.x(), W = A.width(), H = V.height();
            break;
        }
        [[fallthrough]];
    case 1:
        X = A.x() + p / 2, W = A.width() - p, H = V.height() - p;
        break;
    case 2:
    case 3:
        // With A starting at 0, width 1200, padding 12 and both fractions 0.5, the left half spans
        // 6 to 597 and the right half 604 to 1195.
        X = A.x() + p / 2, W = A.width() * L - 0.75 * p, H = V.height() - p;
        break;
    case 4:
    case 5:
        X = A.x() + (1 - R) * A.width() + p / 3, W = A.width() * R - 0.75 * p, H = V.height() - p;
        break;
    case 11:
    case 13:
        X = A.x() + p / 2, W = A.width() * TL - 0.75 * p, H = V.height() / 2 - 0.75 * p;
        break;
    case 12:
    case 14:
        X = A.x() + (1 - TR) * A.width() + p / 3, W = A.width() * TR - 0.75 * p, H = V.height() / 2 - 0.75 * p;
        break;
    case 15:
    case 16:
        X = A.x() + p / 2, W = A.width() - p, H = V.height() / 2 - 0.75 * p;
        break;
    case 17:
        X = A.x() + (A.width() - w0) / 2;
        break;
    case 19:
    case 20:
    case 21: {
        const double offset[] = {0, A.width() / 3, A.width() - A.width() / 3};
        X = A.x() + offset[ruleId - 19] + p / 3, W = A.width() / 3 - p / 2, H = V.height() - p;
        break;
    }
    case 102:
        X = A.x() + p / 2;
        break;
    case 104:
        X = A.x() + A.width() - w0 - p / 2;
        break;
    case 105:
    case 106:
        X = A.x() + (ruleId == 105 ? 0 : A.width() / 3) + p / 3, W = A.width() / 1.5 - p / 2, H = V.height() - p;
        break;
    default: // 8 and 9: their own rule above
        break;
    }

    // The top edge. Ids that took the window to another screen ignore the menu bar of the
    // first one.
    const bool sourceFirst = choice.source == 0;
    const bool movedAway = isOneOf(originalId, {1, 3, 5, 9, 18});
    const bool withMenuBar = s.multipleMenubars || (sourceFirst && !movedAway);
    if (s.workAreaTops) {
        Y = usableTop(g, V, screens, choice, window, screenMove && !centreOnTarget, s) + p / 2;
        // With a top of 0, height 900 and padding 12, the lower half starts at 6 + 450 - 3 = 453;
        // its H of 441 ends it at 894, half the padding above the bottom.
        if (isOneOf(ruleId, {13, 14, 16}))
            Y += V.height() / 2 - p / 4;
    } else if (withMenuBar) {
        if (!screenMove || centreOnTarget)
            Y = F1.height() + mb - T.height() - T.y() + p / 2;
    } else {
        Y = F1.height() - T.height() - T.y() + p / 2;
    }
    if (ruleId == 0 && s.noPaddingForMaximize)
        Y -= p / 2;
    if (isOneOf(ruleId, {13, 14, 16}) && !s.workAreaTops) {
        // These ids are plain, so the source is also the target. On a 900-point screen with menu
        // bar 22, usable height 878 and padding 12, H is 430 and Y is 22 + 430 + 12 = 464.
        if (sourceFirst)
            Y = mb + H + p;
        else
            Y += T.height() / 2 - p / 2 + (s.multipleMenubars ? mb : 0);
    }
    // Takes out the half padding added above and adds half of the free height.
    if (ruleId == kCenter)
        Y += (A.height() - H) / 2 - p / 2;

    out.kind = VXTargetFrame::Kind::Frame;
    out.frame = QRectF(X, Y, W, H);
    return out;
}

QRectF finishFrame(const VXScreenGeometry& g, qint64 id, const VXTargetFrame& t, const VXScreenChoice& choice,
                   const QRectF& window, int drawer, bool sizeSettable, const VXFrameSettings& s)
{
    double X = t.frame.x(), Y = t.frame.y(), W = t.frame.width();
    const double H = t.frame.height();
    const QRectF A = t.adjusted.frame;
    const double p = s.padding;
    // The sign picks the side that gives up room: 200 narrows the window at the right, while -200
    // moves X right by 200 and leaves the right edge where it was.
    if (drawer >= 0) {
        W -= drawer;
    } else {
        X -= drawer;
        W += drawer;
    }
    const double w0 = window.width(), h0 = window.height();
    // The window keeps w0 and h0, so a position computed for the rule's size would miss the right
    // or bottom edge.
    if (!sizeSettable) {
        if (isOneOf(id, {4, 5, 12, 14, 21, 106}))
            X = A.x() + A.width() - w0 - p / 2;
        if (isOneOf(id, {13, 14, 16}) && s.workAreaTops) {
            const QRectF B = g.flippedScreenBounds(A);
            Y = B.y() + B.height() - h0 - p / 2;
        } else if (isOneOf(id, {13, 14, 16}) && choice.target >= 0 && choice.target < g.screens().size()) {
            Y = g.screens()[choice.target].frame.height() - h0 - A.y() - p / 2;
        }
    }
    // Repeats targetFrame's X, so a negative drawer does not shift a right-aligned window; W stays
    // reduced.
    if (id == 104)
        X = A.x() + A.width() - w0 - p / 2;
    const QRectF B = g.flippedScreenBounds(A);
    // If H exceeds the usable height, the bottom edge still wins and the top lies above the area.
    Y = std::min(Y, B.y() + B.height() - H);
    return QRectF(X, Y, W, H);
}

std::optional<QSizeF> nudgeSize(const VXNudgeInput& in)
{
    const QSizeF D = in.requested, S = in.actual, m = in.minSize;
    const QRectF R = in.screen;
    if (in.parameter != 16) {
        // Stops when the window already spans the screen, or when the request is narrower but
        // taller than it. The exception is a missing width equal to the Dock's: 1920 - 1850 with
        // dockWidth 70 goes on.
        const bool stop = S.width() >= R.width() || (R.width() > D.width() && D.height() > R.height());
        if (stop && std::abs(D.width() - R.width()) != in.dockWidth)
            return std::nullopt;
    }
    const double dw = std::abs(S.width() - D.width());
    const double dh = std::abs(S.height() - D.height());
    const bool noMinW = m.width() < 1, noMinH = m.height() < 1;
    // Both sides missed, so 1000 by 800 becomes 100 by 80. Where a minimum is known, a request
    // below it or within the tolerance of it does not qualify.
    if (dw > 8 && (noMinW || D.width() - m.width() > 8) && dh > 13 && (noMinH || D.height() - m.height() > 13))
        return QSizeF(D.width() / 10, D.height() / 10);
    if (dw > 8 && std::abs(m.width() - D.width()) > 8 && dh < 13 && (noMinH || D.height() - m.height() < 13)) {
        if (in.appIdentifier == QLatin1String("com.apple.mail"))
            return std::nullopt;
        return QSizeF(D.width() / 10, D.height());
    }
    if (dw < 8 && (noMinW || D.width() - m.width() < 8) && dh > 13 && (noMinH || D.height() - m.height() > 13))
        return QSizeF(D.width(), D.height() / 1.3);
    // Catches a height difference too small for the cases above, such as 10 with a gap of 10; the
    // match must be exact.
    if (in.leaveGapAboveDock && in.gapAboveDock > 0.4 && dh == in.gapAboveDock &&
        (noMinH || D.height() - m.height() > 13))
        return QSizeF(D.width(), D.height() / 1.1);
    return std::nullopt;
}

} // namespace VXPositionRules

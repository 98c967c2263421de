// The editing rectangle's arithmetic without windows: resizing with each kind of knob,
// the Command grid and the Shift diagonal, the bounds and the minimum size, moving, and
// where the button bar goes. Coordinates have the origin at the bottom left, y up.

#include "snapareas/RubberBandGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace G = RubberBandGeometry;

namespace {

// Checks the pure functions that resize, hit-test, normalise and move a selection rectangle and
// place its button bar, by feeding them literal numbers and comparing the results. The larger
// tests loop over a local table of rows, and SCOPED_TRACE tags a failure with the row's name or
// knob. This view size is shared, and it is what gets clamped against: in the expected values x
// stops at 0, the bottom at 0.1, the right edge at 1919.9 and the top at 1080.
const QSizeF kBounds(1920, 1080);

// Used as the failure text, since EXPECT_TRUE around near() would otherwise report only a false
// value and not the two rectangles.
std::string show(const QRectF& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + " x " +
        std::to_string(r.height()) + ")";
}

bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6 && std::abs(a.width() - b.width()) < 1e-6 &&
        std::abs(a.height() - b.height()) < 1e-6;
}

} // namespace

TEST(RubberBandGeometryTest, AResizeStepFollowsTheKnobTheGridTheDiagonalTheBoundsAndTheMinimum)
{
    const struct
    {
        const char* name;
        // Knobs count from the bottom row up, left to right: 0 to 2 along the bottom, 3 left, 4
        // right, 5 to 7 along the top. An edge knob changes one axis, a corner knob both.
        int knob;
        QRectF rect;
        // The pointer's earlier and present position; the knob's edge moves by the difference. In
        // the first row 230 - 200 widens 100 to 130, and the 20 points of y do nothing for a
        // right-edge knob.
        QPointF from, to;
        bool command, shift;
        QRectF expected;
        // Where the next step has to measure from. Without Command it is the pointer itself, even
        // when the size was refused or clamped. With Command, movement short of a step stays
        // pending: from 200 to 212 only 10 are used, so the reference is 210 and the other 2 count
        // next time.
        QPointF reference;
    } rows[] = {
        {"right edge widens",
         4,
         {100, 100, 100, 100},
         {200, 150},
         {230, 170},
         false,
         false,
         {100, 100, 130, 100},
         {230, 170}},
        {"bottom-left corner moves both low edges",
         0,
         {100, 100, 100, 100},
         {100, 100},
         {90, 80},
         false,
         false,
         {90, 80, 110, 120},
         {90, 80}},
        {"left edge to a width of 4 is refused",
         3,
         {100, 100, 20, 50},
         {100, 125},
         {116, 125},
         false,
         false,
         {100, 100, 20, 50},
         {116, 125}},
        {"left edge to a width of 6 is taken",
         3,
         {100, 100, 20, 50},
         {100, 125},
         {114, 125},
         false,
         false,
         {114, 100, 6, 50},
         {114, 125}},
        {"width of exactly 5 is refused",
         4,
         {100, 100, 20, 50},
         {120, 125},
         {105, 125},
         false,
         false,
         {100, 100, 20, 50},
         {105, 125}},
        {"bottom-left below the view: bottom at 0.1, top kept",
         0,
         {100, 50, 200, 100},
         {100, 50},
         {80, -30},
         false,
         false,
         {80, 0.1, 220, 150},
         {80, -30}},
        {"left of the view: x at 0",
         3,
         {50, 100, 200, 100},
         {50, 150},
         {-20, 150},
         false,
         false,
         {0, 100, 250, 100},
         {-20, 150}},
        {"right edge past the view",
         4,
         {1800, 100, 100, 100},
         {1900, 150},
         {1990, 150},
         false,
         false,
         {1800, 100, 119.9, 100},
         {1990, 150}},
        {"top edge past the view",
         6,
         {100, 1000, 100, 50},
         {150, 1050},
         {150, 1100},
         false,
         false,
         {100, 1000, 100, 80},
         {150, 1100}},
        {"Command: 12 points widen by 10, 2 wait for the next step",
         4,
         {100, 100, 100, 100},
         {200, 150},
         {212, 150},
         true,
         false,
         {100, 100, 110, 100},
         {210, 150}},
        {"Command: less than a step moves nothing",
         4,
         {100, 100, 100, 100},
         {200, 150},
         {204, 150},
         true,
         false,
         {100, 100, 100, 100},
         {200, 150}},
        {"Command: a grown 103 rounds down to 100",
         4,
         {100, 100, 93, 100},
         {193, 150},
         {203, 150},
         true,
         false,
         {100, 100, 100, 100},
         {203, 150}},
        {"Command: a shrunk 103 rounds up to 105",
         4,
         {100, 100, 108, 100},
         {208, 150},
         {203, 150},
         true,
         false,
         {100, 100, 105, 100},
         {203, 150}},
        {"Command: the left edge moves to round, the right stays",
         3,
         {100, 100, 93, 100},
         {100, 150},
         {90, 150},
         true,
         false,
         {93, 100, 100, 100},
         {90, 150}},
        {"Command: an axis the knob does not move is left alone",
         4,
         {100, 100, 93, 103},
         {193, 150},
         {203, 150},
         true,
         false,
         {100, 100, 100, 103},
         {203, 150}},
        {"Shift on an edge knob has no effect",
         4,
         {100, 100, 200, 100},
         {300, 150},
         {330, 160},
         false,
         true,
         {100, 100, 230, 100},
         {330, 160}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // With Command two roundings follow each other: the movement is cut to whole steps, then
        // the new size is put on the grid, down when growing and up when shrinking. A width of 93
        // plus 10 gives 103 and ends at 100, while 108 minus 5 gives 103 and ends at 105.
        const G::ResizeStep step = G::resize(r.knob, r.rect, r.from, r.to, r.command, r.shift, kBounds);
        EXPECT_TRUE(near(step.rect, r.expected)) << show(step.rect) << " expected " << show(r.expected);
        EXPECT_EQ(step.reference, r.reference);
    }
}

TEST(RubberBandGeometryTest, ShiftKeepsTheAspectRatioOnEveryCorner)
{
    // Twice as wide as high, so a kept ratio is 2.0. The corners are at x 400 and 600 and y 300
    // and 400, which is where the rows start their drags.
    const QRectF rect(400, 300, 200, 100);
    const struct
    {
        int knob;
        // The movements are mostly off the 2:1 diagonal on purpose. Applied freely, 40 by 5 on
        // knob 7 would give 240 x 105, a ratio of about 2.29.
        QPointF from, to;
        bool grows;
    } rows[] = {
        {7, {600, 400}, {640, 405}, true}, {7, {600, 400}, {580, 390}, false}, {0, {400, 300}, {370, 295}, true},
        {2, {600, 300}, {630, 290}, true}, {5, {400, 400}, {370, 410}, true},  {5, {400, 400}, {420, 390}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.knob);
        const QRectF out = G::resize(r.knob, rect, r.from, r.to, false, true, kBounds).rect;
        EXPECT_NEAR(out.width() / out.height(), 2.0, 1e-9) << show(out);
        // Checking the width is enough for the direction, as the ratio above ties the height to
        // it.
        EXPECT_EQ(out.width() > rect.width(), r.grows) << show(out);
    }
    // With Command too, the diagonal movement lands on the grid.
    const QRectF gridded = G::resize(7, rect, {600, 400}, {640, 405}, true, true, kBounds).rect;
    // The comparison with 0 is exact, so the size has to land on a multiple of the unit without a
    // rounding remainder.
    EXPECT_EQ(std::fmod(gridded.width(), G::kResizeUnit), 0) << show(gridded);
    EXPECT_EQ(std::fmod(gridded.height(), G::kResizeUnit), 0) << show(gridded);
}

TEST(RubberBandGeometryTest, KnobsNormalisingAndMovingWithinTheView)
{
    const QRectF rect(100, 100, 200, 100);
    EXPECT_EQ(G::knobAtPoint(rect, {100, 100}), 0);
    // The bottom middle knob is centred on (200, 100), so 4 points off on both axes still hits.
    // Below, 5 points off still hits the top-right knob, and 6 points along x misses.
    EXPECT_EQ(G::knobAtPoint(rect, {204, 96}), 1);
    EXPECT_EQ(G::knobAtPoint(rect, {300, 150}), 4);
    EXPECT_EQ(G::knobAtPoint(rect, {295, 205}), 7);
    EXPECT_EQ(G::knobAtPoint(rect, {200, 150}), -1);
    EXPECT_EQ(G::knobAtPoint(rect, {106, 100}), -1);
    // A tiny rectangle: the first knob in number order wins.
    EXPECT_EQ(G::knobAtPoint(QRectF(100, 100, 4, 4), {102, 102}), 0);

    // Negative sizes are folded back: 300 - 200 and 200 - 100 give the origin (100, 100), and the
    // sizes turn positive.
    EXPECT_EQ(G::normalizeRect({300, 200, -200, -100}), rect);
    EXPECT_EQ(G::normalizeRect(rect), rect);

    // Moving: the origin follows the pointer and stays within the view.
    EXPECT_EQ(G::move(rect, {500, 500}, {-10, -20}, kBounds), QRectF(490, 480, 200, 100));
    // The third argument is added to the pointer to give the origin. Clamping shifts the rectangle
    // and keeps its size.
    EXPECT_EQ(G::move(rect, {-50, -50}, {0, 0}, kBounds), QRectF(0, 0.1, 200, 100));
    // The largest origin is the limit less the size: 1919.9 - 200 = 1719.9 and 1080 - 100 = 980.
    EXPECT_TRUE(near(G::move(rect, {1900, 1050}, {0, 0}, kBounds), QRectF(1719.9, 980, 200, 100)));
}

TEST(RubberBandGeometryTest, TheButtonBarGoesBelowAboveInsideOrBackIntoTheView)
{
    // With this bar the rows show a gap of 5 outside the rectangle and 20 inside. Below: x is 500
    // + (400 - 170) / 2 = 615 and y is 500 - 41 - 5 = 454. Inside the whole view: 1920 - 170 - 20
    // = 1730 and 1080 - 41 - 20 = 1019.
    const QSizeF bar(170, 41);
    const struct
    {
        const char* name;
        QRectF rect;
        QPointF origin;
    } rows[] = {
        {"centred below", {500, 500, 400, 170}, {615, 454}},
        {"above when below leaves the view", {500, 10, 400, 170}, {615, 185}},
        {"narrow rectangle: right-aligned, not left of the view", {10, 500, 100, 100}, {0, 454}},
        {"whole view: inside the top-right corner", {0, 0, 1920, 1080}, {1730, 1019}},
        {"tall and narrow: beside it", {0, 20, 100, 1058}, {100, 1017}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The places are tried in turn. For the last row, below would start at 20 - 46 = -26 and
        // above would end at 1078 + 46 = 1124, both out of view, and the rectangle is narrower
        // than the bar. So the bar goes to the right edge at x 100, with y 1078 - 41 - 20 = 1017.
        EXPECT_EQ(G::buttonBarOrigin(r.rect, bar, kBounds), r.origin);
    }
}

// The frame rules, screen choice, cycling, the nudge and the coordinate helpers as pure
// functions over the screen layouts of WindowsTestSupport.h.

#include "WindowsTestSupport.h"

#include "windows/VXPositionRules.h"

namespace R = VXPositionRules;

namespace {

// Pairs a screen arrangement with one starting window per screen, so that the rules can be run
// from every screen of every arrangement. The two lists run in parallel: windows[i] must lie on
// screens[i], because the sweep over all ids uses one index for both. Coordinates are the
// desktop's own, with y growing downwards.
struct Layout
{
    const char* name;
    QList<pvl::Screen> screens;
    // A window on each screen (top-left), well inside it.
    QList<QRectF> windows;
};

// Each window starts 100 points right of and below its screen's corner. The second screen begins
// at x 1920 when side by side, at y 1080 when stacked and at y -1440 above the main one, hence
// 2020, 1180 and -1340.
QList<Layout> allLayouts()
{
    return {
        {"one", layouts::one(), {{100, 100, 800, 600}}},
        {"side by side", layouts::sideBySide(), {{100, 100, 800, 600}, {2020, 100, 800, 600}}},
        {"stacked", layouts::stacked(), {{100, 100, 800, 600}, {100, 1180, 800, 600}}},
        {"above main", layouts::aboveMain(), {{100, 100, 800, 600}, {100, -1340, 800, 600}}},
        {"hidden left Dock", layouts::hiddenLeftDock(), {{100, 100, 800, 600}}},
    };
}

// Keeps the result of each stage so that tests can check where a placement ended. Without a chosen
// screen, target and frame stay at their defaults; with a target that is no frame, only the frame
// does.
struct Placement
{
    R::VXTargetFrame target;
    std::optional<R::VXScreenChoice> choice;
    QRectF frame; // after the finishing steps
};

// Runs the rules in their required order: choose the screen, compute the target there, then apply
// the finishing steps. Each stage needs the result of the one before. The defaults describe a
// resizable window moved from the keyboard, with no per-app sizes.
Placement place(const QList<pvl::Screen>& screens, qint64 id, const QRectF& window, const VXFrameSettings& s,
                bool sizeSettable = true, const VXAppSnapSizes& sizes = {}, bool isSmooth = false, QPointF point = {})
{
    // Turns the desktop's top-left frames into the bottom-left ones the rules work with.
    const VXScreenGeometry g = VXScreenGeometry::fromDesktop(screens);
    Placement p;
    p.choice = R::chooseScreen(g, id, window, point, isSmooth, false, s.windowActionOnMouseMonitor);
    if (!p.choice)
        return p;
    // The target is computed from the id that was asked for, but the finishing steps below get the
    // id from the screen choice. The two can differ: 18 is chosen as 17 on the next screen.
    p.target = R::targetFrame(g, id, *p.choice, window, s, sizes);
    if (p.target.kind == R::VXTargetFrame::Kind::Frame)
        p.frame = R::finishFrame(g, p.choice->id, p.target, *p.choice, window, 0, sizeSettable, s);
    return p;
}

// All other settings keep their defaults, so a test changes only what it names.
VXFrameSettings withPadding(double p)
{
    VXFrameSettings s;
    s.padding = p;
    return s;
}

// The ids that lead to a placement. Ids such as 6, 7, 10 and 22 are left out because they have no
// frame rule; SpecialOutcomes covers them.
const qint64 kAllIds[] = {0, 1, 2, 3, 4, 5, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 102, 104, 105, 106};

} // namespace

// Hand-computed frames, the edge cases among them.
TEST(PositionRulesTest, FramesOfTheRules)
{
    // Window and expected frame use top-left coordinates. The tweak runs after the padding is set
    // and may change any setting.
    struct Row
    {
        const char* what;
        QList<pvl::Screen> screens;
        qint64 id;
        double padding;
        QRectF window;
        QRectF expected;
        std::function<void(VXFrameSettings&)> tweak = nullptr;
        // For a window that can't be resized, the origin is worked out from its real size while
        // the frame still carries the requested one. Snapped bottom right, an 800 by 600 window
        // gets x 1920 - 800 = 1120 and y 1022 - 600 = 422, next to a requested size of 960 by 500.
        bool sizeSettable = true;
    };
    const QRectF onFirst(100, 100, 800, 600);
    const QRectF onSecondSide(2020, 100, 800, 600);
    // A half with padding 10 on a 1920-wide screen loses 5 points at each outer edge and 5 between
    // the halves: (1920 - 15) / 2 = 952.5. The single screen's usable area starts at y 22 and is
    // 1000 high, ending at 1022. Its bottom half therefore starts at 522, and a centred 800 by 600
    // window lands at (560, 222). A 30-point bar shortens the Dock-free area of 1058 to 1028.
    const Row rows[] = {
        {"left half on the second screen: top of that screen plus p/2, no menu bar",
         layouts::sideBySide(),
         2,
         10,
         onSecondSide,
         {1925, 5, 952.5, 1070}},
        {"the same with separate spaces: the menu bar counts, the bottom clamps",
         layouts::sideBySide(),
         2,
         10,
         onSecondSide,
         {1925, 10, 952.5, 1070},
         [](VXFrameSettings& s) { s.multipleMenubars = true; }},
        {"left half on the menu-bar screen", layouts::sideBySide(), 2, 10, onFirst, {5, 27, 952.5, 1048}},
        {"id 5 goes to the right half of the next screen", layouts::sideBySide(), 5, 0, onFirst, {2880, 0, 960, 1080}},
        {"id 5 on one screen stays on it", layouts::one(), 5, 0, onFirst, {960, 0, 960, 1000}},
        {"id 8 keeps size and offset on an equal screen", layouts::sideBySide(), 8, 0, onFirst, {2020, 100, 800, 600}},
        {"id 9 goes back to the previous screen, top without menu bar",
         layouts::sideBySide(),
         9,
         0,
         onSecondSide,
         {100, 0, 800, 600}},
        {"id 9 to a screen of another size centres the window there",
         layouts::aboveMain(),
         9,
         0,
         onFirst,
         {880, -1020, 800, 600}},
        {"bottom half of the lower stacked screen",
         layouts::stacked(),
         16,
         10,
         {100, 1180, 800, 600},
         {5, 1620, 1910, 532.5}},
        {"bottom half above the Dock of the menu-bar screen", layouts::one(), 16, 0, onFirst, {0, 522, 1920, 500}},
        {"hidden left Dock: the strip belongs to the screen",
         layouts::hiddenLeftDock(),
         0,
         0,
         onFirst,
         {0, 22, 1440, 878}},
        {"hidden left Dock with the strip kept free",
         layouts::hiddenLeftDock(),
         0,
         0,
         onFirst,
         {4, 22, 1436, 878},
         [](VXFrameSettings& s) { s.leaveFourPixelsFreeIfDockIsHiddenOnLeftSide = true; }},
        {"maximise without padding",
         layouts::one(),
         0,
         10,
         onFirst,
         {0, 22, 1920, 1000},
         [](VXFrameSettings& s) { s.noPaddingForMaximize = true; }},
        {"centre", layouts::one(), 17, 10, onFirst, {560, 222, 800, 600}},
        {"right third", layouts::one(), 21, 0, onFirst, {1280, 22, 640, 1000}},
        {"right two thirds", layouts::one(), 106, 0, onFirst, {640, 22, 1280, 1000}},
        {"move to right half keeps the size", layouts::one(), 104, 10, onFirst, {1115, 27, 800, 600}},
        {"fixed-size window snapped right: aligned to the right edge less p/2",
         layouts::one(),
         4,
         10,
         onFirst,
         {1115, 27, 952.5, 990},
         nullptr,
         false},
        {"fixed-size window snapped bottom right: sits on the Dock",
         layouts::one(),
         14,
         0,
         onFirst,
         {1120, 422, 960, 500},
         nullptr,
         false},
        {"a bar at the bottom of the first screen shortens it",
         layouts::sideBySide(),
         0,
         0,
         onFirst,
         {0, 22, 1920, 1028},
         [](VXFrameSettings& s) { s.uBarUsed = true, s.uBarSize = 30; }},
        {"a gap above a visible Dock",
         layouts::one(),
         0,
         0,
         onFirst,
         {0, 22, 1920, 990},
         [](VXFrameSettings& s) { s.leaveGapAboveDock = true, s.gapAboveDock = 10; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Fresh settings for every row, so a tweak can't reach the next one.
        VXFrameSettings s = withPadding(row.padding);
        if (row.tweak)
            row.tweak(s);
        const Placement p = place(row.screens, row.id, row.window, s, row.sizeSettable);
        // Stops here if no frame was produced, as the comparison below would then be made against
        // an empty rectangle.
        ASSERT_EQ(p.target.kind, R::VXTargetFrame::Kind::Frame);
        EXPECT_EQ(p.frame, row.expected);
    }
}

TEST(PositionRulesTest, SpecialOutcomes)
{
    const QRectF onFirst(100, 100, 800, 600);
    // Screens of different sizes: id 8 hands over to "Center on next Monitor".
    EXPECT_EQ(place(layouts::aboveMain(), 8, onFirst, {}).target.kind, R::VXTargetFrame::Kind::CentreOnNext);
    // ... which centres on the next screen, size kept.
    const Placement centred = place(layouts::aboveMain(), 18, onFirst, {});
    // Asserted before use, since reading an empty optional is undefined.
    ASSERT_TRUE(centred.choice);
    // The id for the next screen has been replaced by 17, the plain centring rule, because the
    // choice already names the screen to use.
    EXPECT_EQ(centred.choice->id, 17);
    // The upper screen is 2560 by 1440 with its top at -1440: x is (2560 - 800) / 2 = 880 and y is
    // -1440 + (1440 - 600) / 2 = -1020.
    EXPECT_EQ(centred.frame, QRectF(880, -1020, 800, 600));
    // Ids without a frame rule leave the window alone; 10 never reaches the rules.
    for (const qint64 id : {6, 7, 10, 22, 42, 101, 103, 107})
        EXPECT_EQ(place(layouts::sideBySide(), id, onFirst, {}).target.kind, R::VXTargetFrame::Kind::None) << id;
    // With actions on the pointer's screen a keyboard snap finds no screen ...
    VXFrameSettings mouseMonitor;
    // The setting makes the pointer decide the screen, and a keyboard snap passes no usable
    // pointer position.
    mouseMonitor.windowActionOnMouseMonitor = true;
    EXPECT_FALSE(place(layouts::sideBySide(), 2, onFirst, mouseMonitor).choice);
    // ... and the retry with the pointer (bottom-left) takes the pointer's screen.
    const Placement retried = place(layouts::sideBySide(), 2, onFirst, mouseMonitor, true, {}, true, {2500, 500});
    ASSERT_TRUE(retried.choice);
    // The window is on screen 0, but x 2500 lies on the second screen, which spans 1920 to 3840.
    EXPECT_EQ(retried.choice->target, 1);
    EXPECT_EQ(retried.frame, QRectF(1920, 0, 960, 1080));
    // Per-app fractions.
    VXAppSnapSizes wide;
    // A left snap of 0.7 gives 1920 * 0.7 = 1344 points of width; the height is not affected.
    wide.leftSnapSize = 0.7;
    EXPECT_EQ(place(layouts::one(), 2, onFirst, {}, true, wide).frame, QRectF(0, 22, 1344, 1000));
}

// Every id with every padding on every layout and every source screen: the window lands
// inside the usable area of the screen its kind names.
TEST(PositionRulesTest, EveryIdStaysOnItsTargetScreen)
{
    for (const Layout& layout : allLayouts()) {
        const VXScreenGeometry g = VXScreenGeometry::fromDesktop(layout.screens);
        // Taken as a signed int, so the index arithmetic below is done in one signed type.
        const int n = int(layout.screens.size());
        for (int source = 0; source < n; ++source)
            for (const qint64 id : kAllIds)
                for (const double padding : {0.0, 10.0}) {
                    // Names the combination in every failure, since the nested loops run the same
                    // checks many times.
                    SCOPED_TRACE(QStringLiteral("%1, source %2, id %3, padding %4")
                                     .arg(layout.name)
                                     .arg(source)
                                     .arg(id)
                                     .arg(padding)
                                     .toStdString());
                    const QRectF window = layout.windows[source];
                    const Placement p = place(layout.screens, id, window, withPadding(padding));
                    ASSERT_TRUE(p.choice);
                    const R::IdKind kind = R::kindOfId(id);
                    // Next and previous wrap around. Adding n before subtracting 1 keeps the value
                    // from going negative: from screen 0 of 2, previous is (0 + 2 - 1) % 2 = 1.
                    // With a single screen both lead back to it.
                    const int expected = kind == R::IdKind::Next ? (source + 1) % n
                        : kind == R::IdKind::Previous            ? (source + n - 1) % n
                                                                 : source;
                    EXPECT_EQ(p.choice->source, source);
                    EXPECT_EQ(p.choice->target, expected);
                    // Only id 8 between screens of different size may hand over like this. No
                    // frame has been computed in that case, so the checks on the area are skipped.
                    if (p.target.kind == R::VXTargetFrame::Kind::CentreOnNext) {
                        EXPECT_EQ(id, 8);
                        EXPECT_NE(layout.screens[source].frame.size(), layout.screens[expected].frame.size());
                        continue;
                    }
                    ASSERT_EQ(p.target.kind, R::VXTargetFrame::Kind::Frame);
                    // The usable area of the target in top-left coordinates.
                    const QRectF area = g.flippedScreenBounds(p.target.adjusted.frame);
                    const QRectF f = p.frame;
                    // The small margin absorbs rounding, for example from dividing widths into
                    // thirds or flipping coordinates.
                    EXPECT_GE(f.left(), area.left() - 0.001);
                    EXPECT_LE(f.right(), area.right() + 0.001);
                    EXPECT_LE(f.bottom(), area.bottom() + 0.001);
                    // The top stays below the top of the target screen's frame.
                    EXPECT_GE(f.top(), layout.screens[expected].frame.top() - 0.001);
                    // Finding the screen again from the finished frame must give the target,
                    // otherwise a following action would start from the wrong screen.
                    EXPECT_EQ(g.screenWithWindowRect(f), expected);
                }
    }
}

TEST(PositionRulesTest, CycleOrder)
{
    // The lists run in parallel: from[i] is expected to lead to to[i].
    struct Row
    {
        bool quarters;
        QList<qint64> from, to;
    };
    // Without quarters the cycle is 0, 4, 2 and back to 0; the quarters 12 and 13 join it at 4 and
    // 2, and 14 goes to 0. With quarters it runs 0, 12, 4, 14, 13, 2, 11 and back to 0. An id
    // outside the cycle, such as 17, starts again at 0.
    const Row rows[] = {
        {false, {0, 4, 2, 12, 13, 14, 17, 999}, {4, 2, 0, 4, 2, 0, 0, 0}},
        {true, {0, 12, 4, 14, 13, 2, 11, 17}, {12, 4, 14, 13, 2, 11, 0, 0}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < row.from.size(); ++i)
            EXPECT_EQ(R::nextCycleId(row.from[i], row.quarters), row.to[i]) << row.quarters << " from " << row.from[i];
}

TEST(PositionRulesTest, NudgeChoosesTheIntermediateSize)
{
    const QRectF screen(0, 0, 1920, 1080);
    // Requested is the size asked for and actual the one the window took. An empty expected value
    // means that no intermediate size is tried. The defaults give no minimum size, no special
    // application and a 1920 by 1080 screen.
    struct Row
    {
        const char* what;
        QSizeF requested, actual;
        std::optional<QSizeF> expected;
        QSizeF minSize = {};
        QString app = {};
        qint64 parameter = -1;
        QRectF screen = QRectF(0, 0, 1920, 1080);
    };
    // When both dimensions are off, each is divided by ten: 960 by 1000 becomes 96 by 100. When
    // only the width is off, the height stays at 1000. When only the height is off, it is divided
    // by 1.3, so 1300 becomes 1000; that row has a screen 1400 high because a request taller than
    // its screen is refused. A minimum width of 955 rules out the 96-point step.
    const Row rows[] = {
        {"both off: a tenth first", {960, 1000}, {800, 600}, QSizeF(96, 100)},
        {"width off only: a tenth of the width", {960, 1000}, {900, 1000}, QSizeF(96, 1000)},
        {"the mail app never gets the width-only nudge", {960, 1000}, {900, 1000}, std::nullopt, {}, "com.apple.mail"},
        {"height off only: 1/1.3 of the height",
         {960, 1300},
         {960, 900},
         QSizeF(960, 1000),
         {},
         {},
         -1,
         {0, 0, 1920, 1400}},
        {"taken as asked: nothing more", {960, 1000}, {960, 1000}, std::nullopt},
        {"near the minimum width: no tenth", {960, 1000}, {800, 600}, std::nullopt, {955, 0}},
        {"as wide as the screen already: stop", {960, 1000}, {1920, 600}, std::nullopt},
        {"... unless parameter 16 skips that stop", {960, 1000}, {1920, 600}, QSizeF(96, 100), {}, {}, 16},
        {"taller than the screen but narrower: stop", {960, 1200}, {800, 600}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new input for each row; fields not set here keep their defaults.
        R::VXNudgeInput in;
        in.requested = row.requested;
        in.actual = row.actual;
        in.screen = row.screen;
        in.parameter = row.parameter;
        in.minSize = row.minSize;
        in.appIdentifier = row.app;
        EXPECT_EQ(R::nudgeSize(in), row.expected);
    }
    // The gap above the Dock: a height off by exactly the gap gets 1/1.1.
    R::VXNudgeInput gap{{960, 990}, {960, 980}, screen, -1, {}, {}, 0, true, 10};
    // The window took 980 of the 990 points asked for, and the missing 10 equal the gap. The
    // height becomes 990 / 1.1 = 900 and the width stays as requested.
    EXPECT_EQ(R::nudgeSize(gap), QSizeF(960, 900));
}

TEST(PositionRulesTest, CoordinateHelpersRoundTrip)
{
    // The last arrangement has a second screen left of the main one that also reaches below it:
    // its bottom edge is at 300 + 1024 = 1324, past the main screen's 900. In bottom-left
    // coordinates both its x and its y are therefore negative.
    const QList<QList<pvl::Screen>> all = {layouts::stacked(),
                                           layouts::aboveMain(),
                                           layouts::sideBySide(),
                                           // a second screen offset down and to the left
                                           {layouts::screen({0, 0, 1440, 900}, {0, 22, 1440, 878}),
                                            layouts::screen({-1280, 300, 1280, 1024}, {-1280, 300, 1280, 1024})}};
    for (const auto& screens : all) {
        const VXScreenGeometry g = VXScreenGeometry::fromDesktop(screens);
        for (int i = 0; i < screens.size(); ++i) {
            // Each screen's bottom-left frame flips back to the desktop's top-left frame.
            EXPECT_EQ(g.flippedScreenBounds(g.screens()[i].frame), screens[i].frame);
            // The visible frame must survive the round trip as well, since it differs from the
            // full frame where a menu bar or Dock takes space.
            EXPECT_EQ(g.flippedScreenBounds(g.screens()[i].visibleFrame), screens[i].visibleFrame);
            // A point in the screen's top-left corner region converts and comes back.
            const QPointF p = screens[i].frame.topLeft() + QPointF(10, 20);
            const QPointF cocoa = g.cocoaPointFrom(p);
            // The two conversions must undo each other exactly, also on screens with negative
            // coordinates.
            EXPECT_EQ(g.carbonPointFrom(cocoa), p);
            // This lookup takes a bottom-left point, while the one below takes a top-left
            // rectangle. Mixing them up would pick the wrong screen once screens are stacked or
            // offset.
            EXPECT_EQ(g.screenWithPoint(cocoa), i);
            EXPECT_EQ(g.screenWithWindowRect(QRectF(p, QSizeF(100, 100))), i);
        }
        // The menu bar belongs to the first screen in each of these arrangements.
        EXPECT_EQ(g.screenWithMenuBar(), 0);
    }
    // The first screen's height is rounded to a 32-bit float before it is used.
    const VXScreenGeometry odd(VXScreenList{VXScreen{{0, 0, 1000, 1000.1}, {0, 0, 1000, 1000.1}}});
    // A flip takes the rectangle's y and height from the first screen's height. As a float 1000.1
    // is about 1000.09998, so the result is that value less 10, not 990.1.
    EXPECT_EQ(odd.flippedScreenBounds(QRectF(0, 0, 10, 10)).y(), double(float(1000.1)) - 10);
    EXPECT_EQ(odd.menuScreenHeight(), float(1000.1));
    // No screens: nothing found, nothing to flip against.
    const VXScreenGeometry none{VXScreenList{}};
    // With no screens, the lookup answers -1 and the height is 0, so a caller must check the index
    // before using it.
    EXPECT_EQ(none.screenWithPoint({0, 0}), -1);
    EXPECT_EQ(none.menuScreenHeight(), 0.f);
}

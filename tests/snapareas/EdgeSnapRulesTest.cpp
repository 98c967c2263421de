// The edge and corner rules of a window move over three screen layouts (bottom-left
// coordinates): one screen, two side by side, two stacked.

#include "snapareas/HLVEdgeSnapRules.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXPositionRules.h"
#include "windows/VXWindowSettings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace HLVEdgeSnapRules;

namespace {

// The registered defaults of the snapping keys.
VXWindowSettings defaultSettings()
{
    // Returned by value, so a row can alter its own copy without affecting the next one. With a
    // recognition area of 0 and a corner of 30, one screen has a band of 2 points, the numbers
    // most rows build on.
    VXWindowSettings s;
    s.dragMaxLeft = s.dragMaxRight = s.dragMaxTop = s.maxLeft = s.maxRight = s.maxTop = true;
    s.cornerSnap = s.cornerSnapTopLeft = s.cornerSnapTopRight = s.cornerSnapBottomLeft = s.cornerSnapBottomRight = true;
    s.cornerSnapViaGesture = true;
    s.increaseSnappingArea = true;
    s.globalRecognitionArea = 0;
    s.originalCornerArea = s.cornerArea = 30;
    s.menubarHeight = 22;
    return s;
}

// Each screen is its full frame followed by its visible frame, with y growing upwards. kMain alone
// loses height to a menu bar: 900 - 878 = 22 points, equal to menubarHeight above. kRight starts
// at x 1440 and kAbove at y 900, exactly where kMain ends.
const VXScreen kMain{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 878)};
const VXScreen kRight{QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)};
const VXScreen kAbove{QRectF(0, 900, 1440, 900), QRectF(0, 900, 1440, 900)};

enum Layout
{
    One,
    SideBySide,
    Stacked
};

VXScreenList screensOf(Layout l)
{
    // The place in the list is the screen number the rows expect, so kMain has to stay first: 0 is
    // the main screen, 1 the second.
    switch (l) {
    case One:
        return {kMain};
    case SideBySide:
        return {kMain, kRight};
    case Stacked:
        return {kMain, kAbove};
    }
    return {};
}

// One pointer position and the zone, screen and branch it must give; when no zone applies these
// are 0, -1 and Branch::None. The last two members have defaults, so a row writes them only for a
// relative move (drag false) or for changed settings.
struct ZoneRow
{
    const char* what;
    Layout layout;
    QPointF mouse;
    int zone;
    int screen;
    Branch branch;
    bool drag = true;
    std::function<void(VXWindowSettings&)> change = {};
};

void menuBarHidden(VXWindowSettings& s)
{
    // Only the height in the settings changes. The screen's visible frame still ends at 878, so
    // the rows show the effect of the setting alone.
    s.menubarHeight = 0;
}
void wideBand(VXWindowSettings& s)
{
    // On one screen this gives a band of 2 + 20 = 22 points.
    s.increaseSnappingArea = false;
    s.globalRecognitionArea = 20;
}
void noGestureCorners(VXWindowSettings& s)
{
    s.cornerSnapViaGesture = false;
}
void onlyGeneralCorner(VXWindowSettings& s)
{
    // The general switch stays on while both top switches go off, so a top corner found with these
    // settings can only come from the general switch.
    s.cornerSnap = true;
    s.cornerSnapTopLeft = s.cornerSnapTopRight = false;
}

} // namespace

TEST(EdgeSnapRulesTest, BandAndCornerSize)
{
    // The first argument is the number of screens. The band is 2 points plus the recognition area
    // on one screen (2 + 20 = 22), and 10 plus the area when there are several and the increase is
    // on (10 + 5 = 15). With no screen the area is not added and 2 remains.
    EXPECT_EQ(edgeBand(1, 0, true), 2);
    EXPECT_EQ(edgeBand(2, 0, true), 10);
    EXPECT_EQ(edgeBand(1, 20, false), 22);
    EXPECT_EQ(edgeBand(0, 20, false), 2);
    EXPECT_EQ(edgeBand(3, 5, true), 15);
    // The corner grows much more slowly than the band: widening the band from 2 to 22 points adds
    // just 3 points to the corner of 30.
    EXPECT_EQ(cornerArea(2, 30), 30);
    EXPECT_EQ(cornerArea(10, 30), 31);
    EXPECT_EQ(cornerArea(22, 30), 33);
}

// Rows come in pairs on both sides of a limit. With one screen, x 2 is in the left band and x 3 is
// not, but corners reach 11 points further, to x 13. Vertically the corner starts at 900 - 30 =
// 870; with two screens it is 31 points, so y 869 counts and 868 does not. The bottom strip's
// corners are 2 x 30 + 2 = 62 points wide, so x 61 is inside, as is 1379 on the right, 61 points
// from 1440.
TEST(EdgeSnapRulesTest, ZoneForPointer)
{
    using B = Branch;
    const ZoneRow rows[] = {
        // the band: 2 points on one screen, 10 with two, 22 widened
        {"left edge, band 2", One, {2, 450}, 1, 0, B::LeftBand},
        {"3 points in: outside band 2", One, {3, 450}, 0, -1, B::None},
        {"5 points in: corners only", One, {5, 450}, 0, -1, B::None},
        {"5 points in, top-left corner", One, {5, 880}, 6, 0, B::LeftBand},
        {"5 points in, bottom-left corner", One, {5, 20}, 4, 0, B::LeftBand},
        {"13 points in: corner reach ends", One, {13, 880}, 6, 0, B::LeftBand},
        {"14 points in: past the corner reach", One, {14, 880}, 0, -1, B::None},
        {"band 10 with two screens", SideBySide, {10, 450}, 1, 0, B::LeftBand},
        {"11 points in with two screens", SideBySide, {11, 450}, 0, -1, B::None},
        {"corner 31 with two screens", SideBySide, {12, 869}, 6, 0, B::LeftBand},
        {"corner 31 ends", SideBySide, {12, 868}, 0, -1, B::None},
        {"right edge of the second screen", SideBySide, {3350, 500}, 2, 1, B::RightBand},
        {"left edge of the second screen", SideBySide, {1445, 500}, 1, 1, B::LeftBand},
        {"band 22 widened", One, {22, 450}, 1, 0, B::LeftBand, true, wideBand},
        {"23 points in with band 22", One, {23, 450}, 0, -1, B::None, true, wideBand},
        {"corner 33 with band 22", One, {30, 867}, 6, 0, B::LeftBand, true, wideBand},
        {"right edge, band 2", One, {1438, 450}, 2, 0, B::RightBand},
        {"right edge, top-right corner", One, {1439, 880}, 7, 0, B::RightBand},
        {"right edge, bottom-right corner", One, {1439, 25}, 5, 0, B::RightBand},
        // the bottom strip: corners only, 62 points wide with band 2 and corner 30
        {"bottom strip, left", One, {61, 5}, 4, 0, B::BottomStrip},
        {"bottom strip, right", One, {1379, 5}, 5, 0, B::BottomStrip},
        {"bottom strip, middle", One, {700, 5}, 0, -1, B::None},
        // the top zone: 12 points on the menu-bar screen, 7 with the menu bar hidden, 9
        // on another screen, 4 there with the menu bar hidden
        {"top, 11 below", One, {700, 889}, 3, 0, B::TopOfMenuBarScreen},
        {"top, 12 below", One, {700, 888}, 0, -1, B::None},
        {"top hidden, 6 below", One, {700, 894}, 3, 0, B::TopOfMenuBarScreen, true, menuBarHidden},
        {"top hidden, 7 below", One, {700, 893}, 0, -1, B::None, true, menuBarHidden},
        {"top of the stacked screen, 8 below", Stacked, {700, 1792}, 3, 1, B::TopOfOtherScreen},
        {"top of the stacked screen, 9 below", Stacked, {700, 1791}, 0, -1, B::None},
        {"stacked, hidden, 3 below", Stacked, {700, 1797}, 3, 1, B::TopOfOtherScreen, true, menuBarHidden},
        {"stacked, hidden, 4 below", Stacked, {700, 1796}, 0, -1, B::None, true, menuBarHidden},
        {"top of the side screen", SideBySide, {2400, 1072}, 3, 1, B::TopOfOtherScreen},
        {"top-left corner from the top", One, {31, 895}, 6, 0, B::TopOfMenuBarScreen},
        {"past the top-left corner", One, {32, 895}, 3, 0, B::TopOfMenuBarScreen},
        {"top-right corner from the top", One, {1409, 895}, 7, 0, B::TopOfMenuBarScreen},
        // the first screen's top meets the stacked screen: its top zone never sees the
        // pointer above 900, which belongs to the first screen
        {"stacked: top of the lower screen", Stacked, {700, 895}, 3, 0, B::TopOfMenuBarScreen},
        // corners of relative moves follow "cornerSnapViaGesture"
        {"relative move, corner", One, {5, 880}, 6, 0, B::LeftBand, false},
        {"relative move, no gesture corners", One, {5, 880}, 0, -1, B::None, false, noGestureCorners},
        {"relative move, edge stays", One, {1, 880}, 1, 0, B::LeftBand, false, noGestureCorners},
        // "cornerSnap" stands in for the per-corner switches at another screen's top
        {"other screen's top, general switch", Stacked, {31, 1798}, 6, 1, B::TopOfOtherScreen, true, onlyGeneralCorner},
        {"first screen's top, per-corner switch", One, {31, 895}, 3, 0, B::TopOfMenuBarScreen, true, onlyGeneralCorner},
        // between the screens: nothing
        {"outside every screen", SideBySide, {700, 1000}, 0, -1, B::None},
    };
    for (const ZoneRow& r : rows) {
        VXWindowSettings s = defaultSettings();
        // Calling an empty std::function throws, so rows without a change skip the call.
        if (r.change)
            r.change(s);
        // Inputs keeps a pointer to the settings, so `s` has to live until zoneForPointer() has
        // returned.
        const Inputs in{&s, screensOf(r.layout), r.drag, false};
        const Request got = zoneForPointer(in, r.mouse);
        // The branch is compared as well, so the right zone reached through the wrong rule still
        // fails. That matters because the replace rule treats the same zone differently depending
        // on its branch.
        EXPECT_EQ(got, (Request{r.zone, r.screen, r.branch})) << r.what << ": zone " << got.zone;
    }
}

// Decides whether a new request may take the place of the preview on screen. The shown preview is
// given as a rectangle and not as a zone, so the rule has to work from its size.
TEST(EdgeSnapRulesTest, ReplaceRule)
{
    using B = Branch;
    struct Row
    {
        const char* what;
        Request request;
        QRectF shown;
        double rightSnapSize;
        bool passes;
    };
    // The main screen: F 1440 x 900, V 1440 x 878.
    const QRectF leftHalf(0, 0, 720, 878), topLeft(0, 439, 720, 439), maximised(0, 0, 1440, 878);
    // The two rows from the band show the limit: measured against the frame's 900 points, 0.5
    // gives 450 + 2 = 452, which the shown height of 453 exceeds, while 0.5022222 gives almost
    // 454, which it does not. The top zone depends on its branch: over a half it passes on another
    // screen but not on the menu-bar screen.
    const Row rows[] = {
        {"quarter over a half", {6, 0, B::LeftBand}, leftHalf, 0.5, true},
        {"quarter over a quarter", {6, 0, B::LeftBand}, topLeft, 0.5, false},
        {"bottom-right from the strip over a half", {5, 0, B::BottomStrip}, leftHalf, 0.5, true},
        {"bottom-right from the band: fraction + 2", {5, 0, B::RightBand}, QRectF(0, 0, 720, 453), 0.5, true},
        {"bottom-right from the band: at fraction + 2", {5, 0, B::RightBand}, QRectF(0, 0, 720, 453), 0.5022222, false},
        {"half over a quarter", {1, 0, B::LeftBand}, topLeft, 0.5, true},
        {"half over a half", {2, 0, B::RightBand}, leftHalf, 0.5, false},
        {"half over a maximised one", {1, 0, B::LeftBand}, maximised, 0.5, true},
        {"top over a quarter", {3, 0, B::TopOfMenuBarScreen}, topLeft, 0.5, true},
        {"top over a half", {3, 0, B::TopOfMenuBarScreen}, leftHalf, 0.5, false},
        {"top of another screen over a half", {3, 0, B::TopOfOtherScreen}, leftHalf, 0.5, true},
        {"top of another screen over a maximised one", {3, 0, B::TopOfOtherScreen}, maximised, 0.5, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(replacePasses(r.request, r.shown, kMain, r.rightSnapSize), r.passes) << r.what;
}

// Checks when a shown preview is given up, from its zone and the pointer alone. Close drops it,
// Stay leaves it, and KeepAndEnd is the answer when the pointer is near the bottom of a screen, as
// at y 8, or at y 905 on a screen that starts at 900.
TEST(EdgeSnapRulesTest, LeaveRule)
{
    struct Row
    {
        const char* what;
        Layout layout;
        int position;
        QPointF mouse;
        Leave expected;
        std::function<void(VXWindowSettings&)> change = {};
    };
    // The left half closes at 2 + 11 = 13 points in, or 10 + 11 = 21 with two screens, and the
    // top-left quarter at 30 + 2 + 11 = 43. The right half mirrors this at 1440 - 13 = 1427. The
    // bottom-right quarter does not mirror the left: it closes at 1407, 33 points in. The top
    // closes 15 points down, at 885, or 10 points down, at 890, with the menu bar hidden.
    const Row rows[] = {
        {"left: within band + 11", One, 1, {12, 450}, Leave::Stay},
        {"left: at band + 11", One, 1, {13, 450}, Leave::Close},
        {"left: low on the screen keeps", One, 1, {300, 8}, Leave::KeepAndEnd},
        {"left: band 10 with two screens", SideBySide, 1, {20, 450}, Leave::Stay},
        {"left: band 10 + 11", SideBySide, 1, {21, 450}, Leave::Close},
        {"top-left: inside corner + band + 11", One, 6, {42, 880}, Leave::Stay},
        {"top-left: leaves", One, 6, {43, 880}, Leave::Close},
        {"top-left hidden menu bar: 5 sooner", One, 6, {38, 880}, Leave::Close, menuBarHidden},
        {"right: within", One, 2, {1428, 450}, Leave::Stay},
        {"right: leaves", One, 2, {1427, 450}, Leave::Close},
        {"bottom-right: within", One, 5, {1408, 20}, Leave::Stay},
        {"bottom-right: leaves", One, 5, {1407, 20}, Leave::Close},
        {"top: within 15", One, 3, {700, 886}, Leave::Stay},
        {"top: leaves", One, 3, {700, 885}, Leave::Close},
        {"top hidden: within 10", One, 3, {700, 891}, Leave::Stay, menuBarHidden},
        {"top hidden: leaves", One, 3, {700, 890}, Leave::Close, menuBarHidden},
        {"between screens: nothing", SideBySide, 1, {700, 1050}, Leave::Stay},
        {"top of the stacked screen: leaves", Stacked, 3, {700, 1700}, Leave::Close},
        {"stacked: bottom of the upper screen keeps", Stacked, 3, {700, 905}, Leave::KeepAndEnd},
    };
    for (const Row& r : rows) {
        VXWindowSettings s = defaultSettings();
        if (r.change)
            r.change(s);
        const Inputs in{&s, screensOf(r.layout), true, false};
        EXPECT_EQ(leaveRule(in, r.position, r.mouse), r.expected) << r.what;
    }
}

TEST(EdgeSnapRulesTest, TargetsAndUsableArea)
{
    // The four fractions differ, so a target built from the wrong side's size shows up as a wrong
    // width.
    VXWindowSettings s = defaultSettings();
    VXAppSnapSizes sizes;
    sizes.leftSnapSize = 0.4;
    sizes.rightSnapSize = 0.3;
    sizes.topLeftSnapSize = 0.5;
    sizes.topRightSnapSize = 0.25;
    const QRectF E(0, 0, 1000, 800);
    struct Row
    {
        int zone;
        QRectF target;
    };
    // A fraction is a share of the area's width, and right-hand targets are placed from the right
    // edge: zone 2 is 0.3 x 1000 = 300 wide and starts at 700. Quarters are half the height, 400.
    // As y grows upwards, the top ones, 6 and 7, start at 400 and the bottom ones at 0, with the
    // same widths as those above them.
    const Row rows[] = {
        {1, {0, 0, 400, 800}},   {2, {700, 0, 300, 800}},   {3, E}, {4, {0, 0, 500, 400}}, {5, {750, 0, 250, 400}},
        {6, {0, 400, 500, 400}}, {7, {750, 400, 250, 400}},
    };
    // A missing target becomes an empty rectangle, so it is reported as a mismatch instead of
    // being dereferenced.
    for (const Row& r : rows)
        EXPECT_EQ(targetForZone(s, r.zone, E, sizes).value_or(QRectF()), r.target) << r.zone;
    EXPECT_FALSE(targetForZone(s, 8, E, sizes));
    // An edge needs its "dragMax" or its "max" switch.
    s.dragMaxLeft = false;
    // The changes to `s` add up: here "maxLeft" alone still allows the left half, and with it off
    // as well there is no target.
    EXPECT_TRUE(targetForZone(s, 1, E, sizes));
    s.maxLeft = false;
    EXPECT_FALSE(targetForZone(s, 1, E, sizes));

    // A hidden Dock's strip on the left is filled; 4 free points stay when asked.
    const VXScreen dockLeft{QRectF(0, 0, 1440, 900), QRectF(4, 0, 1436, 878)};
    // The visible frame starts 4 points in, and without the flag the area is widened back to x 0
    // and width 1440. Its height stays 878, so the menu bar's strip is never filled.
    EXPECT_EQ(usableArea(dockLeft, false), QRectF(0, 0, 1440, 878));
    EXPECT_EQ(usableArea(dockLeft, true), QRectF(4, 0, 1436, 878));
    const VXScreen dockShown{QRectF(0, 0, 1440, 900), QRectF(70, 0, 1370, 878)};
    // A gap of 70 points is a Dock on show, so the visible frame is returned unchanged even
    // without the flag.
    EXPECT_EQ(usableArea(dockShown, false), dockShown.visibleFrame);
}

TEST(EdgeSnapRulesTest, DragEdgeSwitchesAgainstRelativeOnes)
{
    // A title-bar drag into the left band with "dragMaxLeft" off gets no preview even
    // though "maxLeft" is on; a relative move does not ask this switch.
    VXWindowSettings s = defaultSettings();
    s.dragMaxLeft = false;
    // Only the left half, zone 1, depends on this switch. The top-left quarter, zone 6, touches
    // the same edge but stays allowed.
    EXPECT_FALSE(dragEdgeAllowed(s, 1));
    EXPECT_TRUE(dragEdgeAllowed(s, 2));
    EXPECT_TRUE(dragEdgeAllowed(s, 6));
}

TEST(EdgeSnapRulesTest, ReleasePositionIds)
{
    // Indexed by zone, so the nine entries have to match the loop's 0 to 8. Zone 3, the maximised
    // one, has the id 0, which is why "no position" is -1, given for zone 0 and for the unknown
    // zone 8.
    const qint64 ids[] = {-1, 2, 4, 0, 13, 14, 11, 12, -1};
    for (int zone = 0; zone <= 8; ++zone)
        EXPECT_EQ(VXMacWinHandler::positionIdForZone(zone), ids[zone]) << zone;
}

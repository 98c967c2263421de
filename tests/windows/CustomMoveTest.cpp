// Custom move and resize: the rectangle strings, the parameter dictionary as presets
// hand it over, the screen stepping over three screens side by side and two stacked,
// and windows of simulated applications placed by the dictionary.

#include "WindowsTestSupport.h"

#include "windows/VXCustomMove.h"
#include "windows/VXRectString.h"

#include <cmath>

namespace {

using pvl::AXElement;
using P = QVariantMap;

// The process and window number that open() uses unless a test names its own, as the one with
// several windows does.
constexpr qint64 kPid = 40;
constexpr qint64 kWindow = 7;

// Left, middle and right, in that order in the screen list; the left one has the menu
// bar.
QList<pvl::Screen> threeSideBySide()
{
    // Each screen is its full frame followed by its usable frame, with y growing downwards. On the
    // left one the menu bar takes 22 points, which leaves 1080 - 22 = 1058. The position in this
    // list is the screen index that the stepping cases expect.
    return {layouts::screen({0, 0, 1920, 1080}, {0, 22, 1920, 1058}),
            layouts::screen({1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}),
            layouts::screen({3840, 0, 1920, 1080}, {3840, 0, 1920, 1080})};
}

} // namespace

// Blanks around the numbers, negative values, fractions and exponents are accepted. A missing
// number, missing inner braces, a value that is not finite or any text after the last brace
// refuses the whole string, with no partial result.
TEST(RectStringTest, ParsesTheBracedFormAndRefusesEverythingElse)
{
    const struct
    {
        const char* text;
        std::optional<QRectF> rect;
    } rows[] = {
        {"{{0, 0}, {1920, 1080}}", QRectF(0, 0, 1920, 1080)},
        {"  {{ -1440 ,12.5},{2560,   1440}} ", QRectF(-1440, 12.5, 2560, 1440)},
        {"{{1e3, 0}, {1, 2}}", QRectF(1000, 0, 1, 2)},
        {"", std::nullopt},
        {"{{0, 0}, {1920}}", std::nullopt},
        {"{0, 0, 1920, 1080}", std::nullopt},
        {"{{a, 0}, {1, 1}}", std::nullopt},
        {"{{nan, 0}, {1, 1}}", std::nullopt},
        {"{{inf, 0}, {1, 1}}", std::nullopt},
        {"{{0, 0}, {1, 1}} trailing", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Both sides are optionals, so one comparison covers a parsed rectangle as well as a
        // refusal.
        EXPECT_EQ(VXRectString::parse(QString::fromUtf8(r.text)), r.rect);
    }
    // Whatever is written must read back as the same rectangle. 0.1 has no exact binary form, so
    // the writer has to give enough digits for it.
    for (const QRectF& rect : {QRectF(0, 0, 1920, 1080), QRectF(-1440.5, 0.25, 2560, 1440), QRectF(0.1, 3, 4, 5)}) {
        const QString text = VXRectString::write(rect);
        EXPECT_EQ(VXRectString::parse(text), rect) << text.toStdString();
    }
    // Fixes the text itself: whole numbers carry no decimal point, and one blank follows each
    // comma.
    EXPECT_EQ(VXRectString::write(QRectF(0, -1080, 1920, 1080)), "{{0, -1080}, {1920, 1080}}");
}

// A value that cannot be used does not make the dictionary fail; its field just keeps 0 or an
// empty text while the other fields are still read.
TEST(CustomMoveParametersTest, ValuesOfTheWrongKindReadAsAbsent)
{
    const auto p = VXCustomMove::Parameters::fromVariantMap(
        {{"PVLScreensToMove", "1"}, // text where a number belongs
         {"PVLChangeWindowWidth", true}, // the configurator writes flags as booleans
         {"PVLChangeWidthRelative", 1.9}, // integers are truncated
         {"PVLNewWindowWidthRelative", QVariantList{50}},
         {"PVLTitleToMatch", 3},
         {"PVLScreenOrigin", std::nan("")},
         {"PVLNewXAbsolute", 12.5}});
    // The text "1" is not converted to a number, so no step is asked for.
    EXPECT_EQ(p.screensToMove, 0);
    EXPECT_TRUE(p.changeWidth);
    // 1.9 becomes 1 and not 2, so a fraction can never round up into the next mode.
    EXPECT_EQ(p.widthMode, 1);
    EXPECT_EQ(p.widthPercent, 0);
    EXPECT_TRUE(p.titleToMatch.isEmpty());
    EXPECT_EQ(p.screenOrigin, 0);
    // Offsets in points keep their fraction, unlike the modes and counts.
    EXPECT_EQ(p.xAbsolute, 12.5);
    // The screen frame is read only for the specific-screen choice, and only when it parses.
    EXPECT_FALSE(
        VXCustomMove::Parameters::fromVariantMap({{"PVLSpecificScreenFrame", "{{0, 0}, {1, 1}}"}}).specificScreenFrame);
    // The choice -2 is right here, but the text lacks the height, so the frame stays unset.
    EXPECT_FALSE(VXCustomMove::Parameters::fromVariantMap(
                     {{"PVLScreensToMove", -2}, {"PVLSpecificScreenFrame", "{{0, 0}, {1}}"}})
                     .specificScreenFrame);
}

// Checks the choice of the screen alone, as an index into the screen list, without moving a
// window.
TEST(CustomMoveSteppingTest, StepsWrapsAndPicksScreensByPointerAndFrame)
{
    VXCustomMove::Inputs three;
    three.geometry = VXScreenGeometry::fromDesktop(threeSideBySide());
    VXCustomMove::Inputs stacked;
    stacked.geometry = VXScreenGeometry::fromDesktop(layouts::stacked());
    // The windows lie well inside their screens: the centres are at x 500, 2420 and 4440, on
    // screens that start at 0, 1920 and 3840.
    const QRectF onLeft(100, 300, 800, 600), onMiddle(2020, 300, 800, 600), onRight(4040, 300, 800, 600);
    const QRectF onTop(100, 300, 800, 600), onBottom(100, 1300, 800, 600);
    // Bottom-left frames: the right screen and one that is no screen's.
    const QRectF rightFrame(3840, 0, 1920, 1080), noFrame(1, 2, 3, 4);
    const struct
    {
        const char* what;
        // Refers to one of the two inputs above instead of copying it, so those must outlive the
        // table.
        const VXCustomMove::Inputs& in;
        // 1 is left, 2 right, 3 up and 4 down; any other number does not step.
        int direction;
        // A positive number counts steps and 0 keeps the start screen. -1 takes the pointer's
        // screen and -2 the screen with the given frame, both without looking at the direction.
        qint64 count;
        QRectF window;
        // Where the stepping starts: 0 is the first screen of the list, 1 the window's screen and
        // 3 the pointer's. A window on the right screen with origin 0 and one step right therefore
        // ends on index 1.
        int origin;
        std::optional<QRectF> frame;
        QPointF pointer;
        int screen;
    } rows[] = {
        {"right from the middle", three, 2, 1, onMiddle, 1, {}, {}, 2},
        {"right from the right wraps to the left end", three, 2, 1, onRight, 1, {}, {}, 0},
        {"left from the left wraps to the right end", three, 1, 1, onLeft, 1, {}, {}, 2},
        {"two steps right", three, 2, 2, onLeft, 1, {}, {}, 2},
        {"five steps right stop at the end", three, 2, 5, onLeft, 1, {}, {}, 2},
        {"no direction stays", three, 0, 1, onMiddle, 1, {}, {}, 1},
        {"a direction beyond 4 stays", three, 7, 1, onMiddle, 1, {}, {}, 1},
        {"count 0 is the start screen", three, 2, 0, onRight, 1, {}, {}, 2},
        {"from the first screen", three, 2, 1, onRight, 0, {}, {}, 1},
        {"from the pointer's screen", three, 1, 1, onLeft, 3, {}, {2500, 500}, 0},
        {"the pointer's screen", three, 0, -1, onLeft, 1, {}, {5000, 500}, 2},
        {"the screen with the frame", three, 0, -2, onLeft, 1, rightFrame, {}, 2},
        {"no screen with the frame: the start screen", three, 2, -2, onMiddle, 1, noFrame, {}, 1},
        {"up from the lower screen", stacked, 3, 1, onBottom, 1, {}, {}, 0},
        {"down from the upper screen", stacked, 4, 1, onTop, 1, {}, {}, 1},
        {"up from the upper screen wraps to the lower", stacked, 3, 1, onTop, 1, {}, {}, 1},
        {"right on stacked screens wraps nowhere", stacked, 2, 1, onTop, 1, {}, {}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A copy, because the pointer is set for this case only and the shared inputs must stay as
        // they are for the next.
        VXCustomMove::Inputs in = r.in;
        in.pointer = r.pointer;
        EXPECT_EQ(VXCustomMove::findScreenForMovingDirection(in, r.direction, r.count, r.window, r.origin, r.frame),
                  r.screen);
    }
}

class CustomMoveTest : public WindowsTest
{
protected:
    // Opens a simulated window. The one opened last is the focused one, which the tests with
    // several windows count on.
    AXElement open(const QRectF& frame, qint64 pid = kPid, qint64 number = kWindow, const QString& title = "Doc")
    {
        return openWindow(pid, number, frame, title);
    }
};

// Each row sets up its screens and pointer, opens one window, applies a dictionary and compares
// the resulting frame. A dictionary changes only what it names: without a change of x or y, that
// coordinate stays, unless the window goes to another screen.
TEST_F(CustomMoveTest, PlacesTheFocusedWindowAsTheDictionarySays)
{
    // A step keeps the place relative to the screen. 4040 is 200 points into the right screen, so
    // after wrapping the window stands at 200 on the left one.
    const P toTheRight{{"PVLScreensToMove", 1}, {"PVLDirectionToMove", 2}, {"PVLOriginDisplay", 1}};
    // From 1300 on the lower screen, which starts at 1080, the window goes to 220. From 1085 it
    // would come to 5, which is under the menu bar, so it is put at 22.
    const P up{{"PVLScreensToMove", 1}, {"PVLDirectionToMove", 3}, {"PVLOriginDisplay", 1}};
    const P down{{"PVLScreensToMove", 1}, {"PVLDirectionToMove", 4}, {"PVLOriginDisplay", 1}};
    // PVLScreenOrigin picks the point on the screen and PVLOriginToUse the corner of the window
    // that goes there. With 4 for both, the bottom-right corners meet: 1920 - 800 = 1120 and 1080
    // - 600 = 480.
    const P bottomRight{
        {"PVLChangeXOrigin", 1}, {"PVLChangeYOrigin", 1}, {"PVLScreenOrigin", 4}, {"PVLOriginToUse", 4}};
    // The usable frame ends at 1022 instead of 1080, so y becomes 1022 - 600 = 422.
    P bottomRightVisible = bottomRight;
    bottomRightVisible.insert("PVLUseVisibleFrame", true);
    // The window's bottom-left corner goes to the screen's top-left corner, so y is 0 - 600 =
    // -600. The window ends up above the screen and is not pulled back; x is not asked to change
    // and stays 100.
    const P aboveTheScreen{{"PVLChangeYOrigin", 1}, {"PVLScreenOrigin", 1}, {"PVLOriginToUse", 3}};
    // The percentage is taken of the usable width: 718 is half of 1436, the part of the screen the
    // Dock leaves.
    const P halfVisibleWidth{{"PVLChangeWindowWidth", 1},
                             {"PVLChangeWidthRelative", 1},
                             {"PVLNewWindowWidthRelative", 50},
                             {"PVLUseVisibleFrame", true}};
    // Mode 2 keeps the left edge and stretches the right one: 1920 - 100 = 1820.
    const P fillRight{{"PVLChangeWindowWidth", true}, {"PVLChangeWidthRelative", 2}, {"PVLFillRight", true}};
    // The same downwards, ending at the usable frame: 1022 - 100 = 922.
    const P fillBottomVisible{{"PVLChangeWindowHeight", true},
                              {"PVLChangeHeightRelative", 2},
                              {"PVLFillBottom", true},
                              {"PVLUseVisibleFrame", true}};
    // Mode 3 adds points and mode 0 sets them, giving 900 by 400. The centring uses this new size:
    // (1920 - 900) / 2 = 510 and (1080 - 400) / 2 = 340. With the old width, x would come out as
    // 560.
    const P addAndCentre{{"PVLChangeWindowWidth", 1},    {"PVLChangeWidthRelative", 3},
                         {"PVLAddToWidth", 100},         {"PVLChangeWindowHeight", 1},
                         {"PVLChangeHeightRelative", 0}, {"PVLNewWindowHeightAbsolute", 400},
                         {"PVLChangeXOrigin", 1},        {"PVLChangeYOrigin", 1},
                         {"PVLScreenOrigin", 0},         {"PVLOriginToUse", 0}};
    // x is 25 percent of 1920, so 480. A positive y offset goes up from the bottom edge: the
    // window's bottom is at 1080 - 20 = 1060 and its top at 460.
    const P percentOffsets{{"PVLChangeXOrigin", 1}, {"PVLChangeXOriginRelative", 1}, {"PVLNewXRelative", 25},
                           {"PVLChangeYOrigin", 1}, {"PVLNewYAbsolute", 20},         {"PVLScreenOrigin", 3},
                           {"PVLOriginToUse", 3}};
    // Origin 5 starts from the window's present place, so PVLOriginToUse has no effect. x grows to
    // 130, and y shrinks to 70 because positive offsets go up.
    const P fromItsOwnPlace{{"PVLChangeXOrigin", 1}, {"PVLNewXAbsolute", 30}, {"PVLChangeYOrigin", 1},
                            {"PVLNewYAbsolute", 30}, {"PVLScreenOrigin", 5},  {"PVLOriginToUse", 2}};
    const P atThePointer{
        {"PVLChangeXOrigin", 1}, {"PVLChangeYOrigin", 1}, {"PVLScreenOrigin", 6}, {"PVLOriginToUse", 1}};
    // The count -1 takes the screen under the pointer, which begins at 1920. With no offset from
    // the edge, x becomes 1921; y stays at 100.
    const P leftEdgeOfPointerScreen{
        {"PVLScreensToMove", -1}, {"PVLChangeXOrigin", 1}, {"PVLScreenOrigin", 1}, {"PVLOriginToUse", 1}};
    // Here the offset of 10 is added to the screen's left edge at 3840 and gives 3850, without the
    // extra point of the case above.
    const P onTheNamedScreen{{"PVLScreensToMove", -2}, {"PVLSpecificScreenFrame", "{{3840, 0}, {1920, 1080}}"},
                             {"PVLChangeXOrigin", 1},  {"PVLNewXAbsolute", 10},
                             {"PVLScreenOrigin", 1},   {"PVLOriginToUse", 1}};
    // No screen has this frame, so the start screen is used. The dictionary names no
    // PVLOriginDisplay, which reads as 0, the first screen. That is why a window on the middle
    // screen lands at x 10 and not at 1930.
    const P onNoNamedScreen{{"PVLScreensToMove", -2}, {"PVLSpecificScreenFrame", "{{1, 2}, {3, 4}}"},
                            {"PVLChangeXOrigin", 1},  {"PVLNewXAbsolute", 10},
                            {"PVLScreenOrigin", 1},   {"PVLOriginToUse", 1}};
    // Text that does not parse leaves no frame at all, and the result is the same start screen.
    const P badFrameText{{"PVLScreensToMove", -2}, {"PVLSpecificScreenFrame", "left screen"},
                         {"PVLChangeXOrigin", 1},  {"PVLNewXAbsolute", 10},
                         {"PVLScreenOrigin", 1},   {"PVLOriginToUse", 1}};

    const struct
    {
        const char* what;
        QList<pvl::Screen> screens;
        QRectF start;
        P parameters;
        QPointF pointer;
        QRectF expected;
    } rows[] = {
        {"stepping right from the right screen wraps to the left one, same relative place",
         threeSideBySide(),
         {4040, 300, 800, 600},
         toTheRight,
         {},
         {200, 300, 800, 600}},
        {"stepping right from the middle",
         threeSideBySide(),
         {2020, 300, 800, 600},
         toTheRight,
         {},
         {3940, 300, 800, 600}},
        {"stacked: up from the lower screen", layouts::stacked(), {100, 1300, 800, 600}, up, {}, {100, 220, 800, 600}},
        {"stacked: down from the upper screen",
         layouts::stacked(),
         {100, 300, 800, 600},
         down,
         {},
         {100, 1380, 800, 600}},
        {"stacked: a window at its screen's top stays under the menu bar",
         layouts::stacked(),
         {100, 1085, 800, 600},
         up,
         {},
         {100, 22, 800, 600}},
        {"a window whose centre is on no screen steps from the nearest one",
         threeSideBySide(),
         {-3000, 300, 800, 600},
         toTheRight,
         {},
         {-1080, 300, 800, 600}},
        {"bottom-right corner on the frame's bottom-right corner",
         layouts::one(),
         {100, 100, 800, 600},
         bottomRight,
         {},
         {1120, 480, 800, 600}},
        {"the same in the usable frame",
         layouts::one(),
         {100, 100, 800, 600},
         bottomRightVisible,
         {},
         {1120, 422, 800, 600}},
        {"bottom edge on the frame's top edge",
         layouts::one(),
         {100, 100, 800, 600},
         aboveTheScreen,
         {},
         {100, -600, 800, 600}},
        {"half the usable width",
         layouts::hiddenLeftDock(),
         {100, 100, 400, 300},
         halfVisibleWidth,
         {},
         {100, 100, 718, 300}},
        {"fill to the right edge with x unchanged",
         layouts::one(),
         {100, 100, 800, 600},
         fillRight,
         {},
         {100, 100, 1820, 600}},
        {"fill to the bottom of the usable frame",
         layouts::one(),
         {100, 100, 800, 600},
         fillBottomVisible,
         {},
         {100, 100, 800, 922}},
        {"points added and an absolute height, centred",
         layouts::one(),
         {100, 100, 800, 600},
         addAndCentre,
         {},
         {510, 340, 900, 400}},
        {"percent offset from the bottom-left corner, upwards",
         layouts::one(),
         {100, 100, 800, 600},
         percentOffsets,
         {},
         {480, 460, 800, 600}},
        {"from its own place (the anchor does not count)",
         layouts::one(),
         {100, 100, 800, 600},
         fromItsOwnPlace,
         {},
         {130, 70, 800, 600}},
        {"top left at the pointer",
         layouts::one(),
         {100, 100, 800, 600},
         atThePointer,
         {700, 450},
         {700, 450, 800, 600}},
        {"on a screen's left edge the window goes one point further right",
         layouts::sideBySide(),
         {100, 100, 800, 600},
         leftEdgeOfPointerScreen,
         {2500, 500},
         {1921, 100, 800, 600}},
        {"the screen named by its frame",
         threeSideBySide(),
         {100, 100, 800, 600},
         onTheNamedScreen,
         {},
         {3850, 100, 800, 600}},
        {"a frame no screen has: the start screen",
         threeSideBySide(),
         {2020, 100, 800, 600},
         onNoNamedScreen,
         {},
         {10, 100, 800, 600}},
        {"a frame that does not parse is ignored",
         threeSideBySide(),
         {2020, 100, 800, 600},
         badFrameText,
         {},
         {10, 100, 800, 600}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        desktop.setScreens(r.screens);
        desktop.setPointerLocation(r.pointer);
        // Opened after the screens and the pointer are set, so the window starts in the layout of
        // its own row.
        const AXElement window = open(r.start);
        makeHandler().customMoveAndResize(r.parameters);
        EXPECT_EQ(desktop.windowFrame(window.id), r.expected);
        // Every row opens its window under the same number, so the old one has to go before the
        // next row.
        desktop.removeWindow(window.id);
    }
}

// The three parts use different offsets, 50, 70 and 90, so a window's x tells which call moved it
// last.
TEST_F(CustomMoveTest, WhichWindowMoves)
{
    desktop.setScreens(layouts::one());
    const P left{{"PVLChangeXOrigin", 1}, {"PVLNewXAbsolute", 50}, {"PVLScreenOrigin", 1}, {"PVLOriginToUse", 1}};
    const QRectF start(600, 100, 400, 300);
    const AXElement report1 = open(start, 41, 8, "Report 1");
    const AXElement notes = open(QRectF(600, 500, 400, 300), 43, 10, "Notes");
    // Opened last and therefore focused. It covers the same place as the first report, so only the
    // title and the focus tell the two apart.
    const AXElement report2 = open(start, 42, 9, "Report 2");
    VXMacWinHandler& h = makeHandler();

    // Every window whose title matches, each once.
    P byTitle = left;
    // 2 chooses by title and 1 the window under the pointer; without the key the focused window is
    // taken.
    byTitle.insert("PVLActiveOrHoveredWindow", 2);
    byTitle.insert("PVLTitleToMatch", "Report*");
    h.customMoveAndResize(byTitle);
    EXPECT_EQ(desktop.windowFrame(report1.id).x(), 50);
    EXPECT_EQ(desktop.windowFrame(report2.id).x(), 50);
    EXPECT_EQ(desktop.windowFrame(notes.id).x(), 600);
    byTitle.insert("PVLTitleToMatch", "Nothing*");
    h.customMoveAndResize(byTitle);

    // The window under the pointer, not the focused one.
    P hovered = left;
    hovered.insert("PVLActiveOrHoveredWindow", 1);
    hovered.insert("PVLNewXAbsolute", 70);
    // Inside Notes, which spans 600 to 1000 across and 500 to 800 down. The reports end at y 400,
    // so the pointer is on neither of them.
    desktop.setPointerLocation(QPointF(700, 600));
    h.customMoveAndResize(hovered);
    EXPECT_EQ(desktop.windowFrame(notes.id).x(), 70);
    // Still at 50, so the focused window did not move along with the hovered one.
    EXPECT_EQ(desktop.windowFrame(report2.id).x(), 50);

    // The focused window.
    P focused = left;
    focused.insert("PVLNewXAbsolute", 90);
    h.customMoveAndResize(focused);
    EXPECT_EQ(desktop.windowFrame(report2.id).x(), 90);
    EXPECT_EQ(desktop.windowFrame(notes.id).x(), 70);
}

TEST_F(CustomMoveTest, TheSnappedWindowRecordHoldsThePositionAfterTheMove)
{
    defaults->setBool("snapBack", true);
    desktop.setScreens(threeSideBySide());
    const AXElement window = open(QRectF(4040, 300, 800, 600));
    VXMacWinHandler& h = makeHandler();
    h.customMoveAndResize({{"PVLScreensToMove", 1}, {"PVLDirectionToMove", 2}, {"PVLOriginDisplay", 1}});
    // Looked up by window number after the move. The record must hold both ends of it: the frame
    // before, and the place and size the window really got.
    const std::optional<APIWindow> record = h.getExistingApiWindowWithID(window.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->oldPosition, QPointF(4040, 300));
    EXPECT_EQ(record->oldSize, QSizeF(800, 600));
    // The place on the left screen after wrapping, 4040 - 3840 = 200, and not the one on the
    // screen the window came from.
    EXPECT_EQ(record->resizedPosition, QPointF(200, 300));
    EXPECT_EQ(record->newSize, QSizeF(800, 600));
}

// The rectangle is taken as given, with no corners or offsets worked out. The parts run on one
// window, and each starts from the frame the previous one left.
TEST_F(CustomMoveTest, ExactRectangles)
{
    desktop.setScreens(layouts::sideBySide());
    const AXElement window = open(QRectF(100, 100, 800, 600));
    VXMacWinHandler& h = makeHandler();

    // The active window when none is given.
    h.setSpecificRect(QRectF(2000, 50, 1000, 700));
    EXPECT_EQ(desktop.windowFrame(window.id), QRectF(2000, 50, 1000, 700));

    // A window larger than the screen frame given is first sized, then placed.
    desktop.clearAXCalls();
    // The window is 1000 by 700 at this point, larger than the 900 by 500 frame passed in, which
    // is what brings the sizing forward.
    h.setSpecificRect(QRectF(20, 30, 600, 400), window, QRectF(0, 0, 900, 500), -1, false);
    EXPECT_EQ(desktop.windowFrame(window.id), QRectF(20, 30, 600, 400));
    // The requests were cleared just before the call, so the first one listed belongs to it and
    // must already ask for the final size.
    const QList<QSizeF> sizes = sizeRequests();
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.first(), QSizeF(600, 400));

    // A window without a size or a position is left alone.
    pvl::SimDesktop::WindowBehaviour noSize;
    noSize.hasSize = false;
    desktop.setWindowBehaviour(window.id, noSize);
    // Cleared again, as the requests of the previous part would otherwise be counted here.
    desktop.clearAXCalls();
    h.setSpecificRect(QRectF(300, 300, 500, 500), window);
    EXPECT_TRUE(sizeRequests().isEmpty());

    // Without the permission the active-window form does nothing.
    desktop.setWindowBehaviour(window.id, {});
    // The normal behaviour was restored first, so only the missing permission can keep the window
    // where it is.
    permissions.setProcessTrusted(false);
    h.setSpecificRect(QRectF(300, 300, 500, 500));
    // The frame from the second part, since neither of the two later calls moved the window.
    EXPECT_EQ(desktop.windowFrame(window.id), QRectF(20, 30, 600, 400));
}

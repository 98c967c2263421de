// The window switcher: its sizes for a font size, the list it makes of the apps'
// windows, where the panel goes at the pointer, and the panel itself on the simulated
// desktop (its buttons, the close guard on the virtual clock, choosing a window).

#include "PvlSwitcherPanels.h"
#include "WindowsTestSupport.h"

#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "app/matchmenu/PVLWorkaroundButton.h"
#include "windows/PVLWindowSwitcher.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace {

using pvl::AXElement;

// Checks the window switcher in two stages: first its calculations on literal input with no
// desktop, then a real panel on the simulated one. A font size gives a layout, a list of apps and
// windows gives labelled entries, and layout, row count, pointer and screens give a frame. The
// panel tests see these results meet in the geometry, text and icons of actual buttons. Windows
// are identified throughout by process id and window number, which the helper here packs into an
// element. Time matters for the panel: it refuses to close just after opening, so the virtual
// clock must be advanced first.
AXElement windowElement(qint64 pid, qint64 number)
{
    return AXElement{AXElement::Kind::Window, pid, number};
}

// Sorts by vertical position because findChildren follows the object tree, not the place on
// screen.
QList<PVLWorkaroundButton*> buttonsTopDown(PVLWindowSwitcherWindow* panel)
{
    QList<PVLWorkaroundButton*> buttons = panel->findChildren<PVLWorkaroundButton*>();
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return buttons;
}

} // namespace

TEST(WindowSwitcherLayoutTest, SizesFollowTheFontSize)
{
    // The table fits simple sums: width is 300 x font / 11, a row is font + 9 and an icon font +
    // 4, or font + 21 and font + 19 for the frontmost app alone. Font 14 gives rows of 23 and
    // icons of 18.
    const struct
    {
        int font;
        bool activeOnly;
        double width;
        int row, icon;
    } rows[] = {
        {11, false, 300, 20, 15},
        {11, true, 300, 32, 30},
        {22, false, 600, 31, 26},
        {22, true, 600, 43, 41},
        {14, false, 14 / 11.0 * 300, 23, 18},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "font " << r.font << (r.activeOnly ? " frontmost app" : " all apps"));
        const auto l = PVLWindowSwitcherLayout::forFontSize(r.font, r.activeOnly);
        // Compared as doubles because the width is not rounded: font 14 gives about 381.8.
        EXPECT_DOUBLE_EQ(l.width, r.width);
        EXPECT_EQ(l.rowHeight, r.row);
        EXPECT_EQ(l.iconSize, r.icon);
    }
}

TEST(WindowSwitcherListTest, LabelsSkipsAndTheProgramsOwnWindowOnce)
{
    const pvl::RunningApplication editor{"org.example.editor", "Editor", 40, "/usr/bin/editor"};
    const pvl::RunningApplication own{"org.pivolan", "Pivolan", 50, "/usr/bin/pivolan"};
    const QList<PVLSwitcherApp> apps = {
        {editor,
         {{windowElement(40, 1), QString("Report")},
          {windowElement(40, 2), QVariant()}, // no title
          {windowElement(40, 3), QString(" \n")}, // blank: the app's name
          {windowElement(40, 4), QString("EmoticonsButtonOverlay")},
          {windowElement(40, 5), 42}, // not text: no title
          {windowElement(40, 6), QString(" Notes ")}}},
        {own,
         {{windowElement(50, 7), QString("Pivolan")},
          {windowElement(50, 8), QString("ScriptUIFlexServer")},
          {windowElement(50, 9), QString(" Pivolan ")}}},
    };
    // Each label is three spaces plus the title as it stands, so " Notes " ends up with four
    // spaces in front and one behind. Windows 2 and 5 drop out for want of a text title, 4 and 8
    // because of their particular titles, and 9 because the program's own window is already listed
    // as 7, despite the extra spaces.
    const QList<PVLSwitcherEntry> expected = {
        {"   Report", windowElement(40, 1), 40},
        {"   Editor", windowElement(40, 3), 40},
        {"    Notes ", windowElement(40, 6), 40},
        {"   Pivolan", windowElement(50, 7), 50},
    };
    EXPECT_EQ(PVLWindowSwitcher::entries(apps), expected);
    EXPECT_TRUE(PVLWindowSwitcher::entries({}).isEmpty());
}

TEST(WindowSwitcherPlacementTest, AtThePointerInsideTheScreen)
{
    // Two screens of 1920 x 1080 next to each other, so x = 1920 is the left edge of the second
    // and 3840 the right edge of the last.
    const QList<pvl::Screen> screens = layouts::sideBySide();
    const PVLWindowSwitcherLayout all = PVLWindowSwitcherLayout::forFontSize(11, false);
    // Three rows: 3 x 20 + 16 = 76 high, 38 of them above the pointer.
    const struct
    {
        const char* what;
        QPointF pointer;
        int rows;
        QList<pvl::Screen> screens;
        // Fractions are dropped: the pointer at 700.7, 400.9 gives 700, 362. At x = 1800 the right
        // edge would be 2100, past 1920, so the frame moves back to 1620. At y = 1070 the bottom
        // would be 1108, past 1080, so the top becomes 1004. The top limit is 0, the full screen's
        // edge, not the 22 below the menu bar.
        QRect frame;
    } rows[] = {
        {"centred on the pointer, right of it", {700.7, 400.9}, 3, screens, {700, 362, 300, 76}},
        {"no rows: 16 high", {700, 400}, 0, screens, {700, 392, 300, 16}},
        {"pulled left at the last screen's right edge", {3800, 400}, 3, screens, {3540, 362, 300, 76}},
        {"near the top: its top is the screen's top", {700, 10}, 3, screens, {700, 0, 300, 76}},
        {"near the bottom: its bottom is the screen's bottom", {700, 1070}, 3, screens, {700, 1004, 300, 76}},
        {"pulled left at its own screen's edge, with a screen beyond", {1800, 400}, 3, screens, {1620, 362, 300, 76}},
        {"never clamped on the left", {1920, 400}, 3, screens, {1920, 362, 300, 76}},
        {"off every screen: the nearest one", {4500, 2000}, 3, screens, {3540, 1004, 300, 76}},
        {"without screens: at the pointer", {50, 50}, 1, {}, {50, 32, 300, 36}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(PVLWindowSwitcher::placement(all, r.rows, r.pointer, r.screens), r.frame);
    }
}

class WindowSwitcherPanelTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // Font 11 gives the 300 wide panel and 20 high rows used in the expected frames.
        defaults->registerDefaults({{"windowSwitcherFontSize", 11}});
        desktop.setScreens(layouts::one());
        desktop.setPointerLocation({600, 500});
        desktop.launchApplication(pvl::RunningApplication{"org.example.mail", "Mail", 41, "/usr/bin/mail"});
        desktop.addWindow(pvl::WindowInfo{11, 41, "Inbox", QRectF(50, 50, 600, 400)});
        desktop.addWindow(pvl::WindowInfo{12, 41, "Draft", QRectF(80, 80, 600, 400)});
        // Opened last and activated, so the editor is the frontmost app and Mail's two windows
        // belong to an app behind it.
        openWindow(40, 10, QRectF(300, 300, 600, 400), "Report");
    }
    void TearDown() override
    {
        // Lets the close guard run out first; until then a panel would ignore the request to
        // close.
        advance(1);
        pvlCloseSwitcherPanels();
        processEvents();
        // The callback is set through the class, not one panel, so it is cleared to keep it from
        // reaching the next test.
        PVLWindowSwitcherWindow::setWindowSwitcherDidClose(nullptr);
        WindowsTest::TearDown();
    }
};

TEST_F(WindowSwitcherPanelTest, ListsWindowsBottomUpAndRaisesTheChosenOne)
{
    int closes = 0;
    PVLWindowSwitcherWindow::setWindowSwitcherDidClose([&closes] { ++closes; });
    // The switcher is a temporary, and the panel lives on after it. The QPointer turns null when
    // the panel is deleted, which is how the closing is observed.
    QPointer<PVLWindowSwitcherWindow> panel = PVLWindowSwitcher().createWindowListForActiveAppOnly(false);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // Every app's windows, the first listed at the bottom: 3 rows of 20.
    QStringList titles;
    for (PVLWorkaroundButton* b : buttonsTopDown(panel))
        titles.prepend(b->text());
    EXPECT_EQ(titles, QStringList({"   Draft", "   Inbox", "   Report"}));
    // The pointer is at 600, 500 and half of 76 is 38, so the top is 462.
    EXPECT_EQ(panel->geometry(), QRect(600, 462, 300, 76));
    // The 16 extra points of height leave 8 above the first row, and 10 on either side narrow the
    // button from 300 to 280.
    EXPECT_EQ(buttonsTopDown(panel).first()->geometry(), QRect(10, 8, 280, 20));
    EXPECT_EQ(buttonsTopDown(panel).first()->iconSize(), QSize(15, 15));

    // The click that opened it does not close it; a later one does.
    advance(0.2);
    panel->close();
    processEvents();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(closes, 0);

    // Now 0.4 after opening. The guard therefore ends somewhere between 0.2 and 0.4.
    advance(0.2);
    // The middle of the three rows, so the choice is neither the frontmost app's window nor the
    // first listed.
    PVLWorkaroundButton* inbox = buttonsTopDown(panel).at(1);
    EXPECT_EQ(inbox->windowToSwitchTo(), windowElement(41, 11));
    QTest::mouseClick(inbox, Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(panel.isNull());
    // Exactly one call: the refused close did not count, and choosing a window reports a single
    // close.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(desktop.frontmostApplication()->pid, 41);
    // Window 11 comes ahead of window 12 of the same app, so the chosen window itself was raised,
    // not just its app.
    EXPECT_EQ(desktop.windowList().first().windowNumber, 11);
}

TEST_F(WindowSwitcherPanelTest, TheFrontmostAppAloneHasTallerRows)
{
    QPointer<PVLWindowSwitcherWindow> panel = PVLWindowSwitcher().createWindowListForActiveAppOnly(true);
    ASSERT_TRUE(panel);
    const QList<PVLWorkaroundButton*> buttons = buttonsTopDown(panel);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), "   Report");
    EXPECT_EQ(buttons.first()->iconSize(), QSize(30, 30));
    // One row of 32 plus 16 makes 48; half of that above the pointer at 500 gives 476.
    EXPECT_EQ(panel->geometry(), QRect(600, 476, 300, 48));
}

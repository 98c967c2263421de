/*
 * Checks the menu that lets the user choose when several rows match: where its panel goes, what
 * its entries are called, and what happens on showing and choosing. Placement and titles are
 * computed without a window and compared directly. For the rest, matchingRow() builds rows whose
 * name serves as title and as the object handed to the target, showMenuForMultipleGestures() opens
 * a QMenu or the panel depending on its flag, and the tests find the window among the
 * application's top-level widgets. The test clock decides whether a panel still ignores clicks.
 */
#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/matchmenu/PVLMenu.h"
#include "app/matchmenu/PVLWindowSwitcherWindow.h"
#include "app/matchmenu/PVLWorkaroundButton.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PivolanDataModel.h"
#include "platform/store/ObjectContext.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace {

// ---- Placement of the panel: a pure function of the titles' widths, the font size,
// the pointer and the screens.

const QList<pvl::Screen> kScreens = {
    {QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), "Main"},
    {QRectF(1920, 0, 1280, 800), QRectF(1920, 0, 1280, 800), "Side"},
};

struct PlacementCase
{
    const char* name;
    QList<double> widths;
    QPointF pointer;
    QRect frame;
};

TEST(MatchMenuPanelLayout, PanelStaysOnTheScreenUnderThePointer)
{
    // Font size 11: rows of 21 points; two entries: 58 points high; widest title 200:
    // 230 points wide.
    const QList<double> two = {120, 200};
    // The height is 21 per row plus 16, the width the widest title plus 30. The panel starts one
    // point right of the pointer and half its height above it: 500 - 29 = 471, and with 79 points,
    // where the half is 39.5, 500 - 40 = 460. The edges are those of the whole screen, not of its
    // visible part: near the top the frame starts at 0, not 25.
    const PlacementCase cases[] = {
        {"right of the pointer, centred on it", two, {500, 500}, QRect(501, 471, 230, 58)},
        {"fractions of the pointer are dropped", two, {500.7, 500.9}, QRect(501, 471, 230, 58)},
        {"near the right edge: ends at the edge", two, {1900, 500}, QRect(1690, 471, 230, 58)},
        {"near the top: top at the screen's top", two, {500, 10}, QRect(501, 0, 230, 58)},
        {"near the bottom: bottom at the screen's bottom", two, {500, 1075}, QRect(501, 1022, 230, 58)},
        {"second screen, right edge", two, {3190, 400}, QRect(2970, 371, 230, 58)},
        {"second screen, bottom edge", two, {2000, 790}, QRect(2001, 742, 230, 58)},
        {"three entries: the odd half lies above the pointer", {120, 200, 80}, {500, 500}, QRect(501, 460, 230, 79)},
        {"off every screen: clamped to the nearest, never on the left", two, {-50, 1200}, QRect(-49, 1022, 230, 58)},
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(PVLMenu::panelLayout(c.widths, 11, c.pointer, kScreens).frame, c.frame) << c.name;
}

TEST(MatchMenuPanelLayout, FirstEntryIsTheLowestButton)
{
    const PVLMenuPanelLayout layout = PVLMenu::panelLayout({50, 60, 70}, 11, {500, 500}, kScreens);
    // Three rows make the panel 16 + 63 = 79 high. Counted from its bottom, the first button
    // starts at 79 - 8 - 21 = 50 and each further one 21 higher; 80 is the widest title, 70, plus
    // 10.
    EXPECT_EQ(layout.buttonFrames, QList<QRect>({QRect(10, 50, 80, 21), QRect(10, 29, 80, 21), QRect(10, 8, 80, 21)}));
}

TEST(MatchMenuPanelLayout, WithoutScreensThePanelIsNotMoved)
{
    EXPECT_EQ(PVLMenu::panelLayout({200}, 11, {5000, -40}, {}).frame, QRect(5001, -59, 230, 37));
}

// ---- Titles

TEST(MatchMenuTitles, TitleFollowsActionShortcutAndDescription)
{
    struct Case
    {
        const char* name;
        PVLMatchingRow row;
        QString title;
    };
    // The action's name, the gesture and the shortcut text are the same in each row, so the title
    // tells which of them was picked.
    auto row = [](qint64 action, const QString& desc, const QString& shortcut) {
        PVLMatchingRow r;
        r.action = action;
        r.desc = desc;
        r.shortcut = shortcut;
        r.actionName = "Open File Manager";
        r.gestureDescription = "Three Finger Tap";
        r.shortcutDisplay = "⌥⌘K";
        return r;
    };
    // Action -1 stands for a shortcut. Without a binding the warning wins even over a description;
    // with one, a one-letter description is passed over in favour of the shortcut.
    const Case cases[] = {
        {"description", row(12, "Open my mail", ""), "Open my mail"},
        {"no description: the action's name", row(12, "", ""), "Open File Manager"},
        {"shortcut without binding", row(-1, "Copy line", ""),
         "You have added the gesture/trigger \"Three Finger Tap\" at least twice in PVL but not chosen an action for "
         "it."},
        {"shortcut with a short description", row(-1, "x", "55,40"), "Shortcut: ⌥⌘K"},
        {"shortcut without description", row(-1, "", "55,40"), "Shortcut: ⌥⌘K"},
        {"shortcut with a description", row(-1, "Copy line", "55,40"), "Copy line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVLMenu::titleForMatchingRow(c.row), c.title) << c.name;
}

// Puts the binding in angle brackets, so a title that shows <55,40> must have come through this
// service.
class BindingText : public pvl::PVLDataServices
{
public:
    QString keyCodeDisplayText(const QString& binding) const override { return "<" + binding + ">"; }
};

TEST(MatchMenuTitles, TriggerRowsGiveTheirAttributesAndThemselves)
{
    BindingText services;
    // The service is set globally but lives on this test's stack, so it is taken out again at the
    // end; an ASSERT in between would skip that.
    pvl::PVLData::setServices(&services);
    pvl::ObjectContext context{PivolanDataModel::model(), nullptr};
    Gesture* shortcut = context.insert<Gesture>();
    shortcut->setAction(-1);
    shortcut->setShortcut("55,40");
    shortcut->setOrder(7);
    Gesture* unnamed = context.insert<Gesture>();
    unnamed->setAction(-1);

    const PVLMatchingRow row = PVLMenu::matchingRowForGesture(shortcut, false);
    EXPECT_EQ(row.row.value<Gesture*>(), shortcut);
    EXPECT_EQ(row.order, 7);
    EXPECT_FALSE(row.shouldTrigger);
    EXPECT_EQ(PVLMenu::titleForMatchingRow(row), "Shortcut: <55,40>");
    const PVLMatchingRow twice = PVLMenu::matchingRowForGesture(unnamed, true);
    EXPECT_EQ(PVLMenu::titleForMatchingRow(twice),
              "You have added the gesture/trigger \"" + pvl::PVLData::gestureDescriptionForGesture(unnamed) +
                  "\" at least twice in PVL but not chosen an action for it.");
    pvl::PVLData::setServices(nullptr);
}

// ---- Choosing

class RecordingTarget : public PVLMenuTarget
{
public:
    void performMenuAction(const PVLMenuItem& sender) override { chosen << sender.representedObject.toString(); }
    QStringList chosen;
};

PVLMatchingRow matchingRow(const QString& name, qint64 order, bool shouldTrigger = true)
{
    PVLMatchingRow r;
    r.row = name;
    r.order = order;
    r.desc = name;
    // With an action other than -1 and a description, the title is the description, that is, the
    // name.
    r.action = 3;
    r.shouldTrigger = shouldTrigger;
    return r;
}

QList<PVLWindowSwitcherWindow*> openPanels()
{
    QList<PVLWindowSwitcherWindow*> panels;
    // Closed panels may linger until their deletion is processed, so just the visible ones are
    // taken.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<PVLWindowSwitcherWindow*>(w); panel && panel->isVisible())
            panels << panel;
    return panels;
}

QMenu* openActionMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible() && menu->title() == "PVL Action Menu")
            return menu;
    return nullptr;
}

// The panel's buttons from the top down.
QList<PVLWorkaroundButton*> buttonsTopDown(PVLWindowSwitcherWindow* panel)
{
    QList<PVLWorkaroundButton*> buttons = panel->findChildren<PVLWorkaroundButton*>();
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return buttons;
}

class MatchMenuTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        // The font size and the screens are those of the placement tests, so their numbers hold
        // here too.
        defaults->registerDefaults({{"windowSwitcherFontSize", 11}});
        desktop.setScreens(kScreens);
        desktop.setPointerLocation({700, 400});
    }
    void TearDown() override
    {
        // Moves past the 0.3 s in which a new panel ignores clicks, before closing what the test
        // left open.
        advance(1);
        for (PVLWindowSwitcherWindow* panel : openPanels())
            panel->close();
        if (QMenu* menu = openActionMenu())
            menu->close();
        // The callback is static and would otherwise outlive the test that set it.
        PVLWindowSwitcherWindow::setWindowSwitcherDidClose(nullptr);
        PvlTest::TearDown();
    }

    // Clicks reach the target after the showing call has returned, so it has to live as long as an
    // open panel; TearDown() closes those before the member goes.
    RecordingTarget target;
};

TEST_F(MatchMenuTest, OneRowThatMayRunRunsAtOnce)
{
    PVLMenu::showMenuForMultipleGestures({matchingRow("a", 1, false), matchingRow("b", 2), matchingRow("c", 3, false)},
                                         false, &target);
    // Checked before events are processed: the one row that may run is run inside the call.
    EXPECT_EQ(target.chosen, QStringList({"b"}));
    processEvents();
    EXPECT_TRUE(openPanels().isEmpty());
    EXPECT_EQ(openActionMenu(), nullptr);
}

TEST_F(MatchMenuTest, NoRowThatMayRunShowsNothing)
{
    PVLMenu::showMenuForMultipleGestures({matchingRow("a", 1, false), matchingRow("b", 2, false)}, true, &target);
    processEvents();
    EXPECT_TRUE(target.chosen.isEmpty());
    EXPECT_TRUE(openPanels().isEmpty());
    EXPECT_EQ(openActionMenu(), nullptr);
}

TEST_F(MatchMenuTest, StandardMenuListsHighestOrderFirstAndRunsTheChoice)
{
    desktop.setPointerLocation({100, 120});
    PVLMenu::showMenuForMultipleGestures({matchingRow("1", 1), matchingRow("2", 2), matchingRow("3", 3)}, true,
                                         &target);
    EXPECT_EQ(openActionMenu(), nullptr) << "the menu opens on the next turn of the main queue";
    processEvents();
    QMenu* menu = openActionMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* a : menu->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"3", "2", "1"}));
    EXPECT_EQ(menu->pos(), QPoint(100, 120));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(target.chosen, QStringList({"2"}));
    EXPECT_TRUE(openPanels().isEmpty());
}

TEST_F(MatchMenuTest, PanelListsLowestOrderOnTopAtThePointer)
{
    int otherMenusOpened = 0;
    pvl::ScopedObserver observer(
        center,
        center.addObserver("otherPVLMenuDidOpen", nullptr, [&](const pvl::Notification&) { ++otherMenusOpened; }));
    PVLMenu::showMenuForMultipleGestures({matchingRow("1", 1), matchingRow("2 & more", 2), matchingRow("3", 3)}, false,
                                         &target);
    EXPECT_EQ(otherMenusOpened, 1);
    const QList<PVLWindowSwitcherWindow*> panels = openPanels();
    ASSERT_EQ(panels.size(), 1);
    QStringList titles;
    for (PVLWorkaroundButton* b : buttonsTopDown(panels.first()))
        titles << b->text();
    // Each title gets three leading spaces, and "&" is doubled because Qt takes a single one as
    // the mark of a shortcut key.
    EXPECT_EQ(titles, QStringList({"   1", "   2 && more", "   3"}));
    const QRect frame = panels.first()->geometry();
    EXPECT_EQ(frame.topLeft(), QPoint(701, 400 - 79 + 39));
    EXPECT_EQ(frame.height(), 79);
}

TEST_F(MatchMenuTest, ClickOnAButtonRunsItsRowAndClosesThePanel)
{
    int closes = 0;
    PVLWindowSwitcherWindow::setWindowSwitcherDidClose([&closes] { ++closes; });
    PVLMenu::showMenuForMultipleGestures({matchingRow("1", 1), matchingRow("2", 2)}, false, &target);
    QPointer<PVLWindowSwitcherWindow> panel = openPanels().value(0);
    ASSERT_TRUE(panel);

    // The click that may have opened the panel does not close it.
    advance(0.1);
    // 0.1 s after opening, the row runs but the panel stays.
    QTest::mouseClick(buttonsTopDown(panel).at(0), Qt::LeftButton);
    EXPECT_EQ(target.chosen, QStringList({"1"}));
    processEvents();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());

    // Now 0.4 s have passed since opening, so the next click both runs its row and closes the
    // panel. The deletion is done by the end of processEvents(), and the QPointer turns null.
    advance(0.3);
    QTest::mouseClick(buttonsTopDown(panel).at(1), Qt::LeftButton);
    EXPECT_EQ(target.chosen, QStringList({"1", "2"}));
    processEvents();
    EXPECT_TRUE(panel.isNull()) << "a closed panel is released";
    EXPECT_EQ(closes, 1);
}

TEST_F(MatchMenuTest, PanelClosesOnAClickElsewhereAndWhenAnotherMenuOpens)
{
    PVLMenu::showMenuForMultipleGestures({matchingRow("1", 1), matchingRow("2", 2)}, false, &target);
    QPointer<PVLWindowSwitcherWindow> first = openPanels().value(0);
    ASSERT_TRUE(first);
    advance(0.5);

    PVLMenu::showMenuForMultipleGestures({matchingRow("3", 3), matchingRow("4", 4)}, false, &target);
    processEvents();
    EXPECT_TRUE(first.isNull());
    QPointer<PVLWindowSwitcherWindow> second = openPanels().value(0);
    ASSERT_TRUE(second);

    QWidget other;
    other.show();
    QTest::mouseClick(&other, Qt::LeftButton);
    processEvents();
    EXPECT_FALSE(second.isNull()) << "a click within 0.3 s of opening is ignored";
    // The 0.35 s pass the limit of 0.3 s on their own, as the clock had not moved since the panel
    // opened.
    advance(0.35);
    QTest::mouseClick(&other, Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(second.isNull());
    // Neither click was on a row, so closing must not choose one.
    EXPECT_TRUE(target.chosen.isEmpty());
}

} // namespace

// Menu items pressed by path in a simulated application's menu bar.

#include "MenuBarTestSupport.h"

#include "actions/PVLMenuItemClicker.h"

namespace {

using menubartest::Item;
using menubartest::separator;

// Seven menus whose order matters, since paths may name a menu or an item by its number.
class MenuItemClickerTest : public menubartest::MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        buildMenuBar({
            {"Apple", {Item{"About This Mac"}, separator(), Item{"System Settings\u2026"}}},
            {"File",
             {Item{"New"}, Item{"Open\u2026"}, separator(),
              Item{"Open Recent", true, true, {}, {}, false, {Item{"Clear Menu"}}}, Item{"Close"}}},
            {"Edit", {Item{"Undo"}, Item{"Find", true, true, {}, {}, false, {Item{"Find..."}, Item{"Find Next"}}}}},
            {"View", {Item{"Zoom In"}}},
            {"Format", {Item{"Bold"}}},
            {"Window", {Item{"Hidden", true, false}, Item{"Minimize"}, separator(), Item{"Zoom"}}},
            {"Help", {Item{"Search"}}},
        });
    }
    // Takes the frontmost pid from a function, here fixed to the simulated application.
    PVLMenuItemClicker clicker{[] { return kPid; }};
};

} // namespace

// Matching ignores case and blanks around entries, takes three dots for an ellipsis, and accepts
// "||" alternatives. Numbers count from 1 and pass over separators and items without a position:
// "(6);(2)" is Window, then Zoom, because "Hidden" and the separator do not count.
TEST_F(MenuItemClickerTest, PathsPressTheItemTheyName)
{
    const struct
    {
        const char* path;
        const char* pressed; // "" for nothing
    } rows[] = {
        {"File;Open...", "Open\u2026"},
        {"File;Open\u2026", "Open\u2026"},
        {"edit ; find;find...", "Find..."},
        {"(6);(2)", "Zoom"},
        {"apple;About*", "About This Mac"},
        {"Window||Fenster;Minimize", "Minimize"},
        {"Fenster||window;minimize", "Minimize"},
        {"File;Open Recent;Clear Menu", "Clear Menu"},
        {"file;n*;", "New"},
        {"File;N?w", "New"},
        {"Nothing;New", ""},
        {"F*;New", ""}, // no wildcards at the top level without alternatives
        {"File", ""}, // finds the menu, presses nothing
        {"File;Missing", ""},
        {"Edit;Find", "Find"}, // a submenu's own item when the path ends at it
        {"", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        pressed.clear();
        clicker.clickMenuItem(QString::fromUtf8(r.path));
        // Compares the whole list, so a press of a menu passed on the way, such as Open Recent
        // before Clear Menu, would fail the row.
        EXPECT_EQ(pressed,
                  *r.pressed ? QStringList{QString("AXPress ") + QString::fromUtf8(r.pressed)} : QStringList{});
    }
}

TEST_F(MenuItemClickerTest, PathEntriesAndWhatStopsTheWalk)
{
    // Splitting trims blanks and drops the empty entry after a final semicolon.
    EXPECT_EQ(PVLMenuItemClicker::menuPathEntries("edit ; find;find...;"), QStringList({"edit", "find", "find..."}));
    EXPECT_EQ(PVLMenuItemClicker::menuPathEntries("File"), QStringList({"File"}));

    // The application element waits 0.4 seconds at most, each menu 0.2.
    desktop.clearAXCalls();
    // The call log was cleared just before, so the first timeout belongs to the application
    // element and the last to a menu.
    clicker.clickMenuItem("File;New");
    QList<double> timeouts;
    for (const auto& c : desktop.axCalls())
        if (c.op == "timeout")
            timeouts << c.value.toDouble();
    ASSERT_FALSE(timeouts.isEmpty());
    EXPECT_FLOAT_EQ(timeouts.first(), 0.4f);
    EXPECT_FLOAT_EQ(timeouts.last(), 0.2f);

    // Three walks that must press nothing share one check: accessibility off, no source for the
    // pid, and no menu bar.
    pressed.clear();
    permissions.setAccessibilityApiEnabled(false);
    clicker.clickMenuItem("File;New");
    // Switched back on so that the walks below stop for their own reasons. The menu bar is removed
    // last, as it is not put back.
    permissions.setAccessibilityApiEnabled(true);
    PVLMenuItemClicker(nullptr).clickMenuItem("File;New"); // no frontmost app
    desktop.setApplicationAXAttribute(kPid, "AXMenuBar", {});
    clicker.clickMenuItem("File;New");
    EXPECT_TRUE(pressed.isEmpty());
}

// The Touch Bar list's context menu in the legacy window: its row operations take a
// selected row, and each reaches the program's Touch Bar controller as the window's
// operation of that name.

#include "LegacyPrefsTestSupport.h"

#include "../app/StartupTestSupport.h"

#include "app/startup/PVLEngineRegistry.h"
#include "app/ui/OTTreeController.h"
#include "legacyprefs/PVLLegacyTouchBarItemMenu.h"
#include "model/Gesture.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

namespace {

class LegacyTouchBarItemMenuTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        if (withTouchBar) {
            delegate->engineRegistry().touchBarCenter = [this] {
                touchBar = std::make_shared<RecordingTouchBar>(calls);
                return touchBar;
            };
            delegate->createTouchBar();
            processEvents();
        }
        row = PvlRows::addTrigger(*context, global, master, 629, 12);
        row->setIcondata(QByteArray("own icon"));
        ASSERT_TRUE(context->save());
        open();
        wc->selectTouchBarTab();
        table = wc->tableView(10);
        ASSERT_TRUE(table);
        ASSERT_EQ(table->model()->rowCount(), 1);
        calls.list.clear();
    }

    // The menu the list opens on a right click, as it is then (built, not shown).
    std::unique_ptr<QMenu> openMenu()
    {
        const bool rowSelected = table->selectionModel()->hasSelection();
        return std::unique_ptr<QMenu>(PVLLegacyTouchBarItemMenu::makeMenu(rowSelected, wc->operations(), nullptr));
    }
    // Triggers the entry of that operation when it is enabled; false when it is not.
    bool choose(const char* selector)
    {
        const std::unique_ptr<QMenu> menu = openMenu();
        QAction* item = menu->findChild<QAction*>(QLatin1String(selector));
        const bool enabled = item && item->isEnabled();
        if (enabled)
            item->trigger();
        processEvents();
        return enabled;
    }
    void selectRow() { table->setCurrentIndex(table->model()->index(0, 0)); }

    bool withTouchBar = true;
    StartupCalls calls;
    std::shared_ptr<RecordingTouchBar> touchBar;
    Gesture* row = nullptr;
    QTreeView* table = nullptr;
};

TEST_F(LegacyTouchBarItemMenuTest, EachEntryReachesTheTouchBarAndRowEntriesWaitForARow)
{
    const QString uuid = row->uniqueIdentifier();
    ASSERT_FALSE(uuid.isEmpty());
    struct Case
    {
        const char* selector;
        bool rowSelected;
        bool enabled;
        QStringList touchBarCalls;
    } cases[] = {
        {"resetTouchBarIcon:", false, false, {}},
        {"saveIconAsFile:", false, false, {}},
        {"toggleTB:", false, true, {"touchBar toggleTouchBar"}},
        {"toggleTB:", true, true, {"touchBar toggleTouchBar"}},
        // Only that item is forgotten, then the bar is rebuilt with it.
        {"resetTouchBarIcon:",
         true,
         true,
         {"touchBar updateTouchBarItemWithUUID " + uuid, "touchBar resetTouchBar",
          "touchBar showTouchbarForCurrentAppForceUpdate 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + (c.rowSelected ? " with a row" : " without a row"));
        table->clearSelection();
        if (c.rowSelected)
            selectRow();
        calls.list.clear();
        EXPECT_EQ(choose(c.selector), c.enabled);
        EXPECT_EQ(calls.list, c.touchBarCalls);
    }
    // The row's own icon is gone, and the store is left unsaved.
    EXPECT_TRUE(row->icondata().isEmpty());
    EXPECT_TRUE(context->hasChanges());
}

// Touch Bar support off: the program has no Touch Bar controller.
class LegacyTouchBarItemMenuWithoutTouchBarTest : public LegacyTouchBarItemMenuTest
{
protected:
    void SetUp() override
    {
        withTouchBar = false;
        LegacyTouchBarItemMenuTest::SetUp();
    }
};

TEST_F(LegacyTouchBarItemMenuWithoutTouchBarTest, TheOperationsOnlyChangeTheRow)
{
    ASSERT_EQ(delegate->touchBarCenter(), nullptr);
    selectRow();
    EXPECT_TRUE(choose("toggleTB:"));
    EXPECT_TRUE(choose("resetTouchBarIcon:"));
    EXPECT_TRUE(row->icondata().isEmpty());
}

} // namespace

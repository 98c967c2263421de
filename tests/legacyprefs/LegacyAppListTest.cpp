// The legacy app list: one row per app key, "Global" first, new rows selected, deletes,
// store changes (a burst gives one refresh) and rows from presets without identifiers.

#include "LegacyPrefsTestSupport.h"

#include "app/ui/PVLMenuHoverButton.h"
#include "legacyprefs/AppsViewController.h"
#include "legacyprefs/PVLScrollableMenuVC.h"

namespace {

class LegacyAppListTest : public LegacyPrefsTest
{
protected:
    PVLPreferencesAppsController& list()
    {
        if (!apps) {
            apps = std::make_unique<PVLPreferencesAppsController>(context);
            settle();
        }
        return *apps;
    }
    QStringList names()
    {
        QStringList out;
        for (APP* a : list().allApps())
            out << a->name();
        return out;
    }
    void TearDown() override
    {
        apps.reset();
        LegacyPrefsTest::TearDown();
    }
    std::unique_ptr<PVLPreferencesAppsController> apps;
};

TEST_F(LegacyAppListTest, OneRowPerAppKeyGlobalFirstThenByNameIgnoringCase)
{
    Preset* second = PvlRows::addPreset(*context, "Second", 1);
    Preset* off = PvlRows::addPreset(*context, "Off", 0);
    PvlRows::addApp(*context, "org.b", {master}, "beta");
    PvlRows::addApp(*context, "org.a", {master}, "Alpha");
    APP* later = PvlRows::addApp(*context, "org.a", {second}, "Alpha"); // same key: the later row stays
    APP* byProcess = PvlRows::addApp(*context, "org.a", {master}, "Alpha");
    byProcess->setProcessName("alpha");
    PvlRows::addApp(*context, "org.hidden", {off}, "Hidden");
    PvlRows::addApp(*context, "0.first", {master}, "aardvark");
    ASSERT_TRUE(context->save());

    EXPECT_EQ(names(), QStringList({"Global", "aardvark", "Alpha", "Alpha", "beta"}));
    EXPECT_TRUE(list().allApps().contains(later));
    EXPECT_EQ(list().selectedApp(), global); // the first pass selects only the first row
}

TEST_F(LegacyAppListTest, NewRowsAreSelectedAndDeletesSelectTheRowAbove)
{
    list();
    APP* added = PvlRows::addApp(*context, "org.new", {master}, "New");
    settle();
    EXPECT_EQ(list().selectedApp(), added);

    // Deleting selects the row above and saves; the global app is never deleted.
    list().deleteSelectedApp();
    EXPECT_TRUE(added->isDeleted());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(list().selectedApp(), global);
    EXPECT_FALSE(list().existingApps().value(PVLPreferencesAppsController::appKey(added), true));
    global->setBundleIdentifier("pv.G");
    list().deleteSelectedApp();
    EXPECT_FALSE(global->isDeleted());
    settle();
    EXPECT_EQ(names(), QStringList({"Global"}));

    // The table's selection selects the app; "Global" cannot be removed.
    PvlRows::addApp(*context, "org.x", {master}, "X");
    settle();
    AppsViewController view(&list());
    int fetched = 0;
    view.appSelectionChanged = [&] { ++fetched; };
    view.tableViewSelectionDidChange(1);
    EXPECT_TRUE(view.removeButtonEnabled());
    view.tableViewSelectionDidChange(0);
    EXPECT_FALSE(view.removeButtonEnabled());
    view.tableViewSelectionDidChange(7);
    EXPECT_EQ(list().selectedApp(), nullptr);
    EXPECT_EQ(fetched, 3);
}

TEST_F(LegacyAppListTest, ABurstOfStoreChangesGivesOneRefreshAndPresetChangesReapplyTheStore)
{
    list();
    const int before = list().refreshCount();
    for (int i = 0; i < 5; ++i) {
        PvlRows::addApp(*context, QString("org.burst%1").arg(i), {master}, QString("Burst %1").arg(i));
        processEvents(); // each turn delivers its own notice
        advance(0.02);
    }
    advance(0.2);
    EXPECT_EQ(list().refreshCount(), before + 1);
    EXPECT_EQ(names().size(), 6);

    // Updates of existing rows cause nothing; a removed preset saves and refreshes.
    global->setName("Global");
    settle();
    EXPECT_EQ(list().refreshCount(), before + 1);
    Preset* extra = PvlRows::addPreset(*context, "Extra", 1);
    APP* onlyThere = PvlRows::addApp(*context, "org.extra", {extra}, "Extra");
    ASSERT_TRUE(context->save());
    settle();
    EXPECT_TRUE(list().allApps().contains(onlyThere));
    context->deleteObject(extra);
    settle();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(list().allApps().contains(onlyThere));
}

TEST_F(LegacyAppListTest, RowsWithoutIdentifierOrWithHugeNamesAreKeptApart)
{
    APP* nameless = PvlRows::addApp(*context, "", {master}, "From a preset");
    nameless->setBundleIdentifier(QString());
    APP* processOnly = PvlRows::addApp(*context, "", {master}, "");
    processOnly->setBundleIdentifier(QString());
    processOnly->setName(QString());
    processOnly->setProcessName("worker");
    APP* huge = PvlRows::addApp(*context, QString(100000, 'b'), {master}, QString(200000, 'n'));
    ASSERT_TRUE(context->save());

    EXPECT_EQ(list().allApps().size(), 4);
    EXPECT_NE(PVLPreferencesAppsController::appKey(nameless), PVLPreferencesAppsController::appKey(processOnly));
    list().selectApp(huge);
    list().deleteSelectedApp();
    EXPECT_TRUE(huge->isDeleted());
}

class LegacyCategoryBarTest : public LegacyPrefsTest
{ };

TEST_F(LegacyCategoryBarTest, VisibleButtonsArePackedAndIdleUsersChangeNothing)
{
    for (const PVLScrollableMenuVC::Category& c : PVLScrollableMenuVC::categories())
        pvl::UserDefaults::standard().setBool(c.defaultsKey, true);
    PVLScrollableMenuVC bar;
    settle();
    const QList<PVLMenuHoverButton*>& buttons = bar.buttonArray();
    ASSERT_EQ(buttons.size(), 9);
    const int width = buttons[1]->width();
    const int trackpadX = buttons[2]->x();

    // Hiding Magic Mouse moves the later buttons one button width to the left.
    desktop.noteUserInput();
    pvl::UserDefaults::standard().setBool("showMagicMouseTab", false);
    settle();
    EXPECT_TRUE(buttons[1]->isHidden());
    EXPECT_EQ(buttons[2]->x(), trackpadX - width);
    for (int i = 3; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->x(), buttons[i - 1]->x() + buttons[i - 1]->width()) << i;

    // Hiding the first button leaves the row starting at its place.
    bar.configurePVLRemoteTab(false);
    EXPECT_EQ(buttons[2]->x(), buttons[0]->x());

    // Written while the user is idle for more than 20 s: nothing changes, until the next
    // change made while the user is active.
    advance(21);
    pvl::UserDefaults::standard().setBool("showMagicMouseTab", true);
    settle();
    EXPECT_TRUE(buttons[1]->isHidden());
    desktop.noteUserInput();
    pvl::UserDefaults::standard().setBool("showKeyboardTab", true);
    settle();
    EXPECT_FALSE(buttons[1]->isHidden());
    EXPECT_EQ(buttons[2]->x(), buttons[1]->x() + width);
}

} // namespace

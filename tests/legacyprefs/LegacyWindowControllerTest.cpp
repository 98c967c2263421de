// The legacy window controller on the delegate's store: its tabs, the fetches of the
// selected app's rows, the default apps, the Touch Bar check, closing and reopening
// through the delegate.

#include "LegacyPrefsTestSupport.h"

#include "app/startup/PVLEngineRegistry.h"
#include "app/ui/OTTreeController.h"
#include "app/ui/PVLMenuHoverButton.h"
#include "legacyprefs/PVLLegacyPreferencesInstall.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/PVLScrollableMenuVC.h"
#include "model/Gesture.h"

#include <QAbstractButton>
#include <QListView>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeView>

namespace {

class LegacyWindowControllerTest : public LegacyPrefsTest
{
protected:
    // The check for a null controller matters for the Leap tab, which has none and gives an empty
    // list here.
    QList<Gesture*> rowsOfTab(int tab)
    {
        QList<Gesture*> rows;
        OTTreeController* c = wc->treeController(tab);
        for (int r = 0; c && r < c->rowCount(); ++r) {
            const QVariant o = c->index(r, 0).data(OTTreeController::RepresentedObjectRole);
            rows << const_cast<Gesture*>(dynamic_cast<const Gesture*>(o.value<const pvl::KeyValueObject*>()));
        }
        return rows;
    }
    // Choosing the app in the list is followed by the window's own handler, so the rows are
    // fetched before the caller reads them and not at some later event.
    void selectApp(APP* app)
    {
        wc->pvlAppController()->selectApp(app);
        wc->appSelectionChanged();
    }
};

TEST_F(LegacyWindowControllerTest, EachTabHasItsControllerTableAndClassesAndLeapHasNone)
{
    open();
    // A null name stands for a tab without a controller or table. The class lists are compared in
    // order, so 1, 6, 4, 5, -20 must come in just that sequence.
    struct Row
    {
        int tab;
        const char* controller;
        const char* table;
        QList<int> classes;
        bool highlighted;
    } rows[] = {
        {0, "gesturesController", "magicMouseTableView", {0}, true},
        {1, "touchpadGesturesController", "touchpadTableView", {1, 6, 4, 5, -20}, true},
        {2, "shortcutController", "shortcutTableView", {9}, true},
        {3, "normalMiceController", "normalMiceTableView", {2}, true},
        {4, "pluginController", "pluginTableView", {3}, false},
        {5, "pvlRemoteArrayController", "pvlRemoteTableView", {7}, true},
        {6, nullptr, nullptr, {10}, false},
        {7, "otherTriggerTreeController", "otherTriggersOutlineView", {11}, true},
        {8, "drawingTC", "drawingOutlineView", {1000}, true},
        {9, "siriRemoteTC", "siriRemoteOutlineView", {8}, true},
        {10, "touchBarTC", "touchbarOutlineView", {12}, true},
    };
    for (const Row& r : rows) {
        wc->selectTabWithIdentifier(r.tab);
        EXPECT_EQ(wc->selectedIndex(), r.tab);
        OTTreeController* c = wc->currentlyVisibleController();
        QTreeView* t = wc->currentlyVisibleTableView();
        // A missing controller and a row without a name both become an empty string, so one
        // comparison serves tabs with and without one.
        EXPECT_EQ(c ? c->objectName() : QString(), r.controller ? QString(r.controller) : QString()) << r.tab;
        EXPECT_EQ(t ? t->objectName() : QString(), r.table ? QString(r.table) : QString()) << r.tab;
        EXPECT_EQ(wc->currentlySelectedTriggerClasses(), r.classes) << r.tab;
        // Exactly the tab's button is highlighted; the infrared and Leap tabs have none.
        if (r.highlighted) {
            // Counting over the whole bar finds a button of the previous tab that was left
            // checked, which a look at the new tab's button would miss.
            int checked = 0;
            for (QAbstractButton* b : wc->categoryBar()->buttonArray())
                checked += b->isChecked();
            EXPECT_EQ(checked, 1) << r.tab;
            EXPECT_TRUE(wc->tabButton(r.tab)->isChecked()) << r.tab;
        } else {
            // The infrared tab has a controller and a table but no button, so it can be reached by
            // its number and not from the bar.
            EXPECT_EQ(wc->tabButton(r.tab), nullptr) << r.tab;
        }
    }
    EXPECT_EQ(wc->currentlySelectedObject(), nullptr);
    // The value -20 is among the touchpad tab's classes, and the family predicate has to accept it
    // although it is negative.
    EXPECT_TRUE(wc->familyPredicate("isTouchpad").evaluate(QVariantMap{{"isTouchpad", -20}}));
}

TEST_F(LegacyWindowControllerTest, ACategoryButtonSwitchesTabsWhenClickedOrToggledAndTheCurrentOneStaysChecked)
{
    open();
    // The index is brought up to date before it is read, so the checks do not depend on when a
    // button's signal is handled.
    const auto shown = [this] {
        wc->updateSelectedIndex();
        return wc->selectedIndex();
    };
    wc->tabButton(3)->click();
    EXPECT_EQ(shown(), 3);
    // Toggling without a click, as assistive tools do, switches too.
    wc->tabButton(8)->toggle();
    EXPECT_EQ(shown(), 8);
    EXPECT_TRUE(wc->tabButton(8)->isChecked());
    EXPECT_FALSE(wc->tabButton(3)->isChecked());
    // The current tab's button cannot be unchecked: clicked or toggled, it stays the one checked.
    for (bool click : {true, false}) {
        // A plain checkable button would be switched off by either call. Both are tried because a
        // click and a bare toggle reach the button by different ways.
        click ? wc->tabButton(8)->click() : wc->tabButton(8)->toggle();
        EXPECT_EQ(shown(), 8);
        int checked = 0;
        for (QAbstractButton* b : wc->categoryBar()->buttonArray())
            checked += b->isChecked();
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(wc->tabButton(8)->isChecked());
    }
}

TEST_F(LegacyWindowControllerTest, TheTabsShowTheTopLevelRowsOfTheSelectedAppOnly)
{
    Preset* off = PvlRows::addPreset(*context, "Off", 0);
    APP* app = PvlRows::addApp(*context, "org.example.editor", {master}, "Editor");
    app->setProcessName("editor");
    APP* other = PvlRows::addApp(*context, "org.example.other", {master}, "Other");
    APP* star = PvlRows::addApp(*context, "*", {master}, "Star");
    // This app has no bundle identifier and is tied to others by its process name. Its row must
    // therefore appear under the editor app, whose process name is the same.
    APP* byProcess = PvlRows::addApp(*context, "", {master}, "editor process");
    byProcess->setProcessMatchMode(2);
    byProcess->setProcessName("editor");
    APP* noProcess = PvlRows::addApp(*context, "org.example.plain", {master}, "Plain");

    // The last number is the trigger class, and it picks the tab: 0 goes to tab 0, 5 to tab 1, 9
    // to tab 2, 12 to tab 10 and 2 to tab 3.
    Gesture* mm = PvlRows::addTrigger(*context, app, master, 101, 0);
    Gesture* tp = PvlRows::addTrigger(*context, app, master, 102, 5);
    Gesture* kb = PvlRows::addTrigger(*context, app, master, 103, 9);
    Gesture* tb = PvlRows::addTrigger(*context, app, master, 629, 12);
    Gesture* child = PvlRows::addTrigger(*context, app, master, 629, 12);
    // Having a parent takes the row out of the tab's top level, though its app, preset and class
    // match like the parent's.
    child->setParent(tb);
    PvlRows::addTrigger(*context, app, off, 104, 9); // switched-off preset
    PvlRows::addTrigger(*context, other, master, 105, 9); // another app
    PvlRows::addTrigger(*context, star, master, 106, 9); // "*" is a name, no wildcard
    Gesture* proc = PvlRows::addTrigger(*context, byProcess, master, 107, 9);
    Gesture* plain = PvlRows::addTrigger(*context, noProcess, master, 108, 2);
    // All rows are saved before the window opens, so the fetches below work on stored data.
    ASSERT_TRUE(context->save());
    open();
    settle();

    selectApp(app);
    EXPECT_EQ(wc->lastIdentifier(), "org.example.editor");
    EXPECT_EQ(rowsOfTab(0), QList<Gesture*>({mm}));
    EXPECT_EQ(rowsOfTab(1), QList<Gesture*>({tp}));
    // Five rows of class 9 exist, and two remain: the app's own and the one matched by process
    // name. The switched-off preset, the other app and "*" are left out.
    EXPECT_EQ(rowsOfTab(2), QList<Gesture*>({kb, proc}));
    EXPECT_EQ(rowsOfTab(10), QList<Gesture*>({tb}));
    EXPECT_EQ(wc->treeController(10)->rowCount(wc->treeController(10)->index(0, 0)), 1); // the child hangs below
    EXPECT_TRUE(rowsOfTab(3).isEmpty());

    // Without a process name only the bundle identifier's rows.
    selectApp(noProcess);
    EXPECT_EQ(rowsOfTab(3), QList<Gesture*>({plain}));
    EXPECT_TRUE(rowsOfTab(2).isEmpty());
    // The third argument stands for the process name and goes into the predicate as given, which
    // the printed format shows.
    const QString format = WindowController::tabFetchPredicate(3, "org.example.plain", "1dasdijo93").predicateFormat();
    EXPECT_TRUE(format.contains("1dasdijo93")) << format.toStdString();

    // An app without bundle identifier leaves the tables as they are.
    selectApp(byProcess);
    // The row of the app selected before is still there: with an empty identifier no new fetch
    // replaces it.
    EXPECT_EQ(rowsOfTab(3), QList<Gesture*>({plain}));
}

TEST_F(LegacyWindowControllerTest, SelectingTheTouchBarTabChecksTheSystemModeOnceUntilTheWindowCloses)
{
    open();
    // The mode is read through a replaceable static function, so the test needs no Touch Bar and
    // can choose the answer.
    WindowController::touchBarPresentationMode() = [] { return QStringLiteral("functionKeys"); };
    wc->selectTabWithButton(wc->tabButton(10));
    // The check does not run at once but after a delay, so the clock is moved on after each
    // selection; otherwise a second alert could still be waiting when they are counted.
    advance(0.6);
    wc->selectTabWithButton(wc->tabButton(10));
    advance(0.6);
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().first().messageText, "App Controls setting required");
    // Closing the window clears the mark that the check was done, so the next window may ask
    // again.
    wc->windowWillClose();
    EXPECT_FALSE(WindowController::touchBarCheckDone());
    // The function and the mark are static and outlive this test. Both are set back so that later
    // tests meet no alert.
    WindowController::touchBarPresentationMode() = [] { return QStringLiteral("app"); };
    WindowController::clearTouchBarCheckFlag();
}

TEST_F(LegacyWindowControllerTest, TheSiriRemoteWarningNeverShowsOnTheSystemsThisProgramPresentsAs)
{
    delegate->setRunningOnElCapitan(true);
    open();
    wc->selectTabWithButton(wc->tabButton(9));
    // The wait gives a delayed warning time to appear, so the empty list means that none was due.
    advance(1.5);
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    // The mark that the warning was shown must stay unset as well, as nothing was shown.
    EXPECT_FALSE(pvl::UserDefaults::standard().hasKey("PVLShowedSiriRemoteWarning2"));
}

class LegacyDefaultAppsTest : public LegacyWindowControllerTest
{
protected:
    // The flag is set in the constructor because GoogleTest runs that before SetUp(), where the
    // base fixture would otherwise have the rows put in.
    LegacyDefaultAppsTest() { withDefaultRows = false; }
};

TEST_F(LegacyDefaultAppsTest, AnEmptyStoreGetsADefaultMasterPresetWithGlobalAndFinder)
{
    open();
    settle();
    const QList<Preset*> presets = context->fetch<Preset>(pvl::FetchRequest("Preset"));
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets.first()->name(), "Default");
    EXPECT_EQ(presets.first()->activated(), 2);
    QStringList apps;
    for (APP* a : wc->pvlAppController()->allApps())
        apps << a->name() + "=" + a->bundleIdentifier();
    // The order counts too: Global comes first and is also the app selected after opening.
    EXPECT_EQ(apps, QStringList({"Global=PV.G", "Finder=com.apple.finder"}));
    EXPECT_EQ(wc->pvlAppController()->selectedApp()->name(), "Global");

    // A master preset that already has an app gets nothing more.
    wc->addDefaultApps();
    settle();
    EXPECT_EQ(context->fetch<APP>(pvl::FetchRequest("APP")).size(), 2);
}

TEST_F(LegacyWindowControllerTest, TheWindowOpensWithTheTriggersPageAndClosingEndsTheControllerUntilReopened)
{
    PVLInstallLegacyPreferences(*delegate);
    delegate->setRunningOnMojave(true);
    // The usable height of 1050 is above 700, which is what makes the triggers page 600 high in
    // the check below.
    desktop.setScreens({pvl::Screen{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}});
    delegate->showOldPreferences();
    advance(0.5);
    PVLLegacyPreferencesEngine* first = delegate->windowController();
    ASSERT_TRUE(first);
    auto* controller = WindowController::current();
    ASSERT_TRUE(controller);
    PVLPreferencesWindow* window = controller->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->currentIdentifier(), "Gestures/Triggers");
    EXPECT_EQ(controller->toolbar()->objectName(), "DBPreferencesToolbar");
    EXPECT_EQ(window->width(), 1015);
    EXPECT_EQ(controller->viewForIdentifier("Gestures/Triggers")->height(), 600);
    EXPECT_TRUE(controller->enableWCUndoManager());
    EXPECT_EQ(controller->pvlAppController()->selectedApp(), global);

    window->close();
    // The delegate gives up its pointer as soon as the window closes, while the controller itself
    // is gone after a further moment on the clock. The pointers taken above must not be used from
    // here on.
    EXPECT_EQ(delegate->windowController(), nullptr);
    advance(0.1);
    EXPECT_EQ(WindowController::current(), nullptr);

    // The same call has to build a new controller now that the old one is gone, and the delegate
    // must point to the new one.
    delegate->showOldPreferences();
    advance(0.5);
    ASSERT_TRUE(WindowController::current());
    EXPECT_TRUE(WindowController::current()->window()->isVisible());
    EXPECT_EQ(delegate->windowController(), WindowController::current());
}

} // namespace

// The controller's start, wake, the open group on app switches, the minimising
// behaviour, global mode, caches and its installation in the program.

#include "TouchBarTestSupport.h"

#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarStartup.h"

#include <QAction>
#include <QMenu>

namespace {

// Checks when the controller shows, hides, minimises or rebuilds the bar, by comparing the calls
// that a fake presenter, host and build record as strings. Most tests create the controller, let
// its start finish by advancing the test clock, empty the recorded calls and then take the one
// step under test. Emptying them matters, because entries left from the start would pass for
// results of that step. The last test works on a program delegate instead and follows the
// controller from its installation to its release.
struct StartCase
{
    const char* name;
    bool visibleBefore;
    bool hiddenBefore;
    bool alwaysShow;
    bool visible;
    bool hidden;
    // Empty means the start wrote nothing, which is different from writing the value that was
    // already there.
    std::optional<bool> visibleWritten;
    // Whether the delayed presentation 0.5 s after the set-up takes place. It can differ from
    // visible: in the "always show" case the bar counts as visible, but the saved default was
    // still false.
    bool presentedAfterSetUp;
};

TEST_F(TouchBarTest, TheStartFollowsTheSavedVisibility)
{
    const StartCase cases[] = {
        {"visible", true, false, false, true, false, std::nullopt, true},
        {"user-hidden starts hidden and rewrites the default", true, true, false, false, true, false, false},
        // (the set-up presents by the saved default; the delegate's show after the
        // creation presents this one)
        {"always show overrides a user hide", false, true, true, true, false, std::nullopt, false},
        {"not visible", false, false, false, false, false, std::nullopt, false},
    };
    for (const StartCase& c : cases) {
        defaults->setBool("PVLTouchBarVisible", c.visibleBefore);
        defaults->setBool("PVLForcedHidden", c.hiddenBefore);
        defaults->setBool("PVLAlwaysShowPVLTouchBarOnStartup", c.alwaysShow);
        // What the start writes is told apart from what was there before.
        forget("PVLTouchBarVisible");
        // The same value goes back in as a registered fallback. The start reads what it would have
        // read from a saved default, while written() reports just what the start itself saved.
        defaults->registerDefaults({{"PVLTouchBarVisible", c.visibleBefore}});
        presenter.takeCalls();
        create({touchBarRow(629)});
        EXPECT_EQ(center->currentlyVisible(), c.visible) << c.name;
        EXPECT_EQ(center->forcedHidden(), c.hidden) << c.name;
        EXPECT_EQ(written("PVLTouchBarVisible"), c.visibleWritten) << c.name;
        // This has to be the very first host call, so host.calls is cleared at the end of each
        // round; otherwise value(0) would come from the case before.
        EXPECT_EQ(host.calls.value(0), "migrations") << c.name;
        // The enabling calls, then the presentation 0.5 s after the set-up.
        EXPECT_EQ(
            takePresenterCalls({"allow", "enable", "closeBox"}),
            QStringList({"allowTouchesDuringTrackingLoops 1", "enableSystemAppModal 1", "closeBoxWhenFrontMost 1"}))
            << c.name;
        // 0.49 s is just short of the delay and the next step brings the total to 0.51 s, so the
        // presentation is pinned between the two.
        advance(0.49);
        EXPECT_TRUE(takePresenterCalls({"present"}).isEmpty()) << c.name;
        advance(0.02);
        EXPECT_EQ(!takePresenterCalls({"present"}).isEmpty(), c.presentedAfterSetUp) << c.name;
        // Destroyed inside the loop, so that the next case starts with a new controller and no
        // delayed work of this one.
        center.reset();
        host.calls.clear();
        forget("PVLTouchBarVisible");
    }
    EXPECT_EQ(presenter.screenSize(), QSizeF(1085, 30));
}

TEST_F(TouchBarTest, AGroupThatStaysOpenKeepsTheNewAppsModeForLater)
{
    create({touchBarRow(629)});
    center->showTouchbarForCurrentApp(0, false);
    advance(3);
    Gesture* group = touchBarRow(630);
    // The setting is handed over with the group and decides what the next app switch does: keep
    // the group, or close it and show the new app's bar.
    center->setCurrentlyShowingGroup(group, {{"PVLKeepGroupOpenWhileSwitchingApps", true}});
    presenter.takeCalls();
    build->takeCalls();
    center->showTouchbarForCurrentApp(2, false);
    advance(1);
    EXPECT_EQ(center->currentlyShowingGroup(), group);
    // The new app's mode 2 is remembered, not applied: the presenter gets neither a present nor a
    // minimize call while the group stays open.
    EXPECT_EQ(center->didNotUpdateBecauseShowingGroup(), 2);
    EXPECT_TRUE(takePresenterCalls({"present", "minimize"}).isEmpty());

    // Without the setting the group is closed and the new app's bar shown full width.
    center->setCurrentlyShowingGroup(group, {});
    host.calls.clear();
    center->showTouchbarForCurrentApp(2, false);
    EXPECT_EQ(center->currentlyShowingGroup(), nullptr);
    // The empty name tells the host that no group is open any more.
    EXPECT_TRUE(host.calls.contains("groupName "));
    EXPECT_TRUE(host.calls.contains("evaluateGroups"));
    // Mode 2 leads to placement 1, which is also the number in the present call below. Mode 0
    // gives "present 0" in the next test.
    EXPECT_EQ(center->hideControlStripPlacement(), 1);
    EXPECT_TRUE(takePresenterCalls({"present"}).contains("present 1 com.diduzuro.Pivolan.used-for-tb"));
}

TEST_F(TouchBarTest, ModeThreeMinimisesAndTheNextShowRebuildsInFull)
{
    create({touchBarRow(629)});
    center->showTouchbarForCurrentApp(0, false);
    advance(3);
    presenter.takeCalls();
    build->takeCalls();
    // Mode 3 sends the presenter a minimize and no present, yet the build is still set up once.
    center->showTouchbarForCurrentApp(3, false);
    EXPECT_TRUE(center->appMinimized());
    EXPECT_FALSE(center->currentlyVisible());
    EXPECT_EQ(takePresenterCalls({"present", "minimize"}), QStringList{"minimize"});
    EXPECT_EQ(build->takeCalls(), QStringList{"setup 1"});
    center->showTouchbarForCurrentApp(0, false);
    EXPECT_FALSE(center->appMinimized());
    // The bar is set up again although the caller did not ask for a forced update: coming back
    // from the minimised state is reason enough.
    EXPECT_TRUE(build->takeCalls().contains("setup 1"));
    EXPECT_EQ(takePresenterCalls({"present"}).value(0), "present 0 com.diduzuro.Pivolan.used-for-tb");
}

TEST_F(TouchBarTest, WakeHidesAndShowsTheBarAgainAndRegistersTheItemAnew)
{
    defaults->setBool("PVLTouchBarVisible", true);
    create({touchBarRow(629)});
    center->showTouchbarForCurrentApp(0, false);
    advance(3);
    presenter.takeCalls();
    center->forceShowAfterSleep(false);
    // The hide happens within the call and the show follows later, so forcedHidden is true for a
    // moment. Code that reads it right after waking sees a hidden bar.
    EXPECT_TRUE(center->forcedHidden());
    advance(1);
    EXPECT_FALSE(center->forcedHidden());
    EXPECT_TRUE(center->touchbarVisible());
    const QStringList calls = takePresenterCalls({"present", "minimize", "removeTray", "addTray"});
    EXPECT_EQ(calls.value(0), "minimize");
    EXPECT_TRUE(calls.contains("removeTray com.diduzuro.Pivolan.system-static-icon"));
    // The item is taken out first and added last. The order counts, since a removal after the
    // adding would leave no item registered.
    EXPECT_EQ(calls.last(), "addTray com.diduzuro.Pivolan.system-static-icon");

    // Kept hidden: only the item is registered anew.
    center->forceShowAfterSleep(true);
    advance(1);
    EXPECT_TRUE(takePresenterCalls({"present", "minimize"}).isEmpty());
}

TEST_F(TouchBarTest, GlobalModeFlipsRebuildsAndTellsTheUser)
{
    create({touchBarRow(629)});
    build->takeCalls();
    center->toggleShowGlobal();
    EXPECT_TRUE(center->showGlobal());
    // Exactly one set-up for one flip; the list comparison would catch a second.
    EXPECT_EQ(build->takeCalls().filter("setup"), QStringList{"setup 1"});
    EXPECT_TRUE(host.calls.filter("hud").isEmpty()); // shown on the next pass
    // Advancing by nothing still runs what was posted for the next pass, which is how the message
    // arrives.
    advance(0);
    EXPECT_EQ(host.calls.filter("hud"), QStringList{"hud [] [Global Mode Toggled\nby Long Press] 1 0"});
}

TEST_F(TouchBarTest, ItemCachesDropAChangedItem)
{
    create({touchBarRow(629)});
    // Both objects live on the test's stack. The change notification near the end takes them out
    // of the caches before they go out of scope.
    PVLTouchBarButton view;
    QObject controller;
    center->setViewForGesture("a", &view);
    center->setWidgetViewController("a", &controller);
    center->setCacheValue("old", "a");
    center->setCacheValue(QVariant(), "a"); // nil leaves the content
    // A value under an empty key is not stored, as the second check below shows.
    center->setCacheValue("x", QString());
    EXPECT_EQ(center->getCacheValueForUUID("a"), "old");
    EXPECT_FALSE(center->getCacheValueForUUID("").isValid());

    // Reaches the button through the cached view and sets its title. The cached content is not
    // touched: it is still "old" at the end.
    center->updateWithString("42 °C", "a");
    EXPECT_EQ(view.title(), "42 °C");

    // The notification names the item by its key. The view and the controller are dropped so that
    // the next build makes them anew.
    PvlTest::center.post(PVLTouchBarCenter::kItemShouldUpdateJSON, nullptr, {{PVLTouchBarCenter::kItemUUIDKey, "a"}});
    EXPECT_EQ(center->viewForGesture("a"), nullptr);
    EXPECT_EQ(center->widgetViewController("a"), nullptr);
    EXPECT_EQ(center->getCacheValueForUUID("a"), "old"); // the last content stays for the rebuild
}

TEST_F(TouchBarTest, TheProgramInstallsTheControllerAndTheStripSwitch)
{
    PivolanAppDelegate delegate;
    PVLInstallTouchBar(delegate);
    // Builds a new menu on each call, because the check mark has to reflect the setting at that
    // moment. The unique_ptr deletes the menu together with its actions. A missing entry gives
    // false for both values, which no check below accepts.
    const auto stripItem = [&]() -> std::pair<bool, bool> {
        std::unique_ptr<QMenu> menu(delegate.createMenu());
        for (QAction* a : menu->actions()) {
            if (a->text() == "Touch Bar Strip")
                return {a->isCheckable(), a->isChecked()};
        }
        return {false, false};
    };
    EXPECT_EQ(stripItem(), std::make_pair(true, false)); // off by default

    auto engine = delegate.engineRegistry().touchBarCenter();
    ASSERT_TRUE(engine);
    // The cast gives the address of the refresh interface within the controller, which is what the
    // store holds and which need not equal the controller's own address.
    EXPECT_EQ(delegate.storeEngines().touchBar, static_cast<PVLTouchBarRefresh*>(engine.get()));

    delegate.menuActions().performAction("toggleTouchBarStrip:");
    EXPECT_TRUE(defaults->boolForKey("PVLTouchBarStripEnabled"));
    EXPECT_EQ(stripItem(), std::make_pair(true, true));
    delegate.menuActions().performAction("toggleTouchBarStrip:");
    EXPECT_FALSE(defaults->boolForKey("PVLTouchBarStripEnabled"));

    // The test's pointer is the last owner. Releasing it destroys the controller, and the store's
    // pointer must be null afterwards rather than dangle.
    engine.reset();
    EXPECT_EQ(delegate.storeEngines().touchBar, nullptr);
}

} // namespace

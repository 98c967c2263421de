// The controller's visibility decisions as one table: the frontmost app's behaviour,
// the user's hide, the app-specific override, the capture slot and the event, giving
// the presentation calls made, the defaults written and the state left.

#include "TouchBarTestSupport.h"

namespace {

enum class Event
{
    AppSwitch, // the tracker switches to an app of behaviour `arg`
    Present, // a presentation request with placement `arg`
    Toggle, // the user's toggle command
    PresentThenToggle, // a presentation request, then the user's toggle
    Hide, // makeTouchBarInvisible with persist = arg
    Show, // makeTouchBarVisible with persist = arg
    CaptureTwiceShowRestore, // two captures, a temporary show, one restore
    ModifiersReleased, // the held modifiers change and no row is shown any more
    NothingToShow, // hideIfNothingToShow with only the control-strip button
};

enum class Rows
{
    Button,
    ModifierItemsOnly
};

struct Row
{
    const char* name;
    bool userHidden; // the user hid the bar before this start
    bool appOverride; // an app of behaviour 1 shows it anyway (override 1)
    qint64 mode; // the frontmost app's behaviour as the controller keeps it
    Event event;
    qint64 arg;
    // presentation calls after the event ("present P tray", "minimize")
    QStringList calls;
    std::optional<bool> forcedHiddenWritten;
    std::optional<bool> visibleWritten;
    bool visible; // currentlyVisible afterwards
    bool touchbarVisible;
    qint64 overrideAfter;
    bool dismissIfNothing = true;
    bool disabled = false; // the program is disabled from its menu
    Rows rows = Rows::Button;
};

const QString kPresent0 = "present 0 com.diduzuro.Pivolan.used-for-tb";
const QString kPresent1 = "present 1 com.diduzuro.Pivolan.used-for-tb";
const QString kMinimize = "minimize";
const std::nullopt_t kUntouched = std::nullopt;

const Row kRows[] = {
    // An app of behaviour 4 dismisses the bar; no user hide persists, so the next start
    // does not begin hidden.
    {"mode4SwitchDismissesWithoutPersistingAHide",
     false,
     false,
     0,
     Event::AppSwitch,
     4,
     {kMinimize},
     kUntouched,
     false,
     false,
     false,
     0},
    // The user's toggle hides the bar and persists it.
    {"toggleHidesAndPersists", false, false, 0, Event::Toggle, 0, {kMinimize}, true, false, false, false, 0},
    // On a user-hidden bar the toggle shows it, also after a presentation request that
    // only recorded the state.
    {"toggleShowsAUserHiddenBar",
     true,
     false,
     0,
     Event::PresentThenToggle,
     0,
     {kPresent0, kPresent0, kPresent0, kPresent0, kPresent0, kPresent0},
     false,
     true,
     true,
     true,
     0},
    // Behaviour 1 shows a user-hidden bar for that app only (override 1); the hide stays.
    {"mode1ShowsAUserHiddenBarWithOverride",
     true,
     false,
     0,
     Event::AppSwitch,
     1,
     {kMinimize, kPresent0, kPresent0, kPresent0, kPresent0},
     kUntouched,
     true,
     true,
     true,
     1},
    // Back to an app of behaviour 0: dismissed again, override reset, hide not rewritten.
    {"mode0AfterOverrideDismissesAndResets",
     true,
     true,
     1,
     Event::AppSwitch,
     0,
     {kMinimize},
     kUntouched,
     false,
     false,
     false,
     0},
    // A request on a user-hidden bar without override presents nothing but records the
    // state: currentlyVisible and the default become YES, the bar stays hidden.
    {"presentOnUserHiddenBarOnlyRecords", true, false, 0, Event::Present, 0, {}, kUntouched, true, true, false, 0},
    // With behaviour 4, every presentation uses placement 1.
    {"mode4PresentationUsesFullWidth",
     false,
     false,
     4,
     Event::Present,
     0,
     {kPresent1},
     kUntouched,
     true,
     true,
     true,
     0},
    // A hide while an override exists marks the override 2 and persists nothing.
    {"hideWithOverrideMarksOverride2", true, true, 1, Event::Hide, 1, {kMinimize}, kUntouched, false, false, false, 2},
    // A hide that is not persisted marks the override 2 too.
    {"nonPersistedHideMarksOverride2",
     false,
     false,
     0,
     Event::Hide,
     0,
     {kMinimize},
     kUntouched,
     false,
     false,
     false,
     2},
    // A persisted show of a user-hidden bar clears the hide and presents now, 0.1 s later
    // and (the first show after the start) 0.2 s later, each time after the rebuild's
    // own presentation.
    {"persistedShowClearsTheHide",
     true,
     false,
     0,
     Event::Show,
     1,
     {kPresent0, kPresent0, kPresent0, kPresent0, kPresent0, kPresent0},
     false,
     true,
     true,
     true,
     0},
    // Two captures and one restore bring back the state before the first capture.
    {"captureSlotKeepsTheFirstState",
     true,
     false,
     0,
     Event::CaptureTwiceShowRestore,
     0,
     {kPresent0, kPresent0, kPresent0, kPresent0, kPresent0, kPresent0, kMinimize},
     kUntouched,
     true,
     false,
     false,
     0},
    // Releasing the only modifier while only modifier items were shown dismisses the bar.
    {"modifierReleaseDismissesWhenNothingIsLeft",
     false,
     false,
     0,
     Event::ModifiersReleased,
     0,
     {kMinimize},
     kUntouched,
     false,
     false,
     false,
     0,
     true,
     false,
     Rows::ModifierItemsOnly},
    // With "PVLDismissIfNothingToShow" off the bar is shown again in its default mode.
    {"modifierReleaseShowsAgainWithoutDismissal",
     false,
     false,
     0,
     Event::ModifiersReleased,
     0,
     {kPresent0},
     kUntouched,
     true,
     true,
     true,
     0,
     false,
     false,
     Rows::ModifierItemsOnly},
    // Only the control-strip button to show: dismissed, no hide persisted.
    {"onlyTheControlStripButtonDismisses",
     false,
     false,
     0,
     Event::NothingToShow,
     0,
     {kMinimize},
     kUntouched,
     false,
     false,
     false,
     0},
    // While the program is disabled, the toggle only shows its message.
    {"toggleWhileDisabledOnlyTellsTheUser",
     false,
     false,
     0,
     Event::Toggle,
     0,
     {},
     kUntouched,
     kUntouched,
     true,
     true,
     0,
     true,
     true},
    // While the program is disabled, an app switch builds and presents nothing.
    {"appSwitchWhileDisabledDoesNothing",
     true,
     false,
     0,
     Event::AppSwitch,
     1,
     {},
     kUntouched,
     kUntouched,
     false,
     true,
     1,
     true,
     true},
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class TouchBarStateTableTest : public TouchBarTest, public ::testing::WithParamInterface<Row>
{ };

TEST_P(TouchBarStateTableTest, Row)
{
    const Row& row = GetParam();
    defaults->setBool("PVLForcedHidden", row.userHidden);
    defaults->setBool("PVLTouchBarVisible", !row.userHidden);
    defaults->setBool("PVLDismissIfNothingToShow", row.dismissIfNothing);
    QList<Gesture*> rows;
    if (row.rows == Rows::ModifierItemsOnly)
        rows = {touchBarRow(629, 0x100000)};
    else
        rows = {touchBarRow(629)};
    create(rows);
    // The tracker's first app switch after the start, with the default behaviour.
    center->showTouchbarForCurrentApp(0, false);
    center->setCurrentMode(0);
    advance(3);
    if (row.appOverride) {
        center->showTouchbarForCurrentApp(1, false);
        center->setCurrentMode(1);
        advance(3);
    }
    center->setCurrentMode(row.mode);
    presenter.takeCalls();
    host.calls.clear();
    forget("PVLForcedHidden");
    forget("PVLTouchBarVisible");
    host.touchDisabledFlag = row.disabled;

    switch (row.event) {
    case Event::AppSwitch:
        center->showTouchbarForCurrentApp(row.arg, false);
        center->setCurrentMode(row.arg);
        break;
    case Event::Present:
        center->presentTouchBarHideControlStrip(row.arg, false);
        break;
    case Event::PresentThenToggle:
        center->presentTouchBarHideControlStrip(row.arg, false);
        ASSERT_TRUE(center->currentlyVisible());
        center->toggleTouchBar(true);
        break;
    case Event::Toggle:
        center->toggleTouchBar(true);
        break;
    case Event::Hide:
        center->makeTouchBarInvisible(row.arg != 0);
        break;
    case Event::Show:
        center->makeTouchBarVisible(row.arg != 0);
        break;
    case Event::CaptureTwiceShowRestore:
        center->saveVisibilityState(0);
        center->makeTouchBarVisible(false);
        advance(1);
        center->saveVisibilityState(0);
        EXPECT_TRUE(center->visibilityStateChanged());
        center->restoreVisibilityState();
        EXPECT_FALSE(center->visibilityCaptured());
        EXPECT_EQ(center->savedMode(), -1);
        break;
    case Event::ModifiersReleased:
        build->buttonRows = {};
        center->showTouchbarIfGesturesForCurrentAppForceUpdate(false);
        break;
    case Event::NothingToShow:
        EXPECT_TRUE(center->hideIfNothingToShow({touchBarRow(653)}));
        break;
    }
    advance(3);

    EXPECT_EQ(takePresenterCalls({"present", "minimize"}), row.calls);
    EXPECT_EQ(written("PVLForcedHidden"), row.forcedHiddenWritten);
    EXPECT_EQ(written("PVLTouchBarVisible"), row.visibleWritten);
    EXPECT_EQ(center->currentlyVisible(), row.visible);
    EXPECT_EQ(center->touchbarVisible(), row.touchbarVisible);
    EXPECT_EQ(center->appSpecificVisibilityOverride(), row.overrideAfter);
    if (row.disabled && row.event == Event::Toggle) {
        EXPECT_EQ(host.calls.filter("hud").size(), 1) << host.calls.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TouchBarStateTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace

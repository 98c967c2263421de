// The control-strip item on the virtual clock: the debounce, the two registrations, the
// removal, sleep, a changed control-strip trigger, unreadable settings and the tap rules.

#include "TouchBarTestSupport.h"

#include "touchbar/PVLTouchBarButton.h"

namespace {

const QString kAdd = "addTray com.diduzuro.Pivolan.system-static-icon";
const QString kRemove = "removeTray com.diduzuro.Pivolan.system-static-icon";
const QString kPresent = "presence com.diduzuro.Pivolan.system-static-icon 1";
const QString kAbsent = "presence com.diduzuro.Pivolan.system-static-icon 0";
const QString kBarTrayAbsent = "presence com.diduzuro.Pivolan.used-for-tb 0";

enum class Do
{
    Nothing,
    Request,
    Sleep,
    UseTrigger1,
    UseTrigger2,
    ItemKeyOff,
    ItemKeyOn,
    RemoveIcon
};

// At `at` seconds after the scenario starts: first the tray calls made since the step
// before are checked, then the step's action runs.
struct Step
{
    double at;
    QStringList callsBefore;
    Do action = Do::Nothing;
};

struct Scenario
{
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

const Scenario kScenarios[] = {
    // Several requests within 0.15 s make one update, registered at 0.1 and 0.3 s after it.
    {"requestsWithinTheDebounceMakeOneUpdate",
     {{0, {}, Do::Request},
      {0.05, {}, Do::Request},
      {0.1, {}, Do::Request},
      {0.34, {}},
      {0.36, {kPresent, kAdd}},
      {0.54, {}},
      {0.56, {kPresent, kAdd}},
      {3, {}}}},
    // Requests further apart each make their own update.
    {"requestsApartMakeAnUpdateEach",
     {{0, {}, Do::Request},
      {0.2, {}, Do::Request},
      {3, {kPresent, kAdd, kPresent, kAdd, kPresent, kAdd, kPresent, kAdd}}}},
    // While the system sleeps no request changes the item.
    {"nothingWhileSleeping", {{0, {}, Do::Sleep}, {0, {}, Do::Request}, {3, {}}}},
    // Without a control-strip trigger and with the key off the item leaves the strip; with
    // the key on again the same item comes back.
    {"removedWhenNotWantedAndBackWithTheKey",
     {{0, {}, Do::ItemKeyOff},
      {0, {}, Do::Request},
      {0.2, {kRemove, kAbsent}},
      {1, {}, Do::ItemKeyOn},
      {1, {}, Do::Request},
      {3, {kPresent, kAdd, kPresent, kAdd}}}},
    // A new control-strip trigger re-registers the item at once (on the next pass of the
    // main queue) and again after 0.1 and 0.3 s; the same trigger again only registers.
    {"aChangedTriggerReRegistersTheItem",
     {{0, {}, Do::UseTrigger1},
      {0, {}, Do::Request},
      {0.16, {kRemove, kPresent, kAdd}},
      {3, {kPresent, kAdd, kPresent, kAdd}, Do::Request},
      {6, {kPresent, kAdd, kPresent, kAdd}, Do::UseTrigger2},
      {6, {}, Do::Request},
      {6.16, {kRemove, kPresent, kAdd}},
      {9, {kPresent, kAdd, kPresent, kAdd}}}},
    // At quit the item leaves the strip; 0.1 s later both presences are withdrawn.
    {"removalWithdrawsThePresences",
     {{0, {}, Do::RemoveIcon}, {0, {kRemove}}, {0.09, {}}, {0.11, {kAbsent, kBarTrayAbsent}}}},
};

class ControlStripScenarioTest : public TouchBarTest, public ::testing::WithParamInterface<Scenario>
{ };

TEST_P(ControlStripScenarioTest, Scenario)
{
    Gesture* trigger1 = touchBarRow(653);
    Gesture* trigger2 = touchBarRow(653);
    create({touchBarRow(629)});
    // The set-up's own registrations.
    advance(3);
    PVLTouchBarButton* item = center->sysTrayIconButton();
    ASSERT_TRUE(item);
    presenter.takeCalls();

    const double start = clock.now();
    for (const Step& step : GetParam().steps) {
        advance(start + step.at - clock.now());
        EXPECT_EQ(takePresenterCalls({"addTray", "removeTray", "presence"}), step.callsBefore)
            << "at " << step.at << " s";
        switch (step.action) {
        case Do::Nothing:
            break;
        case Do::Request:
            center->showSysTrayIcon();
            break;
        case Do::Sleep:
            host.sleepingFlag = true;
            break;
        case Do::UseTrigger1:
            build->controlStripRows = {trigger1};
            break;
        case Do::UseTrigger2:
            build->controlStripRows = {trigger2};
            break;
        case Do::ItemKeyOff:
            defaults->setBool("PVLShowControlStripItem", false);
            break;
        case Do::ItemKeyOn:
            defaults->setBool("PVLShowControlStripItem", true);
            break;
        case Do::RemoveIcon:
            center->removeControlStripIcon();
            break;
        }
    }
    // The item is made once and kept.
    EXPECT_EQ(center->sysTrayIconButton(), item);
}

INSTANTIATE_TEST_SUITE_P(Table, ControlStripScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// ---- tap rules

struct Tap
{
    const char* name;
    bool hasTrigger;
    qint64 action;
    const char* shortcut;
    bool runsTrigger; // else the bar is toggled
};

void PrintTo(const Tap& t, std::ostream* os)
{
    *os << t.name;
}

const Tap kTaps[] = {
    {"actionMinusOneRuns", true, -1, "", true},
    {"anActionRuns", true, 5, "", true},
    {"belowMinusOneWithoutShortcutToggles", true, -2, "", false},
    {"belowMinusOneWithShortcutMinusOneToggles", true, -2, "-1", false},
    {"belowMinusOneWithAShortcutRuns", true, -2, "55,1", true},
    {"noTriggerToggles", false, 0, "", false},
};

class ControlStripTapTest : public TouchBarTest, public ::testing::WithParamInterface<Tap>
{ };

TEST_P(ControlStripTapTest, Tap)
{
    const Tap& tap = GetParam();
    defaults->setBool("PVLTouchBarVisible", true);
    Gesture* trigger = touchBarRow(653);
    trigger->setAction(tap.action);
    trigger->setShortcut(QString::fromLatin1(tap.shortcut));
    create({touchBarRow(629)}, tap.hasTrigger ? QList<Gesture*>{trigger} : QList<Gesture*>{});
    center->showTouchbarForCurrentApp(0, false);
    advance(3);
    ASSERT_TRUE(center->sysTrayIconButton());
    ASSERT_TRUE(center->currentlyVisible());
    EXPECT_EQ(center->sysTrayIconButton()->representedObject(), tap.hasTrigger ? trigger : nullptr);

    center->triggerControlStripAction(center->sysTrayIconButton());
    advance(1);
    if (tap.runsTrigger) {
        EXPECT_EQ(host.performed, QList<Gesture*>{trigger});
        EXPECT_TRUE(center->currentlyVisible());
    } else {
        EXPECT_TRUE(host.performed.isEmpty());
        EXPECT_FALSE(center->currentlyVisible());
        EXPECT_TRUE(center->forcedHidden());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ControlStripTapTest, ::testing::ValuesIn(kTaps),
                         [](const ::testing::TestParamInfo<Tap>& info) { return std::string(info.param.name); });

// ---- item settings

TEST_F(TouchBarTest, UnreadableItemSettingsAreIgnoredAndTheItemStillShows)
{
    Gesture* broken = touchBarRow(653, -1, "{\"PVLTouchBarButtonColor\": ");
    Gesture* list = touchBarRow(653, -1, "[1, 2]");
    Gesture* good = touchBarRow(653, -1, "{\"PVLTouchBarButtonCornerRadius\": 3}");
    create({touchBarRow(629)});
    build->icon = QImage(8, 8, QImage::Format_ARGB32);
    advance(3);
    for (Gesture* row : {broken, list}) {
        build->lastSettings = {{"stale", 1}};
        center->showSysTrayIcon(false, row, false);
        EXPECT_TRUE(build->lastSettings.isEmpty()) << row->uniqueIdentifier().toStdString();
        EXPECT_FALSE(center->sysTrayIconButton()->image().isNull());
        EXPECT_EQ(center->lastControlStripIdentifier(), row->uniqueIdentifier());
    }
    center->showSysTrayIcon(false, good, false);
    EXPECT_EQ(build->lastSettings, QVariantMap({{"PVLTouchBarButtonCornerRadius", 3}}));
    presenter.takeCalls();
    advance(1);
    // Each of the three triggers re-registers the item at once and twice later.
    EXPECT_EQ(takePresenterCalls({"addTray"}).size(), 9);
}

// At quit the run loop may not turn again: the presences are withdrawn when the
// controller goes.
TEST_F(TouchBarTest, AtQuitThePresencesAreWithdrawnAtOnce)
{
    create({touchBarRow(629)});
    advance(3);
    presenter.takeCalls();
    center->removeControlStripIcon();
    center.reset();
    EXPECT_EQ(takePresenterCalls({"removeTray", "presence"}), QStringList({kRemove, kAbsent, kBarTrayAbsent}));
    EXPECT_FALSE(presenter.presences().value(PVLTouchBarCenter::kSystemStaticIcon));
}

// Without a control-strip trigger the item shows the program's icon on the strip's grey,
// square, with no trigger to run.
TEST_F(TouchBarTest, WithoutATriggerTheItemShowsTheProgramsIcon)
{
    create({touchBarRow(629)});
    advance(3);
    PVLTouchBarButton* item = center->sysTrayIconButton();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->tag(), PVLTouchBarCenter::kControlStripButtonTag);
    EXPECT_FALSE(item->image().isNull());
    EXPECT_TRUE(item->imageIsTemplate());
    EXPECT_EQ(item->backgroundColor(), QColor::fromRgbF(0.212f, 0.212f, 0.212f, 1.0f));
    EXPECT_EQ(item->cornerRadius(), 0);
    EXPECT_EQ(item->representedObject(), nullptr);
    EXPECT_EQ(presenter.trayItem().view, item);
    EXPECT_TRUE(presenter.presences().value(PVLTouchBarCenter::kSystemStaticIcon));
}

} // namespace

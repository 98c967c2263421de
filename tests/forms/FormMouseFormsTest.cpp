// The Magic Mouse and normal-mouse forms in the real configuration column: the rows of
// each tab and the remembered tab, the repeat rule (repeat off stores no rates; a
// repeating button fires on mouse down), the recorded button and the group form.

#include "FormFamilyTestSupport.h"

#include "model/Trait.h"
#include "platform/core/UserDefaults.h"
#include "preferences/forms/PVLFormSegments.h"

#include <QAbstractButton>

namespace {

constexpr qint64 kMagicMouseClass = 0;
constexpr qint64 kNormalMouseClass = 2;

} // namespace

class FormMouseFormsTest : public FormFamilyTest
{ };

TEST_F(FormMouseFormsTest, MagicMouseTabsShowTheirRowsAndTheChoiceIsRemembered)
{
    const QStringList always{"SelectedGesture", "enabledNew", "Notes", "notesInstead", "MainTab"};
    const QStringList firstTab{"gestureModifiers", "ShowHud",    "HudText",    "HudDetailText",
                               "repeatEnabled",    "repeatRate", "repeatDelay"};
    const QStringList secondTab{"whereToTrigger", "named_trigger", "noTouchTimeout"};
    const auto ids = [&] {
        QStringList out;
        for (const QString& row : shown())
            if (!row.contains(':'))
                out << row;
        return out;
    };
    Gesture* g = showTrigger(kMagicMouseClass, 101);
    EXPECT_EQ(ids(), always + firstTab);
    EXPECT_EQ(header().title, "Magic Mouse Configuration");
    // The description row has no row of its own.
    EXPECT_FALSE(shown().contains("PVLFormDescription:Magic Mouse Gesture Configuration"));

    clickTab("MainTab", 1);
    EXPECT_EQ(ids(), always + secondTab);
    EXPECT_TRUE(shown().contains("PVLFormTitleField:Execute named trigger after release"));
    EXPECT_EQ(pvl::UserDefaults::standard().integerForKey("MainTab"), 1);
    // The trigger conditions are saved with the form, not at once.
    change("whereToTrigger", 1);
    EXPECT_FALSE(g->trait());
    save();
    ASSERT_TRUE(g->trait());
    EXPECT_EQ(g->trait()->trait(), "1");

    // Another Magic Mouse trigger opens on the tab last used.
    showTrigger(kMagicMouseClass, 102);
    EXPECT_EQ(ids(), always + secondTab);
    clickTab("MainTab", 0);
    EXPECT_EQ(ids(), always + firstTab);
    // The HUD texts wait for the HUD.
    EXPECT_TRUE(cellFor("HudText")->disabled());
    change("ShowHud", true);
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_FALSE(cellFor("HudText")->disabled());
}

TEST_F(FormMouseFormsTest, RepeatOffStoresNoRatesAndARepeatingButtonFiresOnMouseDown)
{
    // Both mouse forms: repeat off stores 0 for rate and delay whatever the sliders say.
    for (qint64 triggerClass : {kMagicMouseClass, kNormalMouseClass}) {
        SCOPED_TRACE(triggerClass);
        Gesture* g = showTrigger(triggerClass, triggerClass == kMagicMouseClass ? 101 : 1001, [](Gesture* row) {
            row->setRepeatRate(0.4);
            row->setRepeatDelay(0.6);
        });
        if (triggerClass == kNormalMouseClass)
            clickTab("NormalMouseMainTab", 1);
        EXPECT_EQ(values().value("repeatEnabled"), 1);
        change("repeatEnabled", false);
        save();
        EXPECT_EQ(g->repeatRate(), 0);
        EXPECT_EQ(g->repeatDelay(), 0);
        EXPECT_TRUE(logged().contains("GESTURE SAVE BLOCK CALLED"));
    }

    // Normal mouse: "Trigger on Mouse Up" is saved at once; turning the repeat on makes
    // the button fire on mouse down.
    Gesture* g = showTrigger(kNormalMouseClass, 1001);
    change("triggerOnDown", 1);
    EXPECT_EQ(g->triggerOnDown(), 1);
    change("repeatEnabled", true);
    change("repeatRate", 0.3);
    save();
    EXPECT_EQ(g->triggerOnDown(), 0);
    EXPECT_DOUBLE_EQ(g->repeatRate(), 0.3);
}

TEST_F(FormMouseFormsTest, NormalMouseTabsTheRecordedButtonAndTheGroupForm)
{
    Gesture* g = showTrigger(kNormalMouseClass, 1001);
    clickTab("NormalMouseMainTab", 0);
    EXPECT_EQ(shown(),
              (QStringList{"NormalMouseMainTab", "PVLFormTitleField:Click to record a mouse button:", "clickType",
                           "PVLFormTitleField:Select Required Modifiers:", "clickModifiers", "Notes", "notesInstead",
                           "PVLFormButton:Problems with click recognition?"}));
    EXPECT_EQ(header().title, "Normal Mouse Configuration");
    // The middle button, as the click recogniser reports it.
    change("clickType", 1002);
    save();
    EXPECT_EQ(g->gestureType(), 1002);

    clickTab("NormalMouseMainTab", 1);
    EXPECT_EQ(shown(),
              (QStringList{"NormalMouseMainTab", "PVLFormTitleField:HUD Overlay", "ShowHud", "HudText", "HudDetailText",
                           "PVLFormTitleField:Can also contain PVL scripting variables wrapped in curly braces {}",
                           "PVLFormTitleField:Trigger Conditions:", "whereToTrigger", "triggerOnDown",
                           "PVLFormTitleField:Repeat assigned action while pressing", "repeatEnabled", "repeatRate",
                           "repeatDelay",
                           "PVLFormTitleField:Enabling repeat will automatically enable the \"Trigger on Mouse "
                           "Down\" option"}));
    EXPECT_EQ(cellFor("ShowHud")->formItem()->formLabel1, "Show HUD when button is clicked");

    // A trigger group of the normal mouse gets the group form.
    const PVLFormDescription groupForm =
        PVLFormBuilders::shared().builder(PVLFormBuilderSlot::NormalMouse)(addStoredTrigger(630), false);
    EXPECT_EQ(groupForm->title(), "Group Configuration");
}

// The other-triggers form in the real configuration column: the one type group of the
// stored trigger type, the carry-over of gestureConfig between types, the corner delay
// and mouse switch, the modifier rows of the first tab and the Bluetooth LE sheet.

#include "FormFamilyTestSupport.h"

#include "app/ui/PVLImageHelpers.h"

#include "preferences/ConfigDicts/PVLFormConfigOtherTriggers.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QDialog>
#include <QPushButton>

namespace {

constexpr qint64 kOtherClass = 11;

} // namespace

class FormOtherTriggersTest : public FormFamilyTest
{
protected:
    Gesture* showOther(qint64 type, const QString& config = {})
    {
        return showTrigger(kOtherClass, type, [&](Gesture* g) {
            if (!config.isNull())
                g->setGestureConfig(config);
        });
    }
};

TEST_F(FormOtherTriggersTest, EachTypeShowsItsOwnGroupOnly)
{
    // The field of the type's group (none for the types with the common rows only).
    struct Case
    {
        qint64 type;
        QStringList typeFields;
    };
    const Case cases[] = {
        {643, {"namedTrigger", "ShowHud", "HudText", "HudDetailText"}},
        {654, {"cag", "ShowHud", "HudText", "HudDetailText"}},
        {655, {"cag", "ShowHud", "HudText", "HudDetailText"}},
        {641, {"sn", "ShowHud", "HudText", "HudDetailText"}},
        {609, {"triggerOnDown", "delay", "ShowHud", "HudText", "HudDetailText"}},
        {661, {"triggerOnDown", "delay", "ShowHud", "HudText", "HudDetailText"}},
        {617, {"customMoveResize", "ShowHud", "HudText", "HudDetailText"}},
        {607, {"dibuNo", "ShowHud", "HudText", "HudDetailText"}},
        {600, {}},
        {662, {}},
        {667, {}},
    };
    const QStringList typeOnly{"namedTrigger",     "cag",    "sn",     "triggerOnDown", "delay",
                               "customMoveResize", "dibuNo", "ShowHud"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        showOther(c.type);
        QStringList ids;
        for (const QString& row : shown())
            if (typeOnly.contains(row) || c.typeFields.contains(row))
                ids << row;
        EXPECT_EQ(ids, c.typeFields);
        for (const char* common : {"gestureType", "gestureModifiers", "Notes", "notesInstead"})
            EXPECT_TRUE(shows(common)) << common;
    }

    // The named trigger's whole column, top to bottom.
    showOther(643, "Deploy");
    EXPECT_EQ(shown(),
              (QStringList{"PVLFormTitleField:Select Trigger:", "gestureType",
                           "PVLFormTitleField:Named Trigger Name:", "namedTrigger",
                           "PVLFormTitleField:Named triggers are quite powerful. They can be triggered from many "
                           "places in PVL, for example from the scripting command, when long-pressing a Touch Bar button "
                           "or after finishing a gesture. For more information please have a look at the "
                           "documentation (https://docs.pivolan.app/) or ask in the community forum "
                           "(https://community.pivolan.app/).",
                           "PVLFormTitleField:HUD Overlay", "ShowHud", "HudText", "HudDetailText",
                           "PVLFormTitleField:Can also contain PVL scripting variables wrapped in curly braces {}",
                           "PVLFormTitleField:Trigger only while holding these keys:", "gestureModifiers", "Notes",
                           "notesInstead"}));
    EXPECT_EQ(values().value("namedTrigger"), "Deploy");
    const PVLFormHeader h = header();
    EXPECT_EQ(h.title, "Other Configuration");
    EXPECT_EQ(h.detailTitle, "Select and configure special triggers that do not  fit into any other category");
    EXPECT_EQ(h.imageName, "other_pop");
    EXPECT_FALSE(pane()->iconLabel()->pixmap().isNull());
    // The header rows in the light appearance: white at 60 %.
    const PVLFormItemPtr selector = cellFor("gestureType")->formItem();
    EXPECT_EQ(selector->formOption.toMap().value("SelectorType"), 6);
    EXPECT_EQ(selector->formOption.toMap().value("BackgroundColor").value<QColor>(), QColor::fromRgbF(1, 1, 1, 0.6f));
}

TEST_F(FormOtherTriggersTest, AnotherTypeCarriesTheStoredTextOverIntoItsField)
{
    Gesture* g = showOther(643, "Deploy");
    change("gestureType", 607);
    advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(g->gestureType(), 607);
    EXPECT_FALSE(shows("namedTrigger"));
    ASSERT_TRUE(shows("dibuNo"));
    EXPECT_EQ(values().value("dibuNo"), "Deploy");
    // The notification group's HUD check box is labelled in English whatever the language.
    EXPECT_EQ(cellFor("ShowHud")->formItem()->formLabel1, "Show when notification received");

    change("dibuNo", "com.example.Done");
    save();
    EXPECT_EQ(g->gestureConfig(), "com.example.Done");
}

TEST_F(FormOtherTriggersTest, CornersStoreTheirDelayAndMouseSwitchAndModifiersShowOnTheFirstTabOnly)
{
    Gesture* g = showOther(610);
    const PVLFormItemPtr delay = cellFor("delay")->formItem();
    EXPECT_EQ(delay->formFieldKeyPath, "repeatDelay");
    EXPECT_EQ(delay->minValue, 0);
    EXPECT_EQ(delay->maxValue, 5);
    EXPECT_EQ(delay->formLabel2, "seconds");
    change("delay", 1.5);
    change("triggerOnDown", true);
    save();
    EXPECT_DOUBLE_EQ(g->repeatDelay(), 1.5);
    EXPECT_EQ(g->triggerOnDown(), 1);

    // A "MainTab" value of another form's tab hides the modifier rows; this form has none,
    // so they show.
    const PVLFormItemPtr modifiers = cellFor("gestureModifiers")->formItem();
    EXPECT_EQ(modifiers->formFieldKeyPath, "modifierKeys");
    EXPECT_TRUE(modifiers->isHiddenBlock({{"MainTab", 1}}, g));
    EXPECT_FALSE(modifiers->isHiddenBlock({{"MainTab", 0}}, g));
    EXPECT_FALSE(modifiers->isHiddenBlock({}, g));
    EXPECT_FALSE(values().contains("MainTab"));
}

TEST_F(FormOtherTriggersTest, TheBluetoothButtonOpensTheRegisteredSheetAndTheFormLoadsWhatItWrote)
{
    // Without the legacy window's sheet nothing opens and nothing breaks. (The sheets are
    // one table for the process: another test may have registered the legacy window's.)
    PVLFormSheets::shared().unregisterSheet(PVLFormConfigOtherTriggers::kBluetoothLESheet);
    showOther(616);
    cellFor("customMoveResize")->findChild<QPushButton*>("theButton")->click();
    EXPECT_EQ(bridge->service().currentCWC(), nullptr);
    EXPECT_TRUE(logged().contains("no configuration sheet PVLBluetoothLEConfigurator: nothing opened"));

    Gesture* sheetRow = nullptr;
    PVLFormSheets::shared().registerSheet(PVLFormConfigOtherTriggers::kBluetoothLESheet, [&](Gesture* row) {
        sheetRow = row;
        return new QDialog;
    });
    showOther(617);
    auto* row = static_cast<Gesture*>(bridge->service().currentlyEditingGesture());
    cellFor("customMoveResize")->findChild<QPushButton*>("theButton")->click();
    ASSERT_TRUE(bridge->service().currentCWC());
    EXPECT_EQ(sheetRow, row);
    QDialog* sheet = bridge->service().currentCWC()->dialog();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    // Saved at once: nothing waits for the save button.
    EXPECT_FALSE(edited());
    // The sheet writes the row; when it ends the form shows what it wrote.
    row->setDesc("Watch");
    sheet->accept();
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(values().value("Notes"), "Watch");
    PVLFormSheets::shared().unregisterSheet(PVLFormConfigOtherTriggers::kBluetoothLESheet);
}

// Every header picture the trigger forms and settings pages name is in the program.
TEST(FormHeaderPictures, EveryNamedPictureLoads)
{
    for (const char* name : {"keyboard_pop", "midi_pop", "other_pop", "normal_mouse_pop", "magicmouse_pop", "pvl_pop",
                             "drawings_pop", "touchbar_pop", "trackpad_pop"}) {
        const QImage picture = PVLImageHelpers::imageNamed(QLatin1String(name));
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_GE(picture.width(), 32) << name;
    }
}

// The action form's pointer, preset, snap-area, feedback and timing groups, and the
// codecs they share with the legacy sheets: the custom-click string, the HUD object and
// the preset choices.

#include "ActionFormTestSupport.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngine.h"
#include "app/ui/PVLActionSettingsCodecs.h"
#include "model/HLVDragPoint.h"
#include "model/PVLData.h"
#include "platform/sim/SimDesktop.h"
#include "preferences/forms/PVLFormSheets.h"
#include "windows/VXSnapAreaSelection.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Base for the tests here that need a store and a form. The codec tests use plain TEST instead,
// since they work on strings alone and need neither. The helpers cover what the shared base does
// not: presets with a known identifier, and a row's launchPath read as JSON.
class FormPointerPresetFeedbackGroupsTest : public ActionFormTest
{
protected:
    // The identifier is set by hand because the stored choices refer to a preset by it and not by
    // its name: {"W":true} finds the preset called "Work" through "W".
    Preset* addPreset(const QString& name, const QString& identifier)
    {
        Preset* p = PvlRows::addPreset(*store, name, 0);
        p->setUniqueIdentifier(identifier);
        return p;
    }
    // A launchPath that holds no JSON object gives an empty object here, so a failed save shows up
    // as a size of 0 and missing values.
    QJsonObject storedObject(Gesture* row) const
    {
        return QJsonDocument::fromJson(row->launchPath().toUtf8()).object();
    }
};

// A snap-area controller as the form sees it: with areas it hands the first one back,
// without any it shows its alert and calls nothing back.
class FakeSnapAreaController : public PVLEngine, public VXSnapAreaSelection
{
public:
    // Null picks the alert branch. A test sets it between two presses to switch the same
    // controller to the answering branch.
    pvl::ManagedObject* area = nullptr;
    // Counted before the area is looked at, so a request that ends in the alert counts too.
    int requests = 0;
    // The callback runs before this returns, so a test can read the row straight after the press
    // without moving the clock.
    void selectSnapArea(std::function<void(pvl::ManagedObject*)> callback) override
    {
        ++requests;
        if (!area) {
            pvl::AlertRequest alert;
            alert.messageText = "No Snap Areas to assign";
            alert.buttons = {"OK"};
            alert.style = pvl::AlertStyle::Informational;
            // The alert ends up in the alertsShown() list of the test's desktop, where the message
            // text is checked.
            pvl::desktop().runModalAlert(alert);
            return;
        }
        callback(area);
    }
};

} // namespace

TEST(ActionSettingsCodecs, CustomClickBothWays)
{
    struct Case
    {
        QString text;
        int clickType;
        qint64 modifiers;
    };
    // The string is read by position: first character the click count, second the middle-click
    // mark, third the right-click mark, and the modifier number from the fourth on. So
    // "1001048576" is 1, 0, 0 and then 1048576. "x1y" is a middle click because its second
    // character is 1, and characters that are missing, as in "2" or "01", count as 0.
    const Case reads[] = {
        {"2000", PVLCustomClick::LeftDouble, 0},
        {"3000", PVLCustomClick::LeftTriple, 0},
        {"0010", PVLCustomClick::Right, 0},
        {"0100", PVLCustomClick::Middle, 0},
        {"1001048576", PVLCustomClick::Left, 1048576},
        {"5000", PVLCustomClick::Left, 0}, // a leading 5 is a plain left click
        {"2010", PVLCustomClick::Right, 0}, // the right-click mark wins over the count
        {"2", PVLCustomClick::LeftDouble, 0},
        {"01", PVLCustomClick::Middle, 0},
        {"", PVLCustomClick::Left, 0},
        {QString(), PVLCustomClick::Left, 0},
        {"x1y", PVLCustomClick::Middle, 0},
    };
    for (const Case& c : reads) {
        const PVLCustomClick::Click click = PVLCustomClick::fromString(c.text);
        EXPECT_EQ(click.clickType, c.clickType) << c.text.toStdString();
        EXPECT_EQ(click.modifiers, c.modifiers) << c.text.toStdString();
    }
    // The writer puts 0 in the count place for right and middle clicks. Without modifiers a final
    // 0 still follows the three marks, which is why the plain forms have four characters.
    EXPECT_EQ(PVLCustomClick::toString(PVLCustomClick::LeftDouble, 0), "2000");
    EXPECT_EQ(PVLCustomClick::toString(PVLCustomClick::Right, 0), "0010");
    EXPECT_EQ(PVLCustomClick::toString(PVLCustomClick::Middle, 0), "0100");
    EXPECT_EQ(PVLCustomClick::toString(PVLCustomClick::Left, 1048576), "1001048576");
    // Three marks and the modifier number are simply joined: "300" and "131072" give "300131072".
    EXPECT_EQ(PVLCustomClick::toString(PVLCustomClick::LeftTriple, 131072), "300131072");
    // The modifier text is what follows the first three characters, so "10", which is shorter than
    // that, has none.
    EXPECT_EQ(PVLCustomClick::modifierText("1001048576"), "1048576");
    EXPECT_TRUE(PVLCustomClick::modifierText("10").isEmpty());
}

TEST(ActionSettingsCodecs, HUDObjectDefaultsRoundTripAndMissingKeys)
{
    // The two default sets differ in their background but share the duration 0.9. The background
    // therefore shows which set a reader fell back on.
    const PVLHUDSettings form = PVLHUDSettings::formDefaults();
    const PVLHUDSettings sheet = PVLHUDSettings::sheetDefaults();
    EXPECT_EQ(form.background, "38.719535, 38.720697, 38.720067, 213.662109");
    EXPECT_EQ(sheet.background, "25.500000, 25.500000, 25.500000, 173.400000");
    EXPECT_EQ(form.duration, 0.9);
    EXPECT_EQ(sheet.duration, 0.9);

    // The detail is left unset on purpose, to see that the writer still puts its key into the
    // object.
    PVLHUDSettings s;
    s.title = "Hi";
    s.background = "1.000000, 2.000000, 3.000000, 4.000000";
    s.duration = 1.7;
    s.slideDirection = 3;
    const QString json = s.toJSON();
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(o.size(), 5);
    // The fallback "absent" tells a key with an empty text from a key that is not there, which
    // would otherwise both read as "".
    EXPECT_EQ(o.value("PVLActionHUDDetail").toString("absent"), "");
    EXPECT_EQ(o.value("PVLActionHUDDuration").toDouble(), 1.7);
    const PVLHUDSettings back = PVLHUDSettings::fromJSON(json, form);
    EXPECT_EQ(back.title, "Hi");
    EXPECT_EQ(back.detail, "");
    EXPECT_EQ(back.background, s.background);
    EXPECT_EQ(back.duration, 1.7); // a double, not cut to single precision
    EXPECT_EQ(back.slideDirection, 3);

    // Missing keys, wrong kinds and a text that is no object take the writer's defaults.
    struct Case
    {
        const char* json;
        QString title;
        double duration;
        qint64 direction;
    };
    // A value of the wrong kind is treated like a missing one: the title 5 reads as "" and the
    // duration "long" as 0.9. A duration of 0 is a proper number and stays 0 instead of becoming
    // 0.9, and the direction 2.9 is cut to 2.
    const Case cases[] = {
        {R"({"PVLActionHUDTitle":"T"})", "T", 0.9, 0},
        {R"({"PVLActionHUDDuration":"long","PVLActionHUDSlideDirection":"up","PVLActionHUDTitle":5})", "", 0.9, 0},
        {R"({"PVLActionHUDDuration":0,"PVLActionHUDSlideDirection":2.9})", "", 0, 2},
        {"no json", "", 0.9, 0},
        {"[1,2]", "", 0.9, 0},
    };
    // Every case runs against both default sets, because the fallback background has to come from
    // the set passed in and not from a fixed one.
    for (const PVLHUDSettings& defaults : {form, sheet}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.json);
            const PVLHUDSettings read = PVLHUDSettings::fromJSON(c.json, defaults);
            EXPECT_EQ(read.title, c.title);
            EXPECT_EQ(read.duration, c.duration);
            EXPECT_EQ(read.slideDirection, c.direction);
            EXPECT_EQ(read.background, defaults.background);
        }
    }
    // A three-part colour reads with alpha 255; a colour of the wrong shape is the default.
    EXPECT_EQ(PVLColorString::fromComponents(*PVLColorString::components("10, 20,30")),
              "10.000000, 20.000000, 30.000000, 255.000000");
    // Two parts are too few, and one part that is no number spoils the whole string. Both give no
    // value, so the result must be tested before it is dereferenced.
    EXPECT_FALSE(PVLColorString::components("1, 2"));
    EXPECT_FALSE(PVLColorString::components("1, x, 3"));
    // The background here is a text, so its kind is right. It still falls back, because the two
    // parts do not form a colour.
    EXPECT_EQ(PVLHUDSettings::fromJSON(R"({"PVLActionHUDBackground":"1, 2"})", sheet).background, sheet.background);
}

TEST(ActionSettingsCodecs, PresetChoicesByIntegerValue)
{
    using Entries = QList<std::pair<QString, qint64>>;
    // Numbers are kept, true becomes 1 and false 0. A text or null counts as 0, so the text "2"
    // does not make a master the way the number 2 does.
    EXPECT_EQ(PVLPresetChoice::entries(R"({"a":2,"b":true,"c":1,"d":false,"e":0,"f":"2","g":null})"),
              (Entries{{"a", 2}, {"b", 1}, {"c", 1}, {"d", 0}, {"e", 0}, {"f", 0}, {"g", 0}}));
    // Two masters: the last one enumerated wins.
    EXPECT_EQ(PVLPresetChoice::masterIdentifier(PVLPresetChoice::entries(R"({"x":2,"y":1,"z":2})")), "z");
    // A value of 1 means enabled but not master, so a choice without a 2 has no master identifier.
    EXPECT_TRUE(PVLPresetChoice::masterIdentifier(PVLPresetChoice::entries(R"({"x":1})")).isEmpty());
    // An empty text, broken JSON, an array and a bare number have in common that they are no JSON
    // object, and each reads as no choices at all.
    for (const char* bad : {"", "not json", "[2]", "2"})
        EXPECT_TRUE(PVLPresetChoice::entries(bad).isEmpty()) << bad;
}

TEST_F(FormPointerPresetFeedbackGroupsTest, CustomClickSavesAndLoadsTheClickString)
{
    struct Case
    {
        int clickType;
        qint64 modifiers;
        int upDown;
        QString launchPath;
    };
    // The click type and modifiers share one string, while the up/down choice is stored apart from
    // it. In the third case type 1, a middle click, gives the marks 010, and 262144 follows them:
    // "010262144". The up/down value 1 appears nowhere in that text.
    const Case cases[] = {
        {3, 0, 2, "2000"},
        {2, 0, 0, "0010"},
        {1, 262144, 1, "010262144"},
        {4, 0, 0, "3000"},
        {0, 1048576, 0, "1001048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.launchPath.toStdString());
        // Each case gets its own row, so nothing saved by the case before can satisfy the checks.
        Gesture* row = addAction(119);
        select(row);
        // The list is compared whole, so an extra field, a missing one or a changed order fails.
        EXPECT_EQ(visible(), (QVariantList{"modifierKeys", "updownType", "mouseClickType"}));
        change("mouseClickType", c.clickType);
        change("modifierKeys", c.modifiers);
        change("updownType", c.upDown);
        ASSERT_TRUE(service->save());
        EXPECT_EQ(row->launchPath(), c.launchPath);
        // The up/down choice is stored as decimal text in the additional action string.
        EXPECT_EQ(row->additionalActionString(), QString::number(c.upDown));
        // Selecting the row again reloads the form from the stored strings. Without this the
        // values below would be those just typed in.
        select(row);
        EXPECT_EQ(value("mouseClickType").toInt(), c.clickType);
        EXPECT_EQ(value("modifierKeys").toLongLong(), c.modifiers);
        EXPECT_EQ(value("updownType").toInt(), c.upDown);
    }
    // A leading 5 loads as a left click; short strings read missing digits as 0.
    for (const auto& [stored, type] : QList<std::pair<QString, int>>{{"500", 0}, {"0", 0}, {"01", 1}, {QString(), 0}}) {
        Gesture* row = addAction(119);
        // The text is set before the row is selected, because the form takes its values from the
        // row at selection.
        row->setLaunchPath(stored);
        select(row);
        EXPECT_EQ(value("mouseClickType").toInt(), type) << stored.toStdString();
        // None of these strings reaches a fourth character, so there is no modifier number to
        // read.
        EXPECT_EQ(value("modifierKeys").toLongLong(), 0);
        EXPECT_EQ(value("updownType").toInt(), 0);
    }
}

TEST_F(FormPointerPresetFeedbackGroupsTest, ScrollStoresThePointString)
{
    Gesture* row = addAction(272);
    select(row);
    // A new row has no launchPath yet, and both coordinates then read as 0.
    EXPECT_EQ(value("x").toDouble(), 0);
    EXPECT_EQ(value("y").toDouble(), 0);
    // The coordinates arrive as text, as from a typed field, yet are stored as numbers in the
    // point string.
    change("x", "3");
    change("y", "-2");
    ASSERT_TRUE(service->save());
    EXPECT_EQ(row->launchPath(), "{3, -2}");
    select(row);
    EXPECT_EQ(value("x").toDouble(), 3);
    EXPECT_EQ(value("y").toDouble(), -2);
    // A text that is no number is stored as 0 and does not stop the save. The fraction in the
    // other coordinate is kept, which gives "{0, 1.5}".
    change("x", "lots");
    change("y", 1.5);
    ASSERT_TRUE(service->save());
    EXPECT_EQ(row->launchPath(), "{0, 1.5}");
}

TEST_F(FormPointerPresetFeedbackGroupsTest, PositionButtonOpensTheSheetByClassName)
{
    QStringList opened;
    // The factory holds the local list by reference and sits in a shared registry, so it is
    // unregistered at the end of the test.
    PVLFormSheets::shared().registerSheet("MoveMouseToPositionWindowController", [&opened](Gesture* row) {
        opened << row->launchPath();
        return new QDialog;
    });
    Gesture* row = addAction(153);
    row->setLaunchPath("{12.5, 300}");
    row->setAdditionalInteger("1");
    select(row);
    EXPECT_EQ(value("mopo"), pvl::PVLData::actionNameForGesture(row));
    press("mousePos");
    // One entry means the sheet was opened once, and its text shows that the factory was handed
    // the selected row.
    EXPECT_EQ(opened, QStringList{"{12.5, 300}"});
    ASSERT_TRUE(service->currentCWC());
    // The code -1 is neither QDialog::Accepted (1) nor QDialog::Rejected (0).
    service->currentCWC()->dialog()->done(-1);
    PVLFormSheets::shared().unregisterSheet("MoveMouseToPositionWindowController");
}

TEST_F(FormPointerPresetFeedbackGroupsTest, PresetDescriptionsNameTheStoredPresets)
{
    // The presets are added as Work, Home, Games, but the texts below list Home before Work, so
    // the list does not follow the order of adding.
    addPreset("Work", "W");
    addPreset("Home", "H");
    addPreset("Games", "G");
    struct Case
    {
        qint64 action;
        const char* json;
        QString text;
    };
    // Identifiers without a stored preset are left out, and presets set to 0 or false are not
    // listed. With G and W both 2, the last master wins: Work is named, and Games appears neither
    // as master nor as an additional preset. When the master itself is unknown, as with "gone",
    // its line stays empty but the headings remain.
    const Case cases[] = {
        {258, R"({"W":true,"H":1})", "Toggle Presets:\nHome,\nWork,\n"},
        {258, R"({"W":false,"H":0,"gone":true})", "Toggle Presets:\n"},
        {258, "not json", "Toggle Presets:\n"},
        {139, R"({"G":2})", "Activate Master Preset:\nGames\n\nAdditional Enabled Presets:\n"},
        {139, R"({"G":2,"W":2,"H":true})", "Activate Master Preset:\nWork\n\nAdditional Enabled Presets:\nHome,\n"},
        {139, R"({"gone":2,"H":1,"W":0,"x":1})", "Activate Master Preset:\n\n\nAdditional Enabled Presets:\nHome,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Gesture* row = addAction(c.action);
        row->setLaunchPath(c.json);
        select(row);
        EXPECT_EQ(value("currentPreset").toString(), c.text);
    }
    // No launchPath: no description.
    select(addAction(139));
    // An empty launchPath gives no value at all, unlike "not json" above, where the heading is
    // still shown.
    EXPECT_FALSE(value("currentPreset").isValid());
}

TEST_F(FormPointerPresetFeedbackGroupsTest, PresetButtonsOpenTheirSheets)
{
    QStringList opened;
    for (const char* name : {"PVLTogglePresetWC", "PVLPresetSelectorWindowController"})
        PVLFormSheets::shared().registerSheet(name, [&opened, name](Gesture*) {
            // The name is captured by value, since the loop variable is gone by the time the
            // button calls the factory.
            opened << name;
            return new QDialog;
        });
    // Both actions use a button with the same id, so which sheet opens depends on the action of
    // the selected row.
    for (qint64 action : {258, 139}) {
        select(addAction(action));
        press("preset");
        ASSERT_TRUE(service->currentCWC());
        // The first sheet is ended before the next row is selected, so the second pass finds the
        // sheet it opened itself.
        service->currentCWC()->dialog()->done(1);
    }
    EXPECT_EQ(opened, (QStringList{"PVLTogglePresetWC", "PVLPresetSelectorWindowController"}));
    for (const char* name : {"PVLTogglePresetWC", "PVLPresetSelectorWindowController"})
        PVLFormSheets::shared().unregisterSheet(name);
}

TEST_F(FormPointerPresetFeedbackGroupsTest, SnapAreaButtonAsksTheControllerWithTheFormService)
{
    PivolanAppDelegate delegate;
    auto controller = std::make_shared<FakeSnapAreaController>();
    // The factory has to be in the registry before snap areas are enabled, as that is when the
    // delegate is asked to bring up its controller.
    delegate.engineRegistry().dragPointCenter = [controller] { return controller; };
    delegate.enableSnapAreasIfNecessary();
    advance(1.0);
    // If the delegate held a different controller, the request count and the alert below would
    // prove nothing.
    ASSERT_EQ(delegate.dragPointWC(), controller.get());

    Gesture* row = addAction(168);
    // A known old value makes it visible that the alert branch leaves the row alone.
    row->setLaunchPath("old-area");
    select(row);
    press("preset");
    EXPECT_EQ(controller->requests, 1);
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().first().messageText, "No Snap Areas to assign");
    EXPECT_EQ(row->launchPath(), "old-area");
    EXPECT_EQ(row->action(), 168);

    // The area is filled in completely before the press, because the callback reads its identifier
    // and frame during the press.
    auto* area = store->insert<HLVDragPoint>();
    area->setUuid("AREA-1");
    area->setPreviewFrame("{{0, 0}, {960, 1080}}");
    controller->area = area;
    press("preset");
    // No save() is called: the callback writes the row directly, the area's uuid into launchPath
    // and its preview frame into the additional string, and leaves the action as it was.
    EXPECT_EQ(row->launchPath(), "AREA-1");
    EXPECT_EQ(row->additionalString(), "{{0, 0}, {960, 1080}}");
    EXPECT_EQ(row->action(), 168);
    EXPECT_EQ(value("snapArea"), pvl::PVLData::actionNameForGesture(row));
}

TEST_F(FormPointerPresetFeedbackGroupsTest, HapticFeedbackNumber)
{
    Gesture* row = addAction(255);
    select(row);
    EXPECT_EQ(value("hapticFeedbackType").toInt(), 0);
    const QList<PVLFormItemPtr> options = itemWithID("hapticFeedbackType")->childItems();
    QList<int> offered;
    for (const PVLFormItemPtr& o : options)
        offered << o->formOption.toInt();
    // The order is that of the menu and not numeric: 16 stands second, right after 0, and 11 is
    // not offered.
    EXPECT_EQ(offered, (QList<int>{0, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15}));
    change("hapticFeedbackType", 16);
    ASSERT_TRUE(service->save());
    // This number is kept as text in the additional action string, not in launchPath.
    EXPECT_EQ(row->additionalActionString(), "16");
}

TEST_F(FormPointerPresetFeedbackGroupsTest, HUDGroupDefaultsSaveAndMissingKeys)
{
    Gesture* row = addAction(254);
    select(row);
    // An empty row starts from the form's defaults. The legacy sheet's background would begin with
    // 25.500000.
    EXPECT_EQ(value("PVLActionHUDBackground"), "38.719535, 38.720697, 38.720067, 213.662109");
    EXPECT_EQ(value("PVLActionHUDDuration").toDouble(), 0.9);
    EXPECT_EQ(value("PVLActionHUDSlideDirection").toInt(), 0);
    change("PVLActionHUDTitle", "Saved");
    ASSERT_TRUE(service->save());
    QJsonObject o = storedObject(row);
    // One field was changed, but the save writes the complete object with all five keys.
    EXPECT_EQ(o.size(), 5);
    EXPECT_EQ(o.value("PVLActionHUDTitle").toString(), "Saved");
    EXPECT_EQ(o.value("PVLActionHUDDetail").toString("absent"), "");
    EXPECT_EQ(o.value("PVLActionHUDBackground").toString(), "38.719535, 38.720697, 38.720067, 213.662109");
    EXPECT_EQ(o.value("PVLActionHUDDuration").toDouble(), 0.9);

    // A stored object with keys missing: the form shows and saves the defaults for them.
    row->setLaunchPath(R"({"PVLActionHUDTitle":"Only","PVLActionHUDDuration":2.35})");
    select(row);
    EXPECT_EQ(value("PVLActionHUDDuration").toDouble(), 2.35);
    // This change is to a field the stored object lacks. The save then fills in the missing
    // background with its default, while the stored title and the duration 2.35 come through
    // unchanged.
    change("PVLActionHUDSlideDirection", 4);
    ASSERT_TRUE(service->save());
    o = storedObject(row);
    EXPECT_EQ(o.value("PVLActionHUDTitle").toString(), "Only");
    EXPECT_EQ(o.value("PVLActionHUDBackground").toString(), "38.719535, 38.720697, 38.720067, 213.662109");
    EXPECT_EQ(o.value("PVLActionHUDDuration").toDouble(), 2.35);
    EXPECT_EQ(o.value("PVLActionHUDSlideDirection").toInt(), 4);
}

TEST_F(FormPointerPresetFeedbackGroupsTest, TimingAndNameFieldsWriteLaunchPath)
{
    struct Case
    {
        qint64 action;
        const char* field;
        QVariant value;
        QString stored;
    };
    // Each of these actions stores its one field as bare text in launchPath, without JSON around
    // it. Delays are written without padding: 1.5 becomes "1.5" and not "1.500000".
    const Case cases[] = {
        {129, "delayBy", 1.5, "1.5"},
        {144, "delayBy", 0.25, "0.25"},
        {205, "tbGroupName", "Media", "Media"},
        {248, "namedTrigger", "Deploy", "Deploy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Gesture* row = addAction(c.action);
        select(row);
        // Looked up by name and not compared as a whole list, since some of these forms show more
        // fields, such as ShowHud for action 248.
        EXPECT_TRUE(visible().contains(c.field));
        change(c.field, c.value);
        ASSERT_TRUE(service->save());
        EXPECT_EQ(row->launchPath(), c.stored);
    }
    // The named targets carry the HUD shown when they run.
    select(addAction(248));
    EXPECT_TRUE(visible().contains("ShowHud"));
}

// The legacy Touch Bar item editor: opening and saving by its key table, the modifier
// modes, the weather icons, the shell editor, the test runs through the script runners,
// and its window built offscreen.

#include "LegacyPrefsTestSupport.h"
#include "PvlTouchBarItems.h"

#include "StoreRows.h"
#include "actions/PVLActionTopics.h"
#include "app/PVLColor.h"
#include "app/ui/VQColorPicker.h"
#include "legacyprefs/PVLTouchBarTraitsController.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/core/UserDefaults.h"
#include "preferences/ConfigDicts/PVLFormTouchBarLoadingBlock.h"
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"
#include "preferences/forms/PVLFileDialogRunner.h"
#include "preferences/forms/PVLFormScriptCells.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormSheets.h"
#include "preferences/forms/PVLIconPickerPopover.h"
#include "touchbar/PVLTouchBarItemSettings.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>
#include <QUuid>

namespace {

// Every row that item() makes is added under this trigger class; only the type differs from test
// to test.
constexpr qint64 kTouchBarClass = 12;

// Whole hours the system zone is ahead of UTC at this moment, daylight saving included. The
// integer division drops the rest toward zero, so 19800 seconds gives 5, not 5.5. It is the value
// expected of a date widget that has no stored offset.
qint64 systemHours()
{
    return QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::currentDateTimeUtc()) / 3600;
}

// Script runners that answer what the test sets and record what they ran.
class FakeScripts : public PVLScriptActions
{
public:
    // Handed to every reply. An invalid QVariant plays the run that returned nothing.
    QVariant answer;
    // One entry per run, in call order. The form tells the runners apart: "js:" or "as:" before a
    // source, "file:" before a path, and four parts joined by "|" for a shell task.
    QStringList ran;
    void initHelperConnection() override { }
    void runAppleScriptOnMainThread(const QString& s, bool js, const PVLReply& r) override
    {
        // Both main-thread variants forward to their background twins, so a run is recorded once
        // and in the same form whichever of the two the editor calls.
        runAppleScriptInBackground(s, js, r);
    }
    void runAppleScriptInBackground(const QString& source, bool useJS, const PVLReply& reply) override
    {
        ran << QString("%1:%2").arg(useJS ? "js" : "as", source);
        // The reply is called before this method returns, so a test has to set the answer before
        // it starts the run.
        reply(answer);
    }
    void runAppleScripWithPathOnMainThread(const QString& path, const PVLReply& reply) override
    {
        runAppleScripWithPathInBackground(path, reply);
    }
    void runAppleScripWithPathInBackground(const QString& path, const PVLReply& reply) override
    {
        ran << "file:" + path;
        reply(answer);
    }
    void runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters, const QString& script,
                                    const QString& environment, const PVLReply& reply) override
    {
        // Empty parts keep their place in the join: without an environment the entry ends in a
        // bar, as in "/bin/bash|-c|date|".
        ran << QStringList{launchPath, parameters, script, environment}.join("|");
        reply(answer);
    }
};

} // namespace

// Fixture of the editor tests. item() makes a row with the given settings, open() builds an editor
// on it without a window, and savedJson() runs the whole round of open, edit, save and read back.
// The script runners are replaced for the length of each test, so no test starts a real script.
class LegacyTouchBarTraitsTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        // These three defaults feed the expectations below: a new button opens with font size 15
        // and icon size 36 by 22. They have to be set before an editor is opened.
        defaults->setObject("PVLTouchBarFontSize", 15);
        defaults->setObject("PVLDefaultTBIconWidth", 36);
        defaults->setObject("PVLDefaultTBIconHeight", 22);
        // The runners get the address of a fixture member, which is why TearDown has to take it
        // back.
        PVLFormScriptRunners::setScripts(&scripts);
    }
    void TearDown() override
    {
        // Withdrawn first, while the fake still exists and before the base class takes down the
        // rest.
        PVLFormScriptRunners::setScripts(nullptr);
        LegacyPrefsTest::TearDown();
    }
    // Makes a trigger of the given type in the global app. Without json the row has no trait at
    // all; with "{}" it has a trait whose settings are an empty object.
    Gesture* item(qint64 type, const QByteArray& json = {})
    {
        Gesture* g = PvlRows::addTrigger(*context, global, master, type, kTouchBarClass);
        // A fresh identifier for each row, so that two items made in one test are never taken for
        // the same one.
        g->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        g->setModifierKeys(0);
        // The test is for null, not for empty: only the default argument leaves the trait out.
        if (!json.isNull()) {
            g->setTrait(context->insert<Trait>());
            // The item's settings JSON lives in the trait's bezierPath attribute, so the text goes
            // in exactly as given, even when it is not an object.
            g->trait()->setBezierPath(json);
        }
        return g;
    }
    // Opens the editor for the global app unless another one is named; the app decides about the
    // always-show switch.
    std::unique_ptr<PVLTouchBarTraitsController> open(Gesture* g, APP* app = nullptr)
    {
        return PVLTouchBarTraitsController::make(g, app ? app : global);
    }
    // Opens a new editor, applies the edit if there is one, saves, and returns the settings read
    // from the row rather than from the editor. A second call on the same row therefore starts
    // from what the first one stored.
    QVariantMap savedJson(Gesture* g, const std::function<void(PVLTouchBarTraitsController&)>& edit = {})
    {
        auto editor = open(g);
        if (edit)
            edit(*editor);
        editor->saveToGesture(g);
        return pvlItemSettingsOf(g);
    }

    // Must outlive every use by the script runners, hence a member and not a local of a test.
    FakeScripts scripts;
};

// Each case stores one JSON text, opens the editor and compares only the listed properties, so a
// case says nothing about the others.
TEST_F(LegacyTouchBarTraitsTest, EachKeyOpensByItsRule)
{
    struct Case
    {
        const char* name;
        qint64 type;
        QByteArray json;
        QVariantMap expected; // property -> value
    };
    // Taken from the list by index, so the "zone name" case holds whatever name stands at place 7:
    // that name has to open as selection 7.
    const QString zone = pvl::PVLData::timeZoneStrings().value(7);
    // The less obvious rules: the date widget's offset is stored with 1000 added, so 1002 opens as
    // 2 and 1005.5 as 5.5. Sizes lose their fraction, so 40.7 opens as 40 and 250.9 as "250". The
    // knob switch also looks at the whole part only: 0.7 is off and 1.2 is on. A placement of 0
    // becomes 1 for type 635.
    const QList<Case> cases = {
        {"defaults of a new button",
         629,
         "{}",
         {{"fontSize", 15.0},
          {"cornerRadius", 6.0},
          {"freeSpaceAfter", 5.0},
          {"iconWidth", 36},
          {"iconHeight", 22},
          {"appSwitcherWidth", "0"}}},
        {"stored values",
         629,
         R"({"PVLTouchBarButtonFontSize":11,"PVLTouchBarButtonCornerRadius":2,"PVLTouchBarItemIconWidth":40.7,"PVLTBWidgetWidth":250.9})",
         {{"fontSize", 11.0}, {"cornerRadius", 2.0}, {"iconWidth", 40}, {"appSwitcherWidth", "250"}}},
        {"date widget offset", 633, R"({"PVLTouchBarDateWidgetTimeZone":1002})", {{"timeZone", 2.0}}},
        {"date widget half hour", 633, R"({"PVLTouchBarDateWidgetTimeZone":1005.5})", {{"timeZone", 5.5}}},
        {"date widget without zone", 633, "{}", {{"timeZone", double(systemHours())}}},
        {"zone name", 633, ("{\"PVLTouchBarTimeZoneLocation\":\"" + zone + "\"}").toUtf8(), {{"selectedTimeZone", 7}}},
        {"unlisted zone", 633, R"({"PVLTouchBarTimeZoneLocation":"Mars/Olympus"})", {{"selectedTimeZone", -1}}},
        {"date format only for the date widget",
         629,
         R"({"PVLTouchBarDateFormat":"HH"})",
         {{"dateTimeFormat", QVariant()}}},
        {"knob padding by whole part",
         636,
         R"({"PVLTBDrawKnobWithoutPadding":0.7})",
         {{"doNotDrawKnobWithPadding", false}}},
        {"knob padding on", 636, R"({"PVLTBDrawKnobWithoutPadding":1.2})", {{"doNotDrawKnobWithPadding", true}}},
        {"shell script as the script", 642, R"({"PVLTouchBarShellScriptString":"echo"})", {{"scriptString", "echo"}}},
        {"weather starts automatic", 651, "{}", {{"autoLocation", true}, {"iconTextOffset", 5.0}, {"weatherDay", 0}}},
        {"weather with a fixed place",
         651,
         R"({"PVLTouchBarWeatherLatLon":"1,2"})",
         {{"autoLocation", QVariant()}, {"latitudeLongitude", "1,2"}}},
        {"placement starts at 1 for widgets at a side",
         635,
         R"({"PVLTouchBarItemPlacement":0})",
         {{"itemPlacement", 1}}},
        {"placement of a button as stored", 629, R"({"PVLTouchBarItemPlacement":2})", {{"itemPlacement", 2}}},
        {"wrong kinds read as absent",
         629,
         R"({"PVLTouchBarButtonFontSize":"big","PVLTouchBarFontColor":5})",
         {{"fontSize", 15.0}, {"fontColor", QVariant()}}},
        {"not an object starts empty", 629, "[1]", {{"cornerRadius", 6.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = open(item(c.type, c.json));
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            // An expected invalid value accepts both an unset property and a false one, since a
            // switch may read either way when its key is missing. Other values are compared as
            // text, so 15.0 and 15 count as equal and the type of the property is not checked.
            const QVariant actual = editor->property(it.key());
            if (!it.value().isValid())
                EXPECT_TRUE(!actual.isValid() || actual == false) << it.key().toStdString();
            else
                EXPECT_EQ(actual.toString(), it.value().toString()) << it.key().toStdString();
        }
    }
}

// The counterpart for saving: each case starts from an empty object, sets a few properties and
// looks at the written keys.
TEST_F(LegacyTouchBarTraitsTest, EachKeySavesByItsRule)
{
    struct Case
    {
        const char* name;
        qint64 type;
        QVariantMap properties;
        QVariantMap expected; // key -> value; invalid: absent
    };
    // Unchanged values are not treated alike: a font size still at the default of 15 leaves its
    // key out, while corner radius 6, icon size 36 by 22 and free space 5 are written anyway.
    // Flags differ too: an untouched onlyShowIcon is left out, but the slider and group flags are
    // written as false. The time offset gets its 1000 back, so 5.5 is stored as 1005.5, and only
    // for type 633.
    const QList<Case> cases = {
        {"a plain button",
         629,
         {},
         {{"PVLTouchBarButtonFontSize", QVariant()},
          {"PVLTouchBarButtonCornerRadius", 6},
          {"PVLTouchBarItemIconWidth", 36},
          {"PVLTouchBarItemIconHeight", 22},
          {"PVLTouchBarItemPlacement", 0},
          {"PVLTouchBarItemPadding", 0},
          {"PVLTouchBarFreeSpaceAfterButton", 5},
          {"PVLTouchBarButtonName", QVariant()},
          {"PVLTouchBarOnlyShowIcon", QVariant()}}},
        {"changed font size and flags",
         629,
         {{"fontSize", 12.0}, {"onlyShowIcon", true}, {"textAlignment", 2}, {"gestureName", "Go"}},
         {{"PVLTouchBarButtonFontSize", 12},
          {"PVLTouchBarOnlyShowIcon", true},
          {"PVLTouchBarButtonTextAlignment", 2},
          {"PVLTouchBarButtonName", "Go"}}},
        {"date widget", 633, {{"timeZone", 2.0}}, {{"PVLTouchBarDateWidgetTimeZone", 1002}}},
        {"date widget half hour",
         633,
         {{"timeZone", 5.5}, {"selectedTimeZone", 1}},
         {{"PVLTouchBarDateWidgetTimeZone", 1005.5},
          {"PVLTouchBarTimeZoneLocation", pvl::PVLData::timeZoneStrings().value(1)}}},
        {"zone only for the date widget", 629, {{"timeZone", 2.0}}, {{"PVLTouchBarDateWidgetTimeZone", QVariant()}}},
        {"widths",
         635,
         {{"appSwitcherWidth", "310"}, {"appSwitcherHideActiveApp", true}},
         {{"PVLTBWidgetWidth", 310}, {"PVLTBAppSwitcherHideActiveApp", true}, {"PVLTouchBarItemPlacement", 1}}},
        {"script widget from a file",
         639,
         {{"appleScriptSourceTab", 1},
          {"chosenPath", "~/a.scpt"},
          {"scriptString", "return 1"},
          {"updateInterval", 4.0}},
         {{"PVLTouchBarAppleScriptUsePath", 1},
          {"PVLTouchBarAppleScriptPath", "~/a.scpt"},
          {"PVLTouchBarAppleScriptString", "return 1"},
          {"PVLTouchBarScriptUpdateInterval", 4},
          {"PVLScriptType", 0}}},
        {"weather",
         651,
         {{"autoLocation", false}, {"latitudeLongitude", "3,4"}, {"useFahrenheit", 1}},
         {{"PVLTouchBarWeatherLatLon", "3,4"},
          {"PVLTouchBarWeatherUnit", 1},
          {"PVLTouchBarWeatherAutoLocation", QVariant()},
          {"PVLTouchBarIconTextOffset", 5}}},
        {"slider",
         637,
         {{"showLeftIconForSlider", true}},
         {{"PVLTouchBarShowLeftIconForSlider", true},
          {"PVLTouchBarShowRightIconForSlider", false},
          {"PVLTBDrawKnobWithoutPadding", false}}},
        {"group", 630, {}, {{"PVLKeepGroupOpenWhileSwitchingApps", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Properties are set by name directly on the editor before it saves, as savedJson() calls
        // this between opening and saving.
        const QVariantMap json = savedJson(item(c.type, "{}"), [&](PVLTouchBarTraitsController& e) {
            for (auto it = c.properties.begin(); it != c.properties.end(); ++it)
                e.setProperty(it.key(), it.value());
        });
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            // contains() tells a missing key from one stored as empty, zero or false, which
            // value() alone would blur.
            if (!it.value().isValid())
                EXPECT_FALSE(json.contains(it.key())) << it.key().toStdString();
            else
                EXPECT_EQ(json.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
        }
    }
}

// Saving has to merge into the stored object. If it wrote a new object from the editor's own
// properties, the dock order, calendar, clipboard and plugin keys here would be lost.
TEST_F(LegacyTouchBarTraitsTest, KeysTheEditorDoesNotManageSurviveAndAnEmptyNameClearsTheLabel)
{
    Gesture* g = item(668,
                      R"({"PVLTBWidgetDockOrder1":2,"PVLTouchBarCalendarShowDate":true,)"
                      R"("PVLTouchBarClipboardMaxChars":40,"plugin_var_city":"Oslo","PVLTouchBarButtonName":"Old",)"
                      R"("PVLTouchBarHideWhenNoPlayer":true})");
    // Here both edits remove a key: an empty name is not stored as "", and the switch turned off
    // is not stored as false. The empty name also reaches the row's own description.
    const QVariantMap json = savedJson(g, [](PVLTouchBarTraitsController& e) {
        e.setProperty("gestureName", "");
        e.setProperty("hideWhenNoPlayer", false);
    });
    EXPECT_EQ(json.value("PVLTBWidgetDockOrder1").toInt(), 2);
    EXPECT_EQ(json.value("PVLTouchBarCalendarShowDate").toBool(), true);
    EXPECT_EQ(json.value("PVLTouchBarClipboardMaxChars").toInt(), 40);
    EXPECT_EQ(json.value("plugin_var_city"), "Oslo");
    EXPECT_FALSE(json.contains("PVLTouchBarButtonName"));
    EXPECT_FALSE(json.contains("PVLTouchBarHideWhenNoPlayer"));
    EXPECT_EQ(g->desc(), "");
}

TEST_F(LegacyTouchBarTraitsTest, AnUnlistedZoneNameStaysAndAListedChoiceReplacesIt)
{
    // The zone is not in the list, so it opens as selection -1. A save that turned this index
    // straight into a name would wipe the stored one.
    Gesture* g = item(633, R"({"PVLTouchBarTimeZoneLocation":"Mars/Olympus"})");
    // No edit is made here: opening and saving alone must leave the text as it was.
    EXPECT_EQ(savedJson(g).value("PVLTouchBarTimeZoneLocation"), "Mars/Olympus");
    // The second round works on the same row, which still holds the unlisted name; only an actual
    // choice from the list overwrites it.
    const QVariantMap json =
        savedJson(g, [](PVLTouchBarTraitsController& e) { e.setFieldValue("selectedTimeZone", 4); });
    EXPECT_EQ(json.value("PVLTouchBarTimeZoneLocation"), pvl::PVLData::timeZoneStrings().value(4));
}

// The mode and the keys are spread over several row attributes, and the editor shows them as one
// pair. The three parts go through no condition, mode 2 with its alternate keys, and a change of
// mode in an editor that stays open.
TEST_F(LegacyTouchBarTraitsTest, ModifierModes)
{
    // Mode 0 without keys: no condition.
    Gesture* none = item(629, "{}");
    none->setModifierMode(0);
    none->setModifierKeys(0);
    auto editor = open(none);
    // Without keys, mode 0 is shown as -1, and the key field is disabled. Saving does not write
    // that -1 as the mode: the row gets mode 0 back, and its keys go from 0 to -1.
    EXPECT_EQ(editor->property("modifierMode").toLongLong(), -1);
    EXPECT_FALSE(editor->isFieldEnabled("modifierKeys"));
    editor->saveToGesture(none);
    EXPECT_EQ(none->modifierMode(), 0);
    EXPECT_EQ(none->modifierKeys(), -1);

    // Mode 2 keeps its keys in the alternate field.
    Gesture* two = item(629, "{}");
    two->setModifierMode(2);
    // Only the alternate attribute is set here; item() left the plain keys at 0. The editor still
    // shows the value as modifierKeys, so it must have read the attribute that belongs to mode 2.
    two->setModifierKeysAlternate(0x100000);
    editor = open(two);
    EXPECT_EQ(editor->property("modifierKeys").toLongLong(), 0x100000);
    EXPECT_TRUE(editor->isFieldEnabled("modifierKeys"));
    editor->saveToGesture(two);
    EXPECT_EQ(two->modifierMode(), 2);
    // The plain keys are written as -1 in mode 2, so the condition stands in one attribute only.
    EXPECT_EQ(two->modifierKeys(), -1);
    EXPECT_EQ(two->modifierKeysAlternate(), 0x100000);

    // Mode 3 needs no keys; choosing mode 0 with keys stores them plainly.
    editor->setFieldValue("modifierMode", 3);
    EXPECT_FALSE(editor->isFieldEnabled("modifierKeys"));
    editor->setFieldValue("modifierMode", 0);
    // The field takes its value as text: "262144" is 0x40000, which is what the row stores as a
    // number.
    editor->setFieldValue("modifierKeys", "262144");
    editor->saveToGesture(two);
    EXPECT_EQ(two->modifierMode(), 0);
    EXPECT_EQ(two->modifierKeys(), 0x40000);
    // Read by key because the typed getter could not show that the attribute has no value. Leaving
    // mode 2 has to clear it, or the old 0x100000 would stay beside the new keys.
    EXPECT_FALSE(two->valueForKey("modifierKeysAlternate").isValid());
}

// Covers settings that are kept in attributes of the row and its trait and not in the JSON.
TEST_F(LegacyTouchBarTraitsTest, RowAttributesAndTheAlwaysShowSwitch)
{
    Gesture* g = item(629, "{}");
    // There is no stored repeat flag in this test: a rate above 0 is what opens as repeatEnabled.
    g->setRepeatRate(0.2);
    g->setRepeatDelay(0.4);
    auto editor = open(g, global);
    EXPECT_FALSE(editor->property("hideAlwaysShowButton").toBool());
    EXPECT_TRUE(editor->property("repeatEnabled").toBool());
    editor->setProperty("repeatEnabled", false);
    editor->setProperty("showHUDOverlay", true);
    editor->setProperty("hudTitle", "T");
    editor->setProperty("namedTriggerName", "Long");
    editor->saveToGesture(g);
    // Switching repeat off sets the rate to 0 but leaves the delay of 0.4 alone, so the delay is
    // still there when repeat is switched on again.
    EXPECT_EQ(g->repeatRate(), 0);
    EXPECT_EQ(g->repeatDelay(), 0.4);
    EXPECT_TRUE(g->trait()->showHud());
    EXPECT_EQ(g->trait()->hudText(), "T");
    EXPECT_EQ(g->trait()->trait(), "Long");

    // The same row opened for a specific app hides the always-show button, while it was offered
    // for the global app above.
    APP* other = PvlRows::addApp(*context, "com.example.app", {master}, "Example");
    EXPECT_TRUE(open(g, other)->property("hideAlwaysShowButton").toBool());
}

// confirm() checks before it saves and ends. A refusal only raises the alert and leaves the editor
// open, so the same editor can be completed and confirmed again.
TEST_F(LegacyTouchBarTraitsTest, AScriptItemWithoutANameIsRefused)
{
    Gesture* g = item(639, "{}");
    g->setDesc("");
    auto editor = open(g);
    editor->confirm();
    EXPECT_FALSE(editor->hasEnded());
    EXPECT_EQ(editor->alertTitle, "Add Name");
    editor->setFieldValue("gestureName", "Clock");
    editor->confirm();
    EXPECT_TRUE(editor->hasEnded());
    EXPECT_EQ(editor->endCode(), PVLSheetModel::kSaved);

    // The demand for a name depends on the type: a plain button is given none here and still ends
    // at the first confirm.
    auto button = open(item(629, "{}"));
    button->confirm();
    EXPECT_TRUE(button->hasEnded());
}

TEST_F(LegacyTouchBarTraitsTest, WeatherIconsTenMakeAFileNineKeepTheOld)
{
    Gesture* g = item(651, "{}");
    // Every icon gets a different shade, so a mix-up of two places would show when the icons are
    // read back.
    const QVariantMap json = savedJson(g, [](PVLTouchBarTraitsController& e) {
        for (int i = 0; i < 10; ++i)
            e.setProperty(PVLTouchBarItemWriting::weatherIcons()[i].fieldID, pvlPngOfShade(i));
    });
    EXPECT_TRUE(json.value("PVLTBWeatherWidgetCustomIcons").toBool());
    // All ten icons go together into one file of the row, and the flag in the JSON says that they
    // are custom.
    ASSERT_EQ(g->files().size(), 1);
    PVLFile* file = g->files().first();

    // Opening shows them, and the form loads the same icons.
    auto editor = open(g);
    // The snow icon is the last of the ten, index 9, so it has to come back with shade 9.
    EXPECT_EQ(editor->property("snowIcon").toByteArray(), pvlPngOfShade(9));
    // With one icon cleared only nine remain, which is not enough to write the archive. The save
    // then drops the flag but leaves the file on the row.
    editor->setProperty("rainIcon", QVariant());
    editor->saveToGesture(g);
    // Compares the object itself and not its content: the file was neither replaced nor removed.
    EXPECT_EQ(g->files().first(), file);
    EXPECT_FALSE(pvlItemSettingsOf(g).contains("PVLTBWeatherWidgetCustomIcons"));
}

TEST_F(LegacyTouchBarTraitsTest, TheShellEditorDefaultsItsLaunchAndStoresItBeforeTheItemIsAnnounced)
{
    Gesture* g = item(642, R"({"PVLTouchBarShellScriptString":"date"})");
    g->setDesc("Time");
    // With an empty launch configuration the editor falls back to /bin/bash and -c.
    g->setGestureConfig("");
    auto editor = open(g);
    EXPECT_EQ(editor->className(), "PVLTouchBarShellScriptController");
    EXPECT_EQ(editor->property("launchCommand"), "/bin/bash");
    EXPECT_EQ(editor->property("launchParameters"), "-c");
    editor->setProperty("shellScript", "echo hi");
    QString seenScript;
    QString seenConfig;
    // The observer reads the row at the moment the change is announced, in the middle of the save.
    // Whoever listens may rebuild the item at once, so script and launch must both be on the row
    // by then. Were the launch stored afterwards, seenConfig would still hold the old empty text.
    pvl::ScopedObserver observer = PVLTouchBarItemSettings::observeChanges([&](const QString&) {
        seenScript = pvlItemSettingsOf(g).value("PVLTouchBarShellScriptString").toString();
        seenConfig = g->gestureConfig();
    });
    editor->saveToGesture(g);
    EXPECT_EQ(seenScript, "echo hi");
    // Launch path and parameters are stored as one text with ":::" between them, and are split
    // again when the editor opens.
    EXPECT_EQ(seenConfig, "/bin/bash:::-c");

    // A stored launch of two parts opens as stored.
    g->setGestureConfig("/bin/zsh:::-lc");
    editor = open(g);
    EXPECT_EQ(editor->property("launchCommand"), "/bin/zsh");
    EXPECT_EQ(editor->property("launchParameters"), "-lc");
    // This item has no trait, and the class is still found: it follows from the type. The
    // AppleScript item uses the general editor and not the shell one.
    EXPECT_EQ(PVLTouchBarTraitsController::touchbarTraitVCClassForGesture(item(639)), "PVLTouchBarTraitsController");
}

TEST_F(LegacyTouchBarTraitsTest, TestRunsGoToTheScriptRunners)
{
    Gesture* shell = item(642, R"({"PVLTouchBarShellScriptString":"date"})");
    auto editor = open(shell);
    // Set before the action, because the fake replies during the call.
    scripts.answer = "Current Time: now";
    editor->performAction("runShellScript");
    processEvents();
    // The row has no launch configuration, so the defaults of the shell editor are what reaches
    // the runner, followed by the stored script and an empty environment.
    EXPECT_EQ(scripts.ran.value(0), "/bin/bash|-c|date|");
    EXPECT_EQ(editor->fieldValue("scriptResult"), "Current Time: now");
    // An invalid answer has to replace the earlier result with the message; otherwise the field
    // would go on showing the output of the previous run.
    scripts.answer = QVariant();
    editor->performAction("runShellScript");
    processEvents();
    EXPECT_EQ(editor->fieldValue("scriptResult"), "Error/Nothing was returned");

    // Script type 1 selects JavaScript, so the run is recorded with "js:" and not "as:".
    auto script = open(item(639, R"({"PVLTouchBarAppleScriptString":"return 1","PVLScriptType":1})"));
    scripts.answer = "1";
    script->performAction("runScript");
    processEvents();
    EXPECT_EQ(scripts.ran.last(), "js:return 1");
    EXPECT_EQ(script->fieldValue("scriptResult"), "1");

    // An editor that went before the reply came is left alone.
    scripts.answer = QVariant();
    script.reset();
    processEvents();
}

// The current window's form loads what the editor saved.
TEST_F(LegacyTouchBarTraitsTest, AnEditorSaveAndAFormLoadAgree)
{
    // The dock order is not touched by the editor. It is there to see that it comes through the
    // save and is found by the form as well.
    Gesture* g = item(633, R"({"PVLTBWidgetDockOrder1":1})");
    g->setDesc("Clock");
    // Called for the save alone; the returned JSON is not needed, since the form reads the row
    // itself.
    savedJson(g, [](PVLTouchBarTraitsController& e) {
        e.setProperty("timeZone", 5.5);
        e.setProperty("fontSize", 12.0);
        e.setProperty("cornerRadius", 3.0);
        e.setProperty("dateTimeFormat", "HH:mm");
        e.setFieldValue("selectedTimeZone", 6);
        e.setProperty("itemPlacement", 2);
    });
    PVLFormValues current;
    PVLFormValues keyPaths;
    // loadingBlock() returns the function that fills the form's values from the row; it is called
    // here without building a form.
    PVLFormTouchBarLoadingBlock::loadingBlock()(current, keyPaths, g);
    // The two sides use different names, timeZone in the editor and timeZoneGMT in the form, for
    // the same stored number. Both have to agree on the added 1000: 5.5 is stored as 1005.5 and
    // must come back as 5.5.
    EXPECT_EQ(current.value("timeZoneGMT").toDouble(), 5.5);
    EXPECT_EQ(current.value("fontSize").toDouble(), 12);
    EXPECT_EQ(current.value("cornerRadius").toDouble(), 3);
    EXPECT_EQ(current.value("dateTimeFormat"), "HH:mm");
    EXPECT_EQ(current.value("selectedTimeZone").toLongLong(), 6);
    EXPECT_EQ(current.value("itemPlacement").toLongLong(), 2);
    // The name was given only as the row's description, so the editor must have taken it from
    // there and kept it on saving.
    EXPECT_EQ(current.value("gestureName"), "Clock");
    EXPECT_EQ(current.value("dockOrder1").toInt(), 1);
}

TEST_F(LegacyTouchBarTraitsTest, TheWindowShowsTheSectionsOfTheTypeAndTheFormsScriptEditor)
{
    struct Case
    {
        qint64 type;
        const char* layout;
        QStringList present;
        QStringList absent;
        // The class the script view has to inherit, or null for types whose script view is not
        // looked at.
        const char* scriptEditor;
    };
    // Icon buttons are numbered through all layouts: a plain button has showIcons1, while the ten
    // weather icons use showIcons10 to showIcons19. A number in the wrong window would mean that
    // sections were mixed up.
    const QList<Case> cases = {
        {629,
         "PVLTouchBarTraitsController",
         {"gestureName", "fontSize", "showIcons1"},
         {"showIcons10", "timeZone"},
         nullptr},
        {651,
         "PVLTouchBarWeatherWidgetTraits",
         {"autoLocation", "showIcons10", "showIcons19", "resetWeatherIcons"},
         {"showIcons1"},
         nullptr},
        {642,
         "PVLTouchBarRunShellScripTraits",
         {"updateInterval", "runShellScript"},
         {"runScript"},
         "PVLFormShellScriptCell"},
        {639, "PVLTouchBarRunScripTraits", {"alwaysRunOnInit", "runScript"}, {}, "PVLFormAppleScriptCell"},
        {633, "PVLTouchBarDateTimeWidgetTraits", {"selectedTimeZone", "timeZone", "dateTimeFormat"}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Gesture* g = item(c.type, R"({"PVLTouchBarShellScriptString":"date"})");
        g->setDesc("Item");
        std::unique_ptr<QDialog> window(PVLTouchBarTraitsController::makeWindow(g, global));
        // The window is handed out as a QDialog; the cast confirms the kind that offers model()
        // and fieldWidget().
        auto* sheet = dynamic_cast<PVLSheetWindow*>(window.get());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->objectName(), c.layout);
        for (const QString& id : c.present)
            EXPECT_TRUE(sheet->fieldWidget(id)) << id.toStdString();
        for (const QString& id : c.absent)
            EXPECT_FALSE(sheet->fieldWidget(id)) << id.toStdString();
        QWidget* editor = sheet->findChild<QWidget*>("scriptView");
        if (c.scriptEditor) {
            ASSERT_TRUE(editor);
            EXPECT_TRUE(editor->inherits(c.scriptEditor));
        }
        if (c.type == 642) {
            // Follows the text both ways: the stored script fills the view, and text put into the
            // view reaches the model without a separate commit, so that the following save stores
            // it.
            auto* shell = qobject_cast<PVLFormShellScriptCell*>(editor);
            ASSERT_TRUE(shell);
            EXPECT_EQ(shell->scriptTextView()->toPlainText(), "date");
            shell->scriptTextView()->setPlainText("echo edited");
            auto& model = static_cast<PVLTouchBarTraitsController&>(sheet->model());
            EXPECT_EQ(model.property("shellScript"), "echo edited");
            model.saveToGesture(g);
            EXPECT_EQ(pvlItemSettingsOf(g).value("PVLTouchBarShellScriptString"), "echo edited");
        }
        // Rendering the window offscreen makes every visible part paint itself once; a null pixmap
        // would mean that nothing was drawn.
        EXPECT_FALSE(sheet->grab().isNull());
    }
}

// Goes the whole way from a confirmed sheet: the row is written, the store saved and the end code
// reported, and only then, after a delay, is the bar rebuilt.
TEST_F(LegacyTouchBarTraitsTest, ASavedSheetWritesTheRowSavesTheStoreAndRebuildsTheBarLater)
{
    // Records the rebuild calls in order. A forced show is noted differently from a plain one,
    // since the test expects the forced one.
    struct Bar : PVLTouchBarRefresh
    {
        QStringList calls;
        void resetTouchBar() override { calls << "reset"; }
        void showTouchbarForCurrentApp() override { calls << "show"; }
        void showTouchbarForCurrentAppForceUpdate(bool f) override { calls << (f ? "show forced" : "show"); }
        void forceUpdate() override { }
    } bar;
    // The engines keep a pointer to this local, so it is taken back at the end of the test before
    // bar goes out of scope.
    delegate->storeEngines().touchBar = &bar;
    Gesture* g = item(629, "{}");
    // Saved beforehand so that the row itself is no pending change. The later check of
    // hasChanges() then speaks for the save made by the sheet.
    ASSERT_TRUE(context->save());
    int ended = 0;
    QWidget parent;
    PVLTouchBarTraitsController::beginSheet(g, global, &parent, [&](int code) { ended = code; });
    // beginSheet() returns nothing to hold on to; the sheet is found as a child of the parent
    // widget.
    auto* sheet = parent.findChild<PVLSheetWindow*>();
    ASSERT_TRUE(sheet);
    sheet->model().setFieldValue("gestureName", "Saved");
    sheet->model().confirm();
    processEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(g->desc(), "Saved");
    EXPECT_FALSE(context->hasChanges());
    // The rebuild is due about 0.3 seconds after the save: nothing may have happened at 0.29, and
    // at 0.31 the bar has been reset and shown once.
    advance(0.29);
    EXPECT_TRUE(bar.calls.isEmpty());
    advance(0.02);
    EXPECT_EQ(bar.calls, QStringList({"reset", "show forced"}));
    delegate->storeEngines().touchBar = nullptr;
}

TEST_F(LegacyTouchBarTraitsTest, ColourWellsStoreColourStringsAndTheirResets)
{
    struct Case
    {
        const char* well;
        const char* reset;
        const char* key;
        QColor picked;
        QVariant afterReset; // the stored string, none for no key
        // What the well shows after the reset, which is checked apart from what is stored.
        QColor shownAfterReset;
    };
    // The shared reset colour of both backgrounds.
    const QColor grey = QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f);
    // The resets work in two ways. A background goes back to grey and that grey is stored as a
    // string; a font colour is removed, so its key disappears and the well turns transparent.
    const QList<Case> cases = {
        {"buttonColorString", "resetColor", "PVLTouchBarButtonColor", QColor(200, 10, 20),
         PVLColor::stringFromColor(grey), grey},
        {"buttonColor2String", "resetColor2", "PVLTouchBarAlternateBackgroundColor", QColor(0, 128, 255),
         PVLColor::stringFromColor(grey), grey},
        {"fontColor", "resetFontColor", "PVLTouchBarFontColor", QColor(255, 255, 0), QVariant(),
         QColor(Qt::transparent)},
        {"fontColorAlternate", "resetFontColor2", "PVLTouchBarFontColorAlternate", QColor(1, 2, 3), QVariant(),
         QColor(Qt::transparent)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.well);
        Gesture* g = item(629, "{}");
        std::unique_ptr<QDialog> window(PVLTouchBarTraitsController::makeWindow(g, global));
        auto* sheet = static_cast<PVLSheetWindow*>(window.get());
        auto& model = static_cast<PVLTouchBarTraitsController&>(sheet->model());
        auto* well = qobject_cast<VQColorPicker*>(sheet->fieldWidget(c.well));
        ASSERT_TRUE(well);

        // The well's pick is stored as a colour string and the row reads it back.
        well->setSelectedColor(c.picked);
        model.saveToGesture(g);
        const QString stored = pvlItemSettingsOf(g).value(c.key).toString();
        // Checks the two halves of the conversion separately: the text on the row is the one
        // PVLColor writes, and reading it gives the picked colour again.
        EXPECT_EQ(stored, PVLColor::stringFromColor(c.picked));
        EXPECT_EQ(PVLColor::colorWithRGBAString(stored), c.picked);

        // The reset button: the background grey, or no font colour (the well shows clear).
        qobject_cast<QPushButton*>(sheet->fieldWidget(c.reset))->click();
        EXPECT_EQ(well->selectedColor(), c.shownAfterReset);
        model.saveToGesture(g);
        // value() gives an invalid QVariant for a missing key, which is what the font colour cases
        // expect.
        EXPECT_EQ(pvlItemSettingsOf(g).value(c.key), c.afterReset);

        // A reopened editor shows the stored colour in its well.
        well->setSelectedColor(c.picked);
        model.saveToGesture(g);
        std::unique_ptr<QDialog> again(PVLTouchBarTraitsController::makeWindow(g, global));
        auto* againWell = qobject_cast<VQColorPicker*>(static_cast<PVLSheetWindow*>(again.get())->fieldWidget(c.well));
        ASSERT_TRUE(againWell);
        EXPECT_EQ(againWell->selectedColor(), c.picked);
    }

    // A new item without font colours shows clear wells and stores no font colour.
    Gesture* g = item(629, "{}");
    std::unique_ptr<QDialog> window(PVLTouchBarTraitsController::makeWindow(g, global));
    auto* sheet = static_cast<PVLSheetWindow*>(window.get());
    EXPECT_EQ(qobject_cast<VQColorPicker*>(sheet->fieldWidget("fontColor"))->selectedColor(), QColor(Qt::transparent));
    static_cast<PVLTouchBarTraitsController&>(sheet->model()).saveToGesture(g);
    EXPECT_FALSE(pvlItemSettingsOf(g).contains("PVLTouchBarFontColor"));
    // The button colour is written even though nobody picked one, in contrast to the font colour.
    EXPECT_TRUE(pvlItemSettingsOf(g).contains("PVLTouchBarButtonColor"));
}

TEST_F(LegacyTouchBarTraitsTest, TheIconPickerChoiceGoesToTheIconOfItsButton)
{
    struct Case
    {
        qint64 type;
        const char* button;
        // Reads the chosen icon from where this button's icon is kept: an attribute of the row for
        // the item's own icons, the weather archive for the others.
        std::function<QVariant(Gesture*)> stored;
    };
    // The number of the button decides the target: 0, 1 and 2 go to icondata, icondata2 and
    // icondata3, and 17 goes to the weather icon "fog". A choice sent to the wrong button would
    // leave the expected place without the picked icon.
    const QList<Case> cases = {
        {629, "showIcons0", [](Gesture* g) { return g->valueForKey("icondata"); }},
        {629, "showIcons1", [](Gesture* g) { return g->valueForKey("icondata2"); }},
        {638, "showIcons2", [](Gesture* g) { return g->valueForKey("icondata3"); }},
        {651, "showIcons17", [](Gesture* g) { return PVLTouchBarItemWriting::readWeatherIcons(g).value("fog"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Gesture* g = item(c.type, "{}");
        g->setDesc("Item");
        std::unique_ptr<QDialog> window(PVLTouchBarTraitsController::makeWindow(g, global));
        auto* sheet = static_cast<PVLSheetWindow*>(window.get());
        auto& model = static_cast<PVLTouchBarTraitsController&>(sheet->model());
        if (c.type == 651) // the archive is written only with all ten icons
            for (int i = 0; i < 10; ++i)
                model.setProperty(PVLTouchBarItemWriting::weatherIcons()[i].fieldID, pvlPngOfShade(i));
        qobject_cast<QPushButton*>(sheet->fieldWidget(c.button))->click();
        auto* picker = sheet->findChild<PVLIconPickerPopover*>();
        ASSERT_TRUE(picker);
        // The picker reports to the sheet, which has to remember the button it was opened from.
        EXPECT_EQ(picker->delegate(), sheet);
        // Picks the entry at section 0, item 0, as a click in the grid would.
        picker->didSelectItemsAtIndexPaths({{0, 0}});
        processEvents();
        // processEvents() alone may leave deleteLater() requests waiting, so they are delivered by
        // hand before looking for the picker again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(sheet->findChild<PVLIconPickerPopover*>()) << "the picker closes";

        model.saveToGesture(g);
        // Decoding the stored bytes shows that a real image was saved. Its longer side may be 100
        // at most, whatever the size of the picked icon.
        const QImage icon = QImage::fromData(c.stored(g).toByteArray());
        ASSERT_FALSE(icon.isNull());
        EXPECT_LE(std::max(icon.width(), icon.height()), 100);
        // The button shows the chosen icon.
        const QPushButton* button = qobject_cast<QPushButton*>(sheet->fieldWidget(c.button));
        EXPECT_FALSE(button->icon().isNull());
    }
}

TEST_F(LegacyTouchBarTraitsTest, TheScriptFileIsChosenWithTheFileDialogAndAnUnusableAnswerIsRefused)
{
    // Three kinds of answer: no value for a cancelled dialog, an empty text for a choice without a
    // path, and otherwise the chosen path.
    std::optional<QString> answer;
    int asked = 0;
    // Replaces the file dialog, so nothing waits for a user. The lambda refers to locals of this
    // test and is therefore removed at the end. Its checks run on every request: start in the home
    // folder, files only.
    PVLFileDialogRunner::setRunner([&](const PVLFileDialogRequest& r) {
        ++asked;
        EXPECT_EQ(r.directory, QDir::homePath());
        EXPECT_TRUE(r.chooseFiles);
        EXPECT_FALSE(r.chooseDirectories);
        return answer;
    });
    Gesture* g = item(639, R"({"PVLTouchBarAppleScriptUsePath":1})");
    g->setDesc("Script");
    std::unique_ptr<QDialog> window(PVLTouchBarTraitsController::makeWindow(g, global));
    auto* sheet = static_cast<PVLSheetWindow*>(window.get());
    auto& model = static_cast<PVLTouchBarTraitsController&>(sheet->model());
    auto* cell = sheet->findChild<PVLFormAppleScriptCell*>();
    ASSERT_TRUE(cell);

    // A file in the home folder: kept with "~", shown in the editor, stored on save.
    answer = QDir::homePath() + "/scripts/clock.scpt";
    cell->chooseScriptButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(model.property("chosenPath"), "~/scripts/clock.scpt");
    EXPECT_EQ(cell->filePathTextField()->text(), "~/scripts/clock.scpt");
    EXPECT_TRUE(desktop.alertsShown().isEmpty());
    model.saveToGesture(g);
    EXPECT_EQ(pvlItemSettingsOf(g).value("PVLTouchBarAppleScriptPath"), "~/scripts/clock.scpt");
    EXPECT_EQ(pvlItemSettingsOf(g).value("PVLTouchBarAppleScriptUsePath").toInt(), 1);

    // Cancelled: nothing changes and nothing is said.
    answer = std::nullopt;
    // Starts the choice through the action itself instead of the button. A cancelled dialog must
    // be told apart from an empty answer, which clears the path further down.
    model.performAction("selectScriptFile");
    EXPECT_EQ(model.property("chosenPath"), "~/scripts/clock.scpt");
    EXPECT_TRUE(desktop.alertsShown().isEmpty());

    // An answer without a path: "File not accessible", and the path is cleared.
    answer = QString();
    cell->chooseScriptButton()->click();
    // An assertion that stops the test, since first() on an empty list is not allowed.
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    const pvl::AlertRequest alert = desktop.alertsShown().first();
    EXPECT_EQ(alert.messageText, "File not accessible");
    EXPECT_EQ(alert.informativeText, "For some unknown reason Pivolan can't access the selected file :-(");
    EXPECT_EQ(alert.buttons, QStringList{"Ok"});
    EXPECT_EQ(alert.style, pvl::AlertStyle::Informational);
    // The property becomes invalid and not an empty string, so the next save drops the path key
    // altogether.
    EXPECT_FALSE(model.property("chosenPath").isValid());
    EXPECT_TRUE(cell->filePathTextField()->text().isEmpty());
    model.saveToGesture(g);
    EXPECT_FALSE(pvlItemSettingsOf(g).contains("PVLTouchBarAppleScriptPath"));
    PVLFileDialogRunner::setRunner({});
}

TEST_F(LegacyTouchBarTraitsTest, TheLinksOpenInTheBrowserAndThePaletteTypesIntoTheEmojiField)
{
    // The date-format help.
    Gesture* date = item(633, "{}");
    std::unique_ptr<QDialog> dateWindow(PVLTouchBarTraitsController::makeWindow(date, global));
    auto* dateSheet = static_cast<PVLSheetWindow*>(dateWindow.get());
    qobject_cast<QPushButton*>(dateSheet->fieldWidget("showDateFormatterHelp"))->click();
    EXPECT_EQ(desktop.openedURLs(),
              QList<QUrl>{QUrl("https://unicode.org/reports/tr35/tr35-dates.html#Date_Format_Patterns")});

    // The weather provider: nothing while no service is set, else the service's site.
    Gesture* weather = item(651, "{}");
    std::unique_ptr<QDialog> weatherWindow(PVLTouchBarTraitsController::makeWindow(weather, global));
    auto* provider =
        qobject_cast<QPushButton*>(static_cast<PVLSheetWindow*>(weatherWindow.get())->fieldWidget("openDarksky"));
    ASSERT_TRUE(provider);
    // The count stays at 1, the date help from above, because opened links add up over the whole
    // test.
    provider->click();
    EXPECT_EQ(desktop.openedURLs().size(), 1);
    defaults->setObject("PVLWeatherServiceURL", "https://forecast.example.org:8443/v1/forecast");
    provider->click();
    ASSERT_EQ(desktop.openedURLs().size(), 2);
    // Only scheme, host and port are kept; the path of the service address is cut off.
    EXPECT_EQ(desktop.openedURLs().last(), QUrl("https://forecast.example.org:8443"));

    // The character palette: its choice is typed into the favourite emoji field.
    Gesture* emoji = item(640, R"({"PVLTouchBarFavoriteEmoji":"A"})");
    std::unique_ptr<QDialog> emojiWindow(PVLTouchBarTraitsController::makeWindow(emoji, global));
    auto* emojiSheet = static_cast<PVLSheetWindow*>(emojiWindow.get());
    auto* field = qobject_cast<QLineEdit*>(emojiSheet->fieldWidget("favoriteEmoji"));
    ASSERT_TRUE(field);
    emojiSheet->show();
    field->setFocus(Qt::OtherFocusReason);
    // The cursor stands behind the "A", so the chosen character is expected after it and not in
    // front.
    field->setCursorPosition(1);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason); // offscreen windows get no focus of their own
    QCoreApplication::sendEvent(field, &focusIn);
    qobject_cast<QToolButton*>(emojiSheet->fieldWidget("showCharacterPalette"))->click();
    QMenu* palette = emojiSheet->emojiChooser();
    // The chooser exists once the palette button has been clicked; its first tool button stands
    // for any character.
    ASSERT_TRUE(palette);
    auto* first = palette->findChild<QToolButton*>();
    ASSERT_TRUE(first);
    // Read before the click, so the check does not depend on the button once the choice is made.
    const QString chosen = first->text();
    first->click();
    auto& model = static_cast<PVLTouchBarTraitsController&>(emojiSheet->model());
    // The typed character has to reach the model as well as the line edit, or the save would store
    // the old "A".
    EXPECT_EQ(model.property("favoriteEmoji").toString(), "A" + chosen);
    model.saveToGesture(emoji);
    EXPECT_EQ(pvlItemSettingsOf(emoji).value("PVLTouchBarFavoriteEmoji"), model.property("favoriteEmoji"));
}

TEST_F(LegacyTouchBarTraitsTest, TheFormEngineOpensBothEditorsByClassName)
{
    // The sheets are looked up by class name, so they have to be registered before hasSheet() and
    // showSheet() can find them.
    PVLSheets::registerLegacySheets();
    struct Case
    {
        qint64 type;
        const char* layout;
    };
    for (const Case& c : QList<Case>{{629, "PVLTouchBarTraitsController"}, {642, "PVLTouchBarRunShellScripTraits"}}) {
        SCOPED_TRACE(c.type);
        Gesture* row = item(c.type, "{}");
        row->setDesc("Before");
        // Starts from a saved store, so that hasChanges() below depends on the sheet alone.
        ASSERT_TRUE(context->save());
        // Two names are in play: the class name finds the sheet and is repeated by its model,
        // while the layout name is the window's object name. For type 642 they differ.
        const QString className = PVLTouchBarTraitsController::touchbarTraitVCClassForGesture(row);
        ASSERT_TRUE(PVLFormSheets::shared().hasSheet(className));
        PVLFormService service;
        // The sheet is not given the row directly; it gets it through the service, which has to be
        // loaded first.
        service.loadFormForTrigger(row, true);
        PVLFormSheet* opened = PVLFormSheets::shared().showSheet(className, service, nullptr);
        ASSERT_TRUE(opened);
        auto* window = qobject_cast<PVLSheetWindow*>(opened->dialog());
        ASSERT_TRUE(window);
        EXPECT_EQ(window->objectName(), c.layout);
        EXPECT_EQ(window->model().className(), className);
        window->model().setFieldValue("gestureName", "After");
        // Presses the real button instead of calling confirm(), so the wiring from button to model
        // is covered too.
        window->saveButton()->click();
        EXPECT_EQ(opened->endCode(), 1);
        EXPECT_EQ(row->desc(), "After");
        EXPECT_EQ(pvlItemSettingsOf(row).value("PVLTouchBarButtonName"), "After");
        EXPECT_FALSE(context->hasChanges()) << "the store was saved";
        // Lets windows that are waiting for deletion go before the next case opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

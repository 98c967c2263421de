// The legacy Touch Bar item editor: opening and saving by its key table, the modifier
// modes, the weather icons, the shell editor, the test runs through the script runners,
// and its window built offscreen.

#include "PvlTouchBarItems.h"
#include "LegacyPrefsTestSupport.h"

#include "actions/PVLActionTopics.h"
#include "legacyprefs/PVLTouchBarTraitsController.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/core/UserDefaults.h"
#include "preferences/ConfigDicts/PVLFormTouchBarLoadingBlock.h"
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"
#include "preferences/forms/PVLFormScriptCells.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "StoreRows.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTimeZone>
#include <QUuid>

namespace {

constexpr qint64 kTouchBarClass = 12;

qint64 systemHours()
{
    return QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::currentDateTimeUtc()) / 3600;
}

// Script runners that answer what the test sets and record what they ran.
class FakeScripts : public PVLScriptActions
{
public:
    QVariant answer;
    QStringList ran;
    void initHelperConnection() override {}
    void runAppleScriptOnMainThread(const QString& s, bool js, const PVLReply& r) override { runAppleScriptInBackground(s, js, r); }
    void runAppleScriptInBackground(const QString& source, bool useJS, const PVLReply& reply) override
    {
        ran << QString("%1:%2").arg(useJS ? "js" : "as", source);
        reply(answer);
    }
    void runAppleScripWithPathOnMainThread(const QString& path, const PVLReply& reply) override { runAppleScripWithPathInBackground(path, reply); }
    void runAppleScripWithPathInBackground(const QString& path, const PVLReply& reply) override
    {
        ran << "file:" + path;
        reply(answer);
    }
    void runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters, const QString& script,
                                    const QString& environment, const PVLReply& reply) override
    {
        ran << QStringList{launchPath, parameters, script, environment}.join("|");
        reply(answer);
    }
};

} // namespace

class LegacyTouchBarTraitsTest : public LegacyPrefsTest
{
protected:
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        defaults->setObject("PVLTouchBarFontSize", 15);
        defaults->setObject("PVLDefaultTBIconWidth", 36);
        defaults->setObject("PVLDefaultTBIconHeight", 22);
        PVLFormScriptRunners::setScripts(&scripts);
    }
    void TearDown() override
    {
        PVLFormScriptRunners::setScripts(nullptr);
        LegacyPrefsTest::TearDown();
    }
    Gesture* item(qint64 type, const QByteArray& json = {})
    {
        Gesture* g = PvlRows::addTrigger(*context, global, master, type, kTouchBarClass);
        g->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        g->setModifierKeys(0);
        if (!json.isNull()) {
            g->setTrait(context->insert<Trait>());
            g->trait()->setBezierPath(json);
        }
        return g;
    }
    std::unique_ptr<PVLTouchBarTraitsController> open(Gesture* g, APP* app = nullptr)
    {
        return PVLTouchBarTraitsController::make(g, app ? app : global);
    }
    QVariantMap savedJson(Gesture* g, const std::function<void(PVLTouchBarTraitsController&)>& edit = {})
    {
        auto editor = open(g);
        if (edit)
            edit(*editor);
        editor->saveToGesture(g);
        return pvlItemSettingsOf(g);
    }

    FakeScripts scripts;
};

TEST_F(LegacyTouchBarTraitsTest, EachKeyOpensByItsRule)
{
    struct Case
    {
        const char* name;
        qint64 type;
        QByteArray json;
        QVariantMap expected; // property -> value
    };
    const QString zone = pvl::PVLData::timeZoneStrings().value(7);
    const QList<Case> cases = {
        {"defaults of a new button", 629, "{}",
         {{"fontSize", 15.0}, {"cornerRadius", 6.0}, {"freeSpaceAfter", 5.0}, {"iconWidth", 36}, {"iconHeight", 22},
          {"appSwitcherWidth", "0"}}},
        {"stored values", 629,
         R"({"PVLTouchBarButtonFontSize":11,"PVLTouchBarButtonCornerRadius":2,"PVLTouchBarItemIconWidth":40.7,"PVLTBWidgetWidth":250.9})",
         {{"fontSize", 11.0}, {"cornerRadius", 2.0}, {"iconWidth", 40}, {"appSwitcherWidth", "250"}}},
        {"date widget offset", 633, R"({"PVLTouchBarDateWidgetTimeZone":1002})", {{"timeZone", 2.0}}},
        {"date widget half hour", 633, R"({"PVLTouchBarDateWidgetTimeZone":1005.5})", {{"timeZone", 5.5}}},
        {"date widget without zone", 633, "{}", {{"timeZone", double(systemHours())}}},
        {"zone name", 633, ("{\"PVLTouchBarTimeZoneLocation\":\"" + zone + "\"}").toUtf8(), {{"selectedTimeZone", 7}}},
        {"unlisted zone", 633, R"({"PVLTouchBarTimeZoneLocation":"Mars/Olympus"})", {{"selectedTimeZone", -1}}},
        {"date format only for the date widget", 629, R"({"PVLTouchBarDateFormat":"HH"})", {{"dateTimeFormat", QVariant()}}},
        {"knob padding by whole part", 636, R"({"PVLTBDrawKnobWithoutPadding":0.7})", {{"doNotDrawKnobWithPadding", false}}},
        {"knob padding on", 636, R"({"PVLTBDrawKnobWithoutPadding":1.2})", {{"doNotDrawKnobWithPadding", true}}},
        {"shell script as the script", 642, R"({"PVLTouchBarShellScriptString":"echo"})", {{"scriptString", "echo"}}},
        {"weather starts automatic", 651, "{}", {{"autoLocation", true}, {"iconTextOffset", 5.0}, {"weatherDay", 0}}},
        {"weather with a fixed place", 651, R"({"PVLTouchBarWeatherLatLon":"1,2"})",
         {{"autoLocation", QVariant()}, {"latitudeLongitude", "1,2"}}},
        {"placement starts at 1 for widgets at a side", 635, R"({"PVLTouchBarItemPlacement":0})", {{"itemPlacement", 1}}},
        {"placement of a button as stored", 629, R"({"PVLTouchBarItemPlacement":2})", {{"itemPlacement", 2}}},
        {"wrong kinds read as absent", 629, R"({"PVLTouchBarButtonFontSize":"big","PVLTouchBarFontColor":5})",
         {{"fontSize", 15.0}, {"fontColor", QVariant()}}},
        {"not an object starts empty", 629, "[1]", {{"cornerRadius", 6.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = open(item(c.type, c.json));
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            const QVariant actual = editor->property(it.key());
            if (!it.value().isValid())
                EXPECT_TRUE(!actual.isValid() || actual == false) << it.key().toStdString();
            else
                EXPECT_EQ(actual.toString(), it.value().toString()) << it.key().toStdString();
        }
    }
}

TEST_F(LegacyTouchBarTraitsTest, EachKeySavesByItsRule)
{
    struct Case
    {
        const char* name;
        qint64 type;
        QVariantMap properties;
        QVariantMap expected; // key -> value; invalid: absent
    };
    const QList<Case> cases = {
        {"a plain button", 629, {},
         {{"PVLTouchBarButtonFontSize", QVariant()}, {"PVLTouchBarButtonCornerRadius", 6}, {"PVLTouchBarItemIconWidth", 36},
          {"PVLTouchBarItemIconHeight", 22}, {"PVLTouchBarItemPlacement", 0}, {"PVLTouchBarItemPadding", 0},
          {"PVLTouchBarFreeSpaceAfterButton", 5}, {"PVLTouchBarButtonName", QVariant()}, {"PVLTouchBarOnlyShowIcon", QVariant()}}},
        {"changed font size and flags", 629,
         {{"fontSize", 12.0}, {"onlyShowIcon", true}, {"textAlignment", 2}, {"gestureName", "Go"}},
         {{"PVLTouchBarButtonFontSize", 12}, {"PVLTouchBarOnlyShowIcon", true}, {"PVLTouchBarButtonTextAlignment", 2},
          {"PVLTouchBarButtonName", "Go"}}},
        {"date widget", 633, {{"timeZone", 2.0}}, {{"PVLTouchBarDateWidgetTimeZone", 1002}}},
        {"date widget half hour", 633, {{"timeZone", 5.5}, {"selectedTimeZone", 1}},
         {{"PVLTouchBarDateWidgetTimeZone", 1005.5}, {"PVLTouchBarTimeZoneLocation", pvl::PVLData::timeZoneStrings().value(1)}}},
        {"zone only for the date widget", 629, {{"timeZone", 2.0}}, {{"PVLTouchBarDateWidgetTimeZone", QVariant()}}},
        {"widths", 635, {{"appSwitcherWidth", "310"}, {"appSwitcherHideActiveApp", true}},
         {{"PVLTBWidgetWidth", 310}, {"PVLTBAppSwitcherHideActiveApp", true}, {"PVLTouchBarItemPlacement", 1}}},
        {"script widget from a file", 639,
         {{"appleScriptSourceTab", 1}, {"chosenPath", "~/a.scpt"}, {"scriptString", "return 1"}, {"updateInterval", 4.0}},
         {{"PVLTouchBarAppleScriptUsePath", 1}, {"PVLTouchBarAppleScriptPath", "~/a.scpt"},
          {"PVLTouchBarAppleScriptString", "return 1"}, {"PVLTouchBarScriptUpdateInterval", 4}, {"PVLScriptType", 0}}},
        {"weather", 651, {{"autoLocation", false}, {"latitudeLongitude", "3,4"}, {"useFahrenheit", 1}},
         {{"PVLTouchBarWeatherLatLon", "3,4"}, {"PVLTouchBarWeatherUnit", 1}, {"PVLTouchBarWeatherAutoLocation", QVariant()},
          {"PVLTouchBarIconTextOffset", 5}}},
        {"slider", 637, {{"showLeftIconForSlider", true}},
         {{"PVLTouchBarShowLeftIconForSlider", true}, {"PVLTouchBarShowRightIconForSlider", false},
          {"PVLTBDrawKnobWithoutPadding", false}}},
        {"group", 630, {}, {{"PVLKeepGroupOpenWhileSwitchingApps", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap json = savedJson(item(c.type, "{}"), [&](PVLTouchBarTraitsController& e) {
            for (auto it = c.properties.begin(); it != c.properties.end(); ++it)
                e.setProperty(it.key(), it.value());
        });
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            if (!it.value().isValid())
                EXPECT_FALSE(json.contains(it.key())) << it.key().toStdString();
            else
                EXPECT_EQ(json.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
        }
    }
}

TEST_F(LegacyTouchBarTraitsTest, KeysTheEditorDoesNotManageSurviveAndAnEmptyNameClearsTheLabel)
{
    Gesture* g = item(668, R"({"PVLTBWidgetDockOrder1":2,"PVLTouchBarCalendarShowDate":true,)"
                           R"("PVLTouchBarClipboardMaxChars":40,"plugin_var_city":"Oslo","PVLTouchBarButtonName":"Old",)"
                           R"("PVLTouchBarHideWhenNoPlayer":true})");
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
    Gesture* g = item(633, R"({"PVLTouchBarTimeZoneLocation":"Mars/Olympus"})");
    EXPECT_EQ(savedJson(g).value("PVLTouchBarTimeZoneLocation"), "Mars/Olympus");
    const QVariantMap json = savedJson(g, [](PVLTouchBarTraitsController& e) { e.setFieldValue("selectedTimeZone", 4); });
    EXPECT_EQ(json.value("PVLTouchBarTimeZoneLocation"), pvl::PVLData::timeZoneStrings().value(4));
}

TEST_F(LegacyTouchBarTraitsTest, ModifierModes)
{
    // Mode 0 without keys: no condition.
    Gesture* none = item(629, "{}");
    none->setModifierMode(0);
    none->setModifierKeys(0);
    auto editor = open(none);
    EXPECT_EQ(editor->property("modifierMode").toLongLong(), -1);
    EXPECT_FALSE(editor->isFieldEnabled("modifierKeys"));
    editor->saveToGesture(none);
    EXPECT_EQ(none->modifierMode(), 0);
    EXPECT_EQ(none->modifierKeys(), -1);

    // Mode 2 keeps its keys in the alternate field.
    Gesture* two = item(629, "{}");
    two->setModifierMode(2);
    two->setModifierKeysAlternate(0x100000);
    editor = open(two);
    EXPECT_EQ(editor->property("modifierKeys").toLongLong(), 0x100000);
    EXPECT_TRUE(editor->isFieldEnabled("modifierKeys"));
    editor->saveToGesture(two);
    EXPECT_EQ(two->modifierMode(), 2);
    EXPECT_EQ(two->modifierKeys(), -1);
    EXPECT_EQ(two->modifierKeysAlternate(), 0x100000);

    // Mode 3 needs no keys; choosing mode 0 with keys stores them plainly.
    editor->setFieldValue("modifierMode", 3);
    EXPECT_FALSE(editor->isFieldEnabled("modifierKeys"));
    editor->setFieldValue("modifierMode", 0);
    editor->setFieldValue("modifierKeys", "262144");
    editor->saveToGesture(two);
    EXPECT_EQ(two->modifierMode(), 0);
    EXPECT_EQ(two->modifierKeys(), 0x40000);
    EXPECT_FALSE(two->valueForKey("modifierKeysAlternate").isValid());
}

TEST_F(LegacyTouchBarTraitsTest, RowAttributesAndTheAlwaysShowSwitch)
{
    Gesture* g = item(629, "{}");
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
    EXPECT_EQ(g->repeatRate(), 0);
    EXPECT_EQ(g->repeatDelay(), 0.4);
    EXPECT_TRUE(g->trait()->showHud());
    EXPECT_EQ(g->trait()->hudText(), "T");
    EXPECT_EQ(g->trait()->trait(), "Long");

    APP* other = PvlRows::addApp(*context, "com.example.app", {master}, "Example");
    EXPECT_TRUE(open(g, other)->property("hideAlwaysShowButton").toBool());
}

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

    auto button = open(item(629, "{}"));
    button->confirm();
    EXPECT_TRUE(button->hasEnded());
}

TEST_F(LegacyTouchBarTraitsTest, WeatherIconsTenMakeAFileNineKeepTheOld)
{
    Gesture* g = item(651, "{}");
    const QVariantMap json = savedJson(g, [](PVLTouchBarTraitsController& e) {
        for (int i = 0; i < 10; ++i)
            e.setProperty(PVLTouchBarItemWriting::weatherIcons()[i].fieldID, pvlPngOfShade(i));
    });
    EXPECT_TRUE(json.value("PVLTBWeatherWidgetCustomIcons").toBool());
    ASSERT_EQ(g->files().size(), 1);
    PVLFile* file = g->files().first();

    // Opening shows them, and the form loads the same icons.
    auto editor = open(g);
    EXPECT_EQ(editor->property("snowIcon").toByteArray(), pvlPngOfShade(9));
    editor->setProperty("rainIcon", QVariant());
    editor->saveToGesture(g);
    EXPECT_EQ(g->files().first(), file);
    EXPECT_FALSE(pvlItemSettingsOf(g).contains("PVLTBWeatherWidgetCustomIcons"));
}

TEST_F(LegacyTouchBarTraitsTest, TheShellEditorDefaultsItsLaunchAndStoresItBeforeTheItemIsAnnounced)
{
    Gesture* g = item(642, R"({"PVLTouchBarShellScriptString":"date"})");
    g->setDesc("Time");
    g->setGestureConfig("");
    auto editor = open(g);
    EXPECT_EQ(editor->className(), "PVLTouchBarShellScriptController");
    EXPECT_EQ(editor->property("launchCommand"), "/bin/bash");
    EXPECT_EQ(editor->property("launchParameters"), "-c");
    editor->setProperty("shellScript", "echo hi");
    QString seenScript;
    QString seenConfig;
    pvl::ScopedObserver observer = PVLTouchBarItemSettings::observeChanges([&](const QString&) {
        seenScript = pvlItemSettingsOf(g).value("PVLTouchBarShellScriptString").toString();
        seenConfig = g->gestureConfig();
    });
    editor->saveToGesture(g);
    EXPECT_EQ(seenScript, "echo hi");
    EXPECT_EQ(seenConfig, "/bin/bash:::-c");

    // A stored launch of two parts opens as stored.
    g->setGestureConfig("/bin/zsh:::-lc");
    editor = open(g);
    EXPECT_EQ(editor->property("launchCommand"), "/bin/zsh");
    EXPECT_EQ(editor->property("launchParameters"), "-lc");
    EXPECT_EQ(PVLTouchBarTraitsController::touchbarTraitVCClassForGesture(item(639)), "PVLTouchBarTraitsController");
}

TEST_F(LegacyTouchBarTraitsTest, TestRunsGoToTheScriptRunners)
{
    Gesture* shell = item(642, R"({"PVLTouchBarShellScriptString":"date"})");
    auto editor = open(shell);
    scripts.answer = "Current Time: now";
    editor->performAction("runShellScript");
    processEvents();
    EXPECT_EQ(scripts.ran.value(0), "/bin/bash|-c|date|");
    EXPECT_EQ(editor->fieldValue("scriptResult"), "Current Time: now");
    scripts.answer = QVariant();
    editor->performAction("runShellScript");
    processEvents();
    EXPECT_EQ(editor->fieldValue("scriptResult"), "Error/Nothing was returned");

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
    Gesture* g = item(633, R"({"PVLTBWidgetDockOrder1":1})");
    g->setDesc("Clock");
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
    PVLFormTouchBarLoadingBlock::loadingBlock()(current, keyPaths, g);
    EXPECT_EQ(current.value("timeZoneGMT").toDouble(), 5.5);
    EXPECT_EQ(current.value("fontSize").toDouble(), 12);
    EXPECT_EQ(current.value("cornerRadius").toDouble(), 3);
    EXPECT_EQ(current.value("dateTimeFormat"), "HH:mm");
    EXPECT_EQ(current.value("selectedTimeZone").toLongLong(), 6);
    EXPECT_EQ(current.value("itemPlacement").toLongLong(), 2);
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
        const char* scriptEditor;
    };
    const QList<Case> cases = {
        {629, "PVLTouchBarTraitsController", {"gestureName", "fontSize", "showIcons1"}, {"showIcons10", "timeZone"}, nullptr},
        {651, "PVLTouchBarWeatherWidgetTraits", {"autoLocation", "showIcons10", "showIcons19", "resetWeatherIcons"},
         {"showIcons1"}, nullptr},
        {642, "PVLTouchBarRunShellScripTraits", {"updateInterval", "runShellScript"}, {"runScript"}, "PVLFormShellScriptCell"},
        {639, "PVLTouchBarRunScripTraits", {"alwaysRunOnInit", "runScript"}, {}, "PVLFormAppleScriptCell"},
        {633, "PVLTouchBarDateTimeWidgetTraits", {"selectedTimeZone", "timeZone", "dateTimeFormat"}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Gesture* g = item(c.type, R"({"PVLTouchBarShellScriptString":"date"})");
        g->setDesc("Item");
        std::unique_ptr<QDialog> window(PVLTouchBarTraitsController::makeWindow(g, global));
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
            auto* shell = qobject_cast<PVLFormShellScriptCell*>(editor);
            ASSERT_TRUE(shell);
            EXPECT_EQ(shell->scriptTextView()->toPlainText(), "date");
            shell->scriptTextView()->setPlainText("echo edited");
            auto& model = static_cast<PVLTouchBarTraitsController&>(sheet->model());
            EXPECT_EQ(model.property("shellScript"), "echo edited");
            model.saveToGesture(g);
            EXPECT_EQ(pvlItemSettingsOf(g).value("PVLTouchBarShellScriptString"), "echo edited");
        }
        EXPECT_FALSE(sheet->grab().isNull());
    }
}

TEST_F(LegacyTouchBarTraitsTest, ASavedSheetWritesTheRowSavesTheStoreAndRebuildsTheBarLater)
{
    struct Bar : PVLTouchBarRefresh
    {
        QStringList calls;
        void resetTouchBar() override { calls << "reset"; }
        void showTouchbarForCurrentApp() override { calls << "show"; }
        void showTouchbarForCurrentAppForceUpdate(bool f) override { calls << (f ? "show forced" : "show"); }
        void forceUpdate() override {}
    } bar;
    delegate->storeEngines().touchBar = &bar;
    Gesture* g = item(629, "{}");
    ASSERT_TRUE(context->save());
    int ended = 0;
    QWidget parent;
    PVLTouchBarTraitsController::beginSheet(g, global, &parent, [&](int code) { ended = code; });
    auto* sheet = parent.findChild<PVLSheetWindow*>();
    ASSERT_TRUE(sheet);
    sheet->model().setFieldValue("gestureName", "Saved");
    sheet->model().confirm();
    processEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(g->desc(), "Saved");
    EXPECT_FALSE(context->hasChanges());
    advance(0.29);
    EXPECT_TRUE(bar.calls.isEmpty());
    advance(0.02);
    EXPECT_EQ(bar.calls, QStringList({"reset", "show forced"}));
    delegate->storeEngines().touchBar = nullptr;
}

// The Touch Bar form's loading rule: the form values it makes from a trigger row and
// from the row's item settings (JSON from presets, so of any kind), the weather icons
// read from the "Files" folder, and a settings object written by jq.

#include "FormsTestSupport.h"

#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/ConfigDicts/PVLFormTouchBarLoadingBlock.h"

#include "app/PVLColor.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "platform/archive/Archive.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTimeZone>

#include <limits>

namespace {

// Class given to every row that item() makes, so the cases below differ only in the trigger type
// number and the settings.
constexpr qint64 kTouchBarClass = 12;

// Offset expected when the settings name no usable offset. It is taken for the present moment, so
// daylight saving time counts, and the integer division drops part hours: 19800 seconds gives 5,
// not 5.5.
qint64 systemOffsetHours()
{
    return QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::currentDateTimeUtc()) / 3600;
}

// Text expected for buttonColorString when the settings give no usable colour. The colour is a
// dark grey, 0.23 in each channel and opaque, and goes through PVLColor so that the tests do not
// depend on how the text is written.
QString whiteButton()
{
    return PVLColor::stringFromColor(QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f));
}

} // namespace

// Fixture that takes a trigger from a database row to form values. A test makes a row with item(),
// sets further columns or attaches a file, then calls load(), which runs the loading block on
// empty maps and returns what it wrote. Changes to the row must come before load(), because the
// returned values are a snapshot; a test that changes the row afterwards loads it again.
class FormTouchBarLoadingTest : public FormsTest
{
protected:
    // Inserts a trigger of the given type. The settings JSON is not on the row itself but in the
    // bezierPath of a Trait attached to it.
    Gesture* item(qint64 type, const QByteArray& settings = {})
    {
        Gesture* g = PvlRows::addTrigger(*store, global, preset, type, kTouchBarClass);
        // Null, not empty, is the test: the default argument leaves the row without a trait, while
        // broken JSON such as "{not json" still gets one, so the two situations reach the loading
        // block as different rows.
        if (!settings.isNull()) {
            g->setTrait(store->insert<Trait>());
            g->trait()->setBezierPath(settings);
        }
        return g;
    }
    // Runs the block with fresh maps, so a key found in the result was written by this load and
    // cannot be left over from an earlier one.
    PVLFormValues load(Gesture* g)
    {
        PVLFormValues values;
        PVLFormValues keyPaths;
        PVLFormTouchBarLoadingBlock::loadingBlock()(values, keyPaths, g);
        // The block also receives a key path map. Checking it here makes each test that uses
        // load() confirm that nothing is put there.
        EXPECT_TRUE(keyPaths.isEmpty());
        return values;
    }
    // Attaches a file of the "Files" folder under the name with the content.
    void attach(Gesture* g, const QString& name, const QByteArray& content)
    {
        PVLFile* file = store->insert<PVLFile>();
        file->setName(name);
        // The marker in "other" is what makes the row count as a saved file; the icon test later
        // replaces it with "html" and expects no icons.
        file->setOther(PVLFile::persistentSavedFileMarker());
        g->setFiles({file});
        const QString folder = pvl::Paths::applicationSupportDirectory() + "/Files";
        QDir().mkpath(folder);
        QFile out(folder + "/" + name);
        // Names with a slash get a row but no file on disk, so "../outside" cannot overwrite the
        // file that the test places there itself. The name ".." passes this check, but opening a
        // directory for writing fails, so nothing is written for it either.
        if (!name.contains('/') && out.open(QIODevice::WriteOnly))
            out.write(content);
    }
};

TEST_F(FormTouchBarLoadingTest, NoTriggerWritesNothing)
{
    // The map starts with an entry to show that a null trigger leaves existing values alone, which
    // an empty map could not tell apart from clearing them.
    PVLFormValues values{{"kept", 1}};
    PVLFormValues keyPaths;
    PVLFormTouchBarLoadingBlock::loadingBlock()(values, keyPaths, nullptr);
    EXPECT_EQ(values, (PVLFormValues{{"kept", 1}}));
}

// The mode decides which column supplies the keys. With mode 0, modifierKeys 131072 loads as
// 131072 and the alternate 5 is ignored; with mode 2, the 42 in modifierKeys is ignored and the
// alternate 1048576 loads. Mode 0 with keys 0 or -1 counts as no condition and loads -1 for both
// values.
TEST_F(FormTouchBarLoadingTest, TheModifierRule)
{
    struct Case
    {
        qint64 mode, keys, alternate;
        // Both loaded values are written under the plain names modifierMode and modifierKeys,
        // whichever column the keys came from.
        qint64 loadedMode, loadedKeys;
    };
    const Case cases[] = {
        {0, 0, 0, -1, -1}, // no condition: the placeholder choice
        {0, -1, 5, -1, -1},
        {0, 131072, 5, 0, 131072}, // mode 0 keeps its keys in modifierKeys
        {2, 42, 1048576, 2, 1048576}, // modes 1 to 3 in modifierKeysAlternate
        {3, 0, 524288, 3, 524288},
    };
    for (const Case& c : cases) {
        Gesture* g = item(629);
        g->setModifierMode(c.mode);
        g->setModifierKeys(c.keys);
        g->setModifierKeysAlternate(c.alternate);
        const PVLFormValues v = load(g);
        EXPECT_EQ(v.value("modifierMode").toLongLong(), c.loadedMode) << c.mode << " " << c.keys;
        EXPECT_EQ(v.value("modifierKeys").toLongLong(), c.loadedKeys) << c.mode << " " << c.keys;
    }
}

// Covers values that come from the row's own columns, on items without settings, and then the
// types that add or leave out some of them.
TEST_F(FormTouchBarLoadingTest, TheRowValues)
{
    Gesture* g = item(629);
    g->setRepeatRate(0.0005);
    g->setRepeatDelay(0.4);
    g->setDesc("Play");
    g->setIcondata("icon");
    g->setIcondata2("alternate");
    g->setMerge(1);
    PVLFormValues v = load(g);
    EXPECT_EQ(v.value("MainTab"), 1);
    EXPECT_EQ(v.value("triggerType").toLongLong(), 629);
    // repeatEnabled is derived from the rate: 0.0005 gives 0 here and 0.002 gives 1 below. The
    // rate itself loads unchanged in either case.
    EXPECT_EQ(v.value("repeatEnabled"), 0);
    EXPECT_EQ(v.value("repeatRate").toDouble(), 0.0005);
    EXPECT_EQ(v.value("repeatDelay").toDouble(), 0.4);
    EXPECT_EQ(v.value("gestureName"), "Play");
    EXPECT_EQ(v.value("iconData"), QByteArray("icon"));
    EXPECT_EQ(v.value("alternateIconData"), QByteArray("alternate"));
    EXPECT_EQ(v.value("mergeIntoGroup").toLongLong(), 1);
    EXPECT_EQ(v.value("displayOrder").toLongLong(), 0);
    // No column holds this one; 5 is the default when the settings have no icon text offset.
    EXPECT_EQ(v.value("iconTextOffset"), 5);
    // The swipe and separator keys must be missing, not just empty, for a plain button.
    EXPECT_FALSE(v.contains("tbGestureRepeat"));
    EXPECT_FALSE(v.contains("SeparatorBackgroundColor"));

    g->setRepeatRate(0.002);
    // An icon column without data must still load as the form's null object, not as an empty byte
    // array.
    g->setIcondata(QByteArray());
    EXPECT_EQ(load(g).value("repeatEnabled"), 1);
    EXPECT_TRUE(PVLFormIsNullObject(load(g).value("iconData")));

    // A weather widget never loads the alternate icon; a swipe loads its own three values.
    Gesture* weather = item(651);
    weather->setIcondata2("alternate");
    EXPECT_FALSE(load(weather).contains("alternateIconData"));
    Gesture* swipe = item(645);
    // The swipe reads the same columns as a button, repeatRate and modifierKeys among them, but
    // also puts them under its own tbGesture keys.
    swipe->setRepeatRate(3);
    swipe->setModifierKeys(262144);
    swipe->setTriggerOnDown(1);
    v = load(swipe);
    EXPECT_EQ(v.value("tbGestureRepeat").toDouble(), 3);
    EXPECT_EQ(v.value("tbGestureMods").toLongLong(), 262144);
    EXPECT_EQ(v.value("tbGestureGlobal").toLongLong(), 1);
    // A separator's colours.
    Gesture* separator = item(202);
    // The two separator colours sit in columns named for other things: gestureConfig holds the
    // background and additionalInteger, despite its name, holds a colour string for the dark font
    // colour.
    separator->setGestureConfig("1, 2, 3, 4");
    separator->setAdditionalInteger("5, 6, 7, 8");
    v = load(separator);
    EXPECT_EQ(v.value("SeparatorBackgroundColor"), "1, 2, 3, 4");
    EXPECT_EQ(v.value("SeparatorFontColorDark"), "5, 6, 7, 8");
    EXPECT_FALSE(v.contains("SeparatorFontColor"));
}

TEST_F(FormTouchBarLoadingTest, TheDefaultsOfAnItemWithoutSettings)
{
    // Both are set before the first load because the block takes its fallback font size and icon
    // width from the user defaults. Numbers unlike the other defaults show where 15 and 36 came
    // from.
    pvl::UserDefaults::standard().setObject("PVLTouchBarFontSize", 15);
    pvl::UserDefaults::standard().setObject("PVLDefaultTBIconWidth", 36);
    // Without trait, with data that does not parse and with a JSON array: the same.
    for (const QByteArray& settings : {QByteArray(), QByteArray("{not json"), QByteArray("[1, 2]")}) {
        const PVLFormValues v = load(item(629, settings));
        EXPECT_EQ(v.value("appSwitcherWidth"), 400) << settings.constData();
        EXPECT_EQ(v.value("freeSpaceAfter"), 5);
        EXPECT_EQ(v.value("fixedWidth"), 100);
        EXPECT_EQ(v.value("fontSize"), 15);
        // The second line's font size is written for the calendar types below but must not appear
        // for this type.
        EXPECT_FALSE(v.contains("fontSizeLine2"));
        EXPECT_EQ(v.value("iconWidth"), 36);
        EXPECT_EQ(v.value("buttonColorString"), whiteButton());
        EXPECT_EQ(v.value("weatherDay"), 0);
        EXPECT_EQ(v.value("itemPlacement").toLongLong(), 0);
        EXPECT_EQ(v.value("onlyShowIcon"), false);
        EXPECT_EQ(v.value("itemPadding").toDouble(), 0);
        EXPECT_EQ(v.value("scriptSettings"), QVariantMap());
        // Without a stored offset the form shows the system's current one, yet selectedTimeZone
        // stays unwritten.
        EXPECT_EQ(v.value("timeZoneGMT").toLongLong(), systemOffsetHours());
        EXPECT_FALSE(v.contains("dateTimeFormat"));
        EXPECT_FALSE(v.contains("selectedTimeZone"));
        EXPECT_FALSE(v.contains("appSwitcherHideActiveApp"));
    }
    // Font sizes of the calendar widgets and of the clipboard widget.
    for (qint64 type : {658, 659}) {
        // These types have fixed font sizes of 13 and 11; the user default of 15 set above must
        // not replace them.
        const PVLFormValues v = load(item(type));
        EXPECT_EQ(v.value("fontSize"), 13) << type;
        EXPECT_EQ(v.value("fontSizeLine2"), 11) << type;
    }
    EXPECT_EQ(load(item(668)).value("fontSize"), 12);
    // A size in the item's settings wins over the fixed 12 of this type.
    EXPECT_EQ(load(item(668, R"({"PVLTouchBarButtonFontSize": 9})")).value("fontSize").toDouble(), 9);
    // Only the absence of a stored format brings in this default, and only for a type such as the
    // date widget; the 629 items above get no dateTimeFormat at all.
    EXPECT_EQ(load(item(633)).value("dateTimeFormat"), "E hh:mm a");
}

// The offset is stored with 1000 added, so 1002 loads as 2 and 994.5 as -5.5. The value 974 still
// loads as -26, but 970 is out of range and gives the system offset, as does "1002" because it is
// a string. A location name does not change the offset; it loads as an index into the time zone
// list.
TEST_F(FormTouchBarLoadingTest, TheTimeZone)
{
    struct Case
    {
        const char* settings;
        QVariant offset;
        QVariant selected; // invalid: not written
    };
    const qint64 berlin = pvl::PVLData::timeZoneStrings().indexOf("Europe/Berlin");
    // indexOf gives -1 for a name not in the list, and a missing form value converts to 0, so an
    // index above 1 cannot be mistaken for either.
    ASSERT_GT(berlin, 1);
    const Case cases[] = {
        {R"({"PVLTouchBarDateWidgetTimeZone": 1002})", 2.0, {}},
        {R"({"PVLTouchBarDateWidgetTimeZone": 1000})", 0.0, {}},
        {R"({"PVLTouchBarDateWidgetTimeZone": 994.5})", -5.5, {}},
        {R"({"PVLTouchBarDateWidgetTimeZone": 974})", -26.0, {}},
        {R"({"PVLTouchBarDateWidgetTimeZone": 970})", systemOffsetHours(), {}},
        {R"({"PVLTouchBarDateWidgetTimeZone": "1002"})", systemOffsetHours(), {}},
        {R"({"PVLTouchBarTimeZoneLocation": "Europe/Berlin"})", systemOffsetHours(), berlin},
        {R"({"PVLTouchBarTimeZoneLocation": "Mars/Olympus_Mons"})", systemOffsetHours(),
         PVLFormTouchBarLoadingBlock::kNotFound},
        {R"({"PVLTouchBarTimeZoneLocation": 3})", systemOffsetHours(), {}},
    };
    for (const Case& c : cases) {
        const PVLFormValues v = load(item(633, c.settings));
        EXPECT_EQ(v.value("timeZoneGMT").toDouble(), c.offset.toDouble()) << c.settings;
        EXPECT_EQ(v.value("selectedTimeZone").toLongLong(), c.selected.toLongLong()) << c.settings;
        // Needed beside the comparison above: a missing key and an invalid expected value both
        // convert to 0, so only this check tells "not written" from "written as 0".
        EXPECT_EQ(v.contains("selectedTimeZone"), c.selected.isValid()) << c.settings;
    }
}

TEST_F(FormTouchBarLoadingTest, TheScriptAndPluginValues)
{
    // With no shell script string, the shell settings fall back to the AppleScript string. The
    // config comes from the row's gestureConfig, which is unset here and so loads as an empty
    // string.
    PVLFormValues v = load(item(642, R"({"PVLTouchBarAppleScriptString": "echo old", "PVLScriptType": 1})"));
    EXPECT_EQ(v.value("shellScriptSettings"),
              (QVariantMap{{"PVLTouchBarShellScriptString", "echo old"}, {"PVLTouchBarShellScriptConfig", ""}}));
    EXPECT_EQ(v.value("scriptSettings"),
              (QVariantMap{{"PVLTouchBarAppleScriptString", "echo old"}, {"PVLScriptType", 1}}));
    // When both strings are present the shell one wins, so "x" must not show up.
    Gesture* shell = item(642, R"({"PVLTouchBarShellScriptString": "date", "PVLTouchBarAppleScriptString": "x"})");
    shell->setGestureConfig("/bin/bash:::-c");
    EXPECT_EQ(
        load(shell).value("shellScriptSettings"),
        (QVariantMap{{"PVLTouchBarShellScriptString", "date"}, {"PVLTouchBarShellScriptConfig", "/bin/bash:::-c"}}));
    EXPECT_FALSE(load(item(639)).contains("shellScriptSettings"));

    // Settings whose key starts with plugin_var_ are copied under the same key with their kind
    // kept, here a string and a list. This holds for the plug-in type; the 629 button with the
    // same setting gets nothing.
    v = load(item(657, R"({"plugin_var_city": "Oslo", "plugin_var_units": [1, 2], "other": 1})"));
    EXPECT_EQ(v.value("plugin_var_city"), "Oslo");
    EXPECT_EQ(v.value("plugin_var_units"), (QVariantList{1, 2}));
    EXPECT_FALSE(v.contains("other"));
    EXPECT_FALSE(load(item(629, R"({"plugin_var_city": "Oslo"})")).contains("plugin_var_city"));
}

TEST_F(FormTouchBarLoadingTest, WeatherIconsComeOnlyFromTheFilesFolder)
{
    // Archive keys become form keys: "clear-day" loads as clearDayIcon. The snow entry is a string
    // instead of bytes and must be skipped without losing the other icons; fog is not in the
    // archive at all.
    const QVariantMap icons{
        {"clear-day", QByteArray("sun")}, {"rain", QByteArray("drops")}, {"snow", "not image data"}};
    const QByteArray archive = pvl::Archive::archivedDataWithRootObject(icons);
    // An empty archive would let the "no icons" checks below pass for the wrong reason.
    ASSERT_FALSE(archive.isEmpty());

    Gesture* g = item(651);
    attach(g, "icons-1", archive);
    PVLFormValues v = load(g);
    EXPECT_EQ(v.value("clearDayIcon"), QByteArray("sun"));
    EXPECT_EQ(v.value("rainIcon"), QByteArray("drops"));
    EXPECT_FALSE(v.contains("snowIcon"));
    EXPECT_FALSE(v.contains("fogIcon"));

    // A name that leaves the folder, a file that is not there, content that is no archive
    // or no dictionary, and a file that is not a saved file: no icons.
    const QString outside = pvl::Paths::applicationSupportDirectory() + "/outside";
    // This file holds a valid archive, so following "../outside" out of the folder would load
    // clearDayIcon and fail the test.
    QFile out(outside);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(archive);
    // Closing flushes the bytes to disk before the cases below try to read them.
    out.close();
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    // The first three names do not lead to a file inside the folder. The last two do, but "plain"
    // cannot be unarchived and "list" unarchives to a list where a dictionary is needed.
    for (const Case& c : {Case{"../outside", archive}, Case{"..", archive}, Case{"missing/icons", archive},
                          Case{"plain", "not an archive"},
                          Case{"list", pvl::Archive::archivedDataWithRootObject(QVariantList{QByteArray("sun")})}}) {
        Gesture* w = item(651);
        attach(w, c.name, c.content);
        EXPECT_FALSE(load(w).contains("clearDayIcon")) << c.name;
    }
    Gesture* other = item(651);
    attach(other, "icons-2", archive);
    // Only the marker changes; the file on disk stays a good archive, so the marker alone must
    // stop the load.
    other->files().first()->setOther("html");
    EXPECT_FALSE(load(other).contains("clearDayIcon"));
    // Only the weather widget reads them.
    Gesture* button = item(629);
    attach(button, "icons-3", archive);
    EXPECT_FALSE(load(button).contains("clearDayIcon"));
}

// A settings object written by jq with every key the form reads, some of the wrong kind.
TEST_F(FormTouchBarLoadingTest, ASettingsObjectWrittenByJqLoadsIntoTheFormValues)
{
    // jq's object syntax allows keys without quotes. Wrong kinds are mixed in on purpose, such as
    // "wide" for a width and an array for a colour, to show that one bad value falls back or is
    // left out while its neighbours still load.
    const QString filter = R"({
        PVLTBAppSwitcherHideActiveApp: true, PVLTBWidgetWidth: "wide", PVLTouchBarFreeSpaceAfterButton: 8,
        PVLTouchBarIconTextOffset: 3, PVLTouchBarButtonFontSizeLine2: 10, PVLTouchBarButtonFontSize: 16,
        PVLTouchBarItemIconWidth: 40, PVLTouchBarItemIconHeight: "tall", PVLTouchBarWeatherFormat: "{temp}",
        PVLTBWidgetDockOrder1: 2, PVLTBWidgetDockItemsToShow: "Mail, Files", PVLTBWidgetDockHideRunning: true,
        PVLTBWidgetDockHideQuit: "no", PVLTBWidgetDockHideFolders: false,
        PVLTouchBarClipboardManagerShowNormalItems: 10, PVLTouchBarClipboardManagerShowFavoriteItemsLast: 1,
        PVLTouchBarClipboardManagerMovePastedToFront: true, PVLTouchBarClipboardManagerRestoreContent: false,
        PVLTouchBarClipboardManagerShowFavoriteItems: 4, PVLTouchBarClipboardDefaultPasteOption: 2,
        PVLTouchBarClipboardMaxChars: 40,
        PVLTouchBarCalendarDefaultApp: 1, PVLTouchBarReminderDefaultApp: 2, PVLTouchBarCalendarDisplayFormat: "{eventTitle}",
        PVLTouchBarCalendarShowDate: true, PVLTouchBarCalendarUseCalendarColor: true, PVLTouchBarCalendarTimeFormat: "HH:mm",
        PVLTouchBarCalendarDateFormat: "dd.MM", PVLTouchBarCalendarItemsToShow: 3, PVLTouchBarCalendarShowNextEvent: 1000,
        PVLTouchBarCalendarOnlyCalendarsWithNames: "Work", PVLTouchBarCalendarShowNextEventAlways: true,
        PVLTouchBarCalendarTodayView: false, PVLTouchBarCalendarShowStatus: true,
        PVLTouchBarCalendarWeekendHighlightColor: "1, 2, 3, 255", PVLTouchBarCalendarTodayHighlightColor: 7,
        PVLTouchBarAppleScriptString: "return 1", PVLTouchBarShellScriptString: "date",
        PVLTouchBarWeatherAutoLocation: true, PVLTouchBarDateFormat: "HH:mm", PVLTouchBarDateWidgetTimeZone: 1003,
        PVLTouchBarFavoriteEmoji: "x", PVLTouchBarButtonColor: [1, 2, 3], PVLTouchBarAlternateBackgroundColor: "4, 5, 6, 255",
        PVLTouchBarApplyCornerRadiusTo: 1, PVLTouchBarWeatherDay: -1, PVLTouchBarTimeZoneLocation: "Europe/Berlin",
        PVLTouchBarButtonCornerRadius: 4, PVLTouchBarButtonWidth: 120, PVLTouchBarButtonUseFixedWidth: true,
        PVLTouchBarFontColor: "9, 9, 9, 255", PVLTouchBarFontColorAlternate: null, PVLTouchBarWeatherLatLon: "59.9,10.7",
        PVLTouchBarLongPressActionName: "Hold", PVLTouchBarColorRegex: "^a", PVLTouchBarLine1Format: "{title}",
        PVLTouchBarLine2Format: "{artist}", PVLTouchBarLine1MaxChars: 25, PVLTouchBarLine2MaxChars: "many",
        PVLTouchBarOnlyShowIcon: true, PVLTouchBarItemPlacement: 2, PVLTouchBarItemPadding: 1.5,
        PVLTouchBarAppleScriptUsePath: true, PVLTouchBarAppleScriptPath: "/tmp/a.scpt", PVLScriptType: 1,
        PVLTouchBarScriptUpdateInterval: "often", PVLTouchBarAlwaysShowButton: true, PVLTouchBarBatteryHideOnCharging: 1,
        PVLTouchBarDefaultPlayer: 2, PVLTouchBarButtonTextAlignment: 3, PVLTouchBarWeatherUnit: 2,
        PVLTouchBarBringPlayerToFront: 1, PVLTouchBarHideWhenNoPlayer: true, PVLTouchBarHideCover: 1,
        PVLTouchBarHideWhenPaused: 1, PVLTouchBarHideRecentlyUsedEmoji: true, PVLTouchBarEmojiHideBackButton: true,
        PVLTouchBarAppleScriptStringRunOnInit: true, PVLTouchBarShowLeftIconForSlider: true,
        PVLTouchBarShowRightIconForSlider: "yes", PVLTouchBarSliderTriggerPercentage: 12.5,
        PVLTouchBarSliderDrawKnobIconWhite: true, PVLTouchBarSliderDrawKnobBackground: false,
        PVLTBDrawKnobWithoutPadding: 1, PVLTouchBarShowRemainingBatteryTime: true, PVLTouchBarHideBatteryIcon: true,
        PVLTouchBarShowBatteryPercentage: true, PVLKeepGroupOpenWhileSwitchingApps: true,
        plugin_var_city: "Oslo"
    })";
    QProcess jq;
    // With -n jq reads no input and just evaluates the filter; -c prints the object on one line.
    jq.start("jq", {"-n", "-c", filter});
    // Fails both when jq cannot be started and when it takes longer than 30 seconds.
    ASSERT_TRUE(jq.waitForFinished(30000)) << "jq is listed in scripts/common.sh";
    ASSERT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    const QByteArray json = jq.readAllStandardOutput();

    // Expected selectedTimeZone for the location in the settings. It loads together with the
    // offset, where 1003 becomes 3.0.
    const qint64 berlin = pvl::PVLData::timeZoneStrings().indexOf("Europe/Berlin");
    // Values every type loads (the date widget here).
    const PVLFormValues expected{
        {"appSwitcherHideActiveApp", true},
        {"appSwitcherWidth", 400}, // "wide": the default
        {"freeSpaceAfter", 8},
        {"iconTextOffset", 3},
        {"fontSize", 16},
        {"iconWidth", 40},
        {"weatherDisplayFormat", "{temp}"},
        {"dockOrder1", 2},
        {"dockAppNames", "Mail, Files"},
        {"dockHideRunning", true},
        {"dockHideFolders", false},
        {"autoLocation", true},
        {"dateTimeFormat", "HH:mm"},
        {"timeZoneGMT", 3.0},
        {"favoriteEmoji", "x"},
        {"buttonColorString", whiteButton()}, // an array: the default
        {"buttonColor2String", "4, 5, 6, 255"},
        {"applyCornerRadiusTo", 1},
        {"weatherDay", -1},
        {"selectedTimeZone", berlin},
        {"cornerRadius", 4},
        {"fixedWidth", 120},
        {"useFixedWidth", true},
        {"fontColor", "9, 9, 9, 255"},
        {"latitudeLongitude", "59.9,10.7"},
        {"namedTriggerName", "Hold"},
        {"regex", "^a"},
        {"line1Format", "{title}"},
        {"line2Format", "{artist}"},
        {"line1MaxChars", 25},
        {"onlyShowIcon", true},
        {"itemPlacement", 2},
        {"itemPadding", 1.5},
        {"scriptSettings",
         QVariantMap{{"PVLTouchBarAppleScriptUsePath", true},
                     {"PVLTouchBarAppleScriptPath", "/tmp/a.scpt"},
                     {"PVLScriptType", 1},
                     {"PVLTouchBarAppleScriptString", "return 1"}}},
        {"updateInterval", 0.0}, // "often": 0
        {"alwaysShow", true},
        {"hideWhileCharging", true},
        {"defaultPlayer", 2},
        {"textAlignment", 3},
        {"alwaysRunOnInit", true},
        {"showLeftIconForSlider", true},
        {"showRightIconForSlider", false}, // "yes": false
        {"slideTriggerPercentage", 12.5},
        {"drawKnobIconWhite", true},
        {"drawKnobBackground", false},
        {"doNotDrawKnobWithPadding", 1.0},
        {"showRemainingBatteryTimeB", true},
        {"hideBatteryIcon", true},
        {"showBatteryPercentageB", true},
        {"keepGroupOpen", true},
    };
    // Two reasons for a missing key. dockHideQuit, fontColorAlternate and line2MaxChars have
    // settings of the wrong kind ("no", null and "many"); the other five have good settings, but
    // they belong to types other than the date widget.
    const QStringList absent{"dockHideQuit",     "fontColorAlternate", "line2MaxChars", "useFahrenheit",
                             "hideRecentlyUsed", "normalItems",        "displayFormat", "plugin_var_city"};
    // Numbers and booleans compare by value, so a loaded 8.0 matches an expected 8 and a loaded 1
    // matches true. A key that was not loaded is an invalid QVariant, which is neither, so it does
    // not pass for an expected false or 0.
    const auto same = [](const QVariant& a, const QVariant& b) {
        if (PVLFormIsNumber(a) || a.typeId() == QMetaType::Bool)
            return (PVLFormIsNumber(b) || b.typeId() == QMetaType::Bool) && a.toDouble() == b.toDouble();
        return a == b;
    };
    // Looks only at the wanted keys and ignores extra ones, which is why keys that must be missing
    // are tested separately.
    const auto check = [&](const PVLFormValues& loaded, const PVLFormValues& want, const char* what) {
        for (auto it = want.begin(); it != want.end(); ++it)
            EXPECT_TRUE(same(loaded.value(it.key()), it.value()))
                << what << " " << it.key().toStdString() << ": " << loaded.value(it.key()).toString().toStdString();
    };
    // The loads from here on share this one JSON object, so differences between their results come
    // from the type number alone.
    const PVLFormValues date = load(item(633, json));
    check(date, expected, "633");
    for (const QString& id : absent)
        EXPECT_FALSE(date.contains(id)) << id.toStdString();

    // Per type: the calendar, clipboard, shell, weather, now-playing, emoji and plug-in values.
    check(load(item(658, json)),
          {{"fontSize", 16},
           {"fontSizeLine2", 10},
           {"defaultCalendarApp", 1},
           {"defaultReminderApp", 2},
           {"displayFormat", "{eventTitle}"},
           {"showDate", true},
           {"useCalendarColor", true},
           {"calTimeFormat", "HH:mm"},
           {"calDateFormat", "dd.MM"},
           {"calendarItemsToShow", 3},
           {"showNextEvent", 1000},
           {"calNames", "Work"},
           {"showNextEventEvenIf", true},
           {"openTodayView", false},
           {"showEventStatus", true},
           {"weekendHighlightColor", "1, 2, 3, 255"}},
          "658");
    // The highlight colour for today is the number 7 in the settings, not a string, so it is left
    // out while the weekend colour loads.
    EXPECT_FALSE(load(item(658, json)).contains("todayHighlightColor"));
    // The font size of 16 from the settings replaces this type's own default of 12.
    check(load(item(668, json)),
          {{"normalItems", 10},
           {"showFavoritesAt", 1},
           {"movePastedToFront", true},
           {"restorePreviousClipboardContentAfterPasting", false},
           {"favoriteItems", 4},
           {"defaultPasteAction", 2},
           {"numberOfCharsPerLine", 40},
           {"fontSize", 16}},
          "668");
    // The settings hold both script strings; "date" is the shell one and is preferred to "return
    // 1". The config is empty because this row has no gestureConfig.
    check(load(item(642, json)),
          {{"shellScriptSettings",
            QVariantMap{{"PVLTouchBarShellScriptString", "date"}, {"PVLTouchBarShellScriptConfig", ""}}}},
          "642");
    // The unit must load as the number 2. A value reduced to true would compare as 1 and fail.
    check(load(item(651, json)), {{"useFahrenheit", 2}}, "651");
    check(load(item(652, json)),
          {{"bringPlayerToFront", 1}, {"hideWhenNoPlayer", true}, {"hideCover", 1}, {"hideWhenPaused", 1}}, "652");
    // hideScrollbackButton is fed by the setting PVLTouchBarEmojiHideBackButton, so the form key
    // cannot be derived from the setting's name.
    check(load(item(640, json)), {{"hideRecentlyUsed", true}, {"hideScrollbackButton", true}}, "640");
    check(load(item(657, json)), {{"plugin_var_city", "Oslo"}}, "657");
}

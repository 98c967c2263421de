// The Touch Bar form's save rule and type rule, from values dictionaries and through the
// form service with the real form: the trigger's attributes, the item settings (JSON),
// the weather icon file, the seeds of a new type, the deferred refreshes on the virtual
// clock, and the five widget groups.

#include "FormsTestSupport.h"
#include "PvlTouchBarItems.h"

#include "app/PivolanAppDelegate.h"
#include "model/PVLData.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/archive/Archive.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "preferences/ConfigDicts/PVLConfigDicts.h"
#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/ConfigDicts/PVLFormTouchBarLoadingBlock.h"
#include "preferences/ConfigDicts/PVLFormTouchBarSaveBlock.h"
#include "preferences/ConfigDicts/PVLFormTouchBarWidgetGroups.h"
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"
#include "touchbar/PVLTouchBarItemSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// Item class number that item() gives to each trigger it makes. The type numbers in the tables
// below, such as 629 or 651, are the separate gesture type within that class.
constexpr qint64 kTouchBarClass = 12;

// Stands in for the bar behind the store engines and logs its calls in order, so a test can check
// both which refreshes ran and that the reset came before the show.
class FakeTouchBar : public PVLTouchBarRefresh
{
public:
    QStringList calls;
    void resetTouchBar() override { calls << "reset"; }
    void showTouchbarForCurrentApp() override { calls << "show"; }
    // The flag decides the logged word: true gives "show forced", while false gives the same
    // "show" as the plain call. A test that expects "show forced" therefore also proves that the
    // flag was passed as true.
    void showTouchbarForCurrentAppForceUpdate(bool force) override { calls << (force ? "show forced" : "show"); }
    void forceUpdate() override { calls << "force"; }
};

// Puts a settings text straight into the trait's bezierPath, where the item settings are kept,
// without going through the save rule. It replaces the whole text, so keys from an earlier call
// are gone afterwards.
void setJson(Gesture* g, const QByteArray& json)
{
    // A trigger without a trait gets one first, inserted into the trigger's own context so that
    // both objects belong to the same object graph. Without this step the write below would go
    // through a null pointer.
    if (!g->trait())
        g->setTrait(g->managedObjectContext()->insert<Trait>());
    g->trait()->setBezierPath(json);
}

// Builds the form values for the first count weather icons. Each picture gets its own shade, so a
// swapped or repeated icon shows up on reading back: shade 10 gives shades 10 to 19. The count
// must not exceed the length of the icon table, because the index is not checked. A count of 9
// leaves out the tenth icon.
PVLFormValues tenIcons(int shade, int count = 10)
{
    PVLFormValues values;
    const auto& icons = PVLTouchBarItemWriting::weatherIcons();
    for (int i = 0; i < count; ++i)
        values.insert(QLatin1String(icons[i].fieldID), pvlPngOfShade(shade + i));
    return values;
}

} // namespace

class FormTouchBarSaveTest : public FormsTest
{
protected:
    void SetUp() override
    {
        // The order matters here: the base fixture comes first, then the delegate, because its
        // store engines must exist before they can point at the fake bar.
        FormsTest::SetUp();
        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->storeEngines().touchBar = &bar;
        PVLRegisterConfigDicts();
        // The refresh callbacks live in shared state and capture this fixture. They replace the
        // real list refreshes with log entries, "level3" for the first and "outline" for the
        // second, and TearDown must put the defaults back before the fixture is gone.
        PVLFormTouchBarSaveBlock::listRefresh() = {[this](PVLRootPreferencesWC*) { refreshes << "level3"; },
                                                   [this](PVLRootPreferencesWC*) { refreshes << "outline"; }};
        // Known default icon sizes for the case where the form sends a width of 0, which expects
        // 36. Width and height differ so that reading the wrong default would be noticed.
        defaults->setObject("PVLDefaultTBIconWidth", 36);
        defaults->setObject("PVLDefaultTBIconHeight", 22);
    }
    void TearDown() override
    {
        // Shared callbacks and form parts outlive a single test, so they are reset here. Left in
        // place, the recording callbacks would write to the list of a destroyed fixture in a later
        // test.
        PVLFormTouchBarSaveBlock::listRefresh() = PVLFormTouchBarSaveBlock::defaultListRefresh();
        PVLTouchBarFormParts::shared() = PVLTouchBarFormParts();
        // The engines hold the address of a fixture member, so the link is cut while the delegate
        // still exists. After the reset there would be no engines left to clear.
        delegate->storeEngines().touchBar = nullptr;
        delegate.reset();
        FormsTest::TearDown();
    }
    Gesture* item(qint64 type)
    {
        Gesture* g = addTrigger(type, kTouchBarClass);
        // A fresh identifier per item, since the change announcement names the item by it and a
        // test compares the two. Two items with the same identifier could not be told apart there.
        g->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        return g;
    }
    // Runs one save on a new item of the given type and returns the settings object it left
    // behind. The optional stored text is written first, so a case can show which old keys
    // survive, change or disappear. The values are taken by value, which keeps the caller's table
    // row as it was.
    QVariantMap saved(qint64 type, PVLFormValues values, const QByteArray& stored = {})
    {
        Gesture* g = item(type);
        if (!stored.isEmpty())
            setJson(g, stored);
        // EXPECT is used because the ASSERT macros return without a value and so need a void
        // function. After a failed save the settings are still read and compared.
        EXPECT_TRUE(PVLFormTouchBarSaveBlock::save(values, g));
        return pvlItemSettingsOf(g);
    }

    std::unique_ptr<PivolanAppDelegate> delegate;
    FakeTouchBar bar;
    QStringList refreshes;
};

// ---- table G ----------------------------------------------------------------------------------

TEST_F(FormTouchBarSaveTest, FieldsOfTableGGoToTheTriggersAttributes)
{
    // One row of the attribute table. The before function runs ahead of the save and plants old
    // values, which is how a row proves that an attribute was cleared or kept rather than simply
    // never set.
    struct Case
    {
        const char* name;
        PVLFormValues values;
        std::function<void(Gesture*)> before;
        QMap<QString, QVariant> expected; // attribute -> value (invalid: nil)
    };
    // The modifier rows show where the keys go. Mode 0 puts them in modifierKeys and clears the
    // alternate. Mode 2 puts them in modifierKeysAlternate and sets modifierKeys to -1. Mode -1 is
    // stored as mode 0 with keys -1 and no alternate, even if keys were sent. Mode 2 without a
    // keys value leaves modifierKeys at 0x80000. When bar gesture fields come along they win:
    // modifierKeys 4 and tbGestureMods 8 end as 8, and the repeat rate becomes 1.0 instead of 0.2.
    const QList<Case> cases = {
        {"type as number", {{"triggerType", 651}}, {}, {{"gestureType", 651}}},
        {"type from a catalogue entry", {{"triggerType", QVariantMap{{"tag", 657}}}}, {}, {{"gestureType", 657}}},
        {"mode -1 with keys",
         {{"modifierMode", -1}, {"modifierKeys", 0x100000}},
         [](Gesture* g) { g->setModifierKeysAlternate(0x20000); },
         {{"modifierMode", 0}, {"modifierKeys", -1}, {"modifierKeysAlternate", QVariant()}}},
        {"mode 0",
         {{"modifierMode", 0}, {"modifierKeys", 0x40000}},
         [](Gesture* g) { g->setModifierKeysAlternate(1); },
         {{"modifierMode", 0}, {"modifierKeys", 0x40000}, {"modifierKeysAlternate", QVariant()}}},
        {"mode 2",
         {{"modifierMode", 2}, {"modifierKeys", 0x100000}},
         {},
         {{"modifierMode", 2}, {"modifierKeys", -1}, {"modifierKeysAlternate", 0x100000}}},
        {"mode 2 without keys keeps them",
         {{"modifierMode", 2}},
         [](Gesture* g) { g->setModifierKeys(0x80000); },
         {{"modifierMode", 2}, {"modifierKeys", 0x80000}}},
        {"separator colours",
         {{"SeparatorBackgroundColor", "1, 2, 3"},
          {"SeparatorFontColor", "4, 5, 6"},
          {"SeparatorBackgroundColorDark", "7, 8, 9"},
          {"SeparatorFontColorDark", "10, 11, 12"}},
         {},
         {{"gestureConfig", "1, 2, 3"},
          {"additionalString", "4, 5, 6"},
          {"additionalActionString", "7, 8, 9"},
          {"additionalInteger", "10, 11, 12"}}},
        {"empty name", {{"gestureName", ""}}, [](Gesture* g) { g->setDesc("Old"); }, {{"desc", ""}}},
        {"cleared icon",
         {{"iconData", PVLFormNullObject()}, {"knobIconData", QByteArray("k")}},
         [](Gesture* g) { g->setIcondata("old"); },
         {{"icondata", QVariant()}, {"icondata3", QByteArray("k")}}},
        {"repeat on",
         {{"repeatEnabled", 1}, {"repeatRate", 0.2}, {"repeatDelay", 0.5}},
         {},
         {{"repeatRate", 0.2}, {"repeatDelay", 0.5}}},
        {"repeat off",
         {{"repeatEnabled", 0}, {"repeatRate", 0.2}, {"repeatDelay", 0.5}},
         {},
         {{"repeatRate", 0.0}, {"repeatDelay", 0.0}}},
        {"bar gestures win",
         {{"repeatRate", 0.2},
          {"tbGestureRepeat", 1},
          {"modifierMode", 0},
          {"modifierKeys", 4},
          {"tbGestureMods", 8},
          {"tbGestureGlobal", 1}},
         {},
         {{"repeatRate", 1.0}, {"modifierKeys", 8}, {"triggerOnDown", 1}}},
        {"wrong kinds are skipped",
         {{"triggerType", "x"}, {"gestureName", 5}, {"displayOrder", "3"}},
         [](Gesture* g) { g->setDesc("Kept"); },
         {{"gestureType", 629}, {"desc", "Kept"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new trigger for each row, starting at type 629, so nothing written by one row can
        // satisfy the next. The row about wrong kinds relies on this start value, because it
        // expects the type to stay 629.
        Gesture* g = item(629);
        if (c.before)
            c.before(g);
        PVLFormValues values = c.values;
        ASSERT_TRUE(PVLFormTouchBarSaveBlock::save(values, g));
        // Attributes are read by name and compared as text, so a plain int and a 64-bit value of
        // 651 match, and 0.0 matches "0". An invalid expected value asks for nil instead.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            const QVariant actual = g->valueForKey(it.key());
            if (!it.value().isValid())
                EXPECT_FALSE(actual.isValid()) << it.key().toStdString();
            else
                EXPECT_EQ(actual.toString(), it.value().toString()) << it.key().toStdString();
        }
    }
}

TEST_F(FormTouchBarSaveTest, WithoutATriggerNothingIsSaved)
{
    PVLFormValues values{{"gestureName", "x"}};
    EXPECT_FALSE(PVLFormTouchBarSaveBlock::save(values, nullptr));
    // One second is well past the 0.3 s rebuild delay. The empty log then proves that the refused
    // save did not queue a rebuild either, which would otherwise appear only later.
    advance(1);
    EXPECT_TRUE(bar.calls.isEmpty());
}

// ---- table J and the per-type keys ------------------------------------------------------------

TEST_F(FormTouchBarSaveTest, FieldsGoToTheirSettingsKeysByType)
{
    // One row of the settings table. The stored text is what the item held before the save, and an
    // empty one means the item starts without settings.
    struct Case
    {
        const char* name;
        qint64 type;
        PVLFormValues values;
        QByteArray stored;
        QVariantMap expected; // key -> value; invalid value: key absent
    };
    // The expected zone name comes from the same list and the same index 5 that the form value
    // selectedTimeZone uses, so the row does not depend on which zone stands at that place.
    const QString zone = pvl::PVLData::timeZoneStrings().value(5);
    // Zero and empty input is treated per key. An empty name removes the label key, an icon width
    // of 0 becomes the default 36, and an app switcher width of 0 leaves the stored 321 alone. The
    // GMT offset is stored with 1000 added, so -5 becomes 995 and 5.5 becomes 1005.5. Empty script
    // settings for the slider turn a stored use-path flag of 1 into 0. Keys of another type's
    // widget are left out, and stored keys the form does not manage are carried over.
    const QList<Case> cases = {
        {"name", 629, {{"gestureName", "Hi"}}, {}, {{"PVLTouchBarButtonName", "Hi"}}},
        {"empty name clears the label",
         629,
         {{"gestureName", ""}},
         R"({"PVLTouchBarButtonName":"Old"})",
         {{"PVLTouchBarButtonName", QVariant()}}},
        {"icon width 0 takes the default",
         629,
         {{"iconWidth", 0}, {"iconHeight", 30.5}},
         {},
         {{"PVLTouchBarItemIconWidth", 36}, {"PVLTouchBarItemIconHeight", 30.5}}},
        {"app switcher width 0 leaves it",
         635,
         {{"appSwitcherWidth", 0}},
         R"({"PVLTBWidgetWidth":321})",
         {{"PVLTBWidgetWidth", 321}}},
        {"app switcher width", 635, {{"appSwitcherWidth", 250}}, {}, {{"PVLTBWidgetWidth", 250}}},
        {"colours and common keys",
         629,
         {{"buttonColorString", "1.000000, 2.000000, 3.000000, 255.000000"},
          {"fontColor", "9, 9, 9"},
          {"cornerRadius", 4},
          {"freeSpaceAfter", 7},
          {"regex", "ok"},
          {"itemPadding", 2}},
         {},
         {{"PVLTouchBarButtonColor", "1.000000, 2.000000, 3.000000, 255.000000"},
          {"PVLTouchBarFontColor", "9, 9, 9"},
          {"PVLTouchBarButtonCornerRadius", 4},
          {"PVLTouchBarFreeSpaceAfterButton", 7},
          {"PVLTouchBarColorRegex", "ok"},
          {"PVLTouchBarItemPadding", 2}}},
        {"date widget west", 633, {{"timeZoneGMT", -5}}, {}, {{"PVLTouchBarDateWidgetTimeZone", 995}}},
        {"date widget half hour", 633, {{"timeZoneGMT", 5.5}}, {}, {{"PVLTouchBarDateWidgetTimeZone", 1005.5}}},
        {"date widget zone",
         633,
         {{"selectedTimeZone", 5}, {"dateTimeFormat", "HH:mm"}},
         {},
         {{"PVLTouchBarTimeZoneLocation", zone}, {"PVLTouchBarDateFormat", "HH:mm"}}},
        {"a zone outside the list leaves the key",
         633,
         {{"selectedTimeZone", 99999}},
         R"({"PVLTouchBarTimeZoneLocation":"Mars/Olympus"})",
         {{"PVLTouchBarTimeZoneLocation", "Mars/Olympus"}}},
        {"date keys only for the date widget",
         629,
         {{"timeZoneGMT", 3}, {"selectedTimeZone", 5}},
         {},
         {{"PVLTouchBarDateWidgetTimeZone", QVariant()}, {"PVLTouchBarTimeZoneLocation", QVariant()}}},
        {"script widget from a file",
         639,
         {{"scriptSettings",
           QVariantMap{{"PVLTouchBarAppleScriptUsePath", true},
                       {"PVLTouchBarAppleScriptPath", "/a"},
                       {"PVLScriptType", 1},
                       {"PVLTouchBarAppleScriptString", "s"}}},
          {"updateInterval", 5}},
         {},
         {{"PVLTouchBarAppleScriptUsePath", 1},
          {"PVLTouchBarAppleScriptPath", "/a"},
          {"PVLScriptType", 1},
          {"PVLTouchBarAppleScriptString", "s"},
          {"PVLTouchBarScriptUpdateInterval", 5}}},
        {"script slider inline",
         638,
         {{"scriptSettings", QVariantMap{}}},
         R"({"PVLTouchBarAppleScriptUsePath":1})",
         {{"PVLTouchBarAppleScriptUsePath", 0}}},
        {"group", 630, {{"keepGroupOpen", true}}, {}, {{"PVLKeepGroupOpenWhileSwitchingApps", true}}},
        {"clipboard",
         668,
         {{"normalItems", 10}, {"movePastedToFront", true}},
         {},
         {{"PVLTouchBarClipboardManagerShowNormalItems", 10}, {"PVLTouchBarClipboardManagerMovePastedToFront", true}}},
        {"calendar",
         659,
         {{"showDate", true}, {"calNames", "Work"}},
         {},
         {{"PVLTouchBarCalendarShowDate", true}, {"PVLTouchBarCalendarOnlyCalendarsWithNames", "Work"}}},
        {"now playing",
         652,
         {{"line1Format", "{title}"}, {"line1MaxChars", 25}},
         {},
         {{"PVLTouchBarLine1Format", "{title}"}, {"PVLTouchBarLine1MaxChars", 25}}},
        {"slider",
         636,
         {{"showLeftIconForSlider", true}, {"doNotDrawKnobWithPadding", false}},
         {},
         {{"PVLTouchBarShowLeftIconForSlider", true}, {"PVLTBDrawKnobWithoutPadding", false}}},
        {"slider keys not for a button",
         629,
         {{"showLeftIconForSlider", true}},
         {},
         {{"PVLTouchBarShowLeftIconForSlider", QVariant()}}},
        {"plug-in values", 657, {{"plugin_var_city", "Oslo"}}, {}, {{"plugin_var_city", "Oslo"}}},
        {"weather",
         651,
         {{"useFahrenheit", 1}, {"latitudeLongitude", "1,2"}},
         {},
         {{"PVLTouchBarWeatherUnit", 1}, {"PVLTouchBarWeatherLatLon", "1,2"}}},
        {"settings that are no object start empty",
         629,
         {{"fontSize", 15}},
         "[1,2]",
         {{"PVLTouchBarButtonFontSize", 15}}},
        {"unmanaged keys stay",
         629,
         {{"fontSize", 15}},
         R"({"PVLTBWidgetDockOrder1":2,"plugin_var_x":"y"})",
         {{"PVLTBWidgetDockOrder1", 2}, {"plugin_var_x", "y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap json = saved(c.type, c.values, c.stored);
        // Absence is tested with contains(), because reading a missing key gives an invalid value
        // whose text is empty, and that would look the same as a key stored with an empty string.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            if (!it.value().isValid())
                EXPECT_FALSE(json.contains(it.key())) << it.key().toStdString();
            else
                EXPECT_EQ(json.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
        }
    }
}

TEST_F(FormTouchBarSaveTest, ShellSettingsGoToTheRowAndTheSettingsAndPlacementAndLongPressToTheTrait)
{
    // The shell dictionary is split on saving: the interpreter line goes to the trigger's
    // gestureConfig and the script text to the settings object. Losing one half would leave a
    // widget with a script but no interpreter line, or the reverse.
    Gesture* g = item(642);
    PVLFormValues values{
        {"shellScriptSettings",
         QVariantMap{{"PVLTouchBarShellScriptString", "echo hi"}, {"PVLTouchBarShellScriptConfig", "/bin/zsh:::-c"}}},
        {"itemPlacement", 2},
        {"namedTriggerName", "Long"}};
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::save(values, g));
    EXPECT_EQ(g->gestureConfig(), "/bin/zsh:::-c");
    const QVariantMap json = pvlItemSettingsOf(g);
    EXPECT_EQ(json.value("PVLTouchBarShellScriptString"), "echo hi");
    // The placement is written twice, to the settings object and to the trait, and the two must
    // agree. The long press name goes to the trait's own trait attribute.
    EXPECT_EQ(json.value("PVLTouchBarItemPlacement").toInt(), 2);
    EXPECT_EQ(g->trait()->itemPlacement(), 2);
    EXPECT_EQ(g->trait()->trait(), "Long");
}

// The bar learns of the item after its settings are stored, and rebuilds 0.3 s later.
TEST_F(FormTouchBarSaveTest, TheItemIsAnnouncedAfterItsSettingsAreStoredAndTheBarRebuildsLater)
{
    Gesture* g = item(629);
    QString seenName;
    QString seenIdentifier;
    // The observer reads the settings from inside the announcement, so it sees what a listener
    // would see at that moment. If the announcement came before the store, seenName would not be
    // "New". The callback captures locals by reference, so the observer is held in a local too and
    // ends with the test.
    pvl::ScopedObserver observer = PVLTouchBarItemSettings::observeChanges([&](const QString& identifier) {
        seenIdentifier = identifier;
        seenName = pvlItemSettingsOf(g).value("PVLTouchBarButtonName").toString();
    });
    PVLFormValues values{{"gestureName", "New"}};
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::save(values, g));
    // These checks run without moving the clock, which shows that the announcement is made during
    // the save and is not deferred like the rebuild.
    EXPECT_EQ(seenIdentifier, g->uniqueIdentifier());
    EXPECT_EQ(seenName, "New");
    // The two steps close in on the delay from both sides: at 0.29 s nothing has run, and at 0.31
    // s both calls have. A changed delay has to be followed by these numbers.
    advance(0.29);
    EXPECT_TRUE(bar.calls.isEmpty());
    advance(0.02);
    EXPECT_EQ(bar.calls, QStringList({"reset", "show forced"}));
}

// ---- multi-selection --------------------------------------------------------------------------

TEST_F(FormTouchBarSaveTest, AMultiSelectionSaveWritesOnlyWhatChanged)
{
    // Three types whose settings hold a key of their own type. The multi-selection form does not
    // show the stored values of the selected items, so a save that wrote out every field would
    // replace these keys with standard values.
    Gesture* date = item(633);
    setJson(date, R"({"PVLTouchBarDateWidgetTimeZone":1003})");
    Gesture* script = item(639);
    setJson(script, R"({"PVLTouchBarAppleScriptUsePath":1,"PVLTouchBarAppleScriptPath":"/s"})");
    Gesture* group = item(630);
    setJson(group, R"({"PVLKeepGroupOpenWhileSwitchingApps":true})");
    window.multiTriggers = {date, script, group};
    window.trigger = date;
    service->loadFormForMultiSelection(window.multiTriggers, false);
    ASSERT_TRUE(service->currentForm());
    const PVLFormItemPtr fontColour = service->formItemWithID("fontColor");
    ASSERT_TRUE(fontColour);
    // The single edit of this test. The colour must reach all three items, and the explicit save
    // that follows is what writes it.
    service->changeValueForFormElement(fontColour, "1.000000, 2.000000, 3.000000, 255.000000");
    service->save();
    for (Gesture* g : {date, script, group})
        EXPECT_EQ(pvlItemSettingsOf(g).value("PVLTouchBarFontColor"), "1.000000, 2.000000, 3.000000, 255.000000");
    // These values are untouched by the edit and must read as before: 1003 is an offset of +3 with
    // the 1000 added, and the script path and group flags keep their stored state.
    EXPECT_EQ(pvlItemSettingsOf(date).value("PVLTouchBarDateWidgetTimeZone").toInt(), 1003);
    EXPECT_EQ(pvlItemSettingsOf(script).value("PVLTouchBarAppleScriptUsePath").toInt(), 1);
    EXPECT_EQ(pvlItemSettingsOf(group).value("PVLKeepGroupOpenWhileSwitchingApps").toBool(), true);
}

// ---- the weather icons ------------------------------------------------------------------------

TEST_F(FormTouchBarSaveTest, TenWeatherIconsMakeOneFileNineKeepTheOldAndAFailedWriteChangesNothing)
{
    Gesture* g = item(651);
    PVLFormValues values = tenIcons(10);
    // A complete set of ten is packed into one file object attached to the trigger, and the
    // settings get a flag saying that custom icons exist. The icon bytes are not stored in the
    // settings key itself.
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::save(values, g));
    ASSERT_EQ(g->files().size(), 1);
    PVLFile* first = g->files().first();
    EXPECT_EQ(first->other(), "PersistentSavedFile");
    EXPECT_TRUE(QFile::exists(first->persistentFilePath()));
    EXPECT_TRUE(pvlItemSettingsOf(g).value("PVLTBWeatherWidgetCustomIcons").toBool());
    // Reading back is keyed by icon name rather than by form field. With shade 10 as the start,
    // the first table entry "clear-day" has shade 10 and the last, "snow", has 10 + 9 = 19, so the
    // order survived the round trip.
    const QVariantMap read = PVLTouchBarItemWriting::readWeatherIcons(g);
    EXPECT_EQ(read.size(), 10);
    EXPECT_EQ(read.value("clear-day").toByteArray(), pvlPngOfShade(10));
    EXPECT_EQ(read.value("snow").toByteArray(), pvlPngOfShade(19));

    // The same icons again (as a single-trigger save loads them): no new file.
    values = tenIcons(10);
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::save(values, g));
    ASSERT_EQ(g->files().size(), 1);
    // The pointers are compared, not just the count: the very same file object must still be
    // attached. Replacing it with an equal one would also leave a count of 1.
    EXPECT_EQ(g->files().first(), first);

    // Nine of ten: the old file stays, the key is not set by this save.
    Gesture* nine = item(651);
    values = tenIcons(50, 9);
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::save(values, nine));
    EXPECT_TRUE(nine->files().isEmpty());
    EXPECT_FALSE(pvlItemSettingsOf(nine).contains("PVLTBWeatherWidgetCustomIcons"));
    values = tenIcons(50, 9);
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::save(values, g));
    EXPECT_EQ(g->files().first(), first);

    // The "Files" folder cannot be made: the old file stays attached and readable.
    const QString folder = pvl::Paths::applicationSupportDirectory() + "/Files";
    // The folder is removed and a plain file put under its name. A directory cannot be created
    // where a file already exists, so writing the new icon file has to fail without touching any
    // permissions.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The first save left the icon flag in the settings. Emptying them makes the last check
    // meaningful: a flag found afterwards could only come from the failed save.
    setJson(g, "{}");
    // The shades start at 100 so that the set differs from the stored one. Equal icons would take
    // the path that keeps the file anyway, and the failing write would never be tried. The save as
    // a whole still returns true.
    values = tenIcons(100);
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::save(values, g));
    ASSERT_EQ(g->files().size(), 1);
    EXPECT_EQ(g->files().first(), first);
    EXPECT_FALSE(pvlItemSettingsOf(g).contains("PVLTBWeatherWidgetCustomIcons"));
}

// ---- the type rule ----------------------------------------------------------------------------

TEST_F(FormTouchBarSaveTest, ANewTypeSeedsItsDefaults)
{
    // A row names the seeds worth checking, and more may be present in the result. An empty list
    // is the exception and demands that nothing is seeded at all, as for type 632.
    struct Case
    {
        qint64 type;
        PVLFormValues seeds; // a subset of what is seeded
    };
    const QList<Case> cases = {
        {633, {{"dateTimeFormat", "E hh:mm a"}, {"timeZoneGMT", 0}, {"selectedTimeZone", 1}, {"onlyShowIcon", false}}},
        {636,
         {{"appSwitcherWidth", 200},
          {"itemPlacement", 1},
          {"buttonColorString", "221.000000, 0.000000, 0.000000, 255.000000"}}},
        {658, {{"appSwitcherWidth", 500}, {"showNextEvent", true}}},
        {639, {{"updateInterval", 5}}},
        {640, {{"favoriteEmoji", QString::fromUtf8("\U0001F44D\U0001F937\u200D\u2642\uFE0F\U0001F602")}}},
        {645, {{"tbGestureRepeat", 1}}},
        {651, {{"gestureName", "Current Weather"}, {"useFahrenheit", 2}, {"weatherDay", -1}}},
        {652, {{"line2Format", "{artist} | {album}"}, {"line2MaxChars", 35}, {"fontSize", 14}}},
        {659, {{"showNextEvent", true}, {"showDate", true}}},
        {668, {{"appSwitcherWidth", 900}, {"numberOfCharsPerLine", 40}}},
        {632, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Gesture* g = item(629);
        PVLFormValues changed;
        PVLFormValues current;
        // Every row starts from a 629 item, so each is a real change and must return true. The
        // seeds arrive in the first dictionary, which holds the changed values.
        EXPECT_TRUE(PVLFormTouchBarSaveBlock::changeType(changed, current, g, service.get(), qint64(c.type)));
        for (auto it = c.seeds.begin(); it != c.seeds.end(); ++it)
            EXPECT_EQ(changed.value(it.key()), it.value()) << it.key().toStdString();
        if (c.seeds.isEmpty()) {
            EXPECT_TRUE(changed.isEmpty());
        }
    }

    Gesture* g = item(629);
    PVLFormValues changed;
    PVLFormValues current;
    // For the shell widget the script seeds go into the current values, inside the
    // shellScriptSettings dictionary, while the name "No Name" goes into the changed values. Both
    // dictionaries have to be looked at.
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::changeType(changed, current, g, service.get(), 642));
    const QVariantMap shell = current.value("shellScriptSettings").toMap();
    EXPECT_EQ(shell.value("PVLTouchBarShellScriptConfig"), "/bin/bash:::-c");
    EXPECT_EQ(shell.value("PVLTouchBarShellScriptString"),
              QString("#example:\n{ echo \"Current Time: \" & date; }  | tr -d '\\n'"));
    EXPECT_EQ(changed.value("gestureName"), "No Name");

    // Some seeds bypass the dictionaries and are set on the trigger at once: the script slider
    // gets action 195 and a starting script in launchPath, the now playing widget action 23.
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::changeType(changed, current, g, service.get(), 638));
    EXPECT_EQ(g->action(), 195);
    EXPECT_TRUE(g->launchPath().startsWith("on pvlWidgetSliderMoved(sliderValue)"));
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::changeType(changed, current, g, service.get(), 652));
    EXPECT_EQ(g->action(), 23);

    // The separator takes its colours from the user defaults. The dictionary is cleared first
    // because the earlier calls left their seeds in it, and the exact comparison shows that
    // colours without a stored default are not seeded.
    defaults->setObject("SeparatorFontColor", "1, 1, 1");
    changed.clear();
    ASSERT_TRUE(PVLFormTouchBarSaveBlock::changeType(changed, current, g, service.get(), 202));
    EXPECT_EQ(changed, PVLFormValues({{"SeparatorFontColor", "1, 1, 1"}}));
}

TEST_F(FormTouchBarSaveTest, TheSameTypeSeedsNothingAndACatalogueEntrySetsTheIdentifier)
{
    Gesture* g = item(657);
    PVLFormValues changed;
    PVLFormValues current;
    // The item already has type 657, given once as a number and once as a catalogue entry. Both
    // return false and seed nothing, yet the entry's itemIdentifier is still written to
    // gestureConfig, so another plug-in can be picked without a change of type.
    EXPECT_FALSE(PVLFormTouchBarSaveBlock::changeType(changed, current, g, service.get(), 657));
    EXPECT_FALSE(PVLFormTouchBarSaveBlock::changeType(
        changed, current, g, service.get(), QVariantMap{{"tag", 657}, {"itemIdentifier", "com.example.plug"}}));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(g->gestureConfig(), "com.example.plug");
    // Waits well past the tenth of a second after which list refreshes run, so a queued one would
    // be logged by now.
    advance(1);
    EXPECT_TRUE(refreshes.isEmpty());
}

TEST_F(FormTouchBarSaveTest, GroupChangesRefreshTheListsAfterATenthOfASecond)
{
    struct Case
    {
        qint64 from;
        QVariant to;
        QStringList refreshes;
    };
    // Becoming a group (630) refreshes the third level, and leaving it for a button refreshes both
    // lists in this order. A change to a separator (202) or from a group to 657 needs the outline
    // alone, and a button that becomes a weather widget needs neither.
    const QList<Case> cases = {
        {629, 630, {"level3"}},
        {630, 629, {"level3", "outline"}},
        {629, 202, {"outline"}},
        {629, 651, {}},
        {630, QVariantMap{{"tag", 657}}, {"outline"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.toString().toStdString());
        refreshes.clear();
        Gesture* g = item(c.from);
        PVLFormValues changed;
        PVLFormValues current;
        PVLFormTouchBarSaveBlock::changeType(changed, current, g, service.get(), c.to);
        // At 0.09 s nothing may have run, at 0.11 s the expected refreshes must have. This also
        // empties the queue before the next row clears the log.
        advance(0.09);
        EXPECT_TRUE(refreshes.isEmpty());
        advance(0.02);
        EXPECT_EQ(refreshes, c.refreshes);
    }
}

// ---- the widget groups ------------------------------------------------------------------------

namespace {

QList<PVLFormItemPtr> children(const PVLFormItemPtr& group)
{
    return group->childItems();
}

// The items of the group that show for the trigger, by field id or label.
QStringList shownFor(const PVLFormItemPtr& group, pvl::ManagedObject* trigger)
{
    // An item without a hidden block counts as shown. Blocks are asked with empty values, so the
    // answer depends on the trigger alone. Items without a field id are listed by the first 20
    // characters of their label, which is why the expected texts break off, as in "This script
    // should o".
    QStringList out;
    for (const PVLFormItemPtr& c : children(group))
        if (!c->isHiddenBlock || !c->isHiddenBlock({}, trigger))
            out << (c->formFieldID.isEmpty() ? c->formLabel1.left(20) : c->formFieldID);
    return out;
}

} // namespace

TEST_F(FormTouchBarSaveTest, EachWidgetGroupShowsForItsTypeOnly)
{
    const std::pair<std::function<PVLFormItemPtr(pvl::ManagedObject*)>, qint64> groups[] = {
        {&PVLFormConfigTBWeatherWidget::weatherWidgetForTrigger, 651},
        {&PVLFormConfigTBNowPlaying::nowPlayingWidgetForTrigger, 652},
        {&PVLFormConfigTBAppleScript::appleScriptWidgetForTrigger, 639},
        {&PVLFormConfigTBShellScript::shellScriptWidgetForTrigger, 642},
        {&PVLFormConfigClipboardWidget::clipboardWidget, 668},
    };
    for (const auto& [build, type] : groups) {
        SCOPED_TRACE(type);
        // The list also holds 629 and 638, which have no group of their own in the table, so all
        // five groups must hide for them. That includes the script group for 638.
        for (qint64 other : {629, 638, 639, 642, 651, 652, 668}) {
            Gesture* g = item(other);
            const PVLFormItemPtr group = build(g);
            EXPECT_EQ(group->formFieldType, PVLFormTypeFormGroup);
            EXPECT_EQ(group->isHiddenBlock({}, g), other != type) << other;
            // Two builds must give different objects, so that changing a group in one form cannot
            // reach another form.
            EXPECT_NE(build(g), group); // built anew
        }
        // The rows have no key path, so no attribute is written for them directly and their values
        // go through the form's save rule. A row with a field id must therefore allow saving
        // without a key path.
        for (const PVLFormItemPtr& c : children(build(nullptr))) {
            EXPECT_TRUE(c->formFieldKeyPath.isEmpty());
            if (!c->formFieldID.isEmpty()) {
                EXPECT_TRUE(c->canSaveWithoutKeyPath) << c->formFieldID.toStdString();
            }
        }
    }
}

TEST_F(FormTouchBarSaveTest, TheScriptGroupShowsTheSliderRowsFor638AndTheWidgetRowsFor639)
{
    // One group built without a trigger serves both types here, because the rows decide on
    // visibility when they are asked and not when they are built.
    const PVLFormItemPtr group = PVLFormConfigTBAppleScript::appleScriptWidgetForTrigger(nullptr);
    const QStringList slider = shownFor(group, item(638));
    const QStringList widget = shownFor(group, item(639));
    EXPECT_TRUE(slider.contains("updateInterval"));
    EXPECT_TRUE(slider.contains("scriptSettings"));
    EXPECT_TRUE(slider.contains("This script should o"));
    EXPECT_FALSE(slider.contains("alwaysRunOnInit"));
    EXPECT_FALSE(slider.contains("regex"));
    EXPECT_FALSE(slider.contains("In the script you ca"));
    EXPECT_TRUE(widget.contains("alwaysRunOnInit"));
    EXPECT_TRUE(widget.contains("regex"));
    EXPECT_TRUE(widget.contains("In the script you ca"));
    EXPECT_FALSE(widget.contains("This script should o"));
}

TEST_F(FormTouchBarSaveTest, TheWeatherGroupDisablesTheLocationWhileAutomaticAndListsTenIcons)
{
    const PVLFormItemPtr group = PVLFormConfigTBWeatherWidget::weatherWidgetForTrigger(nullptr);
    PVLFormItemPtr latLon;
    int icons = 0;
    for (const PVLFormItemPtr& c : children(group)) {
        if (c->formFieldID == "latitudeLongitude")
            latLon = c;
        // The save rule works on picture bytes, as tenIcons supplies them, so each picker has to
        // deliver data. The count below holds the group to the ten icons that make a complete set.
        if (c->formFieldType == PVLFormTypeImagePicker) {
            ++icons;
            EXPECT_TRUE(c->formOption.toMap().value("SaveAsData").toBool());
        }
        if (c->formFieldID == "autoLocation") {
            EXPECT_TRUE(c->shouldTriggerReload);
        }
        if (c->formFieldID == "useFahrenheit" || c->formFieldID == "weatherDay") {
            EXPECT_TRUE(c->autoSave);
        }
    }
    EXPECT_EQ(icons, 10);
    ASSERT_TRUE(latLon);
    // The block reads the switch from the values it is given and manages without a trigger. It
    // follows an unsaved change of the switch for that reason.
    EXPECT_TRUE(latLon->isDisabledBlock({{"autoLocation", true}}, nullptr));
    EXPECT_FALSE(latLon->isDisabledBlock({{"autoLocation", false}}, nullptr));
}

// ---- through the form service with the real form ---------------------------------------------

TEST_F(FormTouchBarSaveTest, AnAutoSavedChoiceOfTheWeatherGroupReachesTheStoredItem)
{
    Gesture* g = item(651);
    g->setDesc("Weather");
    // The weather day is what gets edited. The dock order does not belong to a weather item and
    // stands for keys that this form must carry over unchanged.
    setJson(g, R"({"PVLTouchBarWeatherDay":0,"PVLTBWidgetDockOrder1":1})");
    window.trigger = g;
    service->loadFormForTrigger(g, false);
    ASSERT_TRUE(service->currentForm());
    const PVLFormItemPtr day = service->formItemWithID("weatherDay");
    ASSERT_TRUE(day);
    EXPECT_TRUE(day->autoSave);
    // No save() follows, because the autoSave mark makes the change store itself. The save covers
    // the loaded values as well, so the label key appears from the trigger's name although only
    // the day was edited.
    service->changeValueForFormElement(day, 3);
    const QVariantMap json = pvlItemSettingsOf(g);
    EXPECT_EQ(json.value("PVLTouchBarWeatherDay").toInt(), 3);
    EXPECT_EQ(json.value("PVLTouchBarButtonName"), "Weather");
    EXPECT_EQ(json.value("PVLTBWidgetDockOrder1").toInt(), 1);

    // The form loads what was saved.
    service->reloadValues();
    EXPECT_EQ(service->currentFormValues().value("weatherDay").toInt(), 3);
}

TEST_F(FormTouchBarSaveTest, PickingATypeInTheSelectorSeedsAndSavesIt)
{
    Gesture* g = item(629);
    window.trigger = g;
    service->loadFormForTrigger(g, false);
    const PVLFormItemPtr selector = service->formItemWithID("triggerType");
    ASSERT_TRUE(selector);
    // One pick has to run the type rule and then the save. If the order were reversed, the type
    // would change but the seeded line formats would be missing from the settings read below.
    service->changeValueForFormElement(selector, 652);
    EXPECT_EQ(g->gestureType(), 652);
    const QVariantMap json = pvlItemSettingsOf(g);
    EXPECT_EQ(json.value("PVLTouchBarLine1Format"), "{title}");
    EXPECT_EQ(json.value("PVLTouchBarLine2MaxChars").toInt(), 35);
    // Action 23 was set on the trigger by the type rule itself, and the save that followed must
    // not have reset it.
    EXPECT_EQ(g->action(), 23);
}

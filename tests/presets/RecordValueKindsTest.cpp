// The values of a trigger configuration object as callers send them: a number where the
// program reads text, text where it reads a number or a switch. Each read value is stored
// in the kind its readers take, exact conversions only; what does not convert refuses
// the record; keys the program does not read stay as they come.

#include "RecordFixtures.h"

#include <QJsonArray>

namespace {

// Feeds hand-built configuration objects straight to the importer and looks at the stored trigger,
// without the record writer taking part.
class RecordValueKindsTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // The base fixture creates an importer only inside read(), which these tests do not use,
        // so one must exist before the first importConfig(). It serves the whole test.
        importer = std::make_unique<PVLJSONImporter>();
    }
    Gesture* importConfig(const QJsonObject& config, qint64 triggerId = 631)
    {
        // The smallest record these tests need: class, type and configuration. The result is null
        // when the importer refuses the record.
        return importer->importTrigger({{"PVLTriggerClass", "PVLTriggerTypeTouchBar"},
                                        {"PVLTriggerType", triggerId},
                                        {"PVLTriggerConfig", config}},
                                       source->preset);
    }
    static QJsonObject settingsOf(const Gesture* g)
    {
        // The item settings are kept as JSON text in the trait's bezierPath, so they are parsed
        // again here. The gesture must have a trait; callers check that first.
        return QJsonDocument::fromJson(g->trait()->bezierPath()).object();
    }
};

TEST_F(RecordValueKindsTest, ValuesAreStoredAsTheyAreRead)
{
    // One configuration with what must come of it. Values that go to the item settings are listed
    // in stored; those that become attributes of the Trait are checked by the trait function.
    struct Row
    {
        const char* name;
        QJsonObject config;
        // Only the keys listed are compared, so the importer may add settings of its own without
        // failing a row.
        QJsonObject stored; // item settings expected, key by key, kind included
        qint64 triggerId = 631;
        std::function<void(const Trait*)> trait = {};
    };
    // The kind of the result follows the kind of the input: the switch text "true" becomes a JSON
    // true, while "1" becomes the number 1. Spaces around a number are ignored, so " 2.5 " gives
    // 2.5. Numbers turn into their short text, 0.46 into "0.46" and 1e20 into "1e+20". The time
    // zone is stored with 1000 added, so "2" becomes 1002.
    const std::vector<Row> rows = {
        {"numbers where text is read become their decimal text",
         {{"PVLTouchBarLine1Format", 12},
          {"PVLTouchBarWeatherLatLon", 0.46},
          {"PVLTouchBarLongPressActionName", -3},
          {"PVLTouchBarCalendarDateFormat", 1e20}},
         {{"PVLTouchBarLine1Format", "12"},
          {"PVLTouchBarWeatherLatLon", "0.46"},
          {"PVLTouchBarLongPressActionName", "-3"},
          {"PVLTouchBarCalendarDateFormat", "1e+20"}},
         631,
         [](const Trait* t) { EXPECT_EQ(t->trait(), "-3"); }},
        {"numeric text where numbers are read becomes the number",
         {{"PVLTouchBarButtonFontSize", "14"},
          {"PVLTouchBarScriptUpdateInterval", " 2.5 "},
          {"PVLTouchBarItemPlacement", "1"},
          {"PVLTBWidgetWidth", "-20"}},
         {{"PVLTouchBarButtonFontSize", 14},
          {"PVLTouchBarScriptUpdateInterval", 2.5},
          {"PVLTouchBarItemPlacement", 1},
          {"PVLTBWidgetWidth", -20}},
         631,
         [](const Trait* t) { EXPECT_EQ(t->itemPlacement(), 1); }},
        {"the time zone as text is offset like the number",
         {{"PVLTouchBarDateWidgetTimeZone", "2"}},
         {{"PVLTouchBarDateWidgetTimeZone", 1002}},
         633},
        {"switches as words or numeric text",
         {{"PVLTouchBarAlwaysShowButton", "true"},
          {"PVLTouchBarOnlyShowIcon", "false"},
          {"PVLTBWidgetDockHideQuit", "1"},
          {"PVLKeepGroupOpenWhileSwitchingApps", "0"}},
         {{"PVLTouchBarAlwaysShowButton", true},
          {"PVLTouchBarOnlyShowIcon", false},
          {"PVLTBWidgetDockHideQuit", 1},
          {"PVLKeepGroupOpenWhileSwitchingApps", 0}}},
        {"values of the right kind stay as they are",
         {{"PVLTouchBarButtonFontSize", 14.5},
          {"PVLTouchBarHideCover", true},
          {"PVLTouchBarAlwaysShowButton", 1},
          {"PVLTouchBarButtonColor", "255, 0, 0, 255"}},
         {{"PVLTouchBarButtonFontSize", 14.5},
          {"PVLTouchBarHideCover", true},
          {"PVLTouchBarAlwaysShowButton", 1},
          {"PVLTouchBarButtonColor", "255, 0, 0, 255"}}},
        {"keys the program does not read stay as they come",
         {{"plugin_var_size", "12"}, {"plugin_var_on", 1}, {"PVLTBName", 5}},
         {{"plugin_var_size", "12"}, {"plugin_var_on", 1}, {"PVLTBName", 5}},
         657},
        {"Trait attributes are converted by their type",
         {{"PVLBTLEComeRSSI", -60},
          {"PVLBTLEUUID", 42},
          {"PVLNoTouchTimeout", "2.5"},
          {"PVLShowHUD", "true"},
          {"PVLGestureForceFeedbackPattern", "3"}},
         {},
         631,
         [](const Trait* t) {
             // The conversion goes both ways here: -60 and 42 arrive as numbers and are kept as
             // text, while "2.5", "true" and "3" arrive as text and are kept as a fraction, a
             // switch and a whole number.
             EXPECT_EQ(t->comeRSSI(), "-60");
             EXPECT_EQ(t->message(), "42");
             EXPECT_EQ(t->noTouchTimeout(), 2.5);
             EXPECT_TRUE(t->showHud());
             EXPECT_EQ(t->triggerPattern(), 3);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Gesture* g = importConfig(row.config, row.triggerId);
        // The lines below use the gesture and its trait, so the test stops here if either is null
        // and prints the importer's skip reasons.
        ASSERT_TRUE(g && g->trait()) << importer->skipReasons().keys().join(" | ").toStdString();
        const QJsonObject settings = settingsOf(g);
        // QJsonValue's comparison includes the type: "14" does not equal 14, and true does not
        // equal 1. A value left unconverted therefore fails.
        for (auto it = row.stored.begin(); it != row.stored.end(); ++it)
            EXPECT_EQ(settings.value(it.key()), it.value())
                << it.key().toStdString() << ": " << QJsonDocument(settings).toJson().toStdString();
        // Rows without a trait check hold an empty std::function, and calling that would throw.
        if (row.trait)
            row.trait(g->trait());
    }
}

// What converts only inexactly refuses the whole record and names the key; a stored
// trigger that such a record would update keeps its settings.
TEST_F(RecordValueKindsTest, InexactValuesRefuseTheRecord)
{
    // Each row has a single unfit value, so the reason found can only come from that key. The
    // damage text is the whole reason, with the key in quotes and the kind that was wanted.
    const struct
    {
        const char* name;
        QJsonObject config;
        const char* damage;
    } rows[] = {
        {"words for a number", {{"PVLTouchBarButtonFontSize", "big"}}, "\"PVLTouchBarButtonFontSize\" not a number"},
        {"a switch for text", {{"PVLTouchBarFontColor", true}}, "\"PVLTouchBarFontColor\" not text"},
        {"words for a switch", {{"PVLTouchBarAlwaysShowButton", "yes"}}, "\"PVLTouchBarAlwaysShowButton\" not true or false"},
        {"an object for text", {{"PVLTouchBarLine1Format", QJsonObject{}}}, "\"PVLTouchBarLine1Format\" not text"},
        {"an array for a number", {{"PVLTouchBarItemPadding", QJsonArray{1}}}, "\"PVLTouchBarItemPadding\" not a number"},
        {"empty text for a number", {{"PVLTouchBarDateWidgetTimeZone", ""}}, "\"PVLTouchBarDateWidgetTimeZone\" not a number"},
        {"a switch for a Trait text", {{"PVLHUDText", false}}, "\"PVLHUDText\" not text"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Counted before the import, to show that a refused record leaves no half-made trigger in
        // the store.
        const qsizetype before = source->gestures().size();
        EXPECT_EQ(importConfig(row.config), nullptr);
        EXPECT_EQ(source->gestures().size(), before);
        // The reason is looked up as a complete key of skipReasons(), so a change to the
        // importer's wording has to be made in the table too.
        EXPECT_TRUE(importer->skipReasons().contains(row.damage))
            << importer->skipReasons().keys().join(" | ").toStdString();
    }

    Gesture* stored = importConfig({{"PVLTouchBarButtonFontSize", 14}});
    ASSERT_TRUE(stored);
    // Saved so that the context has no pending changes; otherwise the hasChanges() check after the
    // refused update would say nothing about that update.
    ASSERT_TRUE(source->save());
    const QByteArray settings = stored->trait()->bezierPath();
    EXPECT_EQ(importer->importTriggerForGestureUpdateExisting(
                  {{"PVLTriggerConfig", QJsonObject{{"PVLTouchBarButtonFontSize", "huge"}}}}, stored, nullptr, true),
              nullptr);
    // Unchanged settings alone would not be enough: the refused update must not have touched any
    // other object in the context either.
    EXPECT_FALSE(source->context->hasChanges());
    EXPECT_EQ(stored->trait()->bezierPath(), settings);
    // The same update with the number as text is taken.
    EXPECT_EQ(importer->importTriggerForGestureUpdateExisting(
                  {{"PVLTriggerConfig", QJsonObject{{"PVLTouchBarButtonFontSize", "16"}}}}, stored, nullptr, true),
              stored);
    // Compared as a QJsonValue, so the text "16" must have become the number 16 and not merely
    // been copied.
    EXPECT_EQ(settingsOf(stored).value("PVLTouchBarButtonFontSize"), QJsonValue(16));
}

} // namespace

// Records from outside (files, the pasteboard, URLs, HTTP, D-Bus) that are wrong in
// every way the format allows: wrong JSON kinds at every level, names that point out
// of the "Files" folder, nesting without end, numbers out of range, broken Base64. The
// reader skips what it cannot use, crashes on nothing and writes only into "Files".

#include "RecordFixtures.h"

#include "presets/PVLPresetBase64.h"
#include "presets/PVLTriggerRecordVocabulary.h"

#include <QJsonArray>

namespace {

class RecordHostileTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        importer = std::make_unique<PVLJSONImporter>();
    }
};

int depthOf(const Gesture* g)
{
    int depth = 0;
    while (g && !g->children().isEmpty()) {
        g = g->children().first();
        ++depth;
    }
    return depth;
}

TEST_F(RecordHostileTest, HostileRecords)
{
    const QString payload = PVLPresetBase64::encode("payload");
    struct Row
    {
        const char* name;
        QJsonObject record;
        std::function<void(Gesture*)> check;
    };
    QJsonObject deep{{"PVLPredefinedActionType", 1}};
    for (int i = 0; i < 10000; ++i)
        deep = QJsonObject{{"PVLPredefinedActionType", 1}, {"PVLAdditionalActions", QJsonArray{deep}}};
    const std::vector<Row> rows = {
        {"wrong kinds at the top level",
         {{"PVLTriggerType", "643"}, {"PVLTriggerClass", 12}, {"PVLUUID", QJsonArray{}}, {"PVLEnabled", "yes"},
          {"PVLGestureNotes", 5}, {"PVLAdditionalActionData", 5}, {"PVLIconData", 7}, {"PVLRequiredVersion", QJsonObject{}},
          {"PVLAdditionalActions", QJsonObject{}}, {"PVLTriggerConfig", QJsonArray{}}, {"PVLKeySequence", "x"},
          {"PVLFiles", QJsonObject{}}, {"PVLHapticFeedbackAction", QJsonArray{}},
          {"PVLAutoAdaptActionToKeyboardLayout", "true"}, {"PVLKeyboardShortcutScope", "wide"}},
         [](Gesture* g) {
             EXPECT_FALSE(g->gestureTypeNumber());
             EXPECT_FALSE(g->isTouchpadNumber());
             EXPECT_FALSE(g->isEnabledNumber());
             EXPECT_TRUE(g->desc().isNull());
             EXPECT_TRUE(g->icondata().isNull());
             EXPECT_TRUE(g->launchPath().isNull());
             EXPECT_FALSE(g->trait());
             EXPECT_FALSE(g->keySequence());
         }},
        {"wrong kinds inside arrays and nested objects",
         {{"PVLAdditionalActions", QJsonArray{1, "x", QJsonValue(), QJsonArray{}, QJsonObject{{"PVLOrder", "1"}}}},
          {"PVLTriggerConfig", QJsonObject{{"PVLTouchBarDateWidgetTimeZone", "x"}, {"PVLHUDImage", 3},
                                           {"PVLNoTouchTimeout", "soon"}, {"PVLTouchBarItemPlacement", "left"},
                                           {"PVLTouchBarButtonColor", QJsonValue()}}},
          {"PVLKeySequence", QJsonObject{{"PVLKeySequenceDownKeys", QJsonObject{}},
                                         {"PVLKeySequenceMixedKeys", QJsonArray{5, QJsonObject{{"PVLKEYCode", "a"}}}},
                                         {"PVLPauseAfter", QJsonArray{}}}},
          {"PVLFiles", QJsonArray{1, QJsonObject{{"PVLFileName", 5}, {"PVLFileContent", 7}, {"PVLFileOther", true}}}}},
         [](Gesture* g) {
             ASSERT_EQ(g->children().size(), 1);
             EXPECT_FALSE(g->children().first()->orderNumber());
             ASSERT_TRUE(g->trait());
             EXPECT_FALSE(g->trait()->noTouchTimeoutNumber());
             EXPECT_FALSE(g->trait()->itemPlacementNumber());
             EXPECT_TRUE(g->trait()->hudImage().isNull());
             ASSERT_TRUE(g->keySequence());
             EXPECT_TRUE(g->keySequence()->downKeys().isEmpty());
             ASSERT_EQ(g->keySequence()->mixedKeys().size(), 1);
             EXPECT_FALSE(g->keySequence()->mixedKeys().first()->codeNumber());
             ASSERT_EQ(g->files().size(), 1);
             EXPECT_TRUE(g->files().first()->name().isNull());
             EXPECT_TRUE(g->files().first()->content().isNull());
         }},
        {"names that point out of the Files folder",
         {{"PVLFiles", QJsonArray{QJsonObject{{"PVLFileName", "../../../escaped"}, {"PVLFileOther", "PersistentSavedFile"},
                                              {"PVLFileContent", payload}},
                                  QJsonObject{{"PVLFileName", "../escaped-too"}, {"PVLFileContent", payload}},
                                  QJsonObject{{"PVLFileName", "/tmp/absolute"}, {"PVLFileOther", "PersistentSavedFile"}}}}},
         [](Gesture* g) {
             ASSERT_EQ(g->files().size(), 3);
             EXPECT_EQ(g->files().at(1)->content(), "payload");
             EXPECT_EQ(g->files().at(1)->name(), "../escaped-too"); // a label only, never a path
             EXPECT_TRUE(g->files().at(1)->persistentFilePath().isEmpty());
         }},
        {"ten thousand levels of attached actions", deep,
         [](Gesture* g) { EXPECT_EQ(depthOf(g), PVLTriggerRecord::kMaxNesting); }},
        {"numbers out of range",
         {{"PVLOrder", 1e300}, {"PVLRepeatRate", 1e300}, {"PVLTriggerType", -1e300},
          {"PVLHideActiveAppInAppSwitcher", 1e300}, {"PVLHapticFeedbackAction", 1e300},
          {"PVLTriggerConfig", QJsonObject{{"PVLTouchBarDateWidgetTimeZone", 1e300}, {"PVLShowHUD", 1e300}}},
          {"PVLKeySequence",
           QJsonObject{{"PVLKeySequenceUpKeys", QJsonArray{QJsonObject{{"PVLKEYCode", 70000}, {"PVLKEYTime", 1e300}},
                                                           QJsonObject{{"PVLKEYCode", -1}}}}}}},
         [](Gesture* g) {
             EXPECT_FALSE(g->orderNumber());
             EXPECT_FALSE(g->repeatRateNumber());
             EXPECT_FALSE(g->gestureTypeNumber());
             EXPECT_FALSE(g->lockedNumber());
             EXPECT_TRUE(g->additionalActionString().isNull());
             ASSERT_TRUE(g->trait());
             EXPECT_FALSE(QJsonDocument::fromJson(g->trait()->bezierPath()).object().contains("PVLTouchBarDateWidgetTimeZone"));
             for (Key* k : g->keySequence()->upKeys()) {
                 EXPECT_FALSE(k->codeNumber());
                 EXPECT_FALSE(k->timeNumber());
             }
         }},
        {"Base64 that does not decode",
         {{"PVLTriggerType", 651}, {"PVLIconData", "not base64!"}, {"PVLAlternateIconData", "%%%"},
          {"PVLTriggerConfig", QJsonObject{{"PVLDrawingBezierPath", "***"}, {"PVLHUDImage", "ü"}}},
          {"PVLFiles", QJsonArray{QJsonObject{{"PVLFileContent", "=="}, {"PVLFileOther", "PersistentSavedFile"}}}}},
         [](Gesture* g) {
             EXPECT_TRUE(g->icondata().isNull());
             EXPECT_TRUE(g->trait()->bezierPath().isNull());
             EXPECT_TRUE(g->trait()->hudImage().isNull());
             ASSERT_EQ(g->files().size(), 1); // a fresh name, no file on disk
             EXPECT_FALSE(QFileInfo::exists(g->files().first()->persistentFilePath()));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Gesture* g = importer->importTrigger(row.record, source->preset);
        ASSERT_TRUE(g);
        row.check(g);
        // What was read is a sound record again.
        EXPECT_FALSE(write(g).isEmpty());
    }
    ASSERT_TRUE(source->save());
    // Only files named by fresh identifiers inside "Files" were written.
    for (const QString& path : everyFile()) {
        EXPECT_TRUE(path.startsWith(".local/share/Pivolan/Files/")) << path.toStdString();
        EXPECT_FALSE(QUuid::fromString(QFileInfo(path).fileName()).isNull()) << path.toStdString();
    }
    EXPECT_EQ(filesOnDisk().size(), 1);
    // A wrong kind is reported once per key.
    EXPECT_EQ(logText().count("\"PVLFiles\""), 1) << logText().toStdString();
}

// Text that nests deeper than JSON readers allow does not parse; nothing is read.
TEST_F(RecordHostileTest, DeeplyNestedText)
{
    QByteArray text;
    for (int i = 0; i < 10000; ++i)
        text += R"({"PVLAdditionalActions": [)";
    text += "{}";
    for (int i = 0; i < 10000; ++i)
        text += "]}";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_NE(error.error, QJsonParseError::NoError);
    EXPECT_TRUE(doc.object().isEmpty());
}

} // namespace

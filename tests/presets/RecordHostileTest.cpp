// Records from outside (files, the pasteboard, URLs, HTTP, D-Bus) that are wrong in
// every way the format allows: wrong JSON kinds at every level, names that point out
// of the "Files" folder, nesting without end, numbers out of range, broken Base64. A
// damaged record is skipped whole; the reader crashes on nothing and writes only into
// "Files".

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

// A damaged record (a value of the wrong kind or out of range at any level, an element
// that is no object, attached actions nested too deep) stores nothing: the import skips
// it whole and names why. What the format reads leniently (names that are only labels,
// Base64 that does not decode) is no damage.
TEST_F(RecordHostileTest, HostileRecords)
{
    const QString payload = PVLPresetBase64::encode("payload");
    struct Row
    {
        const char* name;
        QJsonObject record;
        const char* damage; // the reason it is skipped for; nullptr: imported
        std::function<void(Gesture*)> check;
    };
    auto nested = [](int levels) {
        QJsonObject deep{{"PVLPredefinedActionType", 1}};
        for (int i = 0; i < levels; ++i)
            deep = QJsonObject{{"PVLPredefinedActionType", 1}, {"PVLAdditionalActions", QJsonArray{deep}}};
        return deep;
    };
    const std::vector<Row> rows = {
        {"a trigger id as text",
         {{"PVLTriggerType", "643"}, {"PVLGestureNotes", "kept?"}},
         "\"PVLTriggerType\" not a number",
         {}},
        {"a class as a number", {{"PVLTriggerClass", 12}}, "\"PVLTriggerClass\" not text", {}},
        {"a switch as text", {{"PVLTriggerType", 1}, {"PVLEnabled", "yes"}}, "\"PVLEnabled\" not a number", {}},
        {"a script type as words",
         {{"PVLTriggerType", 639}, {"PVLTriggerClass", "PVLTriggerTypeTouchBar"}, {"PVLScriptType", "JavaScript"}},
         "\"PVLScriptType\" not a number",
         {}},
        {"attached actions as an object",
         {{"PVLAdditionalActions", QJsonObject{}}},
         "\"PVLAdditionalActions\" not an array",
         {}},
        {"an attached action that is no object",
         {{"PVLAdditionalActions", QJsonArray{1}}},
         "\"PVLAdditionalActions\" an element is not an object",
         {}},
        {"a wrong kind in an attached action",
         {{"PVLAdditionalActions",
           QJsonArray{QJsonObject{{"PVLPredefinedActionType", 5}}, QJsonObject{{"PVLOrder", "1"}}}}},
         "\"PVLOrder\" not a number",
         {}},
        {"a wrong kind in the extra settings",
         {{"PVLTriggerConfig", QJsonObject{{"PVLNoTouchTimeout", "soon"}}}},
         "\"PVLNoTouchTimeout\" not a number",
         {}},
        {"a key that is no object",
         {{"PVLKeySequence", QJsonObject{{"PVLKeySequenceMixedKeys", QJsonArray{5}}}}},
         "\"PVLKeySequenceMixedKeys\" an element is not an object",
         {}},
        {"a file name as a number",
         {{"PVLFiles",
           QJsonArray{
               QJsonObject{{"PVLFileName", 5}, {"PVLFileContent", payload}, {"PVLFileOther", "PersistentSavedFile"}}}}},
         "\"PVLFileName\" not text",
         {}},
        {"an order out of range", {{"PVLOrder", 1e300}}, "\"PVLOrder\" out of range", {}},
        {"a key code out of range",
         {{"PVLKeySequence", QJsonObject{{"PVLKeySequenceUpKeys", QJsonArray{QJsonObject{{"PVLKEYCode", 70000}}}}}}},
         "\"PVLKEYCode\" out of range",
         {}},
        {"a time zone out of range",
         {{"PVLTriggerConfig", QJsonObject{{"PVLTouchBarDateWidgetTimeZone", 1e300}}}},
         "\"PVLTouchBarDateWidgetTimeZone\" out of range",
         {}},
        {"attached actions 40 levels deep",
         nested(40),
         "\"PVLAdditionalActions\" attached actions nested more than 32 levels deep",
         {}},
        {"attached actions 32 levels deep", nested(PVLTriggerRecord::kMaxNesting), nullptr,
         [](Gesture* g) { EXPECT_EQ(depthOf(g), PVLTriggerRecord::kMaxNesting); }},
        {"names that point out of the Files folder",
         {{"PVLFiles",
           QJsonArray{QJsonObject{{"PVLFileName", "../../../escaped"},
                                  {"PVLFileOther", "PersistentSavedFile"},
                                  {"PVLFileContent", payload}},
                      QJsonObject{{"PVLFileName", "../escaped-too"}, {"PVLFileContent", payload}},
                      QJsonObject{{"PVLFileName", "/tmp/absolute"}, {"PVLFileOther", "PersistentSavedFile"}}}}},
         nullptr,
         [](Gesture* g) {
             ASSERT_EQ(g->files().size(), 3);
             EXPECT_EQ(g->files().at(1)->content(), "payload");
             EXPECT_EQ(g->files().at(1)->name(), "../escaped-too"); // a label only, never a path
             EXPECT_TRUE(g->files().at(1)->persistentFilePath().isEmpty());
         }},
        {"Base64 that does not decode",
         {{"PVLTriggerType", 651},
          {"PVLIconData", "not base64!"},
          {"PVLAlternateIconData", "%%%"},
          {"PVLTriggerConfig", QJsonObject{{"PVLDrawingBezierPath", "***"}, {"PVLHUDImage", "ü"}}},
          {"PVLFiles", QJsonArray{QJsonObject{{"PVLFileContent", "=="}, {"PVLFileOther", "PersistentSavedFile"}}}}},
         nullptr,
         [](Gesture* g) {
             EXPECT_TRUE(g->icondata().isNull());
             EXPECT_TRUE(g->trait()->bezierPath().isNull());
             EXPECT_TRUE(g->trait()->hudImage().isNull());
             ASSERT_EQ(g->files().size(), 1); // a fresh name, no file on disk
             EXPECT_FALSE(QFileInfo::exists(g->files().first()->persistentFilePath()));
         }},
    };
    int skipped = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = source->gestures().size();
        Gesture* g = importer->importTrigger(row.record, source->preset);
        if (row.damage) {
            ++skipped;
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(source->gestures().size(), before) << "nothing of a damaged record stays";
            EXPECT_EQ(importer->triggerRecordsSkipped(), skipped);
            EXPECT_TRUE(importer->skipReasons().contains(row.damage))
                << importer->skipReasons().keys().join(" | ").toStdString();
            continue;
        }
        ASSERT_TRUE(g);
        row.check(g);
        // What was read is a sound record again.
        EXPECT_FALSE(write(g).isEmpty());
    }
    EXPECT_EQ(importer->triggerRecordsRead(), int(rows.size()));
    ASSERT_TRUE(source->save());
    // Only files named by fresh identifiers inside "Files" were written, and none of the
    // damaged records'.
    for (const QString& path : everyFile()) {
        EXPECT_TRUE(path.startsWith(".local/share/Pivolan/Files/")) << path.toStdString();
        EXPECT_FALSE(QUuid::fromString(QFileInfo(path).fileName()).isNull()) << path.toStdString();
    }
    EXPECT_EQ(filesOnDisk().size(), 1);
    // A key's damage is logged once.
    EXPECT_EQ(logText().count("\"PVLAdditionalActions\" of a trigger record"), 1) << logText().toStdString();
}

// A stored trigger that a damaged record would update stays exactly as it was.
TEST_F(RecordHostileTest, DamagedUpdateLeavesTheStoredTriggerAlone)
{
    Gesture* stored =
        importer->importTrigger({{"PVLTriggerType", 643},
                                 {"PVLGestureNotes", "before"},
                                 {"PVLAdditionalActions", QJsonArray{QJsonObject{{"PVLPredefinedActionType", 5}}}}},
                                source->preset);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(source->save());
    const QByteArray before = write(stored);
    const QJsonObject damaged{{"PVLGestureNotes", "after"},
                              {"PVLAdditionalActions", QJsonArray{QJsonObject{{"PVLPredefinedActionType", "six"}}}}};
    EXPECT_EQ(importer->importTriggerForGestureUpdateExisting(damaged, stored, nullptr, true), nullptr);
    EXPECT_FALSE(source->context->hasChanges());
    EXPECT_EQ(write(stored), before);
    EXPECT_TRUE(importer->skipReasons().contains("\"PVLPredefinedActionType\" not a number"));
    // A sound one updates it.
    EXPECT_EQ(importer->importTriggerForGestureUpdateExisting({{"PVLGestureNotes", "after"}}, stored, nullptr, true),
              stored);
    EXPECT_EQ(stored->desc(), "after");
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

// The record writer: the key order of one record per writer class and of every nested
// object (golden files), what it leaves out, and what it never reads.

#include "RecordFixtures.h"

#include "presets/PVLTriggerRecordVocabulary.h"

#include <QDir>
#include <QFile>

namespace {

// The directory macro must expand to a string literal, since it is joined to the pattern at
// compile time. The case "leap" gives leap.json in that directory, so a case name must be unique
// and usable as a file name.
QString goldenPath(const char* name)
{
    return QStringLiteral(PVL_PRESETS_GOLDEN_DIR "/%1.json").arg(QLatin1String(name));
}

class RecordExportTest : public RecordTest
{ };

// Each golden file is the exact text of one record. PVL_UPDATE_GOLDEN=1 rewrites them
// (review the diff: the key order is the format).
TEST_F(RecordExportTest, GoldenRecordsPinTheKeyOrder)
{
    // Only the presence of the variable counts: PVL_UPDATE_GOLDEN=0 also rewrites the files.
    const bool update = qEnvironmentVariableIsSet("PVL_UPDATE_GOLDEN");
    for (const RecordFixtures::Case& c : RecordFixtures::cases()) {
        SCOPED_TRACE(c.name);
        const QByteArray text = write(c.build(*source));
        // Checked before the golden file is opened, so a writer that yields nothing ends an update
        // run without emptying that file.
        ASSERT_FALSE(text.isEmpty());
        QFile golden(goldenPath(c.name));
        if (update) {
            ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
            golden.write(text);
            // An update run compares nothing; only a second run without the variable checks the
            // new files.
            continue;
        }
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath(c.name).toStdString();
        // The raw text is compared, not parsed objects: QJsonObject sorts its keys, so a changed
        // key order would go unnoticed there.
        EXPECT_EQ(text.toStdString(), golden.readAll().toStdString());
    }
}

// Triggers without a writer class: attached actions are written with the common keys,
// top-level triggers are left out, counted and logged by name.
TEST_F(RecordExportTest, TriggersWithoutAClassConverter)
{
    // Class 99 has no writer. The type 643 is the same as in the next trigger, so the class alone
    // makes the difference.
    Gesture* unknown = RecordFixtures::trigger(*source, 99, 643, 40);
    unknown->setDesc("Unknown class");
    Gesture* known = RecordFixtures::trigger(*source, 11, 643, 41);
    Gesture* other = RecordFixtures::trigger(*source, 2, 2, 42);

    PVLJSONExporter exporter;
    EXPECT_FALSE(exporter.convertGestureToJSON(unknown));
    int skipped = 0;
    // Three triggers go in and two records come out, in the order given: 41, then 42. Trigger 40
    // shows up only in the skipped count and in the log.
    const std::vector<PVLOrderedJsonObject> records = exporter.convertGesturesToJSON({known, unknown, other}, &skipped);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(records[0].toJsonObject().value("PVLUUID").toString(), RecordFixtures::uuid(41));
    EXPECT_EQ(records[1].toJsonObject().value("PVLUUID").toString(), RecordFixtures::uuid(42));
    EXPECT_TRUE(logText().contains(RecordFixtures::uuid(40))) << logText().toStdString();

    Gesture* attached = RecordFixtures::action(*source, known, 5, 0, 43);
    // The same class 99 that kept the top-level trigger out; with a parent set, the row is written
    // after all.
    attached->setIsTouchpad(99);
    attached->setDesc("label of no class");
    const std::optional<PVLOrderedJsonObject> json = exporter.convertGestureToJSON(attached);
    ASSERT_TRUE(json);
    // The list pins the order as well as the set of keys: neither the class nor the description
    // set above leaves a key behind.
    EXPECT_EQ(json->keys(), QStringList({"PVLPredefinedActionType", "PVLPredefinedActionName", "PVLUUID", "PVLOrder"}));
}

// What the writer leaves out: empty parts, keys under their conditions, and bytes of
// attached files whose name could point outside the "Files" folder.
TEST_F(RecordExportTest, LeftOut)
{
    // One record and the keys it must and must not hold. Only the keys listed are checked; others
    // may appear.
    struct Row
    {
        const char* name;
        std::function<Gesture*(RecordStore&)> build;
        QStringList present;
        QStringList absent;
    };
    const std::vector<Row> rows = {
        {"empty key sequence and empty trait",
         [](RecordStore& s) {
             // Both nested rows exist but hold no values: the sequence is still written as a key,
             // while the trait leaves no PVLTriggerConfig.
             Gesture* g = RecordFixtures::trigger(s, 13, 0, 50);
             g->setKeySequence(s.context->insert<KeySequence>());
             g->setTrait(s.context->insert<Trait>());
             return g;
         },
         {"PVLKeySequence"},
         {"PVLTriggerConfig"}},
        {"emoji widget has no label",
         [](RecordStore& s) {
             // A description is set on purpose, so the missing label cannot be put down to a
             // missing text.
             Gesture* g = RecordFixtures::trigger(s, 12, 640, 51);
             g->setDesc("Emoji");
             return g;
         },
         {},
         {"PVLTouchBarButtonName", "PVLWidgetName"}},
        {"a shortcut that does not adapt to the layout",
         [](RecordStore& s) {
             // No class at all, which differs from an unknown one such as 99: this row has no
             // parent and is still written, just without PVLTriggerClass.
             Gesture* g = RecordFixtures::trigger(s, std::nullopt, 0, 52);
             g->setAction(128);
             g->setShortcut("8,1048576");
             g->setLaunchPath("under cursor");
             return g;
         },
         {"PVLShortcutAppUnderCursor"},
         {"PVLAutoAdaptActionToKeyboardLayout", "PVLTriggerClass"}},
        {"no modifiers, no repeat",
         [](RecordStore& s) {
             Gesture* g = RecordFixtures::trigger(s, 1, 5, 53);
             // Each value here stands for "nothing to write": -1 for the modifiers, a repeat rate
             // of 0, action data that does not parse as JSON, and icon bytes that are set but
             // empty.
             g->setModifierKeys(-1);
             g->setRepeatRate(0);
             g->setRepeatDelay(1);
             g->setActionData("not json");
             g->setIcondata(QByteArray(""));
             return g;
         },
         {"PVLTriggerType"},
         {"PVLRequiredModifierKeys", "PVLRepeatRate", "PVLRepeatDelay", "PVLAdditionalActionData", "PVLIconData"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QJsonObject json = parse(write(row.build(*source)));
        for (const QString& key : row.present)
            EXPECT_TRUE(json.contains(key)) << key.toStdString();
        for (const QString& key : row.absent)
            EXPECT_FALSE(json.contains(key)) << key.toStdString();
    }
}

TEST_F(RecordExportTest, AttachedFileNamesNeverLeaveTheFilesFolder)
{
    pvl::Paths::ensureDirectory(filesFolder());
    // The file really exists outside the folder of attached files, so content missing from the
    // record cannot be explained by a file that was not found.
    QFile secret(pvl::Paths::applicationSupportDirectory() + "/secret");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret bytes");
    secret.close();

    Gesture* g = RecordFixtures::trigger(*source, 11, 643, 60);
    QList<PVLFile*> files;
    // The first and last name lead to the same file once the path is resolved; ".." names a
    // directory.
    for (const QString& name : {QString("../secret"), QString(".."), QString("a/../../secret")}) {
        PVLFile* f = source->context->insert<PVLFile>();
        f->setName(name);
        f->setOther(PVLFile::persistentSavedFileMarker());
        files << f;
    }
    g->setFiles(files);
    const QJsonObject json = parse(write(g));
    for (const QJsonValue& file : json.value("PVLFiles").toArray()) {
        EXPECT_FALSE(file.toObject().contains("PVLFileContent"));
        EXPECT_EQ(file.toObject().value("PVLFileOther").toString(), PVLFile::persistentSavedFileMarker());
    }
}

} // namespace

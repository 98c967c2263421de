// The record reader's cases: identifiers, the version check with the user's answers,
// which of several keys wins, apps, attached actions on update, files and icons.

#include "RecordFixtures.h"

#include "app/ui/PVLImageHelpers.h"
#include "presets/PVLPresetBase64.h"

#include <QJsonArray>

namespace {

using RecordFixtures::uuid;

class RecordImportTest : public RecordTest
{
protected:
    Gesture* importText(const QByteArray& text, Preset* preset = nullptr)
    {
        return importer->importTrigger(parse(text), preset ? preset : source->preset);
    }
    void SetUp() override
    {
        RecordTest::SetUp();
        importer = std::make_unique<PVLJSONImporter>();
        importer->setShortVersionString(QStringLiteral("3.9"));
    }
    int gestureCount() const { return int(source->gestures().size()); }
};

// The version check, with the user's answer: 0 "Try import anyways", 1 "Cancel".
TEST_F(RecordImportTest, RequiredVersion)
{
    struct Row
    {
        const char* required;
        std::optional<int> answer; // none: no alert expected
        bool imported;
    };
    const std::vector<Row> rows = {
        {R"("999")", 1, false},           {R"(999)", 0, true},
        {R"("3.10")", 1, false}, // later than 3.9 as a dotted number
        {R"("3.9")", std::nullopt, true}, {R"("3.8.12")", std::nullopt, true},
        {R"(3.1)", std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.required);
        const int alertsBefore = int(desktop.alertsShown().size());
        const int rowsBefore = gestureCount();
        if (row.answer)
            desktop.queueAlertResponse({*row.answer, false});
        Gesture* g = importText(QByteArray(R"({"PVLRequiredVersion": )") + row.required +
                                R"(, "PVLTriggerType": 643, "PVLTriggerClass": "PVLTriggerTypeOtherTriggers",
                                     "PVLAdditionalActions": [{"PVLPredefinedActionType": 5}]})");
        EXPECT_EQ(desktop.alertsShown().size(), alertsBefore + (row.answer ? 1 : 0));
        EXPECT_EQ(g != nullptr, row.imported);
        // A cancelled import leaves no empty row behind; an accepted one is complete.
        EXPECT_EQ(gestureCount(), rowsBefore + (row.imported ? 2 : 0));
        if (g) {
            EXPECT_EQ(g->children().size(), 1);
        }
    }
    const pvl::AlertRequest alert = desktop.alertsShown().first();
    EXPECT_EQ(alert.messageText, "Trigger import expects newer Pivolan Version");
    EXPECT_EQ(alert.informativeText,
              "This trigger import expects Pivolan 999 or higher. You currently have version 3.9. "
              "You may need to upgrade your PVL version to use this preset.");
    EXPECT_EQ(alert.buttons, QStringList({"Try import anyways", "Cancel"}));

    // An attached action that is cancelled is left out; the others are read.
    desktop.queueAlertResponse({1, false});
    Gesture* g = importText(R"({"PVLTriggerType": 643, "PVLAdditionalActions": [
        {"PVLPredefinedActionType": 1, "PVLOrder": 0},
        {"PVLPredefinedActionType": 2, "PVLRequiredVersion": "100"},
        {"PVLPredefinedActionType": 3, "PVLOrder": 1}]})");
    ASSERT_TRUE(g);
    QList<qint64> kept;
    for (Gesture* c : g->children())
        kept << c->action();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, QList<qint64>({1, 3}));
    EXPECT_TRUE(source->save());
}

// When several keys feed one attribute, the later one in the reader's order wins.
TEST_F(RecordImportTest, WhichKeyWins)
{
    struct Row
    {
        const char* name;
        const char* record;
        std::function<void(Gesture*)> check;
    };
    const std::vector<Row> rows = {
        {"notes over button name", R"({"PVLTouchBarButtonName": "button", "PVLGestureNotes": "notes"})",
         [](Gesture* g) { EXPECT_EQ(g->desc(), "notes"); }},
        {"named trigger over additional configuration",
         R"({"PVLTriggerType": 643, "PVLAdditionalConfiguration": "extra", "PVLTriggerName": "name"})",
         [](Gesture* g) { EXPECT_EQ(g->gestureConfig(), "name"); }},
        {"auto-adapt after the app under the cursor",
         R"({"PVLPredefinedActionType": 128, "PVLShortcutToSend": "8,1048576", "PVLShortcutAppUnderCursor": "x",
             "PVLAutoAdaptActionToKeyboardLayout": true})",
         [](Gesture* g) { EXPECT_EQ(g->launchPath(), "autoAdapt"); }},
        {"older files: auto-adapt without a launch path",
         R"({"PVLShortcutToSend": "1,2", "PVLAutoAdaptActionToKeyboardLayout": 1})",
         [](Gesture* g) { EXPECT_EQ(g->launchPath(), "autoAdapt"); }},
        {"unknown class clears the class", R"({"PVLTriggerClass": "PVLTriggerTypeToaster", "PVLUnknownKey": 1})",
         [](Gesture* g) { EXPECT_FALSE(g->isTouchpadNumber()); }},
        {"group name only for groups", R"({"PVLTriggerType": 5, "PVLGroupName": "G"})",
         [](Gesture* g) { EXPECT_TRUE(g->notes().isNull()); }},
        {"date widget width is its date format",
         R"({"PVLTriggerType": 633, "PVLTriggerClass": "PVLTriggerTypeTouchBar", "PVLWidgetWidth": "HH",
             "PVLTriggerConfig": {"PVLTouchBarAppleScriptString": "s", "PVLTouchBarAppleScriptPath": "p",
                                  "PVLTouchBarAppleScriptUsePath": 7, "PVLScriptType": 2, "PVLNotRetained": 1}})",
         [](Gesture* g) {
             ASSERT_TRUE(g->trait());
             const QJsonObject s = QJsonDocument::fromJson(g->trait()->bezierPath()).object();
             EXPECT_EQ(s.value("PVLTouchBarDateFormat").toString(), "HH");
             EXPECT_EQ(s.value("PVLTouchBarAppleScriptUsePath").toInt(), 1); // the path wins
             EXPECT_FALSE(s.contains("PVLScriptType"));
             EXPECT_FALSE(s.contains("PVLNotRetained"));
         }},
        {"a script type written as text is stored as its number",
         R"({"PVLTriggerType": 639, "PVLTriggerClass": "PVLTriggerTypeTouchBar", "PVLScriptType": " 1 ",
             "PVLTriggerConfig": {"PVLTouchBarAppleScriptString": "s"}})",
         [](Gesture* g) {
             ASSERT_TRUE(g->trait());
             const QJsonObject s = QJsonDocument::fromJson(g->trait()->bezierPath()).object();
             EXPECT_EQ(s.value("PVLScriptType"), QJsonValue(1));
         }},
        {"haptic feedback as decimal text", R"({"PVLHapticFeedbackAction": 4})",
         [](Gesture* g) { EXPECT_EQ(g->additionalActionString(), "4"); }},
        {"app switcher switch into two attributes", R"({"PVLHideActiveAppInAppSwitcher": 1})",
         [](Gesture* g) {
             EXPECT_EQ(g->locked(), 1);
             EXPECT_EQ(g->additionalString(), "1");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Gesture* g = importText(row.record);
        ASSERT_TRUE(g);
        row.check(g);
    }

    // On an update, a stored gesture configuration keeps the additional configuration out.
    Gesture* stored = RecordFixtures::trigger(*source, 11, 5, 1);
    stored->setGestureConfig("stored");
    importer->importTriggerForGestureUpdateExisting(parse(R"({"PVLAdditionalConfiguration": "new"})"), stored, nullptr,
                                                    true);
    EXPECT_EQ(stored->gestureConfig(), "stored");
}

// Identifiers: a taken one is replaced (and reported); a trigger updated from its own
// record keeps its own, and so do its attached actions; attached actions are matched
// among the trigger's own only; what the record no longer lists is deleted.
TEST_F(RecordImportTest, IdentifiersAndUpdates)
{
    const QByteArray record =
        R"({"PVLUUID": "AAAA", "PVLTriggerType": 643, "PVLTriggerClass": "PVLTriggerTypeOtherTriggers"})";
    Gesture* first = importText(record);
    EXPECT_EQ(first->uniqueIdentifier(), "AAAA");
    EXPECT_FALSE(importer->didReimportExistingUUIDS());
    Gesture* second = importText(record);
    EXPECT_NE(second->uniqueIdentifier(), "AAAA");
    EXPECT_TRUE(importer->didReimportExistingUUIDS());

    // A stored trigger with three attached actions, one of them with a persistent file.
    Gesture* stored = RecordFixtures::trigger(*source, 11, 643, 1);
    for (int i = 0; i < 3; ++i)
        RecordFixtures::action(*source, stored, 10 + i, i, 2 + i);
    Gesture* elsewhere = RecordFixtures::trigger(*source, 11, 643, 9);
    RecordFixtures::action(*source, elsewhere, 20, 0, 10);
    const QByteArray before = write(stored);
    QJsonObject json = parse(before);
    QJsonArray actions = json.value("PVLAdditionalActions").toArray();
    const QString fileContent = PVLPresetBase64::encode("bytes");
    QJsonObject third = actions.at(2).toObject();
    third.insert("PVLFiles",
                 QJsonArray{QJsonObject{{"PVLFileOther", "PersistentSavedFile"}, {"PVLFileContent", fileContent}}});
    actions.replace(2, third);
    json.insert("PVLAdditionalActions", actions);
    ASSERT_TRUE(importer->importTriggerForGestureUpdateExisting(json, stored, nullptr, true));
    ASSERT_TRUE(source->save());
    ASSERT_EQ(filesOnDisk().size(), 1);

    // Update with two of the three, and one that names another trigger's action.
    actions.removeAt(2);
    actions.append(QJsonObject{{"PVLUUID", uuid(10)}, {"PVLPredefinedActionType", 30}, {"PVLOrder", 5}});
    json.insert("PVLAdditionalActions", actions);
    json.insert("PVLEnabled", false);
    ASSERT_TRUE(importer->importTriggerForGestureUpdateExisting(json, stored, nullptr, true));
    ASSERT_TRUE(source->save());
    EXPECT_EQ(stored->uniqueIdentifier(), uuid(1));
    EXPECT_FALSE(stored->isEnabled());
    QStringList ids;
    for (Gesture* c : stored->children())
        ids << c->uniqueIdentifier();
    ids.sort();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids.mid(0, 2), QStringList({uuid(2), uuid(3)}));
    EXPECT_NE(ids[2], uuid(10)); // a new action of its own
    EXPECT_EQ(elsewhere->children().value(0)->action(), 20);
    EXPECT_EQ(elsewhere->children().value(0)->uniqueIdentifier(), uuid(10));
    // The dropped action is gone from the store, and its file from the disk.
    EXPECT_TRUE(source->context
                    ->fetch<Gesture>(
                        pvl::FetchRequest("Gesture", pvl::Predicate::fromFormat("uniqueIdentifier == %@", {uuid(4)})))
                    .isEmpty());
    EXPECT_TRUE(filesOnDisk().isEmpty());

    // A key sequence and files that an update replaces are deleted, disk files with them.
    const QJsonObject parts{
        {"PVLKeySequence", QJsonObject{{"PVLKeyCount", 1}}},
        {"PVLFiles",
         QJsonArray{QJsonObject{{"PVLFileOther", "PersistentSavedFile"}, {"PVLFileContent", fileContent}}}}};
    ASSERT_TRUE(importer->importTriggerForGestureUpdateExisting(parts, stored, nullptr, true));
    ASSERT_TRUE(source->save());
    KeySequence* oldSequence = stored->keySequence();
    PVLFile* oldFile = stored->files().value(0);
    ASSERT_TRUE(oldSequence && oldFile);
    const QStringList oldDisk = filesOnDisk();
    ASSERT_EQ(oldDisk, QStringList({oldFile->name()}));
    ASSERT_TRUE(importer->importTriggerForGestureUpdateExisting(parts, stored, nullptr, true));
    ASSERT_TRUE(source->save());
    EXPECT_TRUE(oldSequence->isDeleted());
    EXPECT_TRUE(oldFile->isDeleted());
    EXPECT_EQ(stored->keySequence()->keyCount(), 1);
    ASSERT_EQ(filesOnDisk().size(), 1);
    EXPECT_NE(filesOnDisk(), oldDisk);
}

// The app goes to the trigger and its direct attached actions only.
TEST_F(RecordImportTest, AppOfAGroup)
{
    APP* app = source->context->insert<APP>();
    app->setBundleIdentifier("com.example.app");
    QJsonArray members;
    for (int m = 0; m < 3; ++m)
        members.append(QJsonObject{
            {"PVLTriggerType", 629},
            {"PVLTriggerClass", "PVLTriggerTypeTouchBar"},
            {"PVLAdditionalActions",
             QJsonArray{QJsonObject{{"PVLPredefinedActionType", 1}}, QJsonObject{{"PVLPredefinedActionType", 2}}}}});
    Gesture* group = importer->importTriggerAndApp(QJsonObject{{"PVLTriggerType", 630},
                                                               {"PVLTriggerClass", "PVLTriggerTypeTouchBar"},
                                                               {"PVLAdditionalActions", members}},
                                                   source->preset, app);
    ASSERT_TRUE(group);
    EXPECT_EQ(app->Apps_Gestures().size(), 4);
    EXPECT_TRUE(group->gestures().contains(app));
    for (Gesture* member : group->children()) {
        EXPECT_TRUE(member->gestures().contains(app));
        for (Gesture* a : member->children())
            EXPECT_TRUE(a->gestures().isEmpty());
    }
    EXPECT_EQ(group->belongsToPreset(), source->preset);
}

// Files and icons: persistent files go to "Files" under fresh names, a detached trigger
// keeps them in memory, icons over 120 points become thumbnails.
TEST_F(RecordImportTest, FilesAndIcons)
{
    const QByteArray weatherIcon = png(30, 30);
    Gesture* weather =
        importer->importTrigger(QJsonObject{{"PVLTriggerType", 651},
                                            {"PVLTriggerClass", "PVLTriggerTypeTouchBar"},
                                            {"PVLAlternateIconData", PVLPresetBase64::encode(weatherIcon)}},
                                source->preset);
    ASSERT_EQ(weather->files().size(), 1);
    const PVLFile* file = weather->files().first();
    EXPECT_FALSE(QUuid::fromString(file->name()).isNull());
    EXPECT_EQ(file->other(), PVLFile::persistentSavedFileMarker());
    QFile onDisk(filesFolder() + "/" + file->name());
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll(), weatherIcon);
    EXPECT_TRUE(weather->icondata2().isNull());

    const QJsonObject withFile{{"PVLTriggerType", 643},
                               {"PVLUUID", uuid(7)},
                               {"PVLIconData", PVLPresetBase64::encode(png(121, 50))},
                               {"PVLAlternateIconData", PVLPresetBase64::encode(png(100, 100))},
                               {"PVLKnobIconData", "Standard Close Icon"},
                               {"PVLFiles",
                                QJsonArray{QJsonObject{{"PVLFileName", "../../outside"},
                                                       {"PVLFileOther", "PersistentSavedFile"},
                                                       {"PVLFileContent", PVLPresetBase64::encode("payload")}}}}};
    Gesture* stored = importer->importTrigger(withFile, source->preset);
    ASSERT_EQ(stored->files().size(), 1);
    EXPECT_NE(stored->files().first()->name(), "../../outside");
    EXPECT_EQ(QImage::fromData(stored->icondata()).size(), QSize(70, 29)); // thumbnail
    EXPECT_EQ(stored->icondata2(), png(100, 100)); // kept
    EXPECT_NE(stored->icondata3(), PVLImageHelpers::standardCloseImageData()); // only the main icon
    EXPECT_EQ(filesOnDisk().size(), 2);

    // Running a record: no identifier check, nothing written into "Files".
    pvl::ObjectContext detached(PivolanDataModel::model(), nullptr);
    Gesture* run = detached.insert<Gesture>();
    const QString ownId = run->uniqueIdentifier();
    QJsonObject runRecord = withFile;
    runRecord.insert("PVLUUID", uuid(999));
    ASSERT_TRUE(importer->importTriggerForGesture(runRecord, run, detached.insert<Preset>()));
    EXPECT_EQ(run->uniqueIdentifier(), ownId);
    ASSERT_EQ(run->files().size(), 1);
    EXPECT_EQ(run->files().first()->content(), "payload");
    EXPECT_TRUE(run->files().first()->persistentFilePath().isEmpty());
    EXPECT_EQ(filesOnDisk().size(), 2);
    EXPECT_TRUE(source->save());
}

} // namespace

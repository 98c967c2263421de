// Whole presets written and read back: every row reproduced, the edge cases of app rows,
// activation groups, shared snap areas, file names, the installed-copy question, the
// named trigger and the Touch Bar reset.

#include "PresetTestSupport.h"

#include "platform/core/NotificationCenter.h"
#include "presets/PVLPresetGzip.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Exports presets from a source store, imports them into the program's own store, and compares the
// rows, the JSON text and the side effects: alerts, settings, engine calls and the named trigger.
// Answers to alerts and save panels are queued before the step that asks for them, and deferred
// work happens when a test moves the clock. Tests that import twice either queue an answer to the
// replacement question or empty the preset's content so that it does not come up.
QJsonObject parsed(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Looks for the identifier both as a bundle identifier and as a group name. With no match the
// result is an empty object, in which every key is absent, so a check that a key is missing needs
// another beside it that finds something. The identifier must not be empty: a missing key reads as
// an empty string and would match.
QJsonObject appRecord(const QJsonObject& preset, const QString& identifier)
{
    for (const QJsonValue& app : preset.value("PVLPresetContent").toArray()) {
        const QJsonObject o = app.toObject();
        if (o.value("PVLAppBundleIdentifier").toString() == identifier ||
            o.value("PVLActivationGroupName").toString() == identifier)
            return o;
    }
    return {};
}

// Keeps the order of the file. A trigger without an identifier adds an empty string, so the list
// is as long as the trigger list.
QStringList triggerIds(const QJsonObject& app)
{
    QStringList out;
    for (const QJsonValue& t : app.value("PVLTriggers").toArray())
        out << t.toObject().value("PVLUUID").toString();
    return out;
}

} // namespace

TEST_F(PresetTest, ExportThenImportIntoAnEmptyStoreReproducesEveryRowAndSavesThem)
{
    buildFixture();
    masterPresetNamed("Default");
    const QString file = homePath() + "/Work.pvlpreset";
    QString error;
    ASSERT_TRUE(PVLJSONExporter().exportPreset(source->preset, false, false, file, &error)) << error.toStdString();

    RecordingImporter importer;
    // Without this the named trigger expected below would not run.
    importer.setImportConfirmedByUser(true);
    int finished = 0;
    pvl::NotificationCenter::defaultCenter().addObserver("PVLPresetImportFinished", nullptr,
                                                         [&](const pvl::Notification&) { ++finished; });
    importer.importJSON(file);
    ASSERT_EQ(importer.failureReason(), "");
    Preset* imported = presetNamed("Work");
    ASSERT_TRUE(imported);
    EXPECT_EQ(PresetRows::dump(imported).toStdString(), PresetRows::dump(source->preset).toStdString());
    EXPECT_EQ(imported->activated(), 1);
    EXPECT_EQ(importer.fired, QStringList{"pvl_preset_imported_Work"});
    EXPECT_EQ(finished, 1);
    // The import has to save by itself; nothing in this test does it.
    EXPECT_FALSE(context()->hasChanges());

    // The rows are in the store file, not only in memory.
    QString openError;
    // A second store and context on the same file share no objects with the program's context, so
    // what they fetch was really written.
    auto store = pvl::PersistentStore::open(storePath(), PivolanDataModel::model(), &openError);
    ASSERT_TRUE(store) << openError.toStdString();
    pvl::ObjectContext reread(PivolanDataModel::model(), store.get());
    Preset* saved = nullptr;
    for (Preset* p : reread.fetch<Preset>(Preset::fetchRequest()))
        if (p->name() == "Work")
            saved = p;
    ASSERT_TRUE(saved);
    EXPECT_EQ(PresetRows::dump(saved).toStdString(), PresetRows::dump(source->preset).toStdString());
}

// A file import sets large texts only once every row exists: each still ends where its
// record puts it, a later key of the record wins over an earlier one of the same
// attribute whatever their sizes, and a damaged record leaves nothing.
TEST_F(PresetTest, LargeTextsOfAFileImportEndWhereTheirRecordsPutThem)
{
    masterPresetNamed("Default");
    // The two texts differ in letter as well as length, so the size and first ten characters
    // printed on a failure tell which one was stored.
    const QString large(3000, QLatin1Char('n'));
    const QString larger(4000, QLatin1Char('b'));
    // The record is what the file holds; attribute is the field of the resulting trigger where its
    // text should end, which need not resemble the key's name.
    struct Row
    {
        const char* name;
        QJsonObject record;
        int attribute;
        QString expected;
    };
    // Every row gets the same class and type. The order is what the test later finds its trigger
    // by, so row i of the table has to carry order i + 1.
    auto record = [](int order, QJsonObject keys) {
        keys.insert("PVLTriggerClass", "PVLTriggerTypeOtherTriggers");
        keys.insert("PVLTriggerType", 643);
        keys.insert("PVLOrder", order);
        return keys;
    };
    const int desc = Gesture::Attr_desc;
    // PVLTouchBarButtonName and PVLGestureNotes both end in desc, and the notes win. In row 2 the
    // name has 4000 characters and the notes are "small": if the large text were simply set last,
    // it would overwrite the notes, and the expected "small" would be lost.
    const std::vector<Row> rows = {
        {"large notes", record(1, {{"PVLGestureNotes", large}}), desc, large},
        {"small notes after a large button name",
         record(2, {{"PVLTouchBarButtonName", larger}, {"PVLGestureNotes", "small"}}), desc, "small"},
        {"large notes after a small button name",
         record(3, {{"PVLTouchBarButtonName", "small"}, {"PVLGestureNotes", large}}), desc, large},
        {"large notes after a larger button name",
         record(4, {{"PVLTouchBarButtonName", larger}, {"PVLGestureNotes", large}}), desc, large},
        {"small notes", record(5, {{"PVLGestureNotes", "small"}}), desc, "small"},
        // A large name keeps the extra configuration out, as a short one does.
        {"a large name and an extra configuration",
         record(6, {{"PVLTriggerName", larger}, {"PVLAdditionalConfiguration", "extra"}}),
         Gesture::Attr_gestureConfig, larger},
        {"auto-adapt after a large app under the cursor",
         record(7, {{"PVLPredefinedActionType", 128},
                    {"PVLShortcutToSend", "8,1048576"},
                    {"PVLShortcutAppUnderCursor", large},
                    {"PVLAutoAdaptActionToKeyboardLayout", true}}),
         Gesture::Attr_launchPath, "autoAdapt"},
    };
    QJsonArray triggers;
    for (const Row& row : rows)
        triggers.append(row.record);
    // Damaged: a large text, then a value of the wrong kind.
    triggers.append(record(100, {{"PVLGestureNotes", large}, {"PVLEnabled", "yes"}}));
    // An attached file keeps its fresh name whatever name the record gives it.
    triggers.append(record(101, {{"PVLFiles", QJsonArray{QJsonObject{{"PVLFileName", large},
                                                                     {"PVLFileOther", "PersistentSavedFile"},
                                                                     {"PVLFileContent", "cGF5bG9hZA=="}}}}}));
    const QJsonObject preset{
        {"PVLPresetName", "Large"},
        {"PVLPresetContent",
         QJsonArray{QJsonObject{{"PVLAppBundleIdentifier", "PV.G"}, {"PVLAppName", "Global"}, {"PVLTriggers", triggers}}}}};
    const QString file = homePath() + "/Large.pvlpreset";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(preset).toJson());
    // Closing writes out what is still buffered; the importer opens the file by its path next.
    out.close();

    RecordingImporter importer;
    importer.setImportConfirmedByUser(true);
    importer.importJSON(file);
    ASSERT_EQ(importer.failureReason(), "");
    Preset* imported = presetNamed("Large");
    ASSERT_TRUE(imported);
    // Keyed by order, since the order in which the preset returns its triggers is not relied on.
    QMap<qint64, Gesture*> byOrder;
    for (Gesture* g : imported->presetGestures())
        byOrder.insert(g->order(), g);
    // Seven rows and the trigger with the attached file make 8. Order 100, the damaged record,
    // must be missing although its large notes came before the bad value.
    ASSERT_EQ(byOrder.size(), int(rows.size()) + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        Gesture* g = byOrder.value(qint64(i) + 1);
        ASSERT_TRUE(g) << rows[i].name;
        const QString value = g->attributeValue(rows[i].attribute).toString();
        // EXPECT_TRUE instead of EXPECT_EQ keeps thousands of equal letters out of the failure
        // message.
        EXPECT_TRUE(value == rows[i].expected)
            << rows[i].name << ": " << value.size() << " characters from " << value.left(10).toStdString();
    }
    Gesture* withFile = byOrder.value(101);
    ASSERT_TRUE(withFile);
    ASSERT_EQ(withFile->files().size(), 1);
    // The record asked for a name of 3000 characters; 36 shows that it was not taken over.
    EXPECT_EQ(withFile->files().first()->name().size(), 36);
    EXPECT_TRUE(QFileInfo::exists(withFile->files().first()->persistentFilePath()));
    // Large texts are set after the rows exist, so a save that came before them would leave
    // changes pending here.
    EXPECT_FALSE(imported->managedObjectContext()->hasChanges());
}

TEST_F(PresetTest, WriterMergesAppRowsOfOneApplicationAndWritesGroupsByName)
{
    buildFixture();
    Preset* p = source->preset;
    // Two rows with one bundle identifier but different names, each with a trigger of its own: 501
    // on the first, 502 on the second. The export has to join them under the identifier.
    APP* first = PvlRows::addApp(*source->context, "com.example.term", {p}, "Term");
    APP* second = PvlRows::addApp(*source->context, "com.example.term", {p}, "Term 2");
    Gesture* a = RecordFixtures::trigger(*source, 9, 0, 501);
    a->addGesturesObject(first);
    Gesture* b = RecordFixtures::trigger(*source, 9, 0, 502);
    b->addGesturesObject(second);
    // Another preset's trigger of the same app stays out.
    Preset* other = PvlRows::addPreset(*source->context, "Other", 1);
    // Hangs on the same app row as 501, so only its preset can keep 503 out of the export.
    PvlRows::addTrigger(*source->context, first, other, 7)->setUniqueIdentifier(RecordFixtures::uuid(503));

    const QByteArray text = exportSource();
    const QJsonObject json = parsed(text);
    // Each comparison adds 0 or 1, which counts the records of this application.
    int termRecords = 0;
    for (const QJsonValue& app : json.value("PVLPresetContent").toArray())
        termRecords += app.toObject().value("PVLAppBundleIdentifier").toString() == "com.example.term";
    EXPECT_EQ(termRecords, 1);
    const QJsonObject term = appRecord(json, "com.example.term");
    const QStringList ids = triggerIds(term);
    // The rows come in the preset's app-list order: the second row's triggers lead.
    EXPECT_EQ(ids, (QStringList{RecordFixtures::uuid(502), RecordFixtures::uuid(501)}));

    // A group is known by its name in place of a bundle identifier; the same helper finds both
    // kinds.
    const QJsonObject group = appRecord(json, "Evening");
    EXPECT_TRUE(group.contains("PVLActivationGroupName"));
    EXPECT_FALSE(group.contains("PVLAppBundleIdentifier"));
    EXPECT_TRUE(appRecord(json, "com.example.empty").value("PVLTriggers").toArray().isEmpty());
    // A missing key gives an undefined value, which is not equal to QJsonValue(0), so the zero has
    // to be written out. The match mode, in contrast, is left out of this record.
    EXPECT_EQ(appRecord(json, "com.example.editor").value("PVLAppAutoInvertIcon"), QJsonValue(0));
    EXPECT_FALSE(appRecord(json, "com.example.editor").contains("PVLAppProcessMatchMode"));
    // Exporting twice gives two preset identifiers.
    EXPECT_NE(json.value("PVLPresetUUID"), parsed(exportSource()).value("PVLPresetUUID"));
    EXPECT_FALSE(json.contains("PVLGeneralSettings"));
}

TEST_F(PresetTest, WriterTakesTheExportedPresetsOwnAppSettingsAndSnapAreas)
{
    buildFixture();
    Preset* p = source->preset;
    Preset* other = PvlRows::addPreset(*source->context, "Other", 1);
    APP* editor = nullptr;
    for (APP* a : p->presetApps())
        if (a->bundleIdentifier() == "com.example.editor")
            editor = a;
    // The other preset's settings for the same app come first in the relationship.
    AppSpecificSettings* foreign = source->context->insert<AppSpecificSettings>();
    // A value other than the 3 of the exported preset's own settings, so that the result shows
    // whose settings were written.
    foreign->setTouchBarMode(1);
    foreign->setBelongsToPreset(other);
    QList<AppSpecificSettings*> all = editor->specificAppSettings();
    all.prepend(foreign);
    // With the foreign settings at the front, a writer that took the first entry without looking
    // at its preset would export 1.
    editor->setSpecificAppSettings(all);
    // A snap area of the other preset on the same display.
    HLVDragPoint* shared = source->context->insert<HLVDragPoint>();
    shared->setUuid(RecordFixtures::uuid(950));
    shared->setBelongsToPreset(other);
    // Display and preset now disagree: going by the display alone would give three areas, going by
    // the preset as well gives two.
    shared->setSnapsToDisplay(p->presetDragPoints().first()->snapsToDisplay());

    const QJsonObject json = parsed(exportSource());
    EXPECT_EQ(appRecord(json, "com.example.editor").value("PVLAppSpecificSettings").toObject().value("PVLTouchBarMode"),
              QJsonValue(3));
    const QJsonArray displays = json.value("PVLPresetSnapAreas").toArray();
    ASSERT_EQ(displays.size(), 1);
    QStringList uuids;
    for (const QJsonValue& s : displays[0].toObject().value("PVLDisplaySnappedDragpoints").toArray())
        uuids << s.toObject().value("PVLSnapAreaUUID").toString();
    EXPECT_EQ(uuids.size(), 2);
    EXPECT_FALSE(uuids.contains(RecordFixtures::uuid(950)));
    const QJsonObject firstArea = displays[0].toObject().value("PVLDisplaySnappedDragpoints").toArray()[0].toObject();
    // Which area comes first matters here, since the test reads the custom value and label of that
    // one only.
    EXPECT_EQ(firstArea.value("PVLSnapAreaC2").toString(), "only the second custom value");
    // An underscore does not occur in standard base64; it takes the place of the slash in the
    // URL-safe alphabet, so it shows which of the two the label is written in.
    EXPECT_TRUE(firstArea.value("PVLSnapAreaLabelData").toString().contains('_'));
}

TEST_F(PresetTest, ImportedSnapAreaOfAnotherPresetIsCopiedNotMoved)
{
    const QByteArray text = installSource();
    Preset* installed = presetNamed("Work");
    ASSERT_TRUE(installed);
    ASSERT_EQ(installed->presetDragPoints().size(), 2);

    // The same snap areas under another preset (the triggers left out, so no replacement
    // question comes).
    QJsonObject second = parsed(text);
    // A new name makes this another preset, while its snap areas keep the identifiers of those
    // already installed.
    second["PVLPresetName"] = "Work copy";
    second["PVLPresetContent"] = QJsonArray();
    RecordingImporter importer;
    importer.importJSONData(QJsonDocument(second).toJson(), nullptr);
    Preset* copy = presetNamed("Work copy");
    ASSERT_TRUE(copy);
    // If the import had moved the areas it found by identifier, the first preset would have lost
    // them.
    EXPECT_EQ(installed->presetDragPoints().size(), 2);
    EXPECT_EQ(copy->presetDragPoints().size(), 2);
    for (HLVDragPoint* p : copy->presetDragPoints()) {
        EXPECT_FALSE(installed->presetDragPoints().contains(p));
        EXPECT_EQ(p->custom2(), "only the second custom value");
        EXPECT_TRUE(p->snapsToDisplay());
    }
    // One display record matched the stored display: no second display row.
    EXPECT_EQ(context()->fetch<HLVCDisplay>(HLVCDisplay::fetchRequest()).size(), 1);
}

TEST_F(PresetTest, ReimportFindsAppRowsByTheirStoredNameAndAsksToReplaceTheInstalledCopy)
{
    // The change is made to the source before it is exported, so the apostrophe is in the text of
    // both imports.
    const QByteArray text = installSource([&] {
        for (APP* a : source->preset->presetApps())
            if (a->bundleIdentifier() == "com.example.editor")
                a->setName("Editor's app");
    });
    Preset* installed = presetNamed("Work");
    ASSERT_TRUE(installed);
    // 2 marks the master preset and 1 one that is merely enabled. Both values are set before
    // updateMasterPreset, which then makes the installed preset the delegate's master.
    installed->setActivated(2);
    presetNamed("Default")->setActivated(1);
    PVLMasterPresetSelection(*delegate).updateMasterPreset();
    ASSERT_EQ(delegate->masterPreset(), installed);
    // Counted before the second import: a lookup by the name with its apostrophe would miss the
    // stored row and add another.
    const int appRows = context()->fetch<APP>(APP::fetchRequest()).size();
    // Drops the calls of the first import, so that closeGroup below can only come from the
    // replacement.
    engines.calls.clear();

    answer(0); // "Replace Existing Preset"
    RecordingImporter second;
    second.importJSONData(text, nullptr);
    EXPECT_TRUE(alertMessages().contains("Replace Existing Preset"));
    EXPECT_TRUE(installed->isDeleted());
    Preset* replacement = presetNamed("Work");
    ASSERT_TRUE(replacement);
    // The replacement takes over the state of the copy it removes; otherwise the program would be
    // left without its master preset.
    EXPECT_EQ(replacement->activated(), 2);
    EXPECT_EQ(delegate->masterPreset(), replacement);
    EXPECT_TRUE(engines.calls.contains("touchBar.closeGroup"));
    // Names are looked up as stored (without the apostrophe): no new app rows.
    EXPECT_EQ(context()->fetch<APP>(APP::fetchRequest()).size(), appRows);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(PresetRows::dump(replacement), PresetRows::dump(presetNamed("Work")));
}

TEST_F(PresetTest, DuplicatePresetsAreKeptWhenTheSettingAllowsAndTheTriggersGetNewIdentifiers)
{
    const QByteArray text = installSource();
    // With duplicates allowed the existing copy stays, and the question is about the repeated
    // trigger identifiers instead.
    defaults->setBool("PVLImportDuplicatePresets", true);
    answer(1); // "Continue (may cause problems)"
    RecordingImporter second;
    second.importJSONData(text, nullptr);
    int copies = 0;
    for (Preset* p : presets())
        copies += p->name() == "Work";
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(second.didReimportExistingUUIDS());
    // Due work has to run before the alerts are read for the notice about duplicate items.
    clock.runDue();
    EXPECT_TRUE(alertMessages().contains("Duplicate Items"));
}

TEST_F(PresetTest, NamedTriggerRunsOnlyForImportsTheUserConfirmed)
{
    buildFixture();
    masterPresetNamed("Default");
    struct Row
    {
        bool confirmed;
        QStringList fired;
    };
    // The two rounds differ only in the confirmation, so it alone decides whether the trigger
    // fires.
    const Row rows[] = {{false, {}}, {true, {"pvl_preset_imported_Work"}}};
    int i = 0;
    for (const Row& row : rows) {
        QJsonObject json = parsed(exportSource());
        json["PVLPresetContent"] = QJsonArray(); // no replacement question
        RecordingImporter importer;
        // Set before processing, as the importer looks at it while it handles the preset.
        importer.setImportConfirmedByUser(row.confirmed);
        EXPECT_TRUE(importer.processJSONPresetDictionary(json)) << i;
        EXPECT_EQ(importer.fired, row.fired) << i;
        ++i;
    }
}

// On the clock, A is imported at 0 s and B at 1 s. At 2.9 s nothing has happened, at 3.1 s A's
// reset has run, at 4.1 s B's as well, and at 14.1 s there are still two. One timer shared by both
// imports would give a single reset at 4 s.
TEST_F(PresetTest, TouchBarResetsOncePerImporterThreeSecondsAfterItsLastRearm)
{
    masterPresetNamed("Default");
    auto importNamed = [&](const QString& name) {
        // The importer is destroyed when the lambda returns, long before its reset is due, so the
        // pending reset has to outlive it.
        RecordingImporter importer;
        importer.setImportConfirmedByUser(true);
        importer.processJSONPresetDictionary(QJsonObject{{"PVLPresetName", name}});
    };
    auto resets = [&] { return engines.calls.count("touchBar.resetTouchBar"); };
    importNamed("A");
    clock.advance(1);
    importNamed("B");
    clock.advance(1.9);
    EXPECT_EQ(resets(), 0);
    clock.advance(0.2); // 3 s after A
    EXPECT_EQ(resets(), 1);
    clock.advance(1); // 3 s after B
    EXPECT_EQ(resets(), 2);
    // A long wait with no new import shows that the resets do not repeat.
    clock.advance(10);
    EXPECT_EQ(resets(), 2);
}

TEST_F(PresetTest, GzipIsReadByExtensionInAnyCaseOnly)
{
    buildFixture();
    masterPresetNamed("Default");
    // All rows read the same bytes, so the file name alone makes the difference.
    const QByteArray gz = *PVLPresetGzip::compress(exportSource());
    struct Row
    {
        const char* name;
        bool read;
        const char* question;
    };
    // Once the first file is in, reading the same preset again asks about the installed
    // copy (answered "Cancel").
    const Row rows[] = {{"a.GZ", true, nullptr},
                        {"b.PvlPresetCompressed", true, "Replace Existing Preset"},
                        {"c.pvlpreset", false, nullptr}};
    for (const Row& row : rows) {
        const QString file = homePath() + "/" + row.name;
        writeFile(file, gz);
        // An answer is queued only where a question is expected, so none is left over for a later
        // alert.
        if (row.question)
            answer(1);
        // Alerts add up over the rows; this mark lets each row look at its own.
        const int alertsBefore = desktop.alertsShown().size();
        RecordingImporter importer;
        importer.importJSON(file);
        // Cancelling the replacement is not a failure: the second file was read, so its reason
        // stays empty too.
        EXPECT_EQ(importer.failureReason().isEmpty(), row.read) << row.name;
        if (!row.read) {
            EXPECT_TRUE(importer.failureReason().contains("no JSON")) << row.name;
        }
        const QStringList asked = alertMessages().mid(alertsBefore);
        EXPECT_EQ(asked.contains("Replace Existing Preset"), row.question != nullptr) << row.name;
    }
    EXPECT_TRUE(presetNamed("Work"));
}

TEST_F(PresetTest, CompressedExportRenamesTheFileNeverAFolder)
{
    struct Row
    {
        QString path;
        QString written;
    };
    const QString d = homePath();
    // A .pvlpreset ending is replaced, the compressed ending stays, and with another ending the
    // new one is added after it. The last two rows have .pvlpreset in the folder's name as well,
    // so replacing the first match in the whole path would write to a different folder.
    const Row rows[] = {
        {d + "/a.pvlpresetcompressed", d + "/a.pvlpresetcompressed"},
        {d + "/a.pvlpreset", d + "/a.pvlpresetcompressed"},
        {d + "/a.json", d + "/a.json.pvlpresetcompressed"},
        {d + "/my.pvlpreset.files/a.json", d + "/my.pvlpreset.files/a.json.pvlpresetcompressed"},
        {d + "/my.pvlpreset.files/a.pvlpreset", d + "/my.pvlpreset.files/a.pvlpresetcompressed"},
    };
    // The export does not create missing folders, so this one has to be there first.
    QDir().mkpath(d + "/my.pvlpreset.files");
    buildFixture();
    for (const Row& row : rows) {
        // The path is checked by itself and then again through a real export, which must write to
        // that very place.
        EXPECT_EQ(PVLJSONExporter::compressedPath(row.path), row.written);
        QString error;
        ASSERT_TRUE(PVLJSONExporter().exportPreset(source->preset, false, true, row.path, &error))
            << error.toStdString();
        QString inflateError;
        const auto json = PVLPresetGzip::inflate(readFile(row.written), &inflateError);
        ASSERT_TRUE(json) << inflateError.toStdString();
        EXPECT_EQ(parsed(*json).value("PVLPresetName"), QJsonValue("Work"));
    }
}

TEST_F(PresetTest, FileThatCannotBeWrittenIsReported)
{
    buildFixture();
    QString error;
    const QString path = homePath() + "/missing/folder/a.pvlpreset";
    EXPECT_FALSE(PVLJSONExporter().exportPreset(source->preset, false, false, path, &error));
    // The message names the path, so that the user can tell which file it was.
    EXPECT_TRUE(error.contains(path)) << error.toStdString();

    // The interactive export says so in an alert.
    answer(0);
    // The panel is accepted with this path and no compression; the answer queued before it goes to
    // the question about settings, which is asked as well.
    desktop.queueSavePanelResponse(pvl::SavePanelResponse{true, path, false});
    PVLJSONExporter().exportPreset(source->preset);
    // The interactive export goes on in deferred work, so neither the alert nor a file can be
    // looked for earlier.
    clock.runDue();
    EXPECT_TRUE(alertMessages().contains("The preset could not be exported."))
        << alertMessages().join("|").toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PresetTest, InteractiveExportAsksAboutSettingsAndRenamesOnTheCompressionCheckbox)
{
    buildFixture();
    defaults->setString("PVLTouchBarFontSize", "17"); // some whitelisted setting
    struct Row
    {
        int settingsAnswer;
        bool compress;
        QString written;
        bool withSettings;
    };
    // Answer 0 leaves the settings out and 1 includes them. The second row changes both choices at
    // once, and the written name follows the checkbox alone.
    const Row rows[] = {{0, false, "Work.pvlpreset", false}, {1, true, "Work.pvlpresetcompressed", true}};
    for (const Row& row : rows) {
        answer(row.settingsAnswer);
        // With no path in the response, the file goes to the home folder under the name the panel
        // proposed, adjusted for compression.
        desktop.queueSavePanelResponse(pvl::SavePanelResponse{true, {}, row.compress});
        PVLJSONExporter().exportPreset(source->preset);
        clock.runDue();
        const pvl::SavePanelRequest panel = desktop.savePanelsShown().last();
        // The proposed name is the same in both rounds, as the checkbox is not known until the
        // panel closes.
        EXPECT_EQ(panel.fileName, "Work.pvlpreset");
        EXPECT_EQ(panel.nameFieldLabel, "Preset Filename");
        EXPECT_EQ(panel.accessoryCheckboxTitle, "GZip (Compress) the exported file.");
        EXPECT_EQ(panel.allowedFileTypes, (QStringList{"json", "pvlpreset", "pvlpresetcompressed"}));
        const QString path = QDir::homePath() + "/" + row.written;
        QByteArray bytes = readFile(path);
        ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
        // Text that cannot be inflated becomes empty here, and the check of the preset's name then
        // fails.
        if (row.compress)
            bytes = PVLPresetGzip::inflate(bytes).value_or(QByteArray());
        const QJsonObject json = parsed(bytes);
        EXPECT_EQ(json.value("PVLPresetName"), QJsonValue("Work"));
        EXPECT_EQ(json.contains("PVLGeneralSettings"), row.withSettings);
    }
    // Asked once in each of the two rounds.
    EXPECT_EQ(alertMessages().count("Include all settings?"), 2);
    // Unlike compressedPath, which turns a.json into a.json.pvlpresetcompressed, the checkbox
    // replaces the extension.
    EXPECT_EQ(PVLJSONExporter::toggleGzip(true, "x.json"), "x.pvlpresetcompressed");
    EXPECT_EQ(PVLJSONExporter::toggleGzip(false, "x.pvlpresetcompressed"), "x.pvlpreset");
}

TEST_F(PresetTest, SettingsThatReachBeyondTheProgramNeedTheirOwnYes)
{
    masterPresetNamed("Default");
    QString reaching;
    // The key has to be on both lists: outside the allowed ones it would be dropped whatever the
    // user answered, and the test would show nothing. Taking the first match keeps the test
    // independent of particular keys.
    for (const QString& key : pvl::PVLData::exportImportKeysNeedingConsent())
        if (pvl::PVLData::allowedExportImportKeys().contains(key)) {
            reaching = key;
            break;
        }
    ASSERT_FALSE(reaching.isEmpty());
    const QString local = "PVLTouchBarFontSize";
    ASSERT_TRUE(pvl::PVLData::allowedExportImportKeys().contains(local));
    // One key of each kind: one that needs consent, one that is simply allowed, and one that must
    // not be written in any row.
    const QJsonObject settings{{reaching, "value-from-preset"}, {local, 21}, {"notWhitelisted", 1}};

    struct Row
    {
        const char* name;
        bool silent;
        bool userCanAnswer;
        QList<int> answers; // settings question (when asked), then the consent question
        bool localWritten;
        bool reachingWritten;
        bool consentAsked;
    };
    // In row 1 the first answer takes the settings and the second gives consent. Row 3 declines
    // the settings, so consent is not asked for. A silent import skips the first question but not
    // the second, hence its single answer. With nobody to answer, the harmless key is written and
    // the other is skipped without an alert.
    const Row rows[] = {
        {"asked, all taken", false, true, {1, 1}, true, true, true},
        {"asked, reaching skipped", false, true, {1, 0}, true, false, true},
        {"only triggers", false, true, {0}, false, false, false},
        {"silent still asks", true, true, {1}, true, true, true},
        {"nobody to ask", true, false, {}, true, false, false},
    };
    for (const Row& row : rows) {
        // Both keys are cleared, so that hasKey speaks of this row and not of the one before.
        defaults->removeObjectForKey(reaching);
        defaults->removeObjectForKey(local);
        const int alertsBefore = desktop.alertsShown().size();
        for (int a : row.answers)
            answer(a);
        RecordingImporter importer;
        importer.setUserCanAnswer(row.userCanAnswer);
        // The row's name becomes part of the preset's, so each import is a new preset and no
        // question about an installed copy uses up an answer.
        QJsonObject preset{{"PVLPresetName", QString("S ") + row.name}, {"PVLGeneralSettings", settings}};
        EXPECT_TRUE(importer.processJSONPresetDictionary(preset, true, row.silent)) << row.name;
        EXPECT_EQ(defaults->hasKey(local), row.localWritten) << row.name;
        EXPECT_EQ(defaults->hasKey(reaching), row.reachingWritten) << row.name;
        EXPECT_FALSE(defaults->hasKey("notWhitelisted")) << row.name;
        bool asked = false;
        // The consent question is recognised by its text, which has to show the key and the value
        // about to be written.
        for (const pvl::AlertRequest& a : desktop.alertsShown().mid(alertsBefore))
            if (a.informativeText.contains(reaching + " = value-from-preset"))
                asked = true;
        EXPECT_EQ(asked, row.consentAsked) << row.name;
    }
}

// Three presets share one app row, each with a trigger of class 12 and one of class 9. Asking for
// class 12 has to drop three triggers by class and the class 12 trigger of the switched-off preset
// by its state, which leaves two.
TEST_F(PresetTest, CopiedAppRowsCarryTheListedClassesOfEveryEnabledPreset)
{
    pvl::ObjectContext& c = *context();
    Preset* master = PvlRows::addPreset(c, "Master", 2);
    Preset* enabled = PvlRows::addPreset(c, "Enabled", 1);
    Preset* off = PvlRows::addPreset(c, "Off", 0);
    APP* app = PvlRows::addApp(c, "com.example.editor", {master, enabled, off});
    QMap<QString, Gesture*> rows;
    for (Preset* p : {master, enabled, off})
        for (qint64 triggerClass : {12, 9}) {
            Gesture* g = PvlRows::addTrigger(c, app, p, triggerClass == 12 ? 629 : 0, triggerClass);
            // The description, such as "Master 12", doubles as the key under which the test finds
            // the trigger again.
            g->setDesc(QString("%1 %2").arg(p->name()).arg(triggerClass));
            rows.insert(g->desc(), g);
        }
    const std::vector<PVLOrderedJsonObject> records =
        PVLJSONExporter().exportAppsWithMasterPresetAndAdditionalEnabledTriggers({app}, master, QSet<qint64>{12});
    // One app row gives one record, however many presets its triggers come from.
    ASSERT_EQ(records.size(), 1u);
    QStringList uuids;
    for (const QJsonValue& t : records[0].toJsonObject().value("PVLTriggers").toArray())
        uuids << t.toObject().value("PVLUUID").toString();
    // The master preset's triggers first, then the other enabled preset's.
    EXPECT_EQ(uuids, (QStringList{rows["Master 12"]->uniqueIdentifier(), rows["Enabled 12"]->uniqueIdentifier()}));
    // Without a class list, the master preset's own triggers only.
    EXPECT_EQ(PVLJSONExporter().exportApps({app}, master)[0].toJsonObject().value("PVLTriggers").toArray().size(), 2);
}

TEST_F(PresetTest, BarePresetHasNoColourAndAnEmptySnapAreaList)
{
    Preset* bare = PvlRows::addPreset(*context(), "Bare", 1);
    const QJsonObject json = parsed(PVLJSONExporter().presetJSON(bare, false));
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole list
    // also shows that neither a colour nor general settings are written.
    EXPECT_EQ(json.keys(), (QStringList{"PVLPresetContent", "PVLPresetName", "PVLPresetSnapAreas", "PVLPresetUUID"}));
    // toArray gives an empty array for a missing key too, so the type is checked first.
    EXPECT_TRUE(json.value("PVLPresetSnapAreas").isArray());
    EXPECT_TRUE(json.value("PVLPresetSnapAreas").toArray().isEmpty());
    // The identifier is written in upper-case hexadecimal digits.
    EXPECT_TRUE(json.value("PVLPresetUUID").toString().contains(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-")));
    // Read back without a colour, the preset gets one.
    RecordingImporter importer;
    QJsonObject again = json;
    again["PVLPresetName"] = "Bare again";
    Preset* imported = importer.processJSONPresetDictionary(again);
    ASSERT_TRUE(imported);
    EXPECT_FALSE(imported->color().isEmpty());
    // The imported preset does not take over the identifier in the file, so one file can be
    // imported more than once without two presets sharing it.
    EXPECT_NE(imported->uniqueIdentifier(), json.value("PVLPresetUUID").toString());
}

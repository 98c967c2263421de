// Input a preset import must refuse whole: the store, the user defaults file and the
// "Files" folder stay byte for byte as they were, and the user learns why.

#include "GzipOf.h"
#include "PresetTestSupport.h"

#include "presets/PVLPresetGzip.h"
#include "presets/PVLPresetReader.h"

#include <QDirIterator>
#include <QJsonArray>

namespace {

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

} // namespace

// Adds a picture of the files on disk to the preset fixture. A test takes it before an import and
// again afterwards; for a refused import the two must be equal.
class PresetBadInputTest : public PresetTest
{
protected:
    // Every file of the application-support folder and the defaults file, with its bytes.
    QMap<QString, QByteArray> snapshot()
    {
        // Keyed by path, so two snapshots are equal only if the same files exist with the same
        // bytes. A file added or removed shows up just as a changed one does.
        QMap<QString, QByteArray> files;
        for (const QString& root :
             {delegate->applicationSupportDirectory(), QFileInfo(defaults->persistentPath()).path()}) {
            // Hidden files have to be asked for, as QDirIterator leaves them out by default; a
            // leftover whose name starts with a dot would go unnoticed.
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                files.insert(path, readFile(path));
            }
        }
        return files;
    }
};

// Every row runs against the same installed copy, so the state recorded once before the loop is
// valid for all of them. A row that does leave a change behind will make the rows after it fail
// too; look at the first failure.
TEST_F(PresetBadInputTest, RefusedInputLeavesStoreDefaultsAndFilesAsTheyWere)
{
    // An installed copy, so that importing the same preset asks the replacement question.
    const QByteArray good = installSource();
    // The "changed" rows start from this accepted preset and alter one thing each, so a refusal
    // can be put down to that one change.
    const QJsonObject preset = QJsonDocument::fromJson(good).object();
    auto changed = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject o = preset;
        change(o);
        return json(o);
    };
    // Qt's JSON arrays and objects are values: apps and app are copies. Each must be written back
    // into its parent, innermost first, or the change would be lost.
    auto firstApp = [](QJsonObject& o, const std::function<void(QJsonObject&)>& change) {
        QJsonArray apps = o["PVLPresetContent"].toArray();
        QJsonObject app = apps[0].toObject();
        change(app);
        apps[0] = app;
        o["PVLPresetContent"] = apps;
    };
    // The same copy and write-back for the first display record. Index 0 here is "display 1" in
    // the expected messages, which count from 1.
    auto firstDisplay = [](QJsonObject& o, const std::function<void(QJsonObject&)>& change) {
        QJsonArray displays = o["PVLPresetSnapAreas"].toArray();
        QJsonObject d = displays[0].toObject();
        change(d);
        displays[0] = d;
        o["PVLPresetSnapAreas"] = displays;
    };
    // The gzip rows are cut from this. The corrupt one keeps the 10 header bytes and puts its own
    // block after them: 0x07 is binary 111, the flag for the last block followed by type 3, which
    // deflate reserves.
    const QByteArray gz = *PVLPresetGzip::compress(good);
    QByteArray tooManyRecords = R"({"PVLPresetName": "Big", "PVLPresetContent": [{"PVLAppBundleIdentifier": "PV.G", )"
                                R"("PVLTriggers": [)";
    // Running up to and including the limit gives one record more than is allowed, the smallest
    // count that must be refused. The comma goes before every record but the first, since JSON
    // allows none after the last.
    for (qint64 i = 0; i <= PVLPresetReader::kMaxTriggerRecords; ++i)
        tooManyRecords += i ? ",{}" : "{}";
    tooManyRecords += "]}]}";
    // A new preset with settings and a newer version requirement: settings taken, then
    // the version question cancelled.
    QJsonObject newer{{"PVLPresetName", "Newer"},
                      {"PVLPresetRequiredPVLVersion", "99.5"},
                      {"PVLGeneralSettings", QJsonObject{{"PVLTouchBarFontSize", 30}}}};

    struct Row
    {
        const char* name;
        QByteArray bytes;
        const char* extension;
        // Used up in the order the questions come. The last row's {1, 1} accepts the settings and
        // then cancels at the version question: the number picks a button, and what that button
        // does depends on the alert.
        QList<int> answers;
        const char* reason; // in the "Error" alert; empty: no alert (a cancelled question)
    };
    const std::vector<Row> rows = {
        {"truncated gzip", gz.left(gz.size() / 2), "pvlpresetcompressed", {}, "truncated"},
        {"gzip with trailing garbage", gz + "garbage", "pvlpresetcompressed", {}, "follows the end"},
        // A deflate block of the reserved type after a good header.
        {"corrupt gzip", gz.left(10) + QByteArray("\x07") + QByteArray(40, 'x'), "gz", {}, "corrupt"},
        // Refused at its first byte, which no JSON text holds, not after 256 MiB of it.
        {"1 GiB of zeros", gzipOf(qint64(1) << 30), "pvlpresetcompressed", {}, "no JSON: byte 0x00 at byte 0"},
        // Blanks are JSON: read to the limit, and none of them kept.
        {"300 MiB of blanks", gzipOf(qint64(300) << 20, ' '), "pvlpresetcompressed", {}, "larger than 256 MiB"},
        {"more trigger records than an import takes",
         tooManyRecords,
         "pvlpreset",
         {},
         "trigger records; Pivolan imports at most"},
        {"invalid JSON", good.left(good.size() - 3), "pvlpreset", {}, "no JSON"},
        {"JSON text that is no object", "\"a preset\"", "pvlpreset", {}, "no JSON"},
        {"content not an array",
         changed([](QJsonObject& o) { o["PVLPresetContent"] = QJsonObject(); }),
         "pvlpreset",
         {},
         "\"PVLPresetContent\" of the preset is not an array"},
        {"app record not an object",
         changed([](QJsonObject& o) { o["PVLPresetContent"] = QJsonArray{1}; }),
         "pvlpreset",
         {},
         "app 1 of the preset is not an object"},
        {"name of a wrong kind",
         changed([](QJsonObject& o) { o["PVLPresetName"] = 5; }),
         "pvlpreset",
         {},
         "\"PVLPresetName\" of the preset is not text"},
        {"settings not an object",
         changed([](QJsonObject& o) { o["PVLGeneralSettings"] = QJsonArray(); }),
         "pvlpreset",
         {},
         "\"PVLGeneralSettings\""},
        {"app name a number",
         changed([&](QJsonObject& o) { firstApp(o, [](QJsonObject& a) { a["PVLAppName"] = 1; }); }),
         "pvlpreset",
         {},
         "\"PVLAppName\" of app 1"},
        {"triggers an object",
         changed([&](QJsonObject& o) { firstApp(o, [](QJsonObject& a) { a["PVLTriggers"] = QJsonObject(); }); }),
         "pvlpreset",
         {},
         "\"PVLTriggers\" of app 1"},
        {"trigger a string",
         changed([&](QJsonObject& o) {
             // Appended behind the good triggers. A record that is no object refuses the whole
             // preset, while an object with a damaged field is only left out, as
             // DamagedTriggersAreLeftOutAndNamed shows.
             firstApp(o, [](QJsonObject& a) {
                 QJsonArray t = a["PVLTriggers"].toArray();
                 t.append("trigger");
                 a["PVLTriggers"] = t;
             });
         }),
         "pvlpreset",
         {},
         "is not an object"},
        {"per-app setting text",
         changed([&](QJsonObject& o) {
             // The text "3" reads as a number but is not converted; the value is refused for its
             // kind.
             firstApp(o, [](QJsonObject& a) { a["PVLAppSpecificSettings"] = QJsonObject{{"PVLTouchBarMode", "3"}}; });
         }),
         "pvlpreset",
         {},
         "\"PVLTouchBarMode\""},
        {"snap areas not an array",
         changed([&](QJsonObject& o) {
             firstDisplay(o, [](QJsonObject& d) { d["PVLDisplaySnappedDragpoints"] = "none"; });
         }),
         "pvlpreset",
         {},
         "\"PVLDisplaySnappedDragpoints\" of display 1"},
        {"snap area frame a number",
         changed([&](QJsonObject& o) {
             // The frame sits two lists deep, so the message has to give both positions, the snap
             // area's and the display's.
             firstDisplay(o, [](QJsonObject& d) {
                 d["PVLDisplayDisplayedDragpoints"] = QJsonArray{QJsonObject{{"PVLSnapAreaFrame", 3}}};
             });
         }),
         "pvlpreset",
         {},
         "\"PVLSnapAreaFrame\" of snap area 1 of display 1"},
        {"replacement cancelled", good, "pvlpreset", {1}, ""},
        {"version question cancelled after settings were taken", json(newer), "pvlpreset", {1, 1}, ""},
    };
    // Differs from the 30 that the last row's preset brings along, so a setting that outlives the
    // cancelled import is seen.
    defaults->setString("PVLTouchBarFontSize", "15");
    // Written out before the first snapshot. A write still pending would otherwise reach the file
    // during the first row and look like the import's doing.
    defaults->synchronize();
    const QMap<QString, QByteArray> before = snapshot();
    // Two empty maps are equal whatever an import does, so the comparison means something only if
    // files were found.
    ASSERT_FALSE(before.isEmpty());
    // Looks at the preset's rows as the program holds them, beside the bytes on disk, so a change
    // that was never saved is caught as well.
    const QString dumpBefore = PresetRows::dump(presetNamed("Work"));
    const int presetCount = presets().size();

    for (const Row& row : rows) {
        // The input must lie outside the folders snapshot() reads, or writing it would itself
        // break the comparison.
        const QString file = homePath() + "/input." + row.extension;
        writeFile(file, row.bytes);
        for (int a : row.answers)
            answer(a);
        // The desktop keeps the alerts of all rows; this count marks where the row's own begin.
        const int alertsBefore = desktop.alertsShown().size();
        RecordingImporter importer;
        importer.setImportConfirmedByUser(true);
        importer.importJSON(file);
        clock.advance(5); // the alerts, a delayed defaults write and the Touch Bar reset
        // Forces out a write that is still waiting, so that a changed setting is in the file
        // before snapshot() reads it.
        defaults->synchronize();

        EXPECT_EQ(snapshot(), before) << row.name;
        EXPECT_EQ(presets().size(), presetCount) << row.name;
        EXPECT_EQ(PresetRows::dump(presetNamed("Work")), dumpBefore) << row.name;
        EXPECT_FALSE(context()->hasChanges()) << row.name;
        EXPECT_EQ(defaults->stringForKey("PVLTouchBarFontSize"), "15") << row.name;
        EXPECT_TRUE(importer.fired.isEmpty()) << row.name;
        const QList<pvl::AlertRequest> shown = desktop.alertsShown().mid(alertsBefore);
        bool errorShown = false;
        // Only alerts titled "Error" are judged, because the questions a row answers are in the
        // same list.
        for (const pvl::AlertRequest& a : shown)
            if (a.messageText == "Error") {
                errorShown = true;
                EXPECT_TRUE(a.informativeText.contains(row.reason))
                    << row.name << ": " << a.informativeText.toStdString();
                EXPECT_TRUE(a.informativeText.startsWith("Sorry, the preset couldn't be imported")) << row.name;
                EXPECT_EQ(a.style, pvl::AlertStyle::Critical) << row.name;
            }
        // Checked both ways: a row with a reason must show an error, a cancelled one must not. The
        // contains() check cannot tell, since every text contains the empty reason.
        EXPECT_EQ(errorShown, *row.reason != '\0') << row.name;
    }
}

TEST(PresetGzip, InflatesWhatItCompressesAndStopsAtTheLimit)
{
    // One line is 24 bytes, so the text has 24,000 and the two limit rows allow 24,000 and 23,999.
    const QByteArray text = QByteArray("{\"PVLPresetName\": \"Gz\"}\n").repeated(1000);
    const std::optional<QByteArray> gz = PVLPresetGzip::compress(text);
    ASSERT_TRUE(gz);
    EXPECT_EQ(QByteArray(gz->left(3)), QByteArray("\x1f\x8b\x08", 3)); // gzip, deflate
    EXPECT_EQ(PVLPresetGzip::inflate(*gz), text);
    // qCompress puts four bytes with the length before the zlib stream; mid(4) drops them, leaving
    // a stream zlib knows.
    EXPECT_EQ(PVLPresetGzip::inflate(qCompress(text).mid(4)), text); // a zlib header is detected too

    struct Row
    {
        const char* name;
        QByteArray data;
        // Counts the inflated bytes, not those of data, and is itself still allowed.
        qint64 limit;
        const char* reason;
    };
    // Input that ends before its stream does is "truncated", even when there is none at all. The
    // gzip format lets one stream follow another, but here the second counts as bytes after the
    // end and is not added to the output.
    const Row rows[] = {
        {"at the limit", *gz, text.size(), nullptr},  {"one byte over the limit", *gz, text.size() - 1, "larger than"},
        {"empty", QByteArray(), 100, "truncated"},    {"header only", gz->left(10), 1 << 20, "truncated"},
        {"not compressed", text, 1 << 20, "corrupt"}, {"two streams", *gz + *gz, 1 << 20, "follows the end"},
    };
    for (const Row& row : rows) {
        QString error;
        const std::optional<QByteArray> out = PVLPresetGzip::inflate(row.data, &error, row.limit);
        EXPECT_EQ(out.has_value(), row.reason == nullptr) << row.name;
        if (row.reason) {
            EXPECT_TRUE(error.contains(row.reason)) << row.name << ": " << error.toStdString();
        }
    }
}

// A preset with damaged triggers is imported without them; the alert says how many of
// how many were left out and why.
TEST_F(PresetBadInputTest, DamagedTriggersAreLeftOutAndNamed)
{
    masterPresetNamed("Default");
    // The type serves as a mark by which the surviving triggers are known later. enabled takes any
    // JSON value, so the same helper makes good records (1) and damaged ones ("on", "off").
    auto trigger = [](int type, const QJsonValue& enabled) {
        return QJsonObject{{"PVLTriggerClass", "PVLTriggerTypeKeyboardShortcut"},
                           {"PVLTriggerType", type},
                           {"PVLPredefinedActionType", 7},
                           {"PVLEnabled", enabled}};
    };
    QJsonObject deep{{"PVLPredefinedActionType", 1}};
    // Built from the inside out: each turn makes the object so far the only attached action of a
    // new one. That gives 40 levels of nesting, beyond the 32 the message names.
    for (int i = 0; i < 40; ++i)
        deep = QJsonObject{{"PVLPredefinedActionType", 1}, {"PVLAdditionalActions", QJsonArray{deep}}};
    const QJsonObject preset{
        {"PVLPresetName", "Mixed"},
        {"PVLPresetContent",
         QJsonArray{QJsonObject{
             {"PVLAppBundleIdentifier", "PV.G"},
             {"PVLAppName", "Global"},
             {"PVLTriggers", QJsonArray{trigger(1, 1), trigger(2, "on"), trigger(3, 1), trigger(4, "off"), deep}}}}}};
    const QString file = homePath() + "/mixed.pvlpreset";
    writeFile(file, json(preset));
    RecordingImporter importer;
    importer.importJSON(file);
    clock.advance(1);
    Preset* mixed = presetNamed("Mixed");
    ASSERT_TRUE(mixed);
    QList<qint64> types;
    for (Gesture* g : mixed->presetGestures())
        types << g->gestureType();
    // Sorted because the test asks which triggers survived, not in what order the preset returns
    // them.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (QList<qint64>{1, 3}));
    ASSERT_FALSE(desktop.alertsShown().isEmpty());
    const pvl::AlertRequest told = desktop.alertsShown().last();
    EXPECT_EQ(told.messageText, "Some Triggers Were Not Imported");
    // Types 2 and 4 fail for a text in "PVLEnabled" and the deep record for its nesting, which
    // makes 3 of 5. Equal reasons share one line with a count, and a reason met once has none. The
    // deep record comes last in the preset, yet its line is first.
    EXPECT_EQ(told.informativeText,
              "3 of 5 triggers were damaged and were not imported:\n\n"
              "\"PVLAdditionalActions\" attached actions nested more than 32 levels deep\n"
              "\"PVLEnabled\" not a number (2 triggers)");
}

// A long import shows its progress; cancelled, it imports nothing and says nothing more.
TEST_F(PresetBadInputTest, CancelledImportLeavesEverythingAsItWas)
{
    const QByteArray good = installSource();
    QJsonObject other = QJsonDocument::fromJson(good).object();
    // A name the store does not hold yet, so that finding it at the end proves an import and not
    // the installed copy.
    other["PVLPresetName"] = "Other";
    for (const char* extension : {"pvlpreset", "pvlpresetcompressed"}) {
        SCOPED_TRACE(extension);
        // Blanks after the object are valid JSON. 3 MiB of them make the file long enough to be
        // cancelled on the way without changing the preset in it.
        const QByteArray bytes = json(other).repeated(1) + QByteArray(3 << 20, ' '); // a few pieces long
        const QString file = homePath() + "/other." + extension;
        writeFile(file, QLatin1String(extension) == "pvlpreset" ? bytes : *PVLPresetGzip::compress(bytes));
        const int presetCount = presets().size();
        const int alertsBefore = desktop.alertsShown().size();
        desktop.cancelProgressAt(0.3);
        RecordingImporter importer;
        importer.importJSON(file);
        // Gives a delayed alert the time to appear before the alerts are counted.
        clock.advance(5);
        EXPECT_EQ(presets().size(), presetCount);
        EXPECT_FALSE(context()->hasChanges());
        EXPECT_EQ(desktop.alertsShown().size(), alertsBefore) << "no error for a cancelled import";
        ASSERT_FALSE(desktop.progressShown().isEmpty());
        EXPECT_EQ(desktop.progressShown().last().title, "Importing Preset");
        EXPECT_EQ(desktop.progressShown().last().text, QFileInfo(file).fileName());
        EXPECT_GE(desktop.progressReports().size(), 2);
    }
    // Not cancelled, the same file is imported.
    RecordingImporter importer;
    // Takes the compressed file the last pass left behind. Its success shows that the cancel, not
    // the content or size, kept the preset out before. The import is complete when importJSON
    // returns, so the clock need not move.
    importer.importJSON(homePath() + "/other.pvlpresetcompressed");
    EXPECT_TRUE(presetNamed("Other"));
}

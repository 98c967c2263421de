// Input a preset import must refuse whole: the store, the user defaults file and the
// "Files" folder stay byte for byte as they were, and the user learns why.

#include "PresetTestSupport.h"

#include "presets/PVLPresetGzip.h"

#include <QDirIterator>
#include <QJsonArray>

#include <zlib.h>

namespace {

// A gzip stream of size zero bytes, made in pieces (level 1: fast for zeros).
QByteArray gzipOfZeros(qint64 size)
{
    z_stream s{};
    deflateInit2(&s, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (qint64 left = size; left >= 0;) {
        const qint64 piece = std::min<qint64>(left, zeros.size());
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        s.avail_in = uInt(piece);
        left -= piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            s.next_out = reinterpret_cast<Bytef*>(chunk.data());
            s.avail_out = uInt(chunk.size());
            rc = deflate(&s, flush);
            out.append(chunk.constData(), chunk.size() - qsizetype(s.avail_out));
        } while (s.avail_out == 0);
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&s);
    return out;
}

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

} // namespace

class PresetBadInputTest : public PresetTest
{
protected:
    // Every file of the application-support folder and the defaults file, with its bytes.
    QMap<QString, QByteArray> snapshot()
    {
        QMap<QString, QByteArray> files;
        for (const QString& root : {delegate->applicationSupportDirectory(), QFileInfo(defaults->persistentPath()).path()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                files.insert(path, readFile(path));
            }
        }
        return files;
    }
};

TEST_F(PresetBadInputTest, RefusedInputLeavesStoreDefaultsAndFilesAsTheyWere)
{
    // An installed copy, so that importing the same preset asks the replacement question.
    const QByteArray good = installSource();
    const QJsonObject preset = QJsonDocument::fromJson(good).object();
    auto changed = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject o = preset;
        change(o);
        return json(o);
    };
    auto firstApp = [](QJsonObject& o, const std::function<void(QJsonObject&)>& change) {
        QJsonArray apps = o["PVLPresetContent"].toArray();
        QJsonObject app = apps[0].toObject();
        change(app);
        apps[0] = app;
        o["PVLPresetContent"] = apps;
    };
    auto firstDisplay = [](QJsonObject& o, const std::function<void(QJsonObject&)>& change) {
        QJsonArray displays = o["PVLPresetSnapAreas"].toArray();
        QJsonObject d = displays[0].toObject();
        change(d);
        displays[0] = d;
        o["PVLPresetSnapAreas"] = displays;
    };
    const QByteArray gz = *PVLPresetGzip::compress(good);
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
        QList<int> answers;
        const char* reason; // in the "Error" alert; empty: no alert (a cancelled question)
    };
    const std::vector<Row> rows = {
        {"truncated gzip", gz.left(gz.size() / 2), "pvlpresetcompressed", {}, "truncated"},
        {"gzip with trailing garbage", gz + "garbage", "pvlpresetcompressed", {}, "follows the end"},
        // A deflate block of the reserved type after a good header.
        {"corrupt gzip", gz.left(10) + QByteArray("\x07") + QByteArray(40, 'x'), "gz", {}, "corrupt"},
        {"1 GiB of zeros", gzipOfZeros(qint64(1) << 30), "pvlpresetcompressed", {}, "larger than 256 MiB"},
        {"invalid JSON", good.left(good.size() - 3), "pvlpreset", {}, "no JSON"},
        {"JSON text that is no object", "\"a preset\"", "pvlpreset", {}, "no JSON"},
        {"content not an array", changed([](QJsonObject& o) { o["PVLPresetContent"] = QJsonObject(); }), "pvlpreset",
         {}, "\"PVLPresetContent\" of the preset is not an array"},
        {"app record not an object", changed([](QJsonObject& o) { o["PVLPresetContent"] = QJsonArray{1}; }),
         "pvlpreset", {}, "app 1 of the preset is not an object"},
        {"name of a wrong kind", changed([](QJsonObject& o) { o["PVLPresetName"] = 5; }), "pvlpreset", {},
         "\"PVLPresetName\" of the preset is not text"},
        {"settings not an object", changed([](QJsonObject& o) { o["PVLGeneralSettings"] = QJsonArray(); }),
         "pvlpreset", {}, "\"PVLGeneralSettings\""},
        {"app name a number", changed([&](QJsonObject& o) { firstApp(o, [](QJsonObject& a) { a["PVLAppName"] = 1; }); }),
         "pvlpreset", {}, "\"PVLAppName\" of app 1"},
        {"triggers an object",
         changed([&](QJsonObject& o) { firstApp(o, [](QJsonObject& a) { a["PVLTriggers"] = QJsonObject(); }); }),
         "pvlpreset", {}, "\"PVLTriggers\" of app 1"},
        {"trigger a string",
         changed([&](QJsonObject& o) {
             firstApp(o, [](QJsonObject& a) {
                 QJsonArray t = a["PVLTriggers"].toArray();
                 t.append("trigger");
                 a["PVLTriggers"] = t;
             });
         }),
         "pvlpreset", {}, "is not an object"},
        {"per-app setting text",
         changed([&](QJsonObject& o) {
             firstApp(o, [](QJsonObject& a) { a["PVLAppSpecificSettings"] = QJsonObject{{"PVLTouchBarMode", "3"}}; });
         }),
         "pvlpreset", {}, "\"PVLTouchBarMode\""},
        {"snap areas not an array",
         changed([&](QJsonObject& o) {
             firstDisplay(o, [](QJsonObject& d) { d["PVLDisplaySnappedDragpoints"] = "none"; });
         }),
         "pvlpreset", {}, "\"PVLDisplaySnappedDragpoints\" of display 1"},
        {"snap area frame a number",
         changed([&](QJsonObject& o) {
             firstDisplay(o, [](QJsonObject& d) {
                 d["PVLDisplayDisplayedDragpoints"] = QJsonArray{QJsonObject{{"PVLSnapAreaFrame", 3}}};
             });
         }),
         "pvlpreset", {}, "\"PVLSnapAreaFrame\" of snap area 1 of display 1"},
        {"replacement cancelled", good, "pvlpreset", {1}, ""},
        {"version question cancelled after settings were taken", json(newer), "pvlpreset", {1, 1}, ""},
    };
    defaults->setString("PVLTouchBarFontSize", "15");
    defaults->synchronize();
    const QMap<QString, QByteArray> before = snapshot();
    ASSERT_FALSE(before.isEmpty());
    const QString dumpBefore = PresetRows::dump(presetNamed("Work"));
    const int presetCount = presets().size();

    for (const Row& row : rows) {
        const QString file = homePath() + "/input." + row.extension;
        writeFile(file, row.bytes);
        for (int a : row.answers)
            answer(a);
        const int alertsBefore = desktop.alertsShown().size();
        RecordingImporter importer;
        importer.setImportConfirmedByUser(true);
        importer.importJSON(file);
        clock.advance(5); // the alerts, a delayed defaults write and the Touch Bar reset
        defaults->synchronize();

        EXPECT_EQ(snapshot(), before) << row.name;
        EXPECT_EQ(presets().size(), presetCount) << row.name;
        EXPECT_EQ(PresetRows::dump(presetNamed("Work")), dumpBefore) << row.name;
        EXPECT_FALSE(context()->hasChanges()) << row.name;
        EXPECT_EQ(defaults->stringForKey("PVLTouchBarFontSize"), "15") << row.name;
        EXPECT_TRUE(importer.fired.isEmpty()) << row.name;
        const QList<pvl::AlertRequest> shown = desktop.alertsShown().mid(alertsBefore);
        bool errorShown = false;
        for (const pvl::AlertRequest& a : shown)
            if (a.messageText == "Error") {
                errorShown = true;
                EXPECT_TRUE(a.informativeText.contains(row.reason)) << row.name << ": " << a.informativeText.toStdString();
                EXPECT_TRUE(a.informativeText.startsWith("Sorry, the preset couldn't be imported")) << row.name;
            }
        EXPECT_EQ(errorShown, *row.reason != '\0') << row.name;
    }
}

TEST(PresetGzip, InflatesWhatItCompressesAndStopsAtTheLimit)
{
    const QByteArray text = QByteArray("{\"PVLPresetName\": \"Gz\"}\n").repeated(1000);
    const std::optional<QByteArray> gz = PVLPresetGzip::compress(text);
    ASSERT_TRUE(gz);
    EXPECT_EQ(QByteArray(gz->left(3)), QByteArray("\x1f\x8b\x08", 3)); // gzip, deflate
    EXPECT_EQ(PVLPresetGzip::inflate(*gz), text);
    EXPECT_EQ(PVLPresetGzip::inflate(qCompress(text).mid(4)), text); // a zlib header is detected too

    struct Row
    {
        const char* name;
        QByteArray data;
        qint64 limit;
        const char* reason;
    };
    const Row rows[] = {
        {"at the limit", *gz, text.size(), nullptr},
        {"one byte over the limit", *gz, text.size() - 1, "larger than"},
        {"empty", QByteArray(), 100, "truncated"},
        {"header only", gz->left(10), 1 << 20, "truncated"},
        {"not compressed", text, 1 << 20, "corrupt"},
        {"two streams", *gz + *gz, 1 << 20, "follows the end"},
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

// Preset files between this program and other tools: a preset written by Python's json
// and gzip modules imports with every trigger; the program's exports are read by
// python3 -m json.tool, gzip -t and zcat.

#include "PresetTestSupport.h"

#include "PvlWaitUntil.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

class PresetInteropTest : public PresetTest
{
protected:
    // Runs the program; its exit code (-1 when it did not end normally), output in out.
    int run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
        EXPECT_TRUE(pvlWaitUntil([&] { return process.state() == QProcess::NotRunning; }));
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

QString withoutPresetIdentifier(QByteArray text)
{
    static const QRegularExpression uuid(QStringLiteral("\"PVLPresetUUID\": \"[^\"]*\""));
    return QString::fromUtf8(text).replace(uuid, QString());
}

} // namespace

TEST_F(PresetInteropTest, PresetWrittenByPythonImportsWithEveryTrigger)
{
    masterPresetNamed("Default");
    QByteArray out;
    ASSERT_EQ(
        run("python3", {PVL_PRESETS_SOURCE_DIR "/interop/write_presets.py", PVL_PRESETS_GOLDEN_DIR, homePath()}, &out),
        0);
    const int triggerCount = out.trimmed().toInt();
    ASSERT_GT(triggerCount, 10);
    QStringList golden = QDir(PVL_PRESETS_GOLDEN_DIR).entryList({"*.json"}, QDir::Files, QDir::Name);
    QStringList goldenIds;
    for (const QString& name : golden) {
        const QString id =
            QJsonDocument::fromJson(readFile(PVL_PRESETS_GOLDEN_DIR "/" + name)).object().value("PVLUUID").toString();
        if (!id.isEmpty())
            goldenIds << id;
    }

    for (const char* name : {"python.pvlpreset", "python.pvlpresetcompressed"}) {
        if (presetNamed("From Python"))
            answer(0); // replace the copy the first file installed
        RecordingImporter importer;
        importer.importJSON(homePath() + "/" + name);
        ASSERT_EQ(importer.failureReason(), "") << name;
        Preset* p = presetNamed("From Python");
        ASSERT_TRUE(p) << name;
        QStringList ids;
        int topLevel = 0;
        for (Gesture* g : p->presetGestures())
            if (!g->parent()) {
                ++topLevel;
                ids << g->uniqueIdentifier();
            }
        EXPECT_EQ(topLevel, triggerCount) << name;
        for (const QString& id : goldenIds)
            EXPECT_TRUE(ids.contains(id)) << name << " " << id.toStdString();
        APP* group = nullptr;
        for (APP* a : p->presetApps())
            if (a->processMatchMode() == 3)
                group = a;
        ASSERT_TRUE(group) << name;
        EXPECT_EQ(group->bundleIdentifier(), "Night");
        EXPECT_EQ(group->activationPredicate(), QByteArray("\xff\xfe?condition"));
        ASSERT_EQ(p->presetDragPoints().size(), 1);
        HLVDragPoint* area = p->presetDragPoints().first();
        EXPECT_EQ(area->label(), QByteArray("\xfb\xff\xbf label"));
        // The only display's displayed list was empty: the snapped areas are shown there too.
        EXPECT_TRUE(area->sitsOnDisplay());
        EXPECT_EQ(area->sitsOnDisplay(), area->snapsToDisplay());
        ASSERT_EQ(area->belongsToApps().size(), 1);
    }
}

TEST_F(PresetInteropTest, ExportsPassJsonToolAndGzipAndInflateToThePlainText)
{
    buildFixture();
    const QString plain = homePath() + "/Work.pvlpreset";
    PVLJSONExporter exporter;
    ASSERT_TRUE(exporter.exportPreset(source->preset, false, false, plain));
    ASSERT_TRUE(exporter.exportPreset(source->preset, false, true, plain));
    const QString compressed = homePath() + "/Work.pvlpresetcompressed";
    EXPECT_EQ(run("python3", {"-m", "json.tool", plain, "/dev/null"}), 0);
    EXPECT_EQ(run("gzip", {"-t", compressed}), 0);
    QByteArray inflated;
    EXPECT_EQ(run("zcat", {compressed}, &inflated), 0);
    // Each export carries a new preset identifier; the rest is the same text.
    EXPECT_EQ(withoutPresetIdentifier(inflated), withoutPresetIdentifier(readFile(plain)));
    EXPECT_NE(inflated, readFile(plain));
}

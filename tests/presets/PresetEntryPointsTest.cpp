// The ways preset JSON enters from outside: JSON data of every shape, opened files,
// plug-in bundles, the default rows of an empty store and the auto-load preset.

#include "PresetTestSupport.h"

#include "presets/PVLPresetGzip.h"
#include "presets/entry/PVLOpenFileService.h"
#include "presets/entry/PVLPresetEntryPoints.h"

#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using namespace PVLPresetEntryPoints;

QJsonObject trigger(const QString& uuid, const QString& notes)
{
    return QJsonObject{{"PVLTriggerClass", "PVLTriggerTypeKeyboardShortcut"},
                       {"PVLTriggerType", 0},
                       {"PVLUUID", uuid},
                       {"PVLGestureNotes", notes},
                       {"PVLShortcutKeyCode", 0},
                       {"PVLShortcutModifierKeys", 1048576}};
}

QJsonObject preset(const QString& name, const QString& uuid = {},
                   const QString& triggerUuid = "E0000000-0000-4000-8000-000000000001")
{
    QJsonObject p{{"PVLPresetName", name},
                  {"PVLPresetContent",
                   QJsonArray{QJsonObject{{"PVLAppBundleIdentifier", "PV.G"},
                                          {"PVLAppName", "Global"},
                                          {"PVLTriggers", QJsonArray{trigger(triggerUuid, name + " trigger")}}}}}};
    if (!uuid.isEmpty())
        p["PVLPresetUUID"] = uuid;
    return p;
}

QByteArray text(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

class PresetEntryPointsTest : public PresetTest
{
protected:
    // A master preset "Default" with the global app, saved.
    APP* globalOfMaster()
    {
        Preset* master = masterPresetNamed("Default");
        APP* global = context()->insert<APP>();
        global->setName("Global");
        global->setBundleIdentifier("PV.G");
        global->addBelongsToPresetsObject(master);
        delegate->saveAction();
        return global;
    }
    APP* appRow(const QString& bundle)
    {
        APP* a = context()->insert<APP>();
        a->setName(bundle);
        a->setBundleIdentifier(bundle);
        a->addBelongsToPresetsObject(delegate->masterPreset());
        delegate->saveAction();
        return a;
    }
    QList<Gesture*> triggersWithNotes(const QString& notes)
    {
        QList<Gesture*> out;
        for (Gesture* g : context()->fetch<Gesture>(Gesture::fetchRequest()))
            if (g->desc() == notes)
                out << g;
        return out;
    }
    static QStringList appsOf(const Gesture* g)
    {
        QStringList out;
        for (const APP* a : g->gestures())
            out << a->bundleIdentifier();
        out.sort();
        return out;
    }
    QString autoloadPath() const { return homePath() + "/.pvl_autoload_preset.json"; }
    void writeAutoload(const QJsonObject& json) { writeFile(autoloadPath(), QJsonDocument(json).toJson()); }
    // One start's auto-load: scheduled, then the main queue runs.
    void runAutoload()
    {
        autoloadConfig();
        advance(0);
        advance(0);
    }
};

// ---- JSON data ------------------------------------------------------------------------------------

TEST_F(PresetEntryPointsTest, EveryShapeOfJSONDataLandsWhereItBelongs)
{
    APP* global = globalOfMaster();
    APP* editor = appRow("com.example.editor");

    // One trigger record without an app: the master preset's global app; its identifier back.
    const QString id = importJSONData(text(trigger("E1000000-0000-4000-8000-000000000001", "single")), nullptr);
    EXPECT_EQ(id, "E1000000-0000-4000-8000-000000000001");
    ASSERT_EQ(triggersWithNotes("single").size(), 1);
    EXPECT_EQ(appsOf(triggersWithNotes("single").first()), QStringList{"PV.G"});
    EXPECT_EQ(triggersWithNotes("single").first()->belongsToPreset(), delegate->masterPreset());

    // The same record again: a new identifier, since the record's is taken.
    const QString second = importJSONData(text(trigger("E1000000-0000-4000-8000-000000000001", "single")), editor);
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, id);

    // An app record: its triggers go to the given app; the app it names is not looked up.
    const QJsonObject app{{"PVLAppBundleIdentifier", "com.example.other"},
                          {"PVLTriggers", QJsonArray{trigger("E2000000-0000-4000-8000-000000000001", "of app")}}};
    EXPECT_EQ(importJSONData(text(app), editor), "");
    ASSERT_EQ(triggersWithNotes("of app").size(), 1);
    EXPECT_EQ(appsOf(triggersWithNotes("of app").first()), QStringList{"com.example.editor"});

    // An array: trigger elements get the given app, app elements become apps of the master.
    const QJsonArray list{
        trigger("E3000000-0000-4000-8000-000000000001", "in list"),
        QJsonObject{{"PVLAppBundleIdentifier", "com.example.listed"},
                    {"PVLAppName", "Listed"},
                    {"PVLTriggers", QJsonArray{trigger("E3000000-0000-4000-8000-000000000002", "listed app")}}},
        QJsonObject{{"something", "else"}}};
    EXPECT_EQ(importJSONData(text(list), global), "");
    ASSERT_EQ(triggersWithNotes("in list").size(), 1);
    EXPECT_EQ(appsOf(triggersWithNotes("in list").first()), QStringList{"PV.G"});
    ASSERT_EQ(triggersWithNotes("listed app").size(), 1);
    EXPECT_EQ(appsOf(triggersWithNotes("listed app").first()), QStringList{"com.example.listed"});

    // Nothing the program reads: ignored without a question or an error.
    for (const QByteArray& ignored : {QByteArray(), QByteArray("{not json"), QByteArray("\"text\""), QByteArray("42"),
                                      QByteArray("{\"unknown\": 1}")})
        EXPECT_EQ(importJSONData(ignored, nullptr), "") << ignored.constData();
    advance(0);
    // Only the reader's notice about the re-imported identifier.
    EXPECT_EQ(alertMessages(), QStringList{"Duplicate Items"});
    EXPECT_EQ(presets().size(), 1);
}

TEST_F(PresetEntryPointsTest, APresetObjectIsAskedAboutAndImportedOnTheMainQueue)
{
    globalOfMaster();
    // Scripting: nobody asked the user yet. "Cancel" imports nothing.
    answer(0);
    EXPECT_EQ(importJSONData(text(preset("Scripted")), nullptr), "");
    EXPECT_FALSE(presetNamed("Scripted"));
    advance(0);
    EXPECT_EQ(alertMessages(), QStringList{"Import Preset into Pivolan"});
    EXPECT_FALSE(presetNamed("Scripted"));

    // "Yes, import it.": imported after the call has returned.
    answer(1);
    importJSONData(text(preset("Scripted")), nullptr);
    EXPECT_FALSE(presetNamed("Scripted"));
    advance(0);
    ASSERT_TRUE(presetNamed("Scripted"));
    EXPECT_EQ(presetNamed("Scripted")->activated(), 1);

    // A caller that asked already: no second question.
    importJSONData(text(preset("Pasted", {}, "E0000000-0000-4000-8000-000000000002")), nullptr, false, true);
    advance(0);
    EXPECT_TRUE(presetNamed("Pasted"));
    EXPECT_EQ(alertMessages().count("Import Preset into Pivolan"), 2);
}

// ---- opened files ---------------------------------------------------------------------------------

TEST_F(PresetEntryPointsTest, OpenedPresetFilesAreImportedAfterTheUsersYes)
{
    globalOfMaster();
    const QString plain = homePath() + "/Shared.pvlpreset";
    writeFile(plain, text(preset("Plain")));
    const QString compressed = homePath() + "/Packed.pvlpresetcompressed";
    writeFile(compressed, *PVLPresetGzip::compress(text(preset("Packed", {}, "E0000000-0000-4000-8000-000000000003"))));

    answer(0); // the default button, "Cancel"
    EXPECT_TRUE(openFile(plain));
    EXPECT_FALSE(presetNamed("Plain"));
    ASSERT_FALSE(desktop.alertsShown().isEmpty());
    const pvl::AlertRequest asked = desktop.alertsShown().last();
    EXPECT_EQ(asked.messageText, "Import Preset into Pivolan");
    EXPECT_EQ(asked.buttons, (QStringList{"Cancel", "Yes, import it."}));
    EXPECT_TRUE(asked.informativeText.endsWith("\n\n" + plain));
    // A question, not an error: the error's icon belongs to the failed import.
    EXPECT_EQ(asked.style, pvl::AlertStyle::Informational);

    answer(1);
    EXPECT_TRUE(openFile(plain));
    EXPECT_TRUE(presetNamed("Plain"));
    answer(1);
    EXPECT_TRUE(openFile(compressed));
    EXPECT_TRUE(presetNamed("Packed"));

    // Endings are compared as they are written; other files are not the program's.
    const QString capitals = homePath() + "/Shared.PVLPRESET";
    writeFile(capitals, text(preset("Capitals")));
    const qsizetype asks = desktop.alertsShown().size();
    EXPECT_FALSE(openFile(capitals));
    EXPECT_FALSE(openFile(homePath() + "/notes.txt"));
    EXPECT_EQ(desktop.alertsShown().size(), asks);
}

class PluginInstallTest : public PresetEntryPointsTest
{
protected:
    QString bundle(const QString& where, const QJsonObject& info)
    {
        QDir().mkpath(where);
        writeFile(where + "/Info.json", QJsonDocument(info).toJson());
        writeFile(where + "/plugin.js", "// " + where.toUtf8());
        return where;
    }
    QStringList installed() const { return QDir(pluginsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    int reloads = 0;
    void SetUp() override
    {
        PresetEntryPointsTest::SetUp();
        setPluginReloader([this] { ++reloads; });
    }
    void TearDown() override
    {
        setPluginReloader({});
        PresetEntryPointsTest::TearDown();
    }
};

TEST_F(PluginInstallTest, InstallingReplacesTheSameIdentifierAndCancelStillReloads)
{
    const QJsonObject info{{"PVLPluginName", "Weather"}, {"PVLPluginIdentifier", "com.example.weather"}};
    answer(0);
    EXPECT_TRUE(openFile(bundle(homePath() + "/dl/Weather.pvltouchbarplugin", info)));
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Install Pivolan Plugin?");
    EXPECT_TRUE(desktop.alertsShown().last().informativeText.contains("(Plugin name: Weather)"));
    ASSERT_EQ(installed().size(), 1);
    EXPECT_TRUE(installed().first().endsWith("Weather.pvltouchbarplugin"));
    EXPECT_FALSE(QFileInfo::exists(homePath() + "/dl/Weather.pvltouchbarplugin")); // moved
    EXPECT_EQ(reloads, 1);

    // A newer copy of the same plug-in replaces the installed one; another plug-in stays.
    answer(0);
    openFile(bundle(homePath() + "/dl/Clock.pvltouchbarplugin",
                    {{"PVLPluginName", "Clock"}, {"PVLPluginIdentifier", "com.example.clock"}}));
    answer(0);
    openFile(bundle(homePath() + "/dl2/Weather.pvltouchbarplugin", info));
    ASSERT_EQ(installed().size(), 2);
    QString weather;
    for (const QString& name : installed())
        if (name.endsWith("Weather.pvltouchbarplugin"))
            weather = name;
    EXPECT_EQ(readFile(pluginsFolder() + weather + "/plugin.js"),
              "// " + (homePath() + "/dl2/Weather.pvltouchbarplugin").toUtf8());

    // Cancel installs nothing and still reloads.
    answer(1);
    EXPECT_TRUE(openFile(bundle(homePath() + "/dl3/Other.pvltouchbarplugin",
                                {{"PVLPluginName", "Other"}, {"PVLPluginIdentifier", "com.example.other"}})));
    EXPECT_EQ(installed().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(homePath() + "/dl3/Other.pvltouchbarplugin"));
    EXPECT_EQ(reloads, 4);
}

// A bundle named with the slash a shell's completion adds after a folder is the same
// bundle, from the command line and from the open-file path.
TEST_F(PluginInstallTest, ABundleNamedWithATrailingSlashIsInstalled)
{
    const QString opened = bundle(homePath() + "/dl/Weather.pvltouchbarplugin",
                                  {{"PVLPluginName", "Weather"}, {"PVLPluginIdentifier", "com.example.weather"}});
    EXPECT_EQ(PVLOpenFileService::filesFromArguments({"pivolan", opened + "/", "file://" + opened + "/"}),
              QStringList({opened, opened}));
    answer(0);
    EXPECT_TRUE(openFile(opened + "/"));
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Install Pivolan Plugin?");
    ASSERT_EQ(installed().size(), 1);
    EXPECT_TRUE(installed().first().endsWith("Weather.pvltouchbarplugin"));
    EXPECT_EQ(installed().first().size(), 36 + int(QStringLiteral("Weather.pvltouchbarplugin").size()));
    EXPECT_FALSE(QFileInfo::exists(opened));
}

// A bundle opened from another file system than the program's folder (a download in a
// temporary folder in memory) is copied in, links inside it kept as links.
TEST_F(PluginInstallTest, ABundleOnAnotherFileSystemIsInstalledToo)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/pvl-plugin-XXXXXX"));
    struct stat home{}, other{};
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(homePath()).constData(), &home) != 0 ||
        ::stat(QFile::encodeName(elsewhere.path()).constData(), &other) != 0 || home.st_dev == other.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString opened = bundle(elsewhere.path() + "/Weather.pvltouchbarplugin",
                                  {{"PVLPluginName", "Weather"}, {"PVLPluginIdentifier", "com.example.weather"}});
    QDir().mkpath(opened + "/lib");
    writeFile(opened + "/lib/libweather.so.1", "library");
    ASSERT_TRUE(QFile::link("libweather.so.1", opened + "/lib/libweather.so"));
    answer(0);
    EXPECT_TRUE(openFile(opened));
    ASSERT_EQ(installed().size(), 1);
    const QString copy = pluginsFolder() + installed().first();
    EXPECT_EQ(readFile(copy + "/plugin.js"), "// " + opened.toUtf8());
    EXPECT_EQ(readFile(copy + "/lib/libweather.so.1"), "library");
    EXPECT_EQ(QFileInfo(copy + "/lib/libweather.so").symLinkTarget(), copy + "/lib/libweather.so.1");
    EXPECT_FALSE(QFileInfo::exists(opened)); // moved
    EXPECT_EQ(reloads, 1);
}

TEST_F(PluginInstallTest, BundlesWithUnsafeOrBrokenInfoAreRefused)
{
    struct Case
    {
        const char* name;
        QByteArray info;
    };
    const Case cases[] = {
        {"slash in the name", R"({"PVLPluginName": "a/b", "PVLPluginIdentifier": "x"})"},
        {"dots in the identifier", R"({"PVLPluginName": "A", "PVLPluginIdentifier": "../../escape"})"},
        {"a number for a name", R"({"PVLPluginName": 4, "PVLPluginIdentifier": "x"})"},
        {"no JSON", "<plist/>"},
        {"an array", R"(["PVLPluginName"])"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString where = homePath() + QString("/bad%1/Bad.pvltouchbarplugin").arg(n++);
        QDir().mkpath(where);
        writeFile(where + "/Info.json", c.info);
        EXPECT_TRUE(openFile(where)) << c.name;
        EXPECT_EQ(desktop.alertsShown().last().messageText, "Plugin not installed") << c.name;
        EXPECT_TRUE(QFileInfo::exists(where)) << c.name;
    }
    // A link to a folder elsewhere is no bundle either.
    const QString real = bundle(homePath() + "/real/Real.pvltouchbarplugin",
                                {{"PVLPluginName", "Real"}, {"PVLPluginIdentifier", "com.example.real"}});
    ASSERT_TRUE(QFile::link(real, homePath() + "/Link.pvltouchbarplugin"));
    EXPECT_TRUE(openFile(homePath() + "/Link.pvltouchbarplugin"));
    EXPECT_EQ(desktop.alertsShown().last().messageText, "Plugin not installed");
    EXPECT_EQ(installed(), QStringList());
    EXPECT_EQ(reloads, n + 1);
}

// ---- default rows -------------------------------------------------------------------------------

TEST_F(PresetEntryPointsTest, AnEmptyStoreGetsTheDefaultPresetWithGlobalAndFinder)
{
    addDefaultApps();
    ASSERT_EQ(presets().size(), 1);
    Preset* master = presets().first();
    EXPECT_EQ(master->name(), "Default");
    EXPECT_EQ(master->activated(), 2);
    EXPECT_EQ(delegate->masterPreset(), master);
    QStringList apps;
    for (APP* a : context()->fetch<APP>(APP::fetchRequest())) {
        apps << a->name() + "=" + a->bundleIdentifier();
        EXPECT_TRUE(a->belongsToPresets().contains(master));
    }
    apps.sort();
    EXPECT_EQ(apps, (QStringList{"Finder=com.apple.finder", "Global=PV.G"}));

    // A second call finds the master's apps and adds nothing.
    addDefaultApps();
    EXPECT_EQ(context()->fetch<APP>(APP::fetchRequest()).size(), 2);
    EXPECT_EQ(presets().size(), 1);
}

TEST_F(PresetEntryPointsTest, AMasterWithAnyAppGetsNoDefaultRows)
{
    masterPresetNamed("Mine");
    appRow("com.example.editor");
    addDefaultApps();
    EXPECT_EQ(context()->fetch<APP>(APP::fetchRequest()).size(), 1);
    EXPECT_EQ(presets().size(), 1);
}

// ---- the auto-load preset ------------------------------------------------------------------------

TEST_F(PresetEntryPointsTest, TheAutoloadPresetReplacesItsOwnCopyAndKeepsTheMasterRole)
{
    const QString uuid = "A0A0A0A0-0000-4000-8000-000000000001";
    writeAutoload(preset("Auto", uuid));
    runAutoload();
    ASSERT_EQ(presets().size(), 1);
    Preset* first = presets().first();
    EXPECT_EQ(first->uniqueIdentifier(), uuid);
    EXPECT_EQ(first->activated(), 2); // no master before: it became the master
    EXPECT_EQ(delegate->masterPreset(), first);

    // The next start replaces it (no question about the installed copy) and keeps it master.
    writeAutoload(preset("Auto v2", uuid));
    runAutoload();
    ASSERT_EQ(presets().size(), 1);
    EXPECT_EQ(presets().first()->name(), "Auto v2");
    EXPECT_EQ(presets().first()->activated(), 2);
    EXPECT_EQ(alertMessages(), QStringList());
    EXPECT_EQ(triggersWithNotes("Auto trigger").size(), 0);
    EXPECT_EQ(triggersWithNotes("Auto v2 trigger").size(), 1);

    // Another master: an auto-loaded preset that was not master is only enabled.
    masterPresetNamed("Other");
    presetNamed("Auto v2")->setActivated(1);
    delegate->saveAction();
    writeAutoload(preset("Auto v3", uuid));
    runAutoload();
    EXPECT_EQ(presetNamed("Auto v3")->activated(), 1);
    EXPECT_EQ(presetNamed("Other")->activated(), 2);
    EXPECT_FALSE(presetNamed("Auto v2"));
}

TEST_F(PresetEntryPointsTest, ACancelledAutoloadKeepsTheEarlierCopy)
{
    const QString uuid = "A0A0A0A0-0000-4000-8000-000000000002";
    writeAutoload(preset("Auto", uuid));
    runAutoload();
    ASSERT_TRUE(presetNamed("Auto"));

    // The new file needs a newer program; the user cancels.
    QJsonObject newer = preset("Auto v2", uuid);
    newer["PVLPresetRequiredPVLVersion"] = "99.0";
    writeAutoload(newer);
    answer(1);
    runAutoload();
    EXPECT_EQ(alertMessages(), QStringList{"Preset expects newer Pivolan Version"});
    ASSERT_TRUE(presetNamed("Auto"));
    EXPECT_EQ(presetNamed("Auto")->activated(), 2);
    EXPECT_FALSE(presetNamed("Auto v2"));
    // Nothing of the cancelled import is pending for a later save.
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(PresetEntryPointsTest, AutoloadIdentifiersAreComparedNotMatched)
{
    masterPresetNamed("Kept");
    // "*" would match every identifier as a pattern; short identifiers are not compared.
    for (const QString& uuid : {QString("*"), QString("A*"), QString("????????") + "-*"}) {
        writeAutoload(preset("Wild " + uuid, uuid, QUuid::createUuid().toString(QUuid::WithoutBraces)));
        runAutoload();
        EXPECT_TRUE(presetNamed("Kept")) << uuid.toStdString();
        EXPECT_EQ(presetNamed("Kept")->activated(), 2);
    }
    EXPECT_EQ(presets().size(), 4);

    // Without an identifier each start adds one more preset; a missing file or one that
    // holds no preset object changes nothing.
    QJsonObject plain = preset("Plain", {}, "E0000000-0000-4000-8000-00000000000A");
    writeAutoload(plain);
    runAutoload();
    plain["PVLPresetContent"] = QJsonArray();
    writeAutoload(plain);
    runAutoload();
    EXPECT_EQ(presets().size(), 6);
    writeFile(autoloadPath(), "[1, 2]");
    runAutoload();
    writeFile(autoloadPath(), "{broken");
    runAutoload();
    QFile::remove(autoloadPath());
    runAutoload();
    EXPECT_EQ(presets().size(), 6);
    EXPECT_EQ(alertMessages(), QStringList());
}

TEST_F(PresetEntryPointsTest, TheAutoloadPathSettingIsExpanded)
{
    QDir().mkpath(homePath() + "/conf");
    writeFile(homePath() + "/conf/mine.json", text(preset("From Setting")));
    pvl::UserDefaults::standard().setObject("PVLAutoLoadPath", "~/conf/mine.json");
    runAutoload();
    EXPECT_TRUE(presetNamed("From Setting"));
}

} // namespace

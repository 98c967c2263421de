// Touch Bar items written by both editors against real peers: the store file read with
// sqlite3 holds item settings that jq parses as objects using only the bar's keys, and
// the shell widget's test run in the legacy editor answers from the real bash through
// the shell runner service the private session bus starts.

#include "../e2e/ScriptRunnerBus.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlTouchBarItems.h"

#include "StoreRows.h"
#include "actions/PVLRunnerScripts.h"
#include "legacyprefs/PVLTouchBarTraitsController.h"
#include "model/Gesture.h"
#include "preferences/ConfigDicts/PVLFormTouchBarSaveBlock.h"
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"
#include "preferences/forms/PVLFormScriptCells.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

using namespace scriptrunnerbus;

namespace {

constexpr qint64 kTouchBarClass = 12;

// A tool's standard output, with the input written to it; null when it failed.
QString run(const QString& tool, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForStarted(kTimeoutMs))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(kTimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The keys the bar reads (its settings keys); plug-in values have their prefix.
bool isBarKey(const QString& key)
{
    static const QSet<QString> kKeys = [] {
        QSet<QString> keys;
#define PVL_TB_KEY_TEXT(name, text) keys.insert(QStringLiteral(text));
        PVL_TB_SETTINGS_KEYS(PVL_TB_KEY_TEXT)
#undef PVL_TB_KEY_TEXT
        // Kept in the row's launch configuration, never in the settings.
        keys.remove(QStringLiteral("PVLTouchBarShellScriptConfig"));
        return keys;
    }();
    return kKeys.contains(key) || key.startsWith(QLatin1String("plugin_var_"));
}

} // namespace

class TouchBarItemsRealTest : public LegacyPrefsTest
{
protected:
    static void SetUpTestSuite() { installServicesAndBecomeTheProgram(); }
    void SetUp() override
    {
        LegacyPrefsTest::SetUp();
        runners = std::make_unique<PVLRunnerScripts>();
        PVLFormScriptRunners::setScripts(runners.get());
    }
    void TearDown() override
    {
        PVLFormScriptRunners::setScripts(nullptr);
        runners.reset();
        LegacyPrefsTest::TearDown();
    }
    Gesture* item(qint64 type)
    {
        Gesture* g = PvlRows::addTrigger(*context, global, master, type, kTouchBarClass);
        g->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        g->setDesc(QStringLiteral("Item %1").arg(type));
        return g;
    }
    // A new item of the type as the form makes it: the type's seeds, then a save.
    Gesture* formItem(qint64 type, const PVLFormValues& more = {})
    {
        Gesture* g = item(629);
        PVLFormValues changed;
        PVLFormValues current;
        PVLFormTouchBarSaveBlock::changeType(changed, current, g, nullptr, type);
        changed.insert("triggerType", type);
        changed.insert(more);
        EXPECT_TRUE(PVLFormTouchBarSaveBlock::save(changed, g));
        return g;
    }

    std::unique_ptr<PVLRunnerScripts> runners;
};

TEST_F(TouchBarItemsRealTest, StoredItemSettingsAreObjectsWithOnlyTheBarsKeys)
{
    for (const char* tool : {"sqlite3", "jq"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";

    PVLFormValues icons;
    for (int i = 0; i < 10; ++i)
        icons.insert(PVLTouchBarItemWriting::weatherIcons()[i].fieldID, pvlPngOfShade(i * 20));
    for (qint64 type : {633, 635, 636, 638, 639, 640, 642, 652, 658, 659, 668, 630, 202})
        formItem(type, {{"fontColor", "1.000000, 2.000000, 3.000000, 255.000000"}, {"iconWidth", 0}});
    formItem(651, icons);
    formItem(657, {{"plugin_var_city", "Oslo"}});
    for (qint64 type : {629, 633, 642, 651, 632, 637}) {
        Gesture* g = item(type);
        auto editor = PVLTouchBarTraitsController::make(g, global);
        editor->setProperty("timeZone", 5.5);
        editor->saveToGesture(g);
    }
    ASSERT_TRUE(context->save());

    const QString store = delegate->applicationSupportDirectory() + "/" + delegate->storeFileName();
    ASSERT_TRUE(QFile::exists(store)) << store.toStdString();
    const QString hex =
        run("sqlite3", {"-readonly", store, "SELECT hex(bezierPath) FROM Trait WHERE bezierPath IS NOT NULL;"});
    const QStringList rows = hex.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(rows.size(), 21);
    for (const QString& row : rows) {
        const QByteArray json = QByteArray::fromHex(row.toLatin1());
        SCOPED_TRACE(json.toStdString());
        EXPECT_EQ(run("jq", {"-r", "type"}, json).trimmed(), "object");
        const QStringList keys = run("jq", {"-r", "keys[]"}, json).split('\n', Qt::SkipEmptyParts);
        EXPECT_FALSE(keys.isEmpty());
        for (const QString& key : keys)
            EXPECT_TRUE(isBarKey(key)) << key.toStdString();
    }
    // The half-hour zone as both editors store it.
    EXPECT_EQ(run("sqlite3",
                  {"-readonly", store,
                   "SELECT count(*) FROM Trait WHERE CAST(bezierPath AS TEXT) LIKE "
                   "'%\"PVLTouchBarDateWidgetTimeZone\":1005.5%';"})
                  .trimmed(),
              "1");
}

TEST_F(TouchBarItemsRealTest, TheShellWidgetsTestRunShowsTheTimeFromBash)
{
    Gesture* g = formItem(642);
    EXPECT_EQ(g->gestureConfig(), "/bin/bash:::-c");
    auto editor = PVLTouchBarTraitsController::make(g, global);
    ASSERT_EQ(editor->className(), "PVLTouchBarShellScriptController");
    editor->performAction("runShellScript");
    // The example starts echo in the background ("&"), so the label and the date may come in either
    // order; both must be there once the run has finished.
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            const QString result = editor->fieldValue("scriptResult").toString();
            return result.contains("Current Time:") && result.contains(year);
        },
        kTimeoutMs))
        << editor->fieldValue("scriptResult").toString().toStdString();
    // The example drops the line break: one line, the date after the label.
    EXPECT_FALSE(editor->fieldValue("scriptResult").toString().contains('\n'));

    // The AppleScript widget's run answers with the runner's error: there is no AppleScript here.
    auto script = PVLTouchBarTraitsController::make(formItem(639), global);
    script->performAction("runScript");
    EXPECT_TRUE(pvlWaitUntil([&] { return script->fieldValue("scriptResult").isValid(); }, kTimeoutMs));
    std::fprintf(stderr, "AppleScript widget run: %s\n", qPrintable(script->fieldValue("scriptResult").toString()));
}

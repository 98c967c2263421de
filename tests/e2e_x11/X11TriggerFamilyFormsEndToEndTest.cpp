// End to end on a real X display (Xvfb, openbox) in a private session bus: the forms of
// the running program's preferences window for other triggers, apps, normal mice and
// MIDI. The middle button clicked with xdotool over a normal-mouse trigger's click field
// is stored as trigger 1002 (sqlite3 on the program's store); with a JACK server on its
// dummy driver and jack_midiseq playing note 60 into the program's MIDI input,
// "Auto-configure using last MIDI event" stores Note On 60 (5159, "60"). Shots of the
// other-trigger, app and MIDI forms are kept in the temporary folder (xwd, ImageMagick).

#include "../e2e/ProgramStore.h"
#include "PvlAtSpi.h"
#include "X11PreferencesWindowFixture.h"

#include "model/lifecycle/PVLStoreLifeCycle.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace {

constexpr qint64 kNormalMouseClass = 2;
constexpr qint64 kOtherClass = 11;
constexpr qint64 kMidiClass = 14;
constexpr qint64 kNoMouseButton = -3;

// A helper process of the test (JACK server, sequencer), ended by its own pid.
struct Helper
{
    QProcess process;
    ~Helper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }
};

class X11TriggerFamilyFormsEndToEndTest : public X11PreferencesWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "xwd", "convert", "sqlite3", "python3"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(
            pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP* global) {
                Gesture* mouse = PvlRows::addTrigger(store, global, master, kNoMouseButton, kNormalMouseClass, -1);
                mouse->setDesc("MouseRow");
                mouse->setNotesInstead(true);
                Gesture* named = PvlRows::addTrigger(store, global, master, 643, kOtherClass, -1);
                named->setGestureConfig("Deploy");
                named->setDesc("NamedRow");
                named->setNotesInstead(true);
                Gesture* midi = PvlRows::addTrigger(store, global, master, 5143, kMidiClass, -1);
                midi->setGestureConfig("1");
                midi->setDesc("MidiRow");
                midi->setNotesInstead(true);
            }));
        storePath = pivolan.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
    }
    void TearDown() override
    {
        X11PreferencesWindowFixture::TearDown();
        // The sequencer before the JACK server it talks to.
        while (!helpers.empty())
            helpers.pop_back();
    }

    // The trigger class the window's list opens on.
    void openOnClass(qint64 triggerClass)
    {
        pivolan.inProgramFolders([triggerClass] {
            pvl::UserDefaults defaults;
            defaults.setInteger("PVLLastSelectedTriggerType", triggerClass);
            defaults.synchronize();
        });
    }
    // The program started with its accessibility on, its window placed; the window's id.
    QString startPlaced(QProcessEnvironment env = {})
    {
        const QProcessEnvironment accessible = pvlAccessibleProgramEnvironment();
        for (const QString& key : accessible.keys())
            env.insert(key, accessible.value(key));
        running = startProgram(env);
        return running ? placedWindow() : QString();
    }
    std::optional<QPoint> where(const QString& role, const QString& pattern)
    {
        const auto at = pvlAtSpi(display, running->processId(), {role, pattern, "where"});
        if (!at)
            return std::nullopt;
        return QPoint(at->section(' ', 0, 0).toInt(), at->section(' ', 1, 1).toInt());
    }
    bool clickScreen(QPoint at, int button = 1)
    {
        return display.run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())}) &&
            display.run("xdotool", {"click", QString::number(button)});
    }
    // Clicks the list row until the form shows the element (a click while the list is
    // still being laid out can miss).
    bool selectRowUntil(const QString& rowPattern, const QString& role, const QString& pattern)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const auto row = where("table cell", rowPattern);
            if (row && clickScreen(*row) && where(role, pattern))
                return true;
        }
        return false;
    }
    QString query(const QString& sql)
    {
        const auto out = display.run("sqlite3", {"-readonly", storePath, sql});
        return out ? out->trimmed() : QStringLiteral("sqlite3 failed");
    }
    bool storedAs(const QString& sql, const QString& expected)
    {
        return ProgramUnderTest::waitUntil([&] { return query(sql) == expected; });
    }
    Helper* run(const QString& tool, const QStringList& arguments, const QProcessEnvironment& env)
    {
        auto* h = new Helper;
        helpers.emplace_back(h);
        h->process.setProcessEnvironment(env);
        h->process.start(QStandardPaths::findExecutable(tool), arguments);
        EXPECT_TRUE(h->process.waitForStarted(ProgramUnderTest::kTimeoutMs)) << tool.toStdString();
        return h;
    }

    QProcess* running = nullptr;
    QString storePath;
    std::vector<std::unique_ptr<Helper>> helpers;
};

TEST_F(X11TriggerFamilyFormsEndToEndTest, TheMiddleButtonClickedOverTheClickFieldIsStored)
{
    openOnClass(kNormalMouseClass);
    const QString window = startPlaced();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(selectRowUntil("MouseRow", "text", "^Click here to select mouse button$")) << log();
    const auto field = where("text", "^Click here to select mouse button$");
    ASSERT_TRUE(field);
    // Over the field the program's own button taps rest; the middle button is recorded.
    ASSERT_TRUE(clickScreen(*field, 2));
    screenshot(window, "normal-mouse-form");
    // A mouse-down in the list saves the form.
    const auto row = where("table cell", "MouseRow");
    ASSERT_TRUE(row);
    ASSERT_TRUE(clickScreen(*row));
    EXPECT_TRUE(storedAs("SELECT gestureType FROM Gesture WHERE desc = 'MouseRow';", "1002"))
        << query("SELECT gestureType, desc FROM Gesture;").toStdString() << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11TriggerFamilyFormsEndToEndTest, TheOtherTriggerAndAppFormsShowInTheWindow)
{
    openOnClass(kOtherClass);
    const QString window = startPlaced();
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(selectRowUntil("NamedRow|Named Trigger", "text", "^Deploy$")) << log();
    const QRect column(kWindowSize.width() - 300, 0, 300, kWindowSize.height());
    QImage shot;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            shot = screenshot(window, "other-trigger-form");
            return !shot.isNull() && pvlDarkPixels(shot, column) > 200;
        },
        PvlXDisplay::kTimeoutMs));

    // The global row of the app list (the list's first row, at the window's top left):
    // its form with the switches.
    const QPoint allApps(60, 69);
    ASSERT_TRUE(click(window, allApps));
    ASSERT_TRUE(where("check box", "^Disable Window Snapping$")) << log();
    EXPECT_TRUE(where("label", "^For All Apps:$") || where("text", "^For All Apps:$"));
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            shot = screenshot(window, "app-form");
            return !shot.isNull() && pvlDarkPixels(shot, column) > 200;
        },
        PvlXDisplay::kTimeoutMs));
    // Ticked and saved by a click in the list: the master preset's settings hold it.
    const auto snapping = where("check box", "^Disable Window Snapping$");
    ASSERT_TRUE(snapping && clickScreen(*snapping));
    ASSERT_TRUE(click(window, allApps));
    EXPECT_TRUE(storedAs("SELECT COUNT(*) FROM AppSpecificSettings WHERE disableWindowSnapping = 1;", "1"))
        << query("SELECT * FROM AppSpecificSettings;").toStdString() << log();
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11TriggerFamilyFormsEndToEndTest, AutoConfigureStoresTheNoteTheSequencerPlays)
{
    for (const char* tool : {"jackd", "jack_midiseq", "jack_lsp"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    // A JACK server of this test's own, so tests running beside it do not meet it.
    QProcessEnvironment jack = QProcessEnvironment::systemEnvironment();
    const QString server = QStringLiteral("pvl-forms-%1").arg(QCoreApplication::applicationPid());
    jack.insert("JACK_DEFAULT_SERVER", server);
    jack.insert("JACK_NO_AUDIO_RESERVATION", "1");
    jack.insert("JACK_NO_START_SERVER", "1");
    // -r: no realtime scheduling, which a container may refuse.
    run("jackd", {"-n", server, "-r", "-d", "dummy", "-r", "48000", "-p", "1024"}, jack);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        QProcess lsp;
        lsp.setProcessEnvironment(jack);
        lsp.start(QStandardPaths::findExecutable("jack_lsp"), {});
        return lsp.waitForFinished(ProgramUnderTest::kTimeoutMs) &&
            lsp.readAllStandardOutput().contains("system:capture_1");
    })) << "the JACK server did not start";

    openOnClass(kMidiClass);
    QProcessEnvironment env;
    for (const char* key : {"JACK_DEFAULT_SERVER", "JACK_NO_AUDIO_RESERVATION", "JACK_NO_START_SERVER"})
        env.insert(key, jack.value(key));
    env.insert("PVL_MIDI_API", "jack");
    const QString window = startPlaced(env);
    ASSERT_FALSE(window.isEmpty()) << log();
    ASSERT_TRUE(waitForLog("|midi|listening for MIDI sources (JACK)", 0)) << log();
    // Note 60 struck every second and never let go: the sequencer sends a note's Off when
    // the loop reaches its end, which a note as long as the loop never does. So every
    // message the program gets is a Note On, whenever the click comes (a note released
    // late in each second let a click on a loaded machine find the Off last).
    run("jack_midiseq", {"seq", "48000", "0", "60", "48000"}, jack);
    ASSERT_TRUE(waitForLog("|midi|connecting MIDI source seq:out", 0)) << log();

    ASSERT_TRUE(selectRowUntil("MidiRow", "push button", "^Auto-configure using last MIDI event$")) << log();
    const auto learn = where("push button", "^Auto-configure using last MIDI event$");
    ASSERT_TRUE(learn);
    // The button saves at once.
    ASSERT_TRUE(clickScreen(*learn));
    EXPECT_TRUE(storedAs("SELECT gestureType || ' ' || gestureConfig FROM Gesture WHERE desc = 'MidiRow';", "5159 60"))
        << query("SELECT gestureType, gestureConfig, desc FROM Gesture;").toStdString() << log();
    const QRect column(kWindowSize.width() - 300, 0, 300, kWindowSize.height());
    QImage shot;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            shot = screenshot(window, "midi-form");
            return !shot.isNull() && pvlDarkPixels(shot, column) > 200;
        },
        PvlXDisplay::kTimeoutMs));
    EXPECT_EQ(running->state(), QProcess::Running);
}

} // namespace

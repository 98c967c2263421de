// The window's trigger commands on a real X display (Xvfb, openbox) in a private session
// bus: in a preferences window of the running program a named trigger chosen with
// xdotool; Control+Shift+C puts its identifier on the clipboard and the list's context
// menu its link (both read with xclip). Python's urllib reads the name back from the
// link as the link handler does (the whole link decoded once, then each query value),
// and xdg-open of the link (the program's desktop entry in the test's own data folder)
// hands it to the running program's named-trigger command, which runs that trigger.
// The usage window opened from the View menu (found through AT-SPI) shows the chart of
// the stored usage data (a screenshot); the page's own "getUsageData", called through the
// web engine's remote debugging protocol, answers the report of the stored data. Run as
// root without switching the engine's sandbox off, the usage window does not open: a
// message says why, each time, and the program keeps running.

#include "../e2e/ProgramStore.h"
#include "../e2e/SessionKeyring.h"
#include "PvlAtSpi.h"
#include "PvlUnassignedPort.h"
#include "X11PreferencesWindowFixture.h"

#include "preferences/PVLUsageReport.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// The first row of the trigger column, right of the app list.
const QPoint kFirstTriggerRow(300, 92);
const QString kTriggerName = QStringLiteral("a b&c#d");
constexpr qint64 kOtherTriggers = 11;
constexpr qint64 kNamedTrigger = 643;
// Days of usage as the program keeps them: day -> usage key -> count.
const QVariantMap kUsageData{
    {"2020-1-1", QVariantMap{{"0::1::5::::", 3}, {"9::1::1::cmd-A::", 5}}},
    {"2020-1-2", QVariantMap{{"0::1::5::::", 8}, {"0::2", 2}, {"11::643::246::::", 4}}},
    {"2020-1-5", QVariantMap{{"0::1::5::::", 1}}},
};

class X11MenusEndToEndTest : public X11PreferencesWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const char* tool : {"xdotool", "xclip", "xdg-open", "xdg-mime", "python3", "gdbus", "dbus-send"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(
            pvlWriteProgramStore(pivolan, [this](pvl::ObjectContext& store, Preset* master, APP* global) {
                Gesture* g = PvlRows::addNamedTrigger(store, global, master, kNamedTrigger, kTriggerName, 1);
                g->setIsTouchpad(kOtherTriggers);
                uuid = g->uniqueIdentifier();
            }));
        pivolan.inProgramFolders([] {
            pvl::UserDefaults defaults;
            // The trigger column opens on the other triggers.
            defaults.setInteger("PVLLastSelectedTriggerType", kOtherTriggers);
            defaults.setObject("PVLUsageData", kUsageData);
            defaults.setBool("PVLEnableUsageLogging", true);
            ASSERT_TRUE(defaults.synchronize());
        });
        // Links may drive the program (allowed for good earlier).
        ASSERT_NO_FATAL_FAILURE(keyring.start(pivolan));
        ASSERT_NO_FATAL_FAILURE(keyring.store("PVLAllowExternalURLScripting", "GRN5"));
        env.insert("HOME", pivolan.home.path());
        env.insert("XDG_DATA_HOME", pivolan.dataHome());
        env.insert("XDG_CONFIG_HOME", pivolan.configHome());
        env.insert("DISPLAY", display.name());
        env.remove("XDG_CURRENT_DESKTOP");
        env.remove("DESKTOP_SESSION");
        env.remove("BROWSER");
    }
    QString run(const QString& program, const QStringList& arguments)
    {
        return ProgramUnderTest::runTool(env, program, arguments);
    }
    // The page's answer to a script, through the web engine's remote debugging port.
    QString evaluateInPage(quint16 port, const QString& script)
    {
        return run("/usr/bin/python3",
                   {PVL_E2E_X11_DIR "/devtools_eval.py", QString::number(port), "/usage-view/index.html", script});
    }
    // A click at the centre of the program's element found through AT-SPI.
    bool clickElement(qint64 pid, const QString& role, const QString& pattern)
    {
        const auto where = pvlAtSpi(display, pid, {role, pattern, "where"});
        return where &&
            display.run("xdotool", {"mousemove", where->section(' ', 0, 0), where->section(' ', 1, 1), "click", "1"});
    }

    SessionKeyring keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString uuid;
};

TEST_F(X11MenusEndToEndTest, IdentifierAndLinkOfTheSelectedTriggerAreCopiedAndTheLinkReachesTheProgram)
{
    ASSERT_TRUE(startProgram()) << log();
    const QString window = placedWindow();
    ASSERT_FALSE(window.isEmpty()) << log();

    // The row chosen, then Control+Shift+C (the list has the focus): its identifier.
    // The click and the chord are repeated until the window has laid out its rows.
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        clickUnlessJustClicked(window, kFirstTriggerRow);
        key("ctrl+shift+c");
        return clipboard() == uuid;
    })) << clipboard().toStdString()
        << log();

    // "Copy Link to Activate the Trigger", the third item of the row's context menu; the
    // menu is opened again until the keys reached it.
    QString link;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        key("Escape");
        click(window, kFirstTriggerRow, 3);
        for (const char* k : {"Down", "Down", "Down", "Return"})
            key(k);
        link = clipboard();
        return link.startsWith("pvl://trigger_named/");
    })) << link.toStdString()
        << log();
    const QString decoded = run("python3",
                                {"-c",
                                 "import sys, urllib.parse; "
                                 "u = urllib.parse.unquote(sys.argv[1], errors='strict'); "
                                 "q = urllib.parse.parse_qs(urllib.parse.urlsplit(u).query); "
                                 "print(q['trigger_name'][0], end='')",
                                 link});
    EXPECT_EQ(decoded, kTriggerName) << link.toStdString();

    // The program registered itself for the links; xdg-open hands the link over to the
    // named-trigger command.
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return run("xdg-mime", {"query", "default", "x-scheme-handler/pvl"}).trimmed() ==
            "com.diduzuro.Pivolan.desktop";
    }));
    const qsizetype mark = pivolan.logLines().size();
    ASSERT_EQ(run("xdg-open", {link}), "");
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        return logged("handed OpenURL to the running copy", mark) && logged("Trigger trigger_named_async", mark);
    })) << log();
    // The trigger ran: usage logging is on, so the program remembers it as the last one
    // triggered, which its session-bus command reads back.
    QString last;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        last = ProgramUnderTest::runTool(
            env, "gdbus",
            ProgramUnderTest::scriptingCallArguments("get_string_variable", "{'variableName': <'PVLLastTriggeredUUID'>}"),
            {}, nullptr, true);
        return last.contains(uuid);
    })) << last.toStdString()
        << log();
}

TEST_F(X11MenusEndToEndTest, TheUsageWindowFromTheViewMenuShowsTheReportOfTheStoredData)
{
    for (const char* tool : {"xwd", "convert"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
    // The web engine takes no port 0 for its debugging server.
    const quint16 port = pvlUnassignedPort();
    ASSERT_NE(port, 0);
    QProcessEnvironment extra = pvlAccessibleProgramEnvironment();
    extra.insert("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QString::number(port));
    extra.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QProcess* running = startProgram(extra);
    ASSERT_TRUE(running) << log();
    ASSERT_FALSE(placedWindow().isEmpty()) << log();

    // View, then "Show Usage Info": the usage window.
    ASSERT_TRUE(clickElement(running->processId(), "menu item", "^View$")) << log();
    ASSERT_TRUE(clickElement(running->processId(), "menu item", "^Show Usage Info$")) << log();
    std::optional<QString> usageWindow;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        usageWindow = display.run("xdotool", {"search", "--onlyvisible", "--name", "^Usage Statistics$"});
        return usageWindow && !usageWindow->trimmed().isEmpty();
    })) << log();
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] { return evaluateInPage(port, "document.title") == "Usage loaded"; }))
        << log();

    // The page's own bridge answers the report of the data the program stores (today's
    // counters merged in by the answer itself).
    const QJsonObject answer =
        QJsonDocument::fromJson(
            evaluateInPage(
                port,
                "new Promise(function (done) { usage.getUsageData({}, function (r) { done(JSON.stringify(r)); }); })")
                .toUtf8())
            .object();
    ASSERT_FALSE(answer.isEmpty()) << log();
    QJsonObject expected;
    EXPECT_TRUE(ProgramUnderTest::waitUntil([&] {
        pivolan.inProgramFolders([&] {
            pvl::UserDefaults stored;
            expected = QJsonObject::fromVariantMap(
                usageReport(stored.objectForKey("PVLUsageData").toMap(), stored.objectForKey("PVLEnableUsageLogging")));
        });
        return expected == answer;
    })) << QJsonDocument(answer).toJson().toStdString()
        << QJsonDocument(expected).toJson().toStdString();
    // The fixture's days are all in it, and its most used trigger leads.
    const QStringList dates = answer.value("dates").toVariant().toStringList();
    EXPECT_TRUE(dates.contains("2020-1-1") && dates.contains("2020-1-2") && dates.contains("2020-1-5"))
        << dates.join(',').toStdString();
    EXPECT_EQ(answer.value("mostUsed").toArray().first().toObject().value("count").toInt(), 12);

    // The chart of the window on the screen: the first series' colour drawn on the canvas.
    QImage shot;
    EXPECT_TRUE(pvlWaitUntil(
        [&] {
            shot = screenshot(QString(), "usage-window");
            int red = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QRgb c = shot.pixel(x, y);
                    red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 100;
                }
            return red > 100;
        },
        PvlXDisplay::kTimeoutMs))
        << log();
}

TEST_F(X11MenusEndToEndTest, RunAsRootWebViewsFailAloneWithAMessageAndTheProgramKeepsRunning)
{
    ASSERT_EQ(geteuid(), 0u) << "the case of the superuser";
    // No sandbox switch: the web engine would refuse to start for root.
    QProcessEnvironment extra = pvlAccessibleProgramEnvironment();
    extra.insert("QTWEBENGINE_CHROMIUM_FLAGS", "");
    extra.remove("QTWEBENGINE_DISABLE_SANDBOX");
    QProcess* running = startProgram(extra);
    ASSERT_TRUE(running) << log();
    ASSERT_FALSE(placedWindow().isEmpty()) << log();

    // Twice: the message comes each time, the program stays.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(clickElement(running->processId(), "menu item", "^View$")) << log();
        ASSERT_TRUE(clickElement(running->processId(), "menu item", "^Show Usage Info$")) << log();
        std::optional<QString> message;
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            message = display.run("xdotool", {"search", "--onlyvisible", "--name", "^Web views are not available$"});
            return message && !message->trimmed().isEmpty();
        })) << log();
        // The log line is written apart from the window: it may follow the window.
        EXPECT_TRUE(ProgramUnderTest::waitUntil(
            [&] { return logged("web views are not available: the web engine does not run as root"); }));
        EXPECT_EQ(display.run("xdotool", {"search", "--onlyvisible", "--name", "^Usage Statistics$"}).value_or(""),
                  "");
        EXPECT_EQ(running->state(), QProcess::Running) << log();
        ASSERT_TRUE(display.run("wmctrl", {"-i", "-c", message->trimmed().section('\n', 0, 0)})) << log();
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return display.run("xdotool", {"search", "--onlyvisible", "--name", "^Web views are not available$"})
                .value_or("")
                .trimmed()
                .isEmpty();
        })) << log();
    }
    EXPECT_EQ(running->state(), QProcess::Running) << log();
}

} // namespace

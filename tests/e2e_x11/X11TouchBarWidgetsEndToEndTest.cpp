// End to end, the bar's script and clock widgets in the running program on a real X
// display (Xvfb with openbox): a shell widget run by the real runner service shows its
// JSON output (its colour in xwd screenshots converted with ImageMagick, its title read
// back through the program's accessibility on AT-SPI); gdbus pushes content into it and
// makes it run again (a counter file); clocks show what date(1) shows, in the local zone
// and in Asia/Tokyo; and a clock on the system's zone follows python3-dbusmock's
// timedated on a private system bus when the zone is set there.

#include "../e2e/PvlMprisPlayer.h"
#include "X11TouchBarWidgetsFixture.h"

#include "dispatch/PVLActivationGroups.h"

#include <QRegularExpression>

namespace {

constexpr qint64 kShellWidget = 642;
constexpr qint64 kClockWidget = 633;

// The widgets' backgrounds, told apart in the screenshots.
const QRgb kScriptColour = qRgb(200, 0, 0);
const QRgb kPushedColour = qRgb(210, 210, 0);
const QRgb kLocalClockColour = qRgb(0, 160, 0);
const QRgb kTokyoClockColour = qRgb(0, 0, 220);

const QString kShellUuid = QStringLiteral("5C0A7E21-4D1B-4F7A-9A43-1F6E2B7C0642");

// A clock showing hours and minutes in the zone named by location.
QByteArray clockSettings(const QString& location, QRgb colour)
{
    return json({{"PVLTouchBarDateFormat", "HH:mm"},
                 {"PVLTouchBarTimeZoneLocation", location},
                 {"PVLTouchBarButtonColor", colourString(colour)}});
}

TEST_F(X11TouchBarWidgetsEndToEndTest, AShellWidgetShowsItsOutputTakesPushesAndRunsAgainWhenAsked)
{
    // Each run adds a line to the counter file and prints, in the output format, the word
    // the test left in the token file.
    const QString counter = pivolan.home.filePath("runs");
    const QString token = pivolan.home.filePath("token");
    const QString script = QStringLiteral("echo run >> '%1'; printf '{\"text\": \"%s\", \"background_color\": "
                                          "\"%2\"}' \"$(cat '%3')\"")
                               .arg(counter, colourString(kScriptColour), token);
    const auto setToken = [&](const char* word) {
        QFile file(token);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(word);
    };
    setToken("First");
    // No periodic runs: only the one when the bar is built, and those asked for.
    writeConfiguration({{kShellWidget, "Shell",
                         json({{"PVLTouchBarShellScriptString", script}, {"PVLTouchBarScriptUpdateInterval", 0.05}}),
                         kShellUuid, "/bin/sh:::-c"},
                        {kClockWidget, "Local", clockSettings("System Time Zone", kLocalClockColour)},
                        {kClockWidget, "Tokyo", clockSettings("Asia/Tokyo", kTokyoClockColour)}});
    startProgram();

    // The script's output: its text on its background. The bar may have been built while
    // the strip was hidden for a moment at start (a widget then skips its run on build),
    // so it is asked to run; a run on build, if there was one, printed the same word and
    // came earlier.
    ASSERT_FALSE(command("refresh_widget", QStringLiteral("{'uuid': <'%1'>}").arg(kShellUuid)).isEmpty());
    EXPECT_EQ(waitForTitle(kScriptColour, [](const QString& t) { return t == "First"; }), "First")
        << pivolan.logLines().filter(QRegularExpression("\\|(AS|TB|XPC)\\|")).join('\n').toStdString();
    const int runs = runsCounted();
    EXPECT_GE(runs, 1);
    EXPECT_LE(runs, 2);

    // Content pushed by another program shows at once, without a run.
    setToken("Second");
    ASSERT_FALSE(command("update_touch_bar_widget",
                         QStringLiteral("{'uuid': <'%1'>, 'text': <'Pushed'>, 'background_color': <'%2'>}")
                             .arg(kShellUuid, colourString(kPushedColour)))
                     .isEmpty());
    EXPECT_EQ(waitForTitle(kPushedColour, [](const QString& t) { return t == "Pushed"; }), "Pushed");
    EXPECT_LT(span(screenshot(), kScriptColour).first, 0) << "the script's background is gone";
    EXPECT_EQ(runsCounted(), runs);

    // Another widget's identifier changes nothing; its own runs the script again, once.
    ASSERT_FALSE(command("refresh_widget", "{'uuid': <'not-this-widget'>}").isEmpty());
    ASSERT_FALSE(command("refresh_widget", QStringLiteral("{'uuid': <'%1'>}").arg(kShellUuid)).isEmpty());
    EXPECT_EQ(waitForTitle(kScriptColour, [](const QString& t) { return t == "Second"; }), "Second");
    EXPECT_EQ(runsCounted(), runs + 1);

    // The clocks: the system's zone and Tokyo's, as date(1) shows them.
    expectClock(kLocalClockColour, QString());
    expectClock(kTokyoClockColour, "Asia/Tokyo");
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11TouchBarWidgetsEndToEndTest, AClockOnTheSystemZoneFollowsTimedated)
{
    const QString address = startTimedated("America/New_York");
    ASSERT_FALSE(address.isEmpty()) << "python3-dbusmock's timedated on a private system bus";
    writeConfiguration({{kClockWidget, "Zone", clockSettings("System Time Zone", kLocalClockColour)}});
    QProcessEnvironment env;
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
    // The process's own zone is neither of the two below.
    env.insert("TZ", "UTC");
    startProgram(env);
    expectClock(kLocalClockColour, "America/New_York");

    // timedatectl asks timedated to change the zone; it refuses to run where systemd is not
    // the init process (containers), and then the same call is made with gdbus.
    int exitCode = -1;
    const QString said =
        ProgramUnderTest::runTool(busEnv, "timedatectl", {"set-timezone", "Asia/Tokyo"}, {}, &exitCode, true);
    if (exitCode != 0) {
        ASSERT_FALSE(QFile::exists("/run/systemd/system")) << said.toStdString();
        ProgramUnderTest::runTool(busEnv, "gdbus",
                                  {"call", "--system", "--dest", "org.freedesktop.timedate1", "--object-path",
                                   "/org/freedesktop/timedate1", "--method", "org.freedesktop.timedate1.SetTimezone",
                                   "Asia/Tokyo", "false"},
                                  {}, &exitCode);
        ASSERT_EQ(exitCode, 0);
    }
    ASSERT_TRUE(timedatedZone().contains("Asia/Tokyo"));
    expectClock(kLocalClockColour, "Asia/Tokyo");
    EXPECT_EQ(running->state(), QProcess::Running);
}

// ---- now playing: MPRIS players of the test's bus, the variables and the widget

constexpr qint64 kNowPlayingWidget = 652;
const QRgb kNowPlayingColour = qRgb(120, 0, 160);

// A variable of the running program as the scripting command tells it; the text of a
// string, a number as written.
QString programVariable(const char* command, const char* name)
{
    static const QRegularExpression kAnswer(QStringLiteral("<(?:'(.*)'|(?:\\w+ )?([-0-9.e]+))>"));
    const QRegularExpressionMatch m =
        kAnswer.match(pvlScriptingCommand(command, QStringLiteral("{'variableName': <'%1'>}").arg(name)));
    if (!m.hasMatch())
        return QStringLiteral("(none)");
    return m.captured(1).isEmpty() && !m.captured(2).isEmpty() ? QString::number(m.captured(2).toDouble())
                                                               : m.captured(1);
}

// Waits until the program reports the player and its play state.
::testing::AssertionResult playingVariablesAre(const QString& app, const QString& playing)
{
    QString seenApp;
    QString seenPlaying;
    ProgramUnderTest::waitUntil([&] {
        seenApp = programVariable("get_string_variable", "PVLCurrentlyPlayingApp");
        seenPlaying = programVariable("get_number_variable", "PVLCurrentlyPlaying");
        return seenApp == app && seenPlaying == playing;
    });
    if (seenApp == app && seenPlaying == playing)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "app \"" << seenApp.toStdString() << "\", playing "
                                         << seenPlaying.toStdString();
}

QByteArray nowPlayingSettings()
{
    return json({{"PVLTouchBarLine1Format", "{title}"},
                 {"PVLTouchBarLine2Format", "{artist}"},
                 {"PVLTouchBarHideWhenPaused", 5},
                 {"PVLTouchBarItemIconWidth", 22},
                 {"PVLTouchBarItemIconHeight", 22},
                 {"PVLTouchBarButtonColor", colourString(kNowPlayingColour)}});
}

TEST_F(X11TouchBarWidgetsEndToEndTest, APlayerOnTheBusDrivesTheVariablesAndTheNowPlayingWidget)
{
    PvlMprisPlayer fixture;
    ASSERT_TRUE(fixture.start("fixture")) << "the test tree's player (PVL_MPRIS_PLAYER, python3-dbus)";
    ASSERT_TRUE(
        fixture.setPlayer({{"PlaybackStatus", PvlMprisPlayer::typed("s", "Playing")},
                           {"Metadata", PvlMprisPlayer::metadata("Song One", {"The Band"}, "Album", 245'000'000)}}));
    writeConfiguration({{kNowPlayingWidget, "Now Playing", nowPlayingSettings()}});
    startProgram();
    EXPECT_TRUE(playingVariablesAre("fixture", "1"));

    // The widget shows what playerctl reads from the player: title, and artist below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString told =
        ProgramUnderTest::runTool(env, "playerctl",
                                  {"--player=fixture", "metadata", "--format", "{{ title }}\n{{ artist }}"})
            .trimmed();
    ASSERT_EQ(told, "Song One\nThe Band");
    EXPECT_EQ(waitForTitle(kNowPlayingColour, [&](const QString& t) { return t == told; }), told);

    // Paused from outside: the variable is 0 and the widget says so.
    int exitCode = -1;
    ProgramUnderTest::runTool(env, "playerctl", {"--player=fixture", "pause"}, {}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_TRUE(playingVariablesAre("fixture", "0"));
    EXPECT_EQ(waitForTitle(kNowPlayingColour, [](const QString& t) { return t == "Paused"; }), "Paused");

    // A new track while playing again; then the player quits.
    ProgramUnderTest::runTool(env, "playerctl", {"--player=fixture", "play"}, {}, &exitCode);
    ASSERT_TRUE(fixture.setPlayer({{"Metadata", PvlMprisPlayer::metadata("Song Two", {"Other", "Guest"})}}));
    EXPECT_TRUE(playingVariablesAre("fixture", "1"));
    EXPECT_EQ(waitForTitle(kNowPlayingColour, [](const QString& t) { return t == "Song Two\nOther, Guest"; }),
              "Song Two\nOther, Guest");
    fixture.quit();
    EXPECT_TRUE(playingVariablesAre("", "0"));
    EXPECT_EQ(running->state(), QProcess::Running);
}

TEST_F(X11TouchBarWidgetsEndToEndTest, MpvPlayingAToneIsSeenAsPlayerMpvWithItsTitle)
{
    // A tone of half a minute, played without sound output; mpv-mpris puts mpv on the bus.
    const QString tone = pivolan.home.filePath("tone.wav");
    int exitCode = -1;
    const QString made = ProgramUnderTest::runTool(QProcessEnvironment::systemEnvironment(), "sox",
                                                   {"-n", tone, "synth", "30", "sine", "440"}, {}, &exitCode, true);
    ASSERT_EQ(exitCode, 0) << made.toStdString();
    writeConfiguration({{kNowPlayingWidget, "Now Playing", nowPlayingSettings()}});
    startProgram();
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedChannels);
    mpv.start(
        "mpv",
        {"--ao=null", "--no-video", "--no-terminal", "--loop-file=inf", "--force-media-title=Pivolan Tone", tone});
    ASSERT_TRUE(mpv.waitForStarted(ProgramUnderTest::kTimeoutMs));
    EXPECT_TRUE(playingVariablesAre("mpv", "1"));
    EXPECT_EQ(waitForTitle(kNowPlayingColour, [](const QString& t) { return t.startsWith("Pivolan Tone"); })
                  .section('\n', 0, 0),
              "Pivolan Tone");
    mpv.terminate();
    mpv.waitForFinished(ProgramUnderTest::kTimeoutMs);
    EXPECT_TRUE(playingVariablesAre("", "0"));
}

TEST_F(X11TouchBarWidgetsEndToEndTest, AConditionOnThePlayingStateStartsTheNowPlayingService)
{
    PvlMprisPlayer fixture;
    ASSERT_TRUE(fixture.start("fixture"));
    ASSERT_TRUE(fixture.setStatus("Playing"));
    // No widget: only an activation group whose condition reads the playing state.
    pvlWriteProgramStore(pivolan, [](pvl::ObjectContext& store, Preset* master, APP*) {
        APP* group = PvlRows::addApp(store, "Music", {master}, "Music");
        group->setProcessMatchMode(3);
        group->setActivationPredicate(
            PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat("PVLCurrentlyPlaying == '1'")));
    });
    running = pivolan.start();
    EXPECT_TRUE(playingVariablesAre("fixture", "1"));
    ASSERT_TRUE(fixture.setStatus("Paused"));
    EXPECT_TRUE(playingVariablesAre("fixture", "0"));
}

} // namespace

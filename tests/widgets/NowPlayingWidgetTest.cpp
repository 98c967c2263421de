// The now-playing service and widget on the simulated now-playing source and the
// virtual clock: the variables and their re-evaluation, counted registrations, the
// debounced refreshes, the pause modes, the tap's activation table, the display of the
// track lines, and Spotify's covers fetched by address.

#include "WidgetTestSupport.h"

#include "app/PivolanAppDelegate.h"
#include "widgets/PVLNowPlayingService.h"
#include "widgets/PVLNowPlayingWidget.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThreadPool>

#include <mutex>

namespace {

using Change = pvl::NowPlayingChange;
namespace Info = pvl::NowPlayingInfo;

// U+FE0E asks for the plain text form of the triangle instead of an emoji. The pause sign is two
// bars between thin spaces.
const QString kPlay = QStringLiteral("\u25B6\uFE0E");
const QString kPause = QStringLiteral("\u2009\u2759\u2759\u2009");

// A null string leaves its key out, an empty one stores an empty value. track("Song") has a title
// and no more, while track("", "", "") has three empty entries, as in the row where nothing is
// left to show.
QVariantMap track(const QString& title, const QString& artist = {}, const QString& album = {})
{
    QVariantMap m{{Info::kTitle, title}};
    if (!artist.isNull())
        m.insert(Info::kArtist, artist);
    if (!album.isNull())
        m.insert(Info::kAlbum, album);
    return m;
}

class NowPlayingTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->setRunningOnHighSierra(true);
        // The delegate and the source stand before the service is made, and the service before a
        // test builds a widget, which starts the shared one.
        pvl::setNowPlayingSource(&source);
        service = std::make_unique<PVLNowPlayingService>();
        service->setActivationGroupsEvaluator([this] { ++evaluations; });
        PVLNowPlayingService::setSharedInstance(service.get());
        // Installed players with icons of their own colour; the desktop's player for
        // audio/mpeg is "testplayer".
        for (const auto& [id, colour] : {std::pair{"testplayer", Qt::red}, std::pair{"spotify", Qt::green},
                                         std::pair{"com.apple.Safari", Qt::blue}, std::pair{"host", Qt::yellow}})
            installPlayer(id, colour);
        // The first entry names a desktop file that is not installed, so the search for the
        // default player has to go on to the second.
        writeFile(QDir::homePath() + "/.config/mimeapps.list",
                  "[Default Applications]\naudio/mpeg=missing.desktop;testplayer.desktop;\n");
    }
    // Takes down in the reverse order: the shared pointer is cleared before the service it points
    // to is destroyed, and the source and the delegate go after the service.
    void TearDown() override
    {
        PVLNowPlayingWidget::setArtworkFetcher({});
        PVLNowPlayingService::setSharedInstance(nullptr);
        service.reset();
        pvl::setNowPlayingSource(nullptr);
        delegate.reset();
        WidgetTest::TearDown();
    }

    static void writeFile(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Each icon is one solid colour, so a single pixel tells in a test which player's icon is
    // shown.
    void installPlayer(const QString& id, Qt::GlobalColor colour)
    {
        const QString icon = homePath() + "/" + id + ".png";
        square(64, colour).save(icon);
        writeFile(QDir::homePath() + "/.local/share/applications/" + id + ".desktop",
                  "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=true\nIcon=" + icon.toUtf8() +
                      "\n");
    }

    std::unique_ptr<PVLNowPlayingWidget> widget(const QVariantMap& settings, qint64 action = 0)
    {
        Gesture* row = widgetRow(PVLNowPlayingWidget::kType, "Now Playing",
                                 QJsonDocument(QJsonObject::fromVariantMap(settings)).toJson());
        row->setAction(action);
        auto w = std::make_unique<PVLNowPlayingWidget>(row);
        // The click signal stands for a tap passed on to its action. The widget is the context
        // object, so the connection ends with it.
        QObject::connect(w.get(), &PVLTouchBarButton::clicked, w.get(), [this] { ++sent; });
        return w;
    }
    // The player (its own identifier, its application's), its state and track, announced.
    void player(const QString& id, bool playing, const std::optional<QVariantMap>& info = std::nullopt,
                const QString& parent = {})
    {
        if (id.isEmpty())
            source.setClient(std::nullopt);
        else
            source.setClient(pvl::NowPlayingClient{id, parent});
        // State and track are in place before the first announcement, because the service asks at
        // once and would otherwise read the old values. Without `info` the source has no track.
        source.setPlaying(playing);
        source.setInfo(info);
        for (Change c : {Change::Player, Change::PlayState, Change::TrackData})
            source.change(c);
        settle();
    }
    // Another track of the same player.
    void trackChanges(const QVariantMap& info)
    {
        source.setInfo(info);
        source.change(Change::TrackData);
        settle();
    }
    void pause(bool paused = true)
    {
        source.setPlaying(!paused);
        source.change(Change::PlayState);
        settle();
    }
    // Long enough for every debounced refresh and the ones they ask for.
    void settle() { advance(1.0); }
    // A variable that was never set comes back as an invalid QVariant, not as 0 or an empty
    // string.
    QVariant variable(const char* name) const { return delegate->tempVariables().value(name); }

    std::unique_ptr<PivolanAppDelegate> delegate;
    pvl::SimNowPlayingSource source;
    std::unique_ptr<PVLNowPlayingService> service;
    int evaluations = 0;
    int sent = 0;
};

// ---- the service

TEST_F(NowPlayingTest, TheServiceKeepsBothVariablesAndAsksForReevaluation)
{
    service->setupObserver();
    service->setupObserver();
    EXPECT_EQ(source.registrationCount(), 1) << "a second start subscribes nothing twice";
    EXPECT_EQ(variable("PVLCurrentlyPlayingApp"), "");
    EXPECT_EQ(variable("PVLCurrentlyPlaying"), 0);
    settle();

    // A player of a host application reports the host; playing, it sets the variable once.
    evaluations = 0;
    player("plugin", true, std::nullopt, "host");
    EXPECT_EQ(variable("PVLCurrentlyPlayingApp"), "host");
    EXPECT_EQ(variable("PVLCurrentlyPlaying"), 1);
    EXPECT_FALSE(service->appIcon().isNull());
    const int afterPlay = evaluations;
    EXPECT_GE(afterPlay, 2);
    const int requests = source.playStateRequests;
    source.change(Change::PlayState);
    settle();
    EXPECT_EQ(source.playStateRequests, requests + 1) << "one request per notification";
    EXPECT_EQ(evaluations, afterPlay) << "an unchanged state asks for nothing";

    // A web page's player without a host is stored under its own identifier with the
    // browser's icon.
    player("com.apple.WebKit.WebContent", true);
    EXPECT_EQ(service->appBundleIdentifier(), "com.apple.WebKit.WebContent");
    // SetUp installed the blue icon for com.apple.Safari, so the icon comes from an identifier
    // other than the one stored.
    EXPECT_EQ(service->appIcon().pixelColor(10, 10), QColor(Qt::blue));

    // The player quits: no app, the previous one kept; the state follows.
    player("", false);
    EXPECT_EQ(variable("PVLCurrentlyPlayingApp"), "");
    EXPECT_EQ(variable("PVLCurrentlyPlaying"), 0);
    EXPECT_EQ(service->previousBundleIdentifier(), "com.apple.WebKit.WebContent");
}

TEST_F(NowPlayingTest, OnASystemWithoutNowPlayingTheVariablesAreNeverSet)
{
    delegate->setRunningOnHighSierra(false);
    service->setupObserver();
    player("player", true);
    EXPECT_FALSE(delegate->tempVariables().contains("PVLCurrentlyPlaying"));
    EXPECT_EQ(source.registrationCount(), 0);
}

TEST_F(NowPlayingTest, TheServiceStillObservesAfterAWidgetsTeardown)
{
    auto w = widget({});
    EXPECT_TRUE(service->observerSetupDone());
    // One registration is the service's, started by the widget, and one is the widget's own.
    EXPECT_EQ(source.registrationCount(), 2);
    // Refreshes still pending when the bar drops the widget run without it.
    source.change(Change::TrackData);
    source.change(Change::PlayState);
    w.reset();
    // The widget's registration ends with it and the service's stays; player() then lets the
    // pending refreshes fall due.
    EXPECT_EQ(source.registrationCount(), 1);
    player("player", true);
    EXPECT_EQ(variable("PVLCurrentlyPlaying"), 1);
    pause();
    EXPECT_EQ(variable("PVLCurrentlyPlaying"), 0);
}

// ---- debounced refreshes

TEST_F(NowPlayingTest, TenNotificationsWithinATenthOfASecondCostOneRequestATenthAfterTheLast)
{
    struct Row
    {
        Change kind;
        // Points to the counter of the source that this kind of change raises, so one loop serves
        // the three kinds.
        int pvl::SimNowPlayingSource::*requests;
        int serviceRequestsEach; // the service asks at once, for play state and player
    };
    const Row rows[] = {{Change::PlayState, &pvl::SimNowPlayingSource::playStateRequests, 1},
                        {Change::TrackData, &pvl::SimNowPlayingSource::infoRequests, 0},
                        {Change::Player, &pvl::SimNowPlayingSource::clientRequests, 1}};
    auto w = widget({});
    settle();
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.kind));
        const int before = source.*row.requests;
        // Each change comes 0.009 s after the one before and puts the refresh off anew. The last
        // is 0.099 s old at the first check, which finds the service's own requests, and 0.101 s
        // old at the second, which finds one more: for play state 10 and then 11, for track data 0
        // and then 1.
        for (int i = 0; i < 10; ++i) {
            source.change(row.kind);
            advance(0.009);
        }
        // The last came 0.009 s ago.
        advance(0.09);
        EXPECT_EQ(source.*row.requests, before + 10 * row.serviceRequestsEach);
        advance(0.002);
        EXPECT_EQ(source.*row.requests, before + 10 * row.serviceRequestsEach + 1);
        settle();
    }
}

// ---- pausing, hiding

TEST_F(NowPlayingTest, PauseModes)
{
    struct Row
    {
        qint64 hideWhenPaused;
        QString title;
        bool coverStays;
        bool playIcon;
        bool hidden;
    };
    // Mode 1 changes the title, 4 keeps the cover, and 5 does both. Mode 2 hides the widget, so
    // the title, cover and icon columns of its row are not compared. Modes 0 and 1 put the play
    // icon in the cover's place.
    const Row rows[] = {
        {0, "Song", false, true, false}, {1, "Paused", false, true, false}, {2, "Song", true, false, true},
        {4, "Song", true, false, false}, {5, "Paused", true, false, false},
    };
    QVariantMap info = track("Song");
    info.insert(Info::kArtworkData, png(square(40, Qt::magenta)));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hideWhenPaused);
        auto w = widget({{"PVLTouchBarHideWhenPaused", row.hideWhenPaused},
                         {"PVLTouchBarItemIconWidth", 20},
                         {"PVLTouchBarItemIconHeight", 20}});
        player("player", true, info);
        ASSERT_EQ(w->title(), "Song");
        // The cover has to be there before the pause, or its staying would prove nothing.
        ASSERT_EQ(w->image().pixelColor(5, 5), QColor(Qt::magenta));
        pause();
        EXPECT_EQ(w->isHiddenOnBar(), row.hidden);
        if (row.hidden)
            continue;
        EXPECT_EQ(w->title(), row.title);
        if (row.coverStays) {
            EXPECT_EQ(w->image().pixelColor(5, 5), QColor(Qt::magenta));
        }
        // The play icon is a template image and the cover is not, so this flag tells which of them
        // is shown.
        EXPECT_EQ(w->imageIsTemplate(), row.playIcon);
    }
}

TEST_F(NowPlayingTest, HiddenWithoutPlayerAndShownAgainWhenOneStarts)
{
    auto w = widget({{"PVLTouchBarHideWhenNoPlayer", true}});
    player("player", true, track("Song"));
    EXPECT_FALSE(w->isHiddenOnBar());
    player("", false);
    EXPECT_TRUE(w->isHiddenOnBar());
    player("player", true, track("Again"));
    EXPECT_FALSE(w->isHiddenOnBar());
    EXPECT_EQ(w->title(), "Again");
}

// ---- the tap

TEST_F(NowPlayingTest, TheTapBringsAPlayerToFrontOrLaunchesTheDefaultOne)
{
    struct Row
    {
        const char* name;
        qint64 bring;
        qint64 defaultPlayer;
        QString current; // the player now
        bool seenBefore; // a player came and went
        qint64 action;
        QStringList launched;
        // 1 when the tap is passed on to the row's action, 0 when the launch takes its place.
        int sent;
        QStringList playPause; // asked 2 s after the tap
        QString frontmost;
    };
    // The default player is testplayer for 0, Spotify for 1 and none for 2. With front mode 1 and
    // Spotify the tap starts it and is not sent on; action 23, play/pause, is made up for by a
    // toggle 2 s later, and action 5 is not. In mode 3 the current player comes to the front or is
    // launched and the tap is still sent, but with no player the default one starts and the tap is
    // not sent.
    const Row rows[] = {
        {"2, no player ever: the default player", 2, 0, "", false, 0, {"testplayer"}, 1, {}, ""},
        {"2, a player seen before: nothing", 2, 0, "", true, 0, {}, 1, {}, ""},
        {"1, Spotify for play/pause: launched, not sent, then toggled",
         1,
         1,
         "",
         false,
         23,
         {"spotify"},
         0,
         {"spotify"},
         ""},
        {"1, Spotify for another action: no toggle", 1, 1, "", false, 5, {"spotify"}, 0, {}, ""},
        {"0, music player, none running: sent", 0, 0, "", false, 0, {}, 1, {}, ""},
        {"0, no default player: sent", 0, 2, "", false, 0, {}, 1, {}, ""},
        {"3, a running player comes to the front", 3, 0, "running", false, 0, {}, 1, {}, "running"},
        {"3, a player not running is started", 3, 0, "gone", false, 0, {"gone"}, 1, {}, ""},
        {"3, no player: the default one", 3, 1, "", false, 0, {"spotify"}, 0, {}, ""},
        {"7, a player seen before: nothing known to do", 7, 0, "", true, 0, {}, 1, {}, ""},
    };
    pvl::RunningApplication running;
    running.pid = 4321;
    running.bundleIdentifier = "running";
    running.name = "Running";
    // Registered before the first tap: the player called running can be brought to the front,
    // while gone has to be launched.
    desktop.launchApplication(running);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The widget is new in each row, but the service lives through the whole test and keeps
        // its previous player, so the row in which no player was ever seen has to come first.
        auto w = widget({{"PVLTouchBarBringPlayerToFront", row.bring}, {"PVLTouchBarDefaultPlayer", row.defaultPlayer}},
                        row.action);
        if (row.seenBefore) {
            player("earlier", true);
            player("", false);
        }
        player(row.current, !row.current.isEmpty());
        // The desktop's list of launches grows over the rows; the part after this length belongs
        // to this tap.
        const QStringList launchedBefore = desktop.launchRequests();
        source.playPauseRequests.clear();
        sent = 0;
        w->performClick();
        EXPECT_EQ(desktop.launchRequests().mid(launchedBefore.size()), row.launched);
        EXPECT_EQ(sent, row.sent);
        advance(2.1);
        EXPECT_EQ(source.playPauseRequests, row.playPause);
        if (!row.frontmost.isEmpty()) {
            // value_or turns a desktop without a frontmost application into an empty identifier,
            // which fails the comparison instead of the access.
            EXPECT_EQ(desktop.frontmostApplication().value_or(pvl::RunningApplication{}).bundleIdentifier,
                      row.frontmost);
        }
    }
}

TEST_F(NowPlayingTest, TheDefaultPlayersIconShowsWhileNoPlayerIsKnown)
{
    auto w = widget({{"PVLTouchBarItemIconWidth", 20}, {"PVLTouchBarItemIconHeight", 20}});
    EXPECT_EQ(PVLNowPlayingWidget::defaultPlayerIdentifier(0), "testplayer");
    EXPECT_EQ(w->image().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(w->iconOnly());
    auto spotify =
        widget({{"PVLTouchBarItemIconWidth", 20}, {"PVLTouchBarItemIconHeight", 20}, {"PVLTouchBarDefaultPlayer", 1}});
    EXPECT_EQ(spotify->image().pixelColor(5, 5), QColor(Qt::green));
    auto none = widget({{"PVLTouchBarItemIconWidth", 20}, {"PVLTouchBarHideCover", 2}});
    // PVLTouchBarHideCover 2 drops the default player's icon too, though a width is set.
    EXPECT_TRUE(none->image().isNull());
}

// ---- the display

TEST_F(NowPlayingTest, LinesFromTheirFormats)
{
    struct Row
    {
        const char* name;
        QVariantMap settings;
        QVariantMap info;
        bool playing;
        QString title; // line 1, a line break and line 2
        bool hidden;
    };
    const QString thirty = "abcdefghijklmnopqrstuvwxyz1234";
    // 24 letters and one emoji of three code points, which take 2 + 1 + 2 = 5 UTF-16 units. The
    // limit of 25 counts characters as a reader sees them: the emoji is the 25th and stays, the
    // tail goes, and left(24 + 5) counts units.
    const QString emojiAtLimit = QString(24, 'x') + QStringLiteral("\U0001F469\u200D\U0001F4BB") + "tail";
    QVariantMap timed = track("Song", "Band");
    timed.insert(Info::kDuration, 245.0);
    timed.insert(Info::kElapsedTime, 5.0);
    QVariantMap stream = track("Radio");
    stream.insert(Info::kDuration, 245.0);
    // 59.6 rounds up to 60 s, which has to carry into the minutes: 1:00 and not 0:60.
    QVariantMap nearlyAMinute = track("Song");
    nearlyAMinute.insert(Info::kElapsedTime, 59.6);
    QVariantMap strange = track("Song", "Band");
    // A text in place of a number, and a negative time: each leaves its placeholder empty.
    strange.insert(Info::kDuration, QString("soon"));
    strange.insert(Info::kElapsedTime, -3.0);
    const Row rows[] = {
        {"title - artist",
         {{"PVLTouchBarLine1Format", "{title} - {artist}"}},
         track("Song", "Band"),
         true,
         "Song - Band",
         false},
        {"empty parentheses go, the blank stays",
         {{"PVLTouchBarLine1Format", "{artist} ({album})"}},
         track("Song", "Band"),
         true,
         "Band ",
         false},
        {"play symbol while paused",
         {{"PVLTouchBarLine1Format", "{pausedShowPlay}{title}"}},
         track("Song"),
         false,
         kPlay + "Song",
         false},
        {"no play symbol while playing",
         {{"PVLTouchBarLine1Format", "{pausedShowPlay}{title}"}},
         track("Song"),
         true,
         "Song",
         false},
        {"pause symbol while playing",
         {{"PVLTouchBarLine1Format", "{playingShowPause}{title}"}},
         track("Song"),
         true,
         kPause + "Song",
         false},
        {"times", {{"PVLTouchBarLine1Format", "{duration} {elapsed}"}}, timed, true, "4:05 0:05", false},
        {"59.6 s is 1:00", {{"PVLTouchBarLine1Format", "{title} {elapsed}"}}, nearlyAMinute, true, "Song 1:00", false},
        {"times that are no times are left out",
         {{"PVLTouchBarLine1Format", "{title}{duration}{elapsed}"}},
         strange,
         true,
         "Song",
         false},
        {"a stream without elapsed time",
         {{"PVLTouchBarLine1Format", "{elapsed}/{duration}"}, {"PVLTouchBarLine2Format", "{elapsed}/{duration}"}},
         stream,
         true,
         "/4:05\n4:05",
         false},
        {"line 2 under line 1",
         {{"PVLTouchBarLine2Format", "{artist}"}},
         track("Song", "Band"),
         true,
         "Song\nBand",
         false},
        {"a line 2 of a hyphen and a blank is none",
         {{"PVLTouchBarLine2Format", "{album}- "}},
         track("Song"),
         true,
         "Song",
         false},
        {"a line 2 of one character between blanks is none",
         {{"PVLTouchBarLine2Format", " {artist} "}},
         track("Song", "B"),
         true,
         "Song",
         false},
        {"leading separators",
         {{"PVLTouchBarLine1Format", "|{title}"}, {"PVLTouchBarLine2Format", " |{artist}"}},
         track("Song", "Band"),
         true,
         "Song\nBand",
         false},
        {"the default limit of 25", {}, track(thirty), true, thirty.left(25), false},
        {"an emoji at the limit stays whole", {}, track(emojiAtLimit), true, emojiAtLimit.left(24 + 5), false},
        {"limits of the settings",
         {{"PVLTouchBarLine1MaxChars", 4}, {"PVLTouchBarLine2MaxChars", 3}, {"PVLTouchBarLine2Format", "{artist}"}},
         track("Songs", "Bandit"),
         true,
         "Song\nBan",
         false},
        {"nothing to show hides", {}, track("", "", ""), true, "", true},
        {"the play symbol alone shows",
         {{"PVLTouchBarLine1Format", "{playing} {title}"}},
         track("", "", ""),
         true,
         kPlay + " ",
         false},
        {"a title is text, never markup", {}, track("<html><b>x</b></html>"), true, "<html><b>x</b></html>", false},
        {"what a value brings is not a placeholder",
         {{"PVLTouchBarLine1Format", "{title} {artist}"}},
         track("{artist}", "Band"),
         true,
         "{artist} Band",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto w = widget(row.settings);
        // Paused after playing, as players do.
        player("player", true, row.info);
        if (!row.playing)
            pause();
        EXPECT_EQ(w->isHiddenOnBar(), row.hidden);
        if (!row.hidden) {
            EXPECT_EQ(w->title(), row.title);
        }
        EXPECT_FALSE(w->hasHTMLTitle());
        // The player leaves, so the next row's widget does not begin with this row's track.
        player("", false);
    }
    EXPECT_EQ(PVLNowPlayingWidget::formattedTime(59.4), "0:59");
    // Minutes run on past 59; there is no hour field.
    EXPECT_EQ(PVLNowPlayingWidget::formattedTime(3600), "60:00");
}

TEST_F(NowPlayingTest, TheSameTrackIsRenderedOnceUntilThePlayStateChanges)
{
    auto w = widget({});
    player("player", true, track("Song", "Band", "Album"));
    ASSERT_EQ(w->title(), "Song");
    // A title set in between shows whether the widget drew the track again.
    w->setTitle("marker");
    // The source reports the same track again; the marker stays, so the widget took the repeated
    // report without drawing.
    source.change(Change::TrackData);
    settle();
    EXPECT_EQ(w->title(), "marker");
    // Pause and resume end with the track and state of the beginning, yet the changes of state in
    // between make the widget draw again, and the marker goes.
    pause();
    pause(false);
    EXPECT_EQ(w->title(), "Song");
}

TEST_F(NowPlayingTest, CoversAndIcons)
{
    const QSizeF box(20, 20);
    QVariantMap withCover = track("Song");
    withCover.insert(Info::kArtworkData, png(square(40, Qt::magenta)));
    QVariantMap broken = track("Song");
    broken.insert(Info::kArtworkData, QByteArray("not an image"));
    QVariantMap brokenOther = track("Other");
    brokenOther.insert(Info::kArtworkData, QByteArray("not an image"));
    // A valid image followed by padding that lifts it over kMaxArtworkBytes, so its size alone is
    // the reason to refuse it.
    QVariantMap tooLarge = track("Huge");
    tooLarge.insert(Info::kArtworkData, png(square(40, Qt::cyan)) + QByteArray(Info::kMaxArtworkBytes, '\0'));

    auto w = widget({{"PVLTouchBarItemIconWidth", 20}, {"PVLTouchBarItemIconHeight", 20}});
    player("player", true, withCover);
    EXPECT_EQ(w->image().pixelColor(5, 5), QColor(Qt::magenta));
    EXPECT_EQ(w->image().deviceIndependentSize(), box);
    // Undecodable artwork of the same track keeps the last cover.
    trackChanges(broken);
    EXPECT_EQ(w->image().pixelColor(5, 5), QColor(Qt::magenta));
    // Of another track (or too large) it gives no cover to set.
    w->setImage(QImage());
    // The image was cleared just before, so a cover that reappears would come from this track's
    // artwork or from a kept one.
    trackChanges(brokenOther);
    EXPECT_TRUE(w->image().isNull());
    trackChanges(tooLarge);
    EXPECT_TRUE(w->image().isNull());
    // Without artwork: the player's icon.
    player("testplayer", true, track("Song"));
    EXPECT_EQ(w->image().pixelColor(5, 5), QColor(Qt::red));

    // Only the player's icon; no image at all.
    auto iconOnly =
        widget({{"PVLTouchBarItemIconWidth", 20}, {"PVLTouchBarItemIconHeight", 20}, {"PVLTouchBarHideCover", 1}});
    player("testplayer", true, withCover);
    EXPECT_EQ(iconOnly->image().pixelColor(5, 5), QColor(Qt::red));
    auto noImage = widget({{"PVLTouchBarHideCover", 2}});
    player("testplayer", true, withCover);
    EXPECT_TRUE(noImage->image().isNull());
}

// ---- Spotify's covers

class SpotifyCoversTest : public NowPlayingTest
{
protected:
    void SetUp() override
    {
        NowPlayingTest::SetUp();
        // Each fetch waits until the test lets it through, and is noted.
        PVLNowPlayingWidget::setArtworkFetcher([this](const QUrl& url) {
            {
                // The fetcher runs on a pool thread while the test reads the list. The lock is
                // released before the wait at the gate, or fetches() would block for as long as
                // the fetch is held.
                std::lock_guard<std::mutex> lock(mutex);
                fetched << url.toString();
            }
            gate.acquire();
            QImage img(40, 40, QImage::Format_ARGB32);
            img.fill(url.toString().endsWith("red") ? Qt::red : Qt::darkCyan);
            return img;
        });
    }
    void TearDown() override
    {
        // Lets held fetches go, waits for the pool and delivers what they posted, and then takes
        // the base fixture down. In another order a fetch could still use the mutex and the gate
        // after their end, or waitForDone() would not return.
        gate.release(100);
        QThreadPool::globalInstance()->waitForDone();
        processEvents();
        NowPlayingTest::TearDown();
    }
    QStringList fetches()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return fetched;
    }
    void spotifyPlays(const QString& title, const QString& art)
    {
        // The address is set first, because player() announces the track and lets the refreshes
        // run.
        source.setArtworkAddress("spotify", art);
        player("spotify", true, track(title));
    }

    std::mutex mutex;
    QStringList fetched;
    // Starts with no permits: a fetch waits until release() adds one.
    QSemaphore gate;
};

TEST_F(SpotifyCoversTest, FetchedOnceShownWhenStillWantedAndTheCacheStartsOverAt51)
{
    auto w = widget({{"PVLTouchBarItemIconWidth", 20}, {"PVLTouchBarItemIconHeight", 20}});
    spotifyPlays("One", "https://covers.example/red");
    // Meanwhile a clear image keeps the place.
    EXPECT_EQ(w->image().pixelColor(5, 5).alpha(), 0);
    gate.release();
    // The fetch runs on a real thread, which the virtual clock does not move, so the test waits in
    // real time for the count.
    ASSERT_TRUE(pvlWaitUntil([&] { return w->spotifyCoverCount() == 1; }, 30000));
    EXPECT_EQ(w->image().pixelColor(5, 5), QColor(Qt::red));
    // The same address again: from the cache.
    spotifyPlays("One", "https://covers.example/red");
    EXPECT_EQ(fetches(), QStringList{"https://covers.example/red"});

    // A cover that arrives after the track changed is kept but not shown.
    spotifyPlays("Two", "https://covers.example/slow");
    // This address is cached, so red is shown while the fetch for Two still waits at the gate.
    spotifyPlays("Three", "https://covers.example/red");
    EXPECT_EQ(w->image().pixelColor(5, 5), QColor(Qt::red));
    gate.release();
    ASSERT_TRUE(pvlWaitUntil([&] { return w->spotifyCoverCount() == 2; }, 30000));
    // The late cover is dark cyan; it raised the count to 2 and left the red one on show.
    EXPECT_EQ(w->image().pixelColor(5, 5), QColor(Qt::red));

    // Fill the cache to 51; the next rendering starts it over.
    for (int i = 2; i < PVLNowPlayingWidget::kSpotifyCoversLimit; ++i) {
        // The count is 2 before the loop and rises by one per new address: i = 2 makes 3 and i =
        // 50 makes 51.
        spotifyPlays(QString::number(i), QStringLiteral("https://covers.example/%1").arg(i));
        gate.release();
        ASSERT_TRUE(pvlWaitUntil([&] { return w->spotifyCoverCount() == i + 1; }, 30000));
    }
    EXPECT_EQ(w->spotifyCoverCount(), 51);
    spotifyPlays("last", "https://covers.example/red");
    // The red cover went with the rest. No permit is released for its new fetch, so the count
    // stays at 0 here. The fetches add up to 1 + 1 + 49 + 1 = 52.
    EXPECT_EQ(w->spotifyCoverCount(), 0);
    // The red cover is fetched again; the fetch notes itself on the pool's thread.
    EXPECT_TRUE(pvlWaitUntil([&] { return fetches().size() == 52; }, 30000)) << fetches().size();
}

} // namespace

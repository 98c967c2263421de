// The MPRIS now-playing source against real players on a private session bus (the test
// tree's mpris_player.py): which player is current, its identifier, play state and
// track, the artwork, the changes announced, and what it refuses of other programs'
// properties.

#include "../e2e/PvlMprisPlayer.h"
#include "PvlTest.h"

#include "platform/nowplaying/MprisNowPlayingSource.h"

#include <QDBusConnection>
#include <QImage>
#include <QTemporaryFile>

#include <sys/stat.h>

namespace {

namespace Info = pvl::NowPlayingInfo;

class MprisNowPlayingSourceTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        for (const pvl::NowPlayingNotificationName& n : pvl::kNowPlayingNotificationNames)
            observers.emplace_back(center,
                                   center.addObserver(QLatin1String(n.name), nullptr,
                                                      [this](const pvl::Notification& p) { posted << p.name; }));
        source.registerForNowPlayingNotifications();
    }
    void TearDown() override
    {
        observers.clear();
        PvlTest::TearDown();
    }

    // Handles the bus and the program's queue until the condition holds.
    bool waitUntil(const std::function<bool()>& condition)
    {
        return pvlWaitUntil([&] {
            clock.runDue();
            return condition();
        });
    }

    struct Reading
    {
        std::optional<pvl::NowPlayingClient> client;
        bool playing = false;
        std::optional<QVariantMap> info;
    };
    // The three answers of the source now.
    Reading read()
    {
        Reading r;
        int answers = 0;
        source.getNowPlayingClient([&](std::optional<pvl::NowPlayingClient> c) {
            r.client = c;
            ++answers;
        });
        source.getNowPlayingApplicationIsPlaying([&](bool p) {
            r.playing = p;
            ++answers;
        });
        source.getNowPlayingInfo([&](std::optional<QVariantMap> i) {
            r.info = i;
            ++answers;
        });
        EXPECT_TRUE(waitUntil([&] { return answers == 3; }));
        return r;
    }
    QString currentPlayer() { return read().client.value_or(pvl::NowPlayingClient{}).bundleIdentifier; }
    // Waits until the current player is the one named (empty: none).
    bool waitForPlayer(const QString& identifier)
    {
        return waitUntil([&] { return currentPlayer() == identifier; });
    }

    pvl::MprisNowPlayingSource source;
    std::vector<pvl::ScopedObserver> observers;
    QStringList posted;
};

TEST_F(MprisNowPlayingSourceTest, TheLastPlayerToPlayIsCurrentWithItsTrackAndArtwork)
{
    // The cover as a file the player names by a file address.
    QImage cover(8, 8, QImage::Format_ARGB32);
    cover.fill(Qt::red);
    const QString coverPath = homePath() + "/cover.png";
    ASSERT_TRUE(cover.save(coverPath));
    QFile coverFile(coverPath);
    ASSERT_TRUE(coverFile.open(QIODevice::ReadOnly));
    const QByteArray coverBytes = coverFile.readAll();

    PvlMprisPlayer fixture;
    ASSERT_TRUE(fixture.start("fixture"));
    ASSERT_TRUE(fixture.send({{"position", 5'400'000}}));
    ASSERT_TRUE(fixture.setPlayer(
        {{"PlaybackStatus", PvlMprisPlayer::typed("s", "Playing")},
         {"Metadata",
          PvlMprisPlayer::metadata("Song", {"Band", "Guest"}, "Album", 245'000'000, "file://" + coverPath)}}));
    ASSERT_TRUE(waitForPlayer("fixture"));
    Reading r = read();
    EXPECT_TRUE(r.playing);
    EXPECT_EQ(r.client->parentAppBundleIdentifier, "");
    ASSERT_TRUE(r.info);
    EXPECT_EQ(r.info->value(Info::kTitle), "Song");
    EXPECT_EQ(r.info->value(Info::kArtist), "Band, Guest");
    EXPECT_EQ(r.info->value(Info::kAlbum), "Album");
    EXPECT_DOUBLE_EQ(r.info->value(Info::kDuration).toDouble(), 245);
    EXPECT_DOUBLE_EQ(r.info->value(Info::kElapsedTime).toDouble(), 5.4);
    EXPECT_EQ(r.info->value(Info::kArtworkData).toByteArray(), coverBytes);
    EXPECT_TRUE(posted.contains(pvl::NowPlayingSource::notificationName(pvl::NowPlayingChange::Player)));

    // A second player, paused: the first stays current. Its identifier is its desktop
    // entry; without one its bus name's tail without the instance part would be.
    PvlMprisPlayer other;
    ASSERT_TRUE(other.start("vlc.instance4242", "org.videolan.VLC"));
    ASSERT_TRUE(other.setPlayer(
        {{"PlaybackStatus", PvlMprisPlayer::typed("s", "Paused")}, {"Metadata", PvlMprisPlayer::metadata("Film")}}));
    ASSERT_TRUE(fixture.setPlayer({{"Metadata", PvlMprisPlayer::metadata("Second Song")}}));
    ASSERT_TRUE(waitUntil([&] { return read().info.value_or(QVariantMap()).value(Info::kTitle) == "Second Song"; }));
    EXPECT_EQ(currentPlayer(), "fixture");

    // It plays: now it is current, announced as a change of player.
    posted.clear();
    ASSERT_TRUE(other.setStatus("Playing"));
    ASSERT_TRUE(waitForPlayer("vlc"));
    EXPECT_EQ(read().client->parentAppBundleIdentifier, "org.videolan.VLC");
    EXPECT_TRUE(posted.contains(pvl::NowPlayingSource::notificationName(pvl::NowPlayingChange::Player)));
    EXPECT_EQ(source.playPausePlayer("org.videolan.VLC"), true);
    ASSERT_TRUE(waitUntil([&] { return !read().playing; }));
    EXPECT_EQ(currentPlayer(), "vlc") << "paused, it stays the current player";

    // The first plays again (after a pause: it never stopped); the second quits; the first
    // pauses and stays; once it quits too there is no player.
    ASSERT_TRUE(fixture.setStatus("Paused"));
    ASSERT_TRUE(fixture.setStatus("Playing"));
    ASSERT_TRUE(waitForPlayer("fixture"));
    other.quit();
    ASSERT_TRUE(fixture.setStatus("Paused"));
    ASSERT_TRUE(waitUntil([&] { return !read().playing; }));
    EXPECT_EQ(currentPlayer(), "fixture");
    EXPECT_FALSE(source.playPausePlayer("vlc"));
    fixture.quit();
    ASSERT_TRUE(waitForPlayer(""));
    EXPECT_FALSE(read().info.has_value());
}

TEST_F(MprisNowPlayingSourceTest, PlayersFoundAtStartAndSignalsOfOthersIgnored)
{
    // A player that plays before the source looks is found by its name.
    pvl::MprisNowPlayingSource later;
    PvlMprisPlayer fixture;
    ASSERT_TRUE(fixture.start("early"));
    ASSERT_TRUE(fixture.setStatus("Playing"));
    ASSERT_TRUE(waitForPlayer("early"));
    later.registerForNowPlayingNotifications();
    std::optional<pvl::NowPlayingClient> found;
    ASSERT_TRUE(waitUntil([&] {
        later.getNowPlayingClient([&](std::optional<pvl::NowPlayingClient> c) { found = c; });
        clock.runDue();
        return found.has_value();
    }));
    EXPECT_EQ(found->bundleIdentifier, "early");
    fixture.quit();
    ASSERT_TRUE(waitForPlayer(""));

    // A program that owns no player name sends the current player's signal: nothing
    // changes. The player's own change afterwards shows it came and went unheard.
    PvlMprisPlayer real;
    ASSERT_TRUE(real.start("real"));
    ASSERT_TRUE(real.setPlayer({{"PlaybackStatus", PvlMprisPlayer::typed("s", "Playing")},
                                {"Metadata", PvlMprisPlayer::metadata("Genuine")}}));
    ASSERT_TRUE(waitUntil([&] { return read().info.value_or(QVariantMap()).value(Info::kTitle) == "Genuine"; }));
    PvlMprisPlayer impostor;
    ASSERT_TRUE(impostor.start(""));
    ASSERT_TRUE(impostor.setPlayer(
        {{"PlaybackStatus", PvlMprisPlayer::typed("s", "Paused")}, {"Metadata", PvlMprisPlayer::metadata("Forged")}}));
    ASSERT_TRUE(real.setPlayer({{"Metadata", PvlMprisPlayer::metadata("Genuine", {}, "after")}}));
    ASSERT_TRUE(waitUntil([&] { return read().info->value(Info::kAlbum) == "after"; }));
    const Reading r = read();
    EXPECT_TRUE(r.playing);
    EXPECT_EQ(r.info->value(Info::kTitle), "Genuine");
}

struct BadInput
{
    const char* name;
    QJsonObject metadata;
    QStringList absent; // keys of the information that must be missing
    QVariantMap present;
    QString artworkAddress;
};

TEST_F(MprisNowPlayingSourceTest, WrongTypesAndOutlandishValuesReadAsMissing)
{
    // A pipe and an oversized file as covers: neither may stall or be read.
    const QString pipe = homePath() + "/cover.fifo";
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString big = homePath() + "/big.png";
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(Info::kMaxArtworkBytes + 1));
    }
    using P = PvlMprisPlayer;
    const BadInput cases[] = {
        {"a numeric title", {{"xesam:title", P::typed("i", 7)}}, {Info::kTitle}, {}, {}},
        {"an artist as one string", {{"xesam:artist", P::typed("s", "Band")}}, {Info::kArtist}, {}, {}},
        {"an empty artist list", {{"xesam:artist", P::typed("as", QJsonArray())}}, {}, {{Info::kArtist, ""}}, {}},
        {"a negative length", {{"mpris:length", P::typed("x", -5'000'000)}}, {Info::kDuration}, {}, {}},
        {"a length of years", {{"mpris:length", P::typed("x", 4e15)}}, {Info::kDuration}, {}, {}},
        {"a length in floating point", {{"mpris:length", P::typed("d", 3.5)}}, {Info::kDuration}, {}, {}},
        {"an unsigned length", {{"mpris:length", P::typed("t", 61'000'000)}}, {}, {{Info::kDuration, 61.0}}, {}},
        {"an http cover", {{"mpris:artUrl", P::typed("s", "http://example.com/a.png")}}, {Info::kArtworkData}, {}, {}},
        {"an https cover stays an address",
         {{"mpris:artUrl", P::typed("s", "https://example.com/a.png")}},
         {Info::kArtworkData},
         {},
         "https://example.com/a.png"},
        {"a pipe as cover", {{"mpris:artUrl", P::typed("s", "file://" + pipe)}}, {Info::kArtworkData}, {}, {}},
        {"a cover over 10 MiB", {{"mpris:artUrl", P::typed("s", "file://" + big)}}, {Info::kArtworkData}, {}, {}},
        {"a missing cover file",
         {{"mpris:artUrl", P::typed("s", "file:///nonexistent/c.png")}},
         {Info::kArtworkData},
         {},
         {}},
    };
    PvlMprisPlayer fixture;
    ASSERT_TRUE(fixture.start("fixture", "../../etc/passwd"));
    ASSERT_TRUE(fixture.setStatus("Playing"));
    ASSERT_TRUE(waitForPlayer("fixture"));
    EXPECT_EQ(read().client->parentAppBundleIdentifier, "") << "a desktop entry that is a path is ignored";
    int n = 0;
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        // Each track has a marker album, so the reading is known to be the new one.
        QJsonObject meta = c.metadata;
        const QString marker = QStringLiteral("case %1").arg(++n);
        meta.insert("xesam:album", P::typed("s", marker));
        ASSERT_TRUE(fixture.setPlayer({{"Metadata", meta}}));
        ASSERT_TRUE(waitUntil([&] { return read().info.value_or(QVariantMap()).value(Info::kAlbum) == marker; }));
        const QVariantMap info = *read().info;
        for (const QString& key : c.absent)
            EXPECT_FALSE(info.contains(key)) << key.toStdString();
        for (auto it = c.present.begin(); it != c.present.end(); ++it)
            EXPECT_EQ(info.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(source.artworkAddressForPlayer("fixture"), c.artworkAddress);
    }
    // A play state of the wrong type changes nothing.
    ASSERT_TRUE(fixture.setPlayer({{"PlaybackStatus", P::typed("i", 0)}}));
    ASSERT_TRUE(fixture.setPlayer({{"Metadata", P::metadata("after")}}));
    ASSERT_TRUE(waitUntil([&] { return read().info->value(Info::kTitle) == "after"; }));
    EXPECT_TRUE(read().playing);
}

} // namespace

#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/nowplaying/NowPlaying.h"
#include "touchbar/PVLTouchBarButton.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// The now-playing widget of the bar (type 652): a button that shows what the current
// media player plays, as a cover or the player's icon beside one or two lines built from
// the item's formats ("{title}", "{artist}", "{album}", "{elapsed}", "{duration}" and
// the play-state symbols), and that hides, shows "Paused" or a play symbol as the item
// says while the player pauses. It follows the now-playing source itself, each kind of
// change debounced by 0.1 s, and starts the shared now-playing service. A tap can first
// bring a player to the front or launch the default one (the desktop's player for
// audio/mpeg, or Spotify) before the bar runs the trigger's actions. Main thread.
class PVLNowPlayingWidget : public PVLTouchBarButton
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 652;
    static constexpr double kDebounceSeconds = 0.1;
    // Spotify covers kept at most, before the cache starts over.
    static constexpr int kSpotifyCoversLimit = 51;
    static constexpr const char* kPausedText = QT_TR_NOOP("Paused");

    // The bar's factory for the type; the bar sets the tap target.
    explicit PVLNowPlayingWidget(Gesture* row);
    ~PVLNowPlayingWidget() override;

    void setupObserver();
    void trackDataDidChange() { refreshTrackInfo(); }
    void playerChanged() { refreshPlayer(); }
    void playPauseStateChanged() { refreshPlayPauseState(); }
    // Debounced: each waits 0.1 s after the latest call, then asks the source once.
    void refreshTrackInfo();
    void refreshPlayer();
    // requested: a rendering asks, and the answer then renders nothing by itself.
    void refreshPlayPauseState(bool requested = false);
    // Renders the track (nothing: after a play-state update); with ignorePause NO it first
    // asks for the play state.
    void refreshWithDictionary(const std::optional<QVariantMap>& info, bool ignorePause);
    void enableDefaultPlayerIcon();
    void activateApp();
    // The tap: activation as the item says, a refresh 0.1 s later, then the bar's action
    // unless no player is known and the default player is Spotify.
    bool sendAction() override;
    bool updateJSON(const QString& uniqueIdentifier) override;

    // ---- state, for the bar and tests
    QString appBundleIdentifier() const { return m_appBundleIdentifier; }
    QString previousBundleIdentifier() const { return m_previousBundleIdentifier; }
    QImage appIcon() const { return m_appIcon; }
    bool currentlyPlaying() const { return m_currentlyPlaying; }
    QString nowPlayingTitle() const { return m_nowPlayingTitle.value_or(QString()); }
    QString nowPlayingArtist() const { return m_nowPlayingArtist.value_or(QString()); }
    QString nowPlayingAlbum() const { return m_nowPlayingAlbum.value_or(QString()); }
    QImage lastCover() const { return m_lastCover; }
    int spotifyCoverCount() const { return m_spotifyCovers ? int(m_spotifyCovers->size()) : -1; }
    qint64 hideWhenPaused() const { return m_hideWhenPaused; }
    qint64 hideCover() const { return m_hideCover; }
    qint64 bringPlayerToFront() const { return m_bringPlayerToFront; }
    bool hideWhenNoPlayer() const { return m_hideWhenNoPlayer; }
    std::optional<QString> line1TextFormat() const { return m_line1TextFormat; }
    std::optional<QString> line2TextFormat() const { return m_line2TextFormat; }
    // Hidden: a zero frame.
    bool isHiddenOnBar() const { return frame().width() < 5; }

    // ---- the pieces of a rendering
    // A time in seconds as m:ss, rounded to the whole second first (59.6 s is 1:00).
    static QString formattedTime(double seconds);
    // The first maxChars UTF-16 units of text, widened so that no grapheme is cut.
    static QString cutToWholeGraphemes(const QString& text, qint64 maxChars);
    // The default player's desktop-file id: 0 the desktop's player for audio/mpeg,
    // 1 "spotify"; empty for any other value or when there is none.
    static QString defaultPlayerIdentifier(qint64 defaultPlayer);
    // Players whose artwork comes as an address (Spotify).
    static bool isSpotify(const QString& identifier);

    // Fetches the image at an https address (on a worker thread); the program's uses
    // Qt Network, tests install their own. A null image when the fetch fails.
    using ArtworkFetcher = std::function<QImage(const QUrl&)>;
    static void setArtworkFetcher(ArtworkFetcher fetcher);
    static QImage fetchArtworkOverNetwork(const QUrl& address);

private:
    void readSettings();
    qint64 defaultPlayer() const;
    void debounce(pvl::Timer& handle, std::function<void(PVLNowPlayingWidget&)> work);
    void playerUpdate(const std::optional<pvl::NowPlayingClient>& client);
    void playStateUpdate(bool playing, bool requested);
    void hideOnBar();
    void showPlayIcon(bool withPausedText);
    QImage resizedToIconBox(const QImage& image) const;
    void launchDefaultPlayer();
    QImage spotifyArtwork();
    void artworkArrived(const QString& address, const QImage& image);
    QString pausedText() const;

    pvl::NowPlayingSource* m_source = nullptr;
    std::vector<pvl::ScopedObserver> m_observers;
    pvl::Timer m_playStateDebounce;
    pvl::Timer m_playerDebounce;
    pvl::Timer m_trackDebounce;
    pvl::Timer m_startTimer;
    pvl::Timer m_tapTimer;
    pvl::Timer m_playPauseTimer;
    bool m_playStateRequested = false;

    QString m_appBundleIdentifier;
    QString m_previousBundleIdentifier;
    QImage m_appIcon;
    bool m_currentlyPlaying = false;
    bool m_allowUpdate = false;
    std::optional<QString> m_nowPlayingTitle;
    std::optional<QString> m_nowPlayingArtist;
    std::optional<QString> m_nowPlayingAlbum;
    std::optional<QString> m_lastTitle;
    QImage m_lastCover;
    std::optional<QHash<QString, QImage>> m_spotifyCovers;
    // The artwork address the latest rendering wants, and those being fetched.
    QString m_wantedArtwork;
    QSet<QString> m_fetching;

    std::optional<QString> m_line1TextFormat;
    std::optional<QString> m_line2TextFormat;
    std::optional<qint64> m_line1MaxChars;
    std::optional<qint64> m_line2MaxChars;
    qint64 m_hideWhenPaused = 0;
    qint64 m_hideCover = 0;
    qint64 m_bringPlayerToFront = 0;
    bool m_hideWhenNoPlayer = false;
    double m_iconWidth = 0;
    double m_iconHeight = 0;
};

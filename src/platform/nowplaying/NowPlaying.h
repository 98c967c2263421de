#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace pvl {

// The player that the system counts as playing now.
struct NowPlayingClient
{
    // The player's own identifier.
    QString bundleIdentifier;
    // The application the player belongs to (a desktop-file id); empty when it names none.
    QString parentAppBundleIdentifier;
};

// Keys of the track information dictionary.
namespace NowPlayingInfo {
inline constexpr const char* kTitle = "kMRMediaRemoteNowPlayingInfoTitle"; // text
inline constexpr const char* kArtist = "kMRMediaRemoteNowPlayingInfoArtist"; // text
inline constexpr const char* kAlbum = "kMRMediaRemoteNowPlayingInfoAlbum"; // text
inline constexpr const char* kDuration = "kMRMediaRemoteNowPlayingInfoDuration"; // seconds
inline constexpr const char* kElapsedTime = "kMRMediaRemoteNowPlayingInfoElapsedTime"; // seconds
inline constexpr const char* kArtworkData = "kMRMediaRemoteNowPlayingInfoArtworkData"; // image bytes
// Artwork larger than this is not read.
inline constexpr qint64 kMaxArtworkBytes = 10 * 1024 * 1024;
} // namespace NowPlayingInfo

// The three kinds of change a source announces, and the in-process notifications that
// carry them (object ignored). Observers subscribe to every name of a kind.
enum class NowPlayingChange
{
    TrackData,
    Player,
    PlayState
};
struct NowPlayingNotificationName
{
    const char* name;
    NowPlayingChange kind;
};
inline constexpr NowPlayingNotificationName kNowPlayingNotificationNames[] = {
    {"kMRMediaRemoteNowPlayingApplicationPlaybackStateDidChangeNotification", NowPlayingChange::TrackData},
    {"kMRMediaRemoteNowPlayingApplicationClientStateDidChange", NowPlayingChange::TrackData},
    {"kMRMediaRemoteNowPlayingApplicationDidChangeNotification", NowPlayingChange::Player},
    {"MRMediaRemoteActivePlayerDidChange", NowPlayingChange::Player},
    {"kMRMediaRemotePlayerPlaybackStateDidChangeNotification", NowPlayingChange::TrackData},
    {"kMRMediaRemoteAnyApplicationIsPlayingDidChangeNotification", NowPlayingChange::PlayState},
    {"kMRMediaRemoteNowPlayingApplicationIsPlayingDidChangeNotification", NowPlayingChange::PlayState},
    {"kMRNowPlayingPlaybackQueueChangedNotification", NowPlayingChange::TrackData},
    {"kMRPlaybackQueueContentItemsChangedNotification", NowPlayingChange::TrackData},
};

// The system's now-playing state: which player is current, whether it plays, what it
// plays. Replies are delivered on the main thread, on a later turn of its queue. Change
// notifications go out on the program's notification centre while at least one
// registration is held; registrations are counted, so one party's unregistration never
// ends them for another. Main thread.
class NowPlayingSource
{
public:
    virtual ~NowPlayingSource() = default;

    void registerForNowPlayingNotifications();
    // Without a matching registration: nothing.
    void unregisterForNowPlayingNotifications();
    int registrationCount() const { return m_registrations; }

    // Whether the current player is playing.
    virtual void getNowPlayingApplicationIsPlaying(std::function<void(bool playing)> reply) = 0;
    // The current player, or nothing when there is none.
    virtual void getNowPlayingClient(std::function<void(std::optional<NowPlayingClient>)> reply) = 0;
    // The current track's information (keys of NowPlayingInfo, each only when known), or
    // nothing when there is no player.
    virtual void getNowPlayingInfo(std::function<void(std::optional<QVariantMap>)> reply) = 0;
    // The address (https) of the artwork of the current track of the player with that
    // identifier (own or application identifier); empty when it has none or is absent.
    virtual QString artworkAddressForPlayer(const QString& identifier) const = 0;
    // Asks the player with that identifier to toggle between play and pause; false when
    // no such player is present.
    virtual bool playPausePlayer(const QString& identifier) = 0;

    // The notification that announces a change of the kind.
    static QString notificationName(NowPlayingChange kind);

protected:
    // Posts the change's notification while registered.
    void postChange(NowPlayingChange kind) const;
    // The first registration was taken / the last one given back.
    virtual void startObserving() { }
    virtual void stopObserving() { }

private:
    int m_registrations = 0;
};

// The source the program uses (never null: one without players until the application
// installs another); tests install their own.
NowPlayingSource& nowPlayingSource();
void setNowPlayingSource(NowPlayingSource* source);

// A source in memory that tests drive: they set the player, its play state, the track
// and artwork addresses, announce changes, and read how many requests were made.
class SimNowPlayingSource : public NowPlayingSource
{
public:
    void getNowPlayingApplicationIsPlaying(std::function<void(bool)> reply) override;
    void getNowPlayingClient(std::function<void(std::optional<NowPlayingClient>)> reply) override;
    void getNowPlayingInfo(std::function<void(std::optional<QVariantMap>)> reply) override;
    QString artworkAddressForPlayer(const QString& identifier) const override;
    bool playPausePlayer(const QString& identifier) override;

    // State only; announce with change().
    void setClient(std::optional<NowPlayingClient> client) { m_client = std::move(client); }
    void setPlaying(bool playing) { m_playing = playing; }
    void setInfo(std::optional<QVariantMap> info) { m_info = std::move(info); }
    void setArtworkAddress(const QString& identifier, const QString& address);
    // Posts the notification of the kind (while registered).
    void change(NowPlayingChange kind) const { postChange(kind); }

    // Requests made so far, by kind.
    int playStateRequests = 0;
    int clientRequests = 0;
    int infoRequests = 0;
    // The identifiers playPausePlayer() was asked for, present or not.
    QStringList playPauseRequests;

private:
    std::optional<NowPlayingClient> m_client;
    bool m_playing = false;
    std::optional<QVariantMap> m_info;
    QVariantMap m_artwork;
};

} // namespace pvl

#pragma once

#include "platform/nowplaying/NowPlaying.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <optional>

class QDBusMessage;

namespace pvl {

// The now-playing state of the session's media players, which speak MPRIS on the session
// bus: every bus name "org.mpris.MediaPlayer2.*" is a player (found at start and through
// NameOwnerChanged). The current player is the one that last reported "Playing", else the
// last one that did and is still present. A player's identifier is its DesktopEntry
// property, else its bus name's tail without ".instance…". Its PropertiesChanged signals
// map onto the three kinds of change; only the signals of a player name's owner count.
//
// Every value comes from another program of the session, so nothing is trusted: values
// of the wrong type read as missing, negative or huge times are ignored, artwork is read
// only from a regular local file of at most 10 MiB (file addresses) or kept as an address
// (https); other addresses are refused. Main thread.
class MprisNowPlayingSource : public QObject, public NowPlayingSource
{
    Q_OBJECT
public:
    // Longer times than this (in seconds) are not believed.
    static constexpr double kMaxSeconds = 31.0 * 24 * 3600;

    explicit MprisNowPlayingSource(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);
    ~MprisNowPlayingSource() override;

    void getNowPlayingApplicationIsPlaying(std::function<void(bool)> reply) override;
    void getNowPlayingClient(std::function<void(std::optional<NowPlayingClient>)> reply) override;
    void getNowPlayingInfo(std::function<void(std::optional<QVariantMap>)> reply) override;
    QString artworkAddressForPlayer(const QString& identifier) const override;
    bool playPausePlayer(const QString& identifier) override;

    // The identifier a bus name gives ("org.mpris.MediaPlayer2.vlc.instance42" → "vlc");
    // empty for names that are no player's.
    static QString identifierOfBusName(const QString& busName);
    // The bytes of the artwork at a file address: only a regular file of at most
    // NowPlayingInfo::kMaxArtworkBytes; empty otherwise.
    static QByteArray artworkFileData(const QString& path);

protected:
    void startObserving() override;
    void stopObserving() override;

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void propertiesChanged(const QDBusMessage& message);

private:
    struct Track
    {
        std::optional<QString> title;
        std::optional<QString> artist;
        std::optional<QString> album;
        std::optional<double> length;
        QString artUrl;
    };
    struct Player
    {
        QString owner;
        QString desktopEntry;
        QString status;
        Track track;
        quint64 playingOrder = 0; // 0: never reported "Playing"
    };
    using Players = std::map<QString, Player>; // by bus name

    void addPlayer(const QString& busName, const QString& owner);
    void removePlayer(const QString& busName);
    void loadProperties(const QString& busName, const QString& interface);
    void applyProperties(const QString& owner, const QString& interface, const QVariantMap& changed);
    // The current player's bus name; empty when there is none.
    QString currentName() const;
    const Player* current() const;
    const Player* playerWithIdentifier(const QString& identifier) const;
    static QString identifierOf(const QString& busName, const Player& p);
    static Track trackOf(const QVariantMap& metadata);

    QDBusConnection m_bus;
    bool m_observing = false;
    // Replies to requests of an earlier observation are dropped.
    quint64 m_generation = 0;
    Players m_players;
    quint64 m_playingOrder = 0;
};

} // namespace pvl

/*
 * Holds the part common to all now-playing sources, the choice of the source in use, and a source
 * in memory. The first registration starts a source's observation and the last one given back
 * stops it; in between, postChange() turns a kind of change into a notification. The in-memory
 * source answers from values set beforehand and counts its requests.
 */
#include "platform/nowplaying/NowPlaying.h"

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"

namespace pvl {

namespace {

SimNowPlayingSource& fallbackSource()
{
    static SimNowPlayingSource source;
    return source;
}

// Not owned: whoever installs a source must keep it alive until another one or null is set.
NowPlayingSource* g_source = nullptr;

// Replies come on a later turn of the main queue, as the system's do.
template <typename Fn> void later(Fn fn)
{
    clock().callAfter(0, std::move(fn));
}

} // namespace

void NowPlayingSource::registerForNowPlayingNotifications()
{
    // The count is raised before startObserving() runs, so a change posted from within it already
    // goes out.
    if (m_registrations++ == 0)
        startObserving();
}

void NowPlayingSource::unregisterForNowPlayingNotifications()
{
    // Keeps the count from going below zero, which would make a later registration miss the start.
    if (m_registrations == 0)
        return;
    if (--m_registrations == 0)
        stopObserving();
}

QString NowPlayingSource::notificationName(NowPlayingChange kind)
{
    // Several names stand for one kind, but only one is posted, so an observer subscribed to all
    // of them is called once per change.
    switch (kind) {
    case NowPlayingChange::TrackData:
        return QStringLiteral("kMRMediaRemoteNowPlayingApplicationClientStateDidChange");
    case NowPlayingChange::Player:
        return QStringLiteral("kMRMediaRemoteNowPlayingApplicationDidChangeNotification");
    case NowPlayingChange::PlayState:
        break;
    }
    return QStringLiteral("kMRMediaRemoteNowPlayingApplicationIsPlayingDidChangeNotification");
}

void NowPlayingSource::postChange(NowPlayingChange kind) const
{
    if (m_registrations > 0)
        NotificationCenter::defaultCenter().post(notificationName(kind));
}

NowPlayingSource& nowPlayingSource()
{
    return g_source ? *g_source : fallbackSource();
}

void setNowPlayingSource(NowPlayingSource* source)
{
    // Setting null brings back the built-in source. Registrations are counted in each source and
    // do not move to the new one.
    g_source = source;
}

// ---- SimNowPlayingSource

void SimNowPlayingSource::getNowPlayingApplicationIsPlaying(std::function<void(bool)> reply)
{
    ++playStateRequests;
    // Without a client the answer is false, even if playing was set to true.
    later([reply = std::move(reply), playing = m_client && m_playing] { reply(playing); });
}

void SimNowPlayingSource::getNowPlayingClient(std::function<void(std::optional<NowPlayingClient>)> reply)
{
    ++clientRequests;
    later([reply = std::move(reply), client = m_client] { reply(client); });
}

void SimNowPlayingSource::getNowPlayingInfo(std::function<void(std::optional<QVariantMap>)> reply)
{
    ++infoRequests;
    later([reply = std::move(reply), info = m_info] { reply(info); });
}

QString SimNowPlayingSource::artworkAddressForPlayer(const QString& identifier) const
{
    // An unknown identifier yields an invalid variant, whose text is empty.
    return m_artwork.value(identifier).toString();
}

bool SimNowPlayingSource::playPausePlayer(const QString& identifier)
{
    playPauseRequests << identifier;
    // Either identifier of the client matches. The request has been recorded by now, so refused
    // ones are listed too.
    if (!m_client || (m_client->bundleIdentifier != identifier && m_client->parentAppBundleIdentifier != identifier))
        return false;
    // Only the state is flipped; the notification is left to a call of change().
    m_playing = !m_playing;
    return true;
}

void SimNowPlayingSource::setArtworkAddress(const QString& identifier, const QString& address)
{
    m_artwork.insert(identifier, address);
}

} // namespace pvl

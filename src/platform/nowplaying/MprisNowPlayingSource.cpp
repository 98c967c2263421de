/*
 * Keeps a table of media players by bus name, filled from D-Bus replies and signals, and answers
 * now-playing requests from it. A player is entered by addPlayer(), which asks for its properties;
 * those replies and later change signals both end in applyProperties(), which updates the entries
 * and posts what changed for the current player. Who is current is not stored but worked out from
 * the play order numbers, so code that changes the table compares currentName() before and after.
 * The table is filled only between startObserving() and stopObserving(), and a generation number
 * ties pending replies to that span. The elapsed time is not kept in the table but asked for with
 * each information request.
 */
#include "platform/nowplaying/MprisNowPlayingSource.h"

#include "platform/core/Clock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pvl {

namespace {

const QString kBusPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The bus daemon uses this same string as its service name and as its interface name, so the calls
// below pass it in both places.
const QString kDBusService = QStringLiteral("org.freedesktop.DBus");
const QString kDBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kPlaying = QStringLiteral("Playing");
// A position answer that does not come within this time is given up.
constexpr int kPositionTimeoutMs = 1000;

// A value as it came: variants inside variants unwrapped.
QVariant plain(const QVariant& v)
{
    // Recurses until something other than a D-Bus variant is left, so a doubly wrapped string also
    // comes out as a string. An invalid QVariant passes through unchanged and then fails the type
    // checks of the callers.
    if (v.metaType() == QMetaType::fromType<QDBusVariant>())
        return plain(v.value<QDBusVariant>().variant());
    return v;
}

// The type must match exactly: a number is not turned into text, although QVariant could convert
// it. A missing map key gives an invalid variant and so reads as nothing here.
std::optional<QString> stringOf(const QVariant& in)
{
    const QVariant v = plain(in);
    if (v.metaType() == QMetaType::fromType<QString>())
        return v.toString();
    return std::nullopt;
}

std::optional<QStringList> stringListOf(const QVariant& in)
{
    const QVariant v = plain(in);
    if (v.metaType() == QMetaType::fromType<QStringList>())
        return v.toStringList();
    // Qt leaves containers nested in a variant undecoded as a QDBusArgument. The signature is
    // checked before the cast, so that only a real array of strings is read out.
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("as"))
            return qdbus_cast<QStringList>(arg);
    }
    return std::nullopt;
}

std::optional<QVariantMap> mapOf(const QVariant& in)
{
    const QVariant v = plain(in);
    if (v.metaType() == QMetaType::fromType<QVariantMap>())
        return v.toMap();
    // Metadata usually arrives in this undecoded form, being a map inside a property map, while
    // the outer map may already be a QVariantMap. Both forms are accepted, and the signature must
    // be that of a string-to-variant map.
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("a{sv}"))
            return qdbus_cast<QVariantMap>(arg);
    }
    return std::nullopt;
}

// A time in microseconds (64-bit integer, signed or not) as seconds; nothing for another
// type, a negative or an unbelievably long time.
std::optional<double> secondsOf(const QVariant& in)
{
    const QVariant v = plain(in);
    double micros = 0;
    if (v.metaType() == QMetaType::fromType<qlonglong>())
        micros = double(v.toLongLong());
    else if (v.metaType() == QMetaType::fromType<qulonglong>())
        micros = double(v.toULongLong());
    else
        return std::nullopt;
    const double seconds = micros / 1e6;
    // For example, 215000000 microseconds become 215.0 seconds and pass, while anything above
    // 2678400 seconds (31 days) is dropped. Zero is accepted.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > MprisNowPlayingSource::kMaxSeconds)
        return std::nullopt;
    return seconds;
}

// A desktop-file id names an entry, never a path.
bool isDesktopId(const QString& id)
{
    // The pattern is anchored at both ends and has no slash, and the first character can be
    // neither a dot nor a hyphen. So "org.example.Player" passes, while "../x", "-x" and the empty
    // string do not.
    static const QRegularExpression kId(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]*")));
    return id.size() <= 255 && kId.match(id).hasMatch();
}

template <typename Fn> void later(Fn fn)
{
    // Handing fn to the clock even with no delay means a caller never gets its reply inside its
    // own request call.
    clock().callAfter(0, std::move(fn));
}

} // namespace

MprisNowPlayingSource::MprisNowPlayingSource(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{ }

MprisNowPlayingSource::~MprisNowPlayingSource()
{
    // Within a destructor this call reaches this class's own stopObserving(). It is needed when
    // the source goes while registrations are still held, since the base class does not stop the
    // observation itself.
    if (m_observing)
        stopObserving();
}

QString MprisNowPlayingSource::identifierOfBusName(const QString& busName)
{
    // playerctld only mirrors the other players; counted as one it would take their place.
    if (!busName.startsWith(kBusPrefix) || busName == kBusPrefix + QLatin1String("playerctld"))
        return {};
    QString tail = busName.mid(kBusPrefix.size());
    // Players that allow several instances append a suffix to their name. Cutting it gives all
    // instances one identifier; without a suffix the whole tail is kept, dots included.
    const qsizetype instance = tail.indexOf(QLatin1String(".instance"));
    if (instance >= 0)
        tail.truncate(instance);
    return tail;
}

QString MprisNowPlayingSource::identifierOf(const QString& busName, const Player& p)
{
    // The desktop entry may be empty at first because it arrives with a later reply, so a player's
    // identifier can change from the bus name's tail to the entry. playerWithIdentifier()
    // therefore accepts either one.
    return p.desktopEntry.isEmpty() ? identifierOfBusName(busName) : p.desktopEntry;
}

QByteArray MprisNowPlayingSource::artworkFileData(const QString& path)
{
    // Opened without blocking and checked on the open file: a pipe or a device named by
    // another program must not stall or flood the program.
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    struct stat st = {};
    // fstat() looks at the descriptor already open, so the file checked is the file read even if
    // the path is replaced meanwhile. The size limit is tested before the buffer is allocated, and
    // an empty file gives no data.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        st.st_size <= NowPlayingInfo::kMaxArtworkBytes) {
        data.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        // read() may return fewer bytes than asked for, so it is repeated until the buffer is
        // full. If the file has become shorter since fstat(), the loop ends at its end and
        // truncate() drops the unfilled rest.
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        data.truncate(done);
    }
    ::close(fd);
    return data;
}

// ---- observation

void MprisNowPlayingSource::startObserving()
{
    if (m_observing || !m_bus.isConnected())
        return;
    m_observing = true;
    // Both start and stop raise the number, so a reply asked for in generation 1 is ignored after
    // a stop (2) and also after a new start (3).
    ++m_generation;
    // The signals are connected before the names are listed: a player that appears between the two
    // steps is then reported by the signal instead of being missed.
    m_bus.connect(kDBusService, kDBusPath, kDBusService, QStringLiteral("NameOwnerChanged"), this,
                  SLOT(nameOwnerChanged(QString, QString, QString)));
    // The empty service name accepts this signal from any sender on the object path, since the
    // players are not known in advance. applyProperties() then sorts out the senders that own no
    // player name.
    m_bus.connect(QString(), kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QDBusMessage)));

    // The players present now.
    const quint64 generation = m_generation;
    auto* names = new QDBusPendingCallWatcher(m_bus.asyncCall(QDBusMessage::createMethodCall(
                                                  kDBusService, kDBusPath, kDBusService, QStringLiteral("ListNames"))),
                                              this);
    connect(names, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (generation != m_generation || reply.isError())
            return;
        for (const QString& name : reply.value()) {
            if (identifierOfBusName(name).isEmpty())
                continue;
            // Signals carry the sender's unique connection name, not its well-known name, so each
            // player's owner has to be known before its signals can be matched. A name that has
            // vanished meanwhile gives an error and is skipped.
            auto* owner = new QDBusPendingCallWatcher(
                m_bus.asyncCall(QDBusMessage::createMethodCall(kDBusService, kDBusPath, kDBusService,
                                                               QStringLiteral("GetNameOwner"))
                                << name),
                this);
            connect(owner, &QDBusPendingCallWatcher::finished, this,
                    [this, generation, name](QDBusPendingCallWatcher* o) {
                        o->deleteLater();
                        const QDBusPendingReply<QString> r = *o;
                        if (generation == m_generation && !r.isError())
                            addPlayer(name, r.value());
                    });
        }
    });
}

void MprisNowPlayingSource::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    ++m_generation;
    m_bus.disconnect(kDBusService, kDBusPath, kDBusService, QStringLiteral("NameOwnerChanged"), this,
                     SLOT(nameOwnerChanged(QString, QString, QString)));
    m_bus.disconnect(QString(), kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(propertiesChanged(QDBusMessage)));
    // Nothing is posted for the players dropped here. A new start lists them again, and their play
    // order is then rebuilt from what they report.
    m_players.clear();
}

void MprisNowPlayingSource::nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    Q_UNUSED(oldOwner);
    if (identifierOfBusName(name).isEmpty())
        return;
    // Every change of owner is treated as a departure followed by an arrival, so a new process
    // under the same name inherits no track or status. An empty new owner means the name was given
    // up, and only the removal remains.
    removePlayer(name);
    if (!newOwner.isEmpty())
        addPlayer(name, newOwner);
}

void MprisNowPlayingSource::addPlayer(const QString& busName, const QString& owner)
{
    if (owner.isEmpty())
        return;
    auto it = m_players.find(busName);
    // The name list and NameOwnerChanged can both report the same new player. The second report
    // finds the same owner and returns, which keeps the properties already received and avoids
    // asking twice.
    if (it != m_players.end() && it->second.owner == owner)
        return;
    Player p;
    p.owner = owner;
    // The entry goes in before the requests because loadProperties() looks up the owner with at().
    // With no play order yet, the player cannot be current until its status arrives, so nothing is
    // posted here.
    m_players[busName] = p;
    loadProperties(busName, kRootInterface);
    loadProperties(busName, kPlayerInterface);
}

void MprisNowPlayingSource::removePlayer(const QString& busName)
{
    // Read before the erase, because afterwards the name can no longer be found. Removing a player
    // that was not current leaves the visible state as it was and posts nothing.
    const QString before = currentName();
    if (m_players.erase(busName) == 0)
        return;
    if (before == busName) {
        postChange(NowPlayingChange::Player);
        postChange(NowPlayingChange::PlayState);
        postChange(NowPlayingChange::TrackData);
    }
}

void MprisNowPlayingSource::loadProperties(const QString& busName, const QString& interface)
{
    // The call goes to the unique owner and not to the bus name, so the answer comes from the very
    // process whose entry it will fill. The bus name must be in the table, or at() throws.
    const QString owner = m_players.at(busName).owner;
    QDBusMessage call =
        QDBusMessage::createMethodCall(owner, kObjectPath, kPropertiesInterface, QStringLiteral("GetAll"));
    call << interface;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const quint64 generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, owner, interface](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                // A player may leave or change hands while the call is pending. The reply is
                // applied by owner, so it then matches no entry and has no effect.
                if (generation != m_generation || reply.type() != QDBusMessage::ReplyMessage ||
                    reply.arguments().isEmpty())
                    return;
                if (const std::optional<QVariantMap> all = mapOf(reply.arguments().constFirst()))
                    applyProperties(owner, interface, *all);
            });
}

void MprisNowPlayingSource::propertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2)
        return;
    const std::optional<QString> interface = stringOf(args.at(0));
    const std::optional<QVariantMap> changed = mapOf(args.at(1));
    // Signals for other interfaces, such as the track list, are passed over, and so is a message
    // whose first two arguments do not have the expected types.
    if (!interface || !changed || (*interface != kRootInterface && *interface != kPlayerInterface))
        return;
    // The sender is the bus's word for who sent it: only a player name's owner counts.
    const QString sender = message.service();
    applyProperties(sender, *interface, *changed);
    // Properties announced as changed without their values are asked for.
    const std::optional<QStringList> invalidated = args.size() > 2 ? stringListOf(args.at(2)) : std::nullopt;
    // The answers come later and go through applyProperties() like a signal, so the table does not
    // change during this loop.
    if (invalidated && !invalidated->isEmpty())
        for (const auto& [name, p] : m_players)
            if (p.owner == sender)
                loadProperties(name, *interface);
}

MprisNowPlayingSource::Track MprisNowPlayingSource::trackOf(const QVariantMap& metadata)
{
    Track t;
    t.title = stringOf(metadata.value(QStringLiteral("xesam:title")));
    // Several artists become one text: "A" and "B" give "A, B". A present but empty list gives an
    // empty text, whereas a missing one leaves the artist unset.
    if (const auto artists = stringListOf(metadata.value(QStringLiteral("xesam:artist"))))
        t.artist = artists->join(QStringLiteral(", "));
    t.album = stringOf(metadata.value(QStringLiteral("xesam:album")));
    t.length = secondsOf(metadata.value(QStringLiteral("mpris:length")));
    t.artUrl = stringOf(metadata.value(QStringLiteral("mpris:artUrl"))).value_or(QString());
    return t;
}

void MprisNowPlayingSource::applyProperties(const QString& owner, const QString& interface, const QVariantMap& changed)
{
    // Remembered before any entry changes, since a new status below can make another player
    // current.
    const QString before = currentName();
    bool identity = false;
    bool status = false;
    bool metadata = false;
    QStringList touched;
    // One process may own several player names. All of its entries receive the values, because the
    // sender alone does not tell which name was meant.
    for (auto& [name, p] : m_players) {
        if (p.owner != owner || owner.isEmpty())
            continue;
        touched << name;
        if (interface == kRootInterface && changed.contains(QStringLiteral("DesktopEntry"))) {
            const std::optional<QString> entry = stringOf(changed.value(QStringLiteral("DesktopEntry")));
            // An entry that is no text or no valid id clears the stored one, and identifierOf()
            // then falls back to the bus name. A change set without the key leaves the stored one
            // alone.
            const QString accepted = entry && isDesktopId(*entry) ? *entry : QString();
            identity = identity || accepted != p.desktopEntry;
            p.desktopEntry = accepted;
        }
        if (interface != kPlayerInterface)
            continue;
        const std::optional<QString> state = stringOf(changed.value(QStringLiteral("PlaybackStatus")));
        // Only the three listed states are taken; for any other text, or none, the last known
        // status stays. A repeat of the same status is no change and does not move the player up
        // in the play order.
        if (state && (*state == kPlaying || *state == QLatin1String("Paused") || *state == QLatin1String("Stopped")) &&
            *state != p.status) {
            // The number grows with each change to "Playing" and is kept on pause. If A starts (1)
            // and then B (2), B is current and stays so when paused; if A pauses and resumes (3),
            // A takes over.
            if (*state == kPlaying)
                p.playingOrder = ++m_playingOrder;
            p.status = *state;
            status = true;
        }
        if (const std::optional<QVariantMap> meta = mapOf(changed.value(QStringLiteral("Metadata")))) {
            // The whole track is replaced, not merged, so a new track without an album does not
            // keep the album of the one before.
            p.track = trackOf(*meta);
            metadata = true;
        }
    }
    const QString after = currentName();
    // With another player current, its application, play state and track may all differ, so all
    // three kinds are posted whatever the changed properties were.
    if (before != after) {
        postChange(NowPlayingChange::Player);
        postChange(NowPlayingChange::PlayState);
        postChange(NowPlayingChange::TrackData);
        return;
    }
    // Changes of a player in the background are stored but not announced.
    if (after.isEmpty() || !touched.contains(after))
        return;
    if (identity)
        postChange(NowPlayingChange::Player);
    if (status)
        postChange(NowPlayingChange::PlayState);
    // A change of status is announced as track data too, even when the metadata stayed the same.
    if (status || metadata)
        postChange(NowPlayingChange::TrackData);
}

QString MprisNowPlayingSource::currentName() const
{
    QString name;
    quint64 order = 0;
    for (const auto& [busName, p] : m_players) {
        // Because the comparison starts at 0 and is strict, a player that never reported "Playing"
        // is not chosen. The numbers come from one counter, so only names with the same owner get
        // theirs from one message, and even those differ.
        if (p.playingOrder > order) {
            order = p.playingOrder;
            name = busName;
        }
    }
    return name;
}

const MprisNowPlayingSource::Player* MprisNowPlayingSource::current() const
{
    const QString name = currentName();
    // The pointer leads into the table and holds only until the entry is erased, so callers use it
    // at once and copy what a later callback needs.
    return name.isEmpty() ? nullptr : &m_players.at(name);
}

const MprisNowPlayingSource::Player* MprisNowPlayingSource::playerWithIdentifier(const QString& identifier) const
{
    if (identifier.isEmpty())
        return nullptr;
    // The current player first, when several have the identifier.
    const QString name = currentName();
    if (!name.isEmpty()) {
        const Player& p = m_players.at(name);
        // A player with the entry "org.example.Player" on a bus name ending in "player.instance7"
        // is found by "org.example.Player" as well as by "player".
        if (identifierOf(name, p) == identifier || identifierOfBusName(name) == identifier)
            return &p;
    }
    for (const auto& [busName, p] : m_players)
        if (identifierOf(busName, p) == identifier || identifierOfBusName(busName) == identifier)
            return &p;
    return nullptr;
}

// ---- requests

void MprisNowPlayingSource::getNowPlayingApplicationIsPlaying(std::function<void(bool)> reply)
{
    const Player* p = current();
    // The answer is fixed when asked, and only the bool is captured, so the player may be removed
    // before the reply runs.
    later([reply = std::move(reply), playing = p && p->status == kPlaying] { reply(playing); });
}

void MprisNowPlayingSource::getNowPlayingClient(std::function<void(std::optional<NowPlayingClient>)> reply)
{
    std::optional<NowPlayingClient> client;
    const QString name = currentName();
    // The two identifiers are kept apart: the first is the bus name's tail, the second the desktop
    // entry, which is empty if none was accepted.
    if (!name.isEmpty())
        client = NowPlayingClient{identifierOfBusName(name), m_players.at(name).desktopEntry};
    later([reply = std::move(reply), client] { reply(client); });
}

void MprisNowPlayingSource::getNowPlayingInfo(std::function<void(std::optional<QVariantMap>)> reply)
{
    const Player* p = current();
    if (!p) {
        later([reply = std::move(reply)] { reply(std::nullopt); });
        return;
    }
    QVariantMap info;
    const Track& t = p->track;
    if (t.title)
        info.insert(QLatin1String(NowPlayingInfo::kTitle), *t.title);
    if (t.artist)
        info.insert(QLatin1String(NowPlayingInfo::kArtist), *t.artist);
    if (t.album)
        info.insert(QLatin1String(NowPlayingInfo::kAlbum), *t.album);
    if (t.length)
        info.insert(QLatin1String(NowPlayingInfo::kDuration), *t.length);
    // A missing artwork address is an empty string, which is not a local file and so adds no
    // artwork. Web addresses are not loaded here but given out by artworkAddressForPlayer().
    const QUrl art(t.artUrl, QUrl::StrictMode);
    if (art.isLocalFile()) {
        const QByteArray data = artworkFileData(art.toLocalFile());
        if (!data.isEmpty())
            info.insert(QLatin1String(NowPlayingInfo::kArtworkData), data);
    }

    // The elapsed time is asked for now: players announce no position changes.
    QDBusMessage call =
        QDBusMessage::createMethodCall(p->owner, kObjectPath, kPropertiesInterface, QStringLiteral("Get"));
    call << kPlayerInterface << QStringLiteral("Position");
    // The time limit bounds how long a player that does not answer can hold up the whole reply, as
    // the other values wait for this call too.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kPositionTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [info, reply = std::move(reply)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusMessage answer = w->reply();
                // An error, a timeout or an unusable position only leaves out the elapsed time.
                // The title and the other values are still delivered.
                if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
                    if (const std::optional<double> elapsed = secondsOf(answer.arguments().constFirst()))
                        info.insert(QLatin1String(NowPlayingInfo::kElapsedTime), *elapsed);
                reply(info);
            });
}

QString MprisNowPlayingSource::artworkAddressForPlayer(const QString& identifier) const
{
    const Player* p = playerWithIdentifier(identifier);
    if (!p)
        return {};
    const QUrl art(p->track.artUrl, QUrl::StrictMode);
    // The scheme and host are both required, so a file address or an "https:" without a host gives
    // an empty string.
    return art.isValid() && art.scheme() == QLatin1String("https") && !art.host().isEmpty() ? art.toString()
                                                                                            : QString();
}

bool MprisNowPlayingSource::playPausePlayer(const QString& identifier)
{
    const Player* p = playerWithIdentifier(identifier);
    if (!p)
        return false;
    // The call's outcome is not waited for: true means that a player was found and asked, not that
    // it toggled. The new state arrives through its change signal.
    m_bus.asyncCall(
        QDBusMessage::createMethodCall(p->owner, kObjectPath, kPlayerInterface, QStringLiteral("PlayPause")));
    return true;
}

} // namespace pvl

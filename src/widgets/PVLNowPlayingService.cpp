/*
 * Mirrors the system's media player state into two temporary variables and has the activation
 * groups evaluated when it changes. setupObserver subscribes to the now-playing notifications;
 * each one leads to a query of the source, whose answer arrives in a callback that updates the
 * members, then the variable, then the groups. The callbacks hold m_alive weakly, so an answer
 * that arrives after destruction is dropped. Widgets reuse the subscription and player lookup
 * helpers for their own display.
 */
#include "widgets/PVLNowPlayingService.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLImageHelpers.h"
#include "dispatch/PVLSwitchObserver.h"
#include "platform/core/Clock.h"

#include <mutex>

namespace {

PVLNowPlayingService* g_installed = nullptr;

// Web pages that play media count as the browser.
const QString kWebContent = QStringLiteral("com.apple.WebKit.WebContent");
const QString kBrowser = QStringLiteral("com.apple.Safari");

} // namespace

PVLNowPlayingService* PVLNowPlayingService::sharedInstance()
{
    // An installed service takes precedence over the program's own, which is then neither created
    // nor touched.
    if (g_installed)
        return g_installed;
    static std::once_flag once;
    static PVLNowPlayingService* shared = nullptr;
    std::call_once(once, [] {
        shared = new PVLNowPlayingService; // lives as long as the program
        PVLLog("nowplaying", "init");
    });
    return shared;
}

void PVLNowPlayingService::setSharedInstance(PVLNowPlayingService* service)
{
    g_installed = service;
}

PVLNowPlayingService::PVLNowPlayingService() = default;

PVLNowPlayingService::~PVLNowPlayingService()
{
    // Observers go first, because their handlers hold a bare this. The source is unregistered only
    // if setupObserver registered with it.
    m_observers.clear();
    if (m_source && m_observerSetupDone)
        m_source->unregisterForNowPlayingNotifications();
}

std::vector<pvl::ScopedObserver> PVLNowPlayingService::observeNowPlaying(std::function<void()> trackData,
                                                                         std::function<void()> player,
                                                                         std::function<void()> playState)
{
    auto& center = pvl::NotificationCenter::defaultCenter();
    std::vector<pvl::ScopedObserver> observers;
    for (const pvl::NowPlayingNotificationName& n : pvl::kNowPlayingNotificationNames) {
        // A kind other than TrackData or Player falls through to playState. The lambda below
        // copies the handler, since the parameters are gone once this function returns; it is
        // called unchecked, so it must not be empty.
        const std::function<void()>& handler = n.kind == pvl::NowPlayingChange::TrackData ? trackData
            : n.kind == pvl::NowPlayingChange::Player                                     ? player
                                                                                          : playState;
        observers.emplace_back(
            center,
            center.addObserver(QLatin1String(n.name), nullptr, [handler](const pvl::Notification&) { handler(); }));
    }
    return observers;
}

void PVLNowPlayingService::setupObserver()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    // Without a delegate the system counts as supported; only a delegate that says otherwise stops
    // the setup.
    if ((delegate && !delegate->runningOnHighSierra()) || m_observerSetupDone)
        return;
    m_observerSetupDone = true;
    // Both variables get a defined value at once, before the source has answered its first query.
    setVariable(kCurrentlyPlayingApp, QString(""));
    setVariable(kCurrentlyPlaying, 0);

    m_source = &pvl::nowPlayingSource();
    m_source->registerForNowPlayingNotifications();
    m_observers = observeNowPlaying([this] { trackDataDidChange(); }, [this] { playerChanged(); },
                                    [this] { playPauseStateChanged(); });
    // The state that existed before the subscription raises no notification, so it is queried
    // once, on a later turn.
    pvl::clock().callAfter(0, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        refreshTrackInfo();
        refreshPlayer();
        refreshPlayPauseState();
    });
}

PVLNowPlayingService::Player PVLNowPlayingService::playerOf(const std::optional<pvl::NowPlayingClient>& client)
{
    Player p;
    if (!client)
        return p;
    // The parent application is preferred, so a player running in a helper process is reported as
    // the application it belongs to.
    p.identifier =
        client->parentAppBundleIdentifier.isEmpty() ? client->bundleIdentifier : client->parentAppBundleIdentifier;
    if (p.identifier.isEmpty())
        return p;
    // Only the icon lookup is redirected to the browser; the identifier returned stays the web
    // content one.
    const QString application = p.identifier == kWebContent ? kBrowser : p.identifier;
    if (!PVLImageHelpers::desktopEntryPath(application).isEmpty())
        p.icon = PVLImageHelpers::iconWithBundleIdentifier(application);
    return p;
}

void PVLNowPlayingService::refreshPlayer()
{
    pvl::NowPlayingSource& source = m_source ? *m_source : pvl::nowPlayingSource();
    source.getNowPlayingClient(
        [this, alive = std::weak_ptr<bool>(m_alive)](std::optional<pvl::NowPlayingClient> client) {
            if (alive.expired())
                return;
            // An empty identifier is never remembered: after player A and then none, the previous
            // one is A and stays A while further empty answers come in.
            if (!m_appBundleIdentifier.isEmpty())
                m_previousBundleIdentifier = m_appBundleIdentifier;
            const Player now = playerOf(client);
            // No player before and none now: the variable is already empty, so the groups need no
            // evaluation.
            if (m_appBundleIdentifier.isEmpty() && now.identifier.isEmpty() && m_appIcon.isNull() && now.icon.isNull())
                return;
            m_appBundleIdentifier = now.identifier;
            setVariable(kCurrentlyPlayingApp, now.identifier.isEmpty() ? QString("") : now.identifier);
            evaluateActivationGroups();
            m_appIcon = now.icon;
        });
}

void PVLNowPlayingService::refreshPlayPauseState(bool)
{
    pvl::NowPlayingSource& source = m_source ? *m_source : pvl::nowPlayingSource();
    source.getNowPlayingApplicationIsPlaying([this, alive = std::weak_ptr<bool>(m_alive)](bool playing) {
        // Only a real change passes. m_currentlyPlaying starts as false, matching the 0 that
        // setupObserver wrote, so a first answer of "not playing" does nothing.
        if (alive.expired() || playing == m_currentlyPlaying)
            return;
        m_currentlyPlaying = playing;
        setVariable(kCurrentlyPlaying, playing ? 1 : 0);
        evaluateActivationGroups();
    });
}

void PVLNowPlayingService::setVariable(const char* name, const QVariant& value)
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->setTempVariable(QLatin1String(name), value);
}

void PVLNowPlayingService::evaluateActivationGroups()
{
    // A set evaluator replaces the tracker entirely; without either, the change goes no further
    // than the variables.
    if (m_evaluate) {
        m_evaluate();
        return;
    }
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (PVLSwitchObserver* tracker = delegate ? delegate->switchObserver() : nullptr)
        tracker->evaluateActivationGroupsAndUpdateTriggersIfChanged();
}

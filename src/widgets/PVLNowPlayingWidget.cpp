/*
 * Shows the current media player on a bar button and lets a tap start it or bring it forward.
 * Notifications and taps lead to debounced queries of the now-playing source, and the answers go
 * to playerUpdate, playStateUpdate or refreshWithDictionary, which change image, title and frame.
 * The current and previous player identifiers are shared by these updates and the tap handling,
 * which uses them to choose between running the button's action and launching a player. Settings
 * are parsed from the trigger's JSON into members, except the default player, which is read at
 * each use. Work that waits on a clock or an answer holds the widget weakly.
 */
#include "widgets/PVLNowPlayingWidget.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/desktop/Desktop.h"
#include "platform/nowplaying/DefaultApplications.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLNowPlayingService.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The action "Play/Pause": a tap that launched Spotify for it starts the music as well.
constexpr qint64 kPlayPauseAction = 23;
constexpr double kPlayPauseAfterLaunchSeconds = 2.0;
const QString kAudioMimeType = QStringLiteral("audio/mpeg");
const QString kSpotify = QStringLiteral("spotify");

// A whole number from the settings, held to a range that fits its use.
std::optional<qint64> wholeNumber(const PVLTouchBarItemSettings& s, const char* key)
{
    // Truncated toward zero and clamped before the cast, so that the conversion stays in range:
    // 2.9 gives 2, and 5e9 gives 1000000. A missing number stays distinct from 0.
    const std::optional<double> n = s.number(QLatin1String(key));
    if (!n)
        return std::nullopt;
    return qint64(std::clamp(std::trunc(*n), -1e6, 1e6));
}

} // namespace

PVLNowPlayingWidget::PVLNowPlayingWidget(Gesture* row)
{
    // Track texts come from other programs.
    setPlainTextTitles(true);
    setTitle(QString());
    // The first refreshes run on a later turn of the clock, so they already see the settings read
    // further down.
    setupObserver();
    setGesture(row);
    const Trait* trait = row ? row->trait() : nullptr;
    // Without settings the widget still follows the player; it only skips the parsing and the
    // default icon.
    if (!trait || trait->bezierPath().isEmpty()) {
        qWarning("for some reason no data available");
        return;
    }
    setJson(PVLTouchBarItemSettings::parse(row));
    readSettings();
    enableDefaultPlayerIcon();
}

PVLNowPlayingWidget::~PVLNowPlayingWidget()
{
    // Observers go before the timers: a notification arriving in between could otherwise start a
    // new debounce.
    m_observers.clear();
    for (pvl::Timer* t : {&m_playStateDebounce, &m_playerDebounce, &m_trackDebounce, &m_startTimer})
        t->cancel();
    if (m_source)
        m_source->unregisterForNowPlayingNotifications();
}

void PVLNowPlayingWidget::readSettings()
{
    const PVLTouchBarItemSettings s(json());
    const double maxWidth = PVLTouchBarItemSettings::kMaxIconWidthPixels;
    const double maxHeight = PVLTouchBarItemSettings::kMaxIconHeightPixels;
    m_iconWidth = std::clamp(s.number(QStringLiteral("PVLTouchBarItemIconWidth")).value_or(0), 0.0, maxWidth);
    m_iconHeight = std::clamp(s.number(QStringLiteral("PVLTouchBarItemIconHeight")).value_or(0), 0.0, maxHeight);
    m_hideWhenNoPlayer = s.truth(QStringLiteral("PVLTouchBarHideWhenNoPlayer"));
    m_line1TextFormat = s.string(QStringLiteral("PVLTouchBarLine1Format"));
    m_line2TextFormat = s.string(QStringLiteral("PVLTouchBarLine2Format"));
    // An empty second line format is treated like a missing one, so later code has a single case
    // to test.
    if (m_line2TextFormat && m_line2TextFormat->isEmpty())
        m_line2TextFormat.reset();
    m_hideWhenPaused = wholeNumber(s, "PVLTouchBarHideWhenPaused").value_or(0);
    // The two limits stay unset when the setting is missing, while the modes around them fall back
    // to 0.
    m_line1MaxChars = wholeNumber(s, "PVLTouchBarLine1MaxChars");
    m_line2MaxChars = wholeNumber(s, "PVLTouchBarLine2MaxChars");
    m_hideCover = wholeNumber(s, "PVLTouchBarHideCover").value_or(0);
    m_bringPlayerToFront = wholeNumber(s, "PVLTouchBarBringPlayerToFront").value_or(0);
}

qint64 PVLNowPlayingWidget::defaultPlayer() const
{
    return wholeNumber(PVLTouchBarItemSettings(json()), "PVLTouchBarDefaultPlayer").value_or(0);
}

bool PVLNowPlayingWidget::updateJSON(const QString& uniqueIdentifier)
{
    // If the base class refuses the update, the members keep the values of the previous settings.
    if (!PVLTouchBarButton::updateJSON(uniqueIdentifier))
        return false;
    readSettings();
    return true;
}

// ---- subscriptions and debounced refreshes

void PVLNowPlayingWidget::setupObserver()
{
    // The shared service is started as well, since it keeps the variables that conditions read;
    // this widget's own subscription serves only its display.
    PVLNowPlayingService::sharedInstance()->setupObserver();
    // A repeated call registers no second time, which keeps the single unregistration in the
    // destructor balanced. The observers below are simply replaced.
    if (!m_source) {
        m_source = &pvl::nowPlayingSource();
        m_source->registerForNowPlayingNotifications();
    }
    m_observers = PVLNowPlayingService::observeNowPlaying([this] { trackDataDidChange(); }, [this] { playerChanged(); },
                                                          [this] { playPauseStateChanged(); });
    QPointer<PVLNowPlayingWidget> self(this);
    m_startTimer = pvl::clock().callAfter(0, [self] {
        if (!self)
            return;
        self->refreshTrackInfo();
        self->refreshPlayer();
        self->refreshPlayPauseState();
    });
}

void PVLNowPlayingWidget::debounce(pvl::Timer& handle, std::function<void(PVLNowPlayingWidget&)> work)
{
    // Each call restarts the delay, so a burst of notifications ends in one query,
    // kDebounceSeconds after the last of them.
    handle.cancel();
    // Pending work holds the widget weakly: a widget the bar dropped is not kept alive or
    // touched by it.
    QPointer<PVLNowPlayingWidget> self(this);
    // The slot points into the widget, so it may be used only after self has been checked.
    pvl::Timer* slot = &handle;
    handle = pvl::clock().callAfter(kDebounceSeconds, [self, slot, work = std::move(work)] {
        if (!self)
            return;
        *slot = pvl::Timer();
        // From here the work is no longer tied to the handle: a new debounce call schedules
        // another run and does not cancel this one.
        pvl::clock().callAfter(0, [self, work] {
            if (self)
                work(*self);
        });
    });
}

void PVLNowPlayingWidget::refreshTrackInfo()
{
    debounce(m_trackDebounce, [](PVLNowPlayingWidget& w) {
        // A second weak pointer is needed because the source's answer may come after the widget is
        // gone.
        QPointer<PVLNowPlayingWidget> self(&w);
        w.m_source->getNowPlayingInfo([self](std::optional<QVariantMap> info) {
            if (self)
                self->refreshWithDictionary(info, false);
        });
    });
}

void PVLNowPlayingWidget::refreshPlayer()
{
    debounce(m_playerDebounce, [](PVLNowPlayingWidget& w) {
        QPointer<PVLNowPlayingWidget> self(&w);
        w.m_source->getNowPlayingClient([self](std::optional<pvl::NowPlayingClient> client) {
            if (self)
                self->playerUpdate(client);
        });
    });
}

void PVLNowPlayingWidget::refreshPlayPauseState(bool requested)
{
    // The latest request's flag counts when several come within the delay.
    m_playStateRequested = requested;
    debounce(m_playStateDebounce, [](PVLNowPlayingWidget& w) {
        QPointer<PVLNowPlayingWidget> self(&w);
        // Copied when the query is sent, so a request made while the answer is pending does not
        // change how that answer is handled.
        const bool requestedNow = w.m_playStateRequested;
        w.m_source->getNowPlayingApplicationIsPlaying([self, requestedNow](bool playing) {
            if (self)
                self->playStateUpdate(playing, requestedNow);
        });
    });
}

// ---- player and play state

QImage PVLNowPlayingWidget::resizedToIconBox(const QImage& image) const
{
    return PVLImageHelpers::resizedImage(image, QSizeF(m_iconWidth, m_iconHeight), true);
}

void PVLNowPlayingWidget::hideOnBar()
{
    // Hiding means an empty frame, not an invisible widget; the notification asks the bar to lay
    // out its items again. playStateUpdate detects this state by the small width when playback
    // begins.
    setFrame(QRectF());
    pvl::NotificationCenter::defaultCenter().post(QStringLiteral("PVLForceUpdateTouchBarFrames"));
}

QString PVLNowPlayingWidget::pausedText() const
{
    return tr(kPausedText);
}

void PVLNowPlayingWidget::showPlayIcon(bool withPausedText)
{
    const QImage play = PVLImageHelpers::imageNamed(QStringLiteral("playicon"));
    // Without a title there is no track to mark as paused, and the present image stays.
    if (title().isEmpty())
        return;
    setIconOnly(false);
    setImage(play, true);
    if (withPausedText)
        setTitle(pausedText());
    adjustFrameForAttributedTitle();
}

void PVLNowPlayingWidget::playerUpdate(const std::optional<pvl::NowPlayingClient>& client)
{
    // Remembered before the new value is taken, so that after the player quits a tap can still
    // tell that one had been seen.
    if (!m_appBundleIdentifier.isEmpty())
        m_previousBundleIdentifier = m_appBundleIdentifier;
    const PVLNowPlayingService::Player now = PVLNowPlayingService::playerOf(client);
    if (m_appBundleIdentifier.isEmpty() && now.identifier.isEmpty() && m_appIcon.isNull() && now.icon.isNull())
        return;
    m_appBundleIdentifier = now.identifier;
    // Leaves before the icon is touched, so the image of the last player stays in place while the
    // widget is hidden.
    if (now.identifier.isEmpty() && m_hideWhenNoPlayer) {
        hideOnBar();
        return;
    }
    m_appIcon = now.icon;
    // Mode 2 keeps player icons off the button; enableDefaultPlayerIcon honours the same value.
    if (m_hideCover != 2)
        setImage(resizedToIconBox(m_appIcon));
    if (now.identifier.isEmpty()) {
        setTitle(QString());
        enableDefaultPlayerIcon();
    }
}

void PVLNowPlayingWidget::playStateUpdate(bool playing, bool requested)
{
    const bool playerKnown = !m_appBundleIdentifier.isEmpty();
    if (!playerKnown && m_hideWhenNoPlayer) {
        // Reset here because the comparison further down is skipped: when a player appears and
        // plays, it then counts as a change and the frame is restored.
        m_currentlyPlaying = false;
        hideOnBar();
        return;
    }
    if (!playerKnown) {
        enableDefaultPlayerIcon();
    } else if (!playing) {
        // How a pause looks: 4 leaves the button as it is, 5 shows the paused text without forcing
        // an icon, 1 the play icon with that text, 2 hides the button, and other values put the
        // play icon beside the present title. This runs for each "not playing" answer, changed or
        // not.
        switch (m_hideWhenPaused) {
        case 4:
            break;
        case 5:
            setIconOnly(false);
            setTitle(pausedText());
            adjustFrameForAttributedTitle();
            break;
        case 1:
            showPlayIcon(true);
            break;
        case 2:
            hideOnBar();
            break;
        default:
            showPlayIcon(false);
            break;
        }
    }
    if (playing != m_currentlyPlaying) {
        m_allowUpdate = true;
        m_currentlyPlaying = playing;
        // A width below 5 means the button had been hidden, for example by mode 2 during the
        // pause, so its frame is computed anew.
        if (playing && frame().width() < 5)
            adjustFrameForAttributedTitle();
        refreshTrackInfo();
        pvl::NotificationCenter::defaultCenter().post(QStringLiteral("PVLForceUpdateTouchBarFrames"));
    }
    if (!requested)
        refreshWithDictionary(std::nullopt, true);
}

// ---- default player, tap and activation

bool PVLNowPlayingWidget::isSpotify(const QString& identifier)
{
    // Accepts both identifier styles: "com.spotify.client" matches by prefix and "spotify"
    // exactly, while "spotify-extra" matches neither.
    return identifier.startsWith(QLatin1String("com.spotify")) || identifier == kSpotify;
}

QString PVLNowPlayingWidget::defaultPlayerIdentifier(qint64 player)
{
    // 0 asks the system which application opens audio files, 1 is Spotify, and other values give
    // an empty identifier, on which the callers do nothing.
    switch (player) {
    case 0:
        return pvl::defaultApplicationForMimeType(kAudioMimeType);
    case 1:
        return kSpotify;
    default:
        return {};
    }
}

void PVLNowPlayingWidget::enableDefaultPlayerIcon()
{
    if (m_hideCover == 2)
        return;
    const QString player = defaultPlayerIdentifier(defaultPlayer());
    // A player without a desktop entry is not installed, so the button keeps its present look.
    if (player.isEmpty() || PVLImageHelpers::desktopEntryPath(player).isEmpty())
        return;
    setImage(resizedToIconBox(PVLImageHelpers::iconWithBundleIdentifier(player)));
    // Stays in force until showPlayIcon or the text-only pause mode switches it off again.
    setIconOnly(true);
    adjustFrameForAttributedTitle();
}

bool PVLNowPlayingWidget::sendAction()
{
    const bool playerSeen = !m_appBundleIdentifier.isEmpty() || !m_previousBundleIdentifier.isEmpty();
    // Modes 1 to 3 go ahead even if no player was ever seen, because they may have to launch one;
    // 0 skips the activation.
    if (m_bringPlayerToFront == 1 || m_bringPlayerToFront == 2 || m_bringPlayerToFront == 3 ||
        (m_bringPlayerToFront != 0 && playerSeen))
        activateApp();
    QPointer<PVLNowPlayingWidget> self(this);
    // Queried again after a delay, so that the effect of the tap can show in the answers.
    pvl::clock().callAfter(kDebounceSeconds, [self] {
        if (!self)
            return;
        self->refreshPlayPauseState();
        self->refreshTrackInfo();
    });
    if (!m_appBundleIdentifier.isEmpty())
        return PVLTouchBarButton::sendAction();
    // Reached only without a current player. With default player 1 the button's own action is not
    // run: for Play/Pause, launchDefaultPlayer sends the request itself once the player has
    // started.
    const qint64 player = defaultPlayer();
    if (player == 0 || player == 2)
        return PVLTouchBarButton::sendAction();
    return false;
}

void PVLNowPlayingWidget::activateApp()
{
    switch (m_bringPlayerToFront) {
    case 1:
        launchDefaultPlayer();
        break;
    case 2:
        // Launches only if no player has been seen at all; one that has quit still counts through
        // its previous identifier.
        if (m_appBundleIdentifier.isEmpty() && m_previousBundleIdentifier.isEmpty())
            launchDefaultPlayer();
        break;
    case 3: {
        if (m_appBundleIdentifier.isEmpty()) {
            launchDefaultPlayer();
            break;
        }
        // A running player comes to the front; one that is not running is started.
        pvl::Desktop& desktop = pvl::desktop();
        // If bringing one process forward fails, the search goes on with others of the same
        // identifier, and only then is the application launched.
        for (const pvl::RunningApplication& app : desktop.runningApplications())
            if (app.bundleIdentifier == m_appBundleIdentifier && desktop.bringApplicationToFront(app.pid))
                return;
        desktop.launchApplicationWithIdentifier(m_appBundleIdentifier);
        break;
    }
    default:
        break;
    }
}

void PVLNowPlayingWidget::launchDefaultPlayer()
{
    const qint64 player = defaultPlayer();
    const QString identifier = defaultPlayerIdentifier(player);
    if (identifier.isEmpty())
        return;
    // Noted before the launch, so the test below reflects the state at the time of the tap.
    const bool noPlayer = m_appBundleIdentifier.isEmpty();
    if (!pvl::desktop().launchApplicationWithIdentifier(identifier)) {
        PVLLog("nowplaying", "could not launch %1", identifier);
        return;
    }
    // The later play request is only for Spotify, started by a Play/Pause tap while no player was
    // present. With a player present, sendAction hands the tap to the button's action, and a
    // request from here would be a second one.
    if (player != 1 || !noPlayer || !gesture() || gesture()->action() != kPlayPauseAction)
        return;
    // The launched player starts playing once it is up; the request outlives the widget.
    pvl::clock().callAfter(kPlayPauseAfterLaunchSeconds, [identifier] {
        if (!pvl::nowPlayingSource().playPausePlayer(identifier))
            PVLLog("nowplaying", "playpause: no player %1 on the bus", identifier);
    });
}

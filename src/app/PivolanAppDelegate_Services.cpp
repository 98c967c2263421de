// The application delegate's services: the update feed and its answers to the updater,
// the phone remote server and brightness synchroniser switches, the mouse battery
// warning, opening the preferences windows, the Dock-icon (activation policy) logic, the
// permission prompt, the web links, the Edit-menu actions and clicks on notifications.

#include "app/PVLLinkAddresses.h"
#include "app/PivolanAppDelegate.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/power/PivolanAppDelegatePowerState.h"
#include "app/startup/PivolanAppDelegateStartupState.h"
#include "app/statusmenu/PVLStatusItem.h"
#include "app/ui/PVLControlHelpers.h"
#include "app/update/PVLUpdateItem.h"
#include "app/update/PVLUpdater.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/power/PeripheralBatteries.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

using pvl::startup::call;
using pvl::startup::create;

namespace {

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// ---- addresses

// The host of the update feed, set for the release (a host name; the feed is fetched over
// HTTPS). Without one no feed is read.
const char* const kUpdateHostKey = "PVLUpdateHost";

// The web pages the link actions open, by action.
struct Link
{
    // This text is at once the menu action's name, the key of an override and the name that
    // openURLNamed is given, so it must agree everywhere, including the trailing colon that some
    // names have.
    const char* action;
    const char* url;
};
constexpr Link kLinks[] = {
    {"openWebsite:", "https://pivolan.app/"},
    {"donate", "https://pivolan.app/"},
    {"showSnapAreaHelp:", "https://pivolan.app/pivolan-snap-areas/"},
    {"stableReleaseNotes", "https://updates.pivolan.app/pivolan_release_notes.html"},
    {"alphaReleaseNotes", "https://updates.pivolan.app/alpharls.html"},
    {"showDocumentation:", "https://docs.pivolan.app/"},
    {"visitSubreddit:", "https://www.reddit.com/r/pivolan/"},
    {"followMeOnTwitter:", "https://twitter.com/pivolan"},
    {"reportBug", "https://community.pivolan.app/"},
    {"showCommunityPresets", "https://community.pivolan.app/c/setup-preset-sharing"},
    {"openPrivacyStatement:", "https://pivolan.app/privacy/"},
    {"showWebserverDocs:", "https://docs.pivolan.app/docs/webserver.html"},
    {"showScriptingDocs:", "https://docs.pivolan.app/docs/scripting_pvl.html"},
    // The information service whose pages describe the trigger types.
    {"triggerInformationService", "https://pivolan.app"},
};

// A function-local static is built on the first call, so the table exists whenever it is first
// asked for, whatever the order in which static objects are initialised.
QHash<QString, QUrl>& linkOverrides()
{
    static QHash<QString, QUrl> overrides;
    return overrides;
}

// ---- the Edit and File menu actions

// How long after a change of the shortcut-recording state the recorder's own key
// presses may still arrive as menu actions.
constexpr double kShortcutRecordingGraceSeconds = 0.2;

// One row drives performEditMenuAction from top to bottom: first the two reasons to ignore the
// action, then the legacy window, then the focused control. For example "copy:" is dropped if it
// comes from the delegate or right after recording, then offered to the legacy window as
// "copyGesture:", and passed on as "copy:" only if that window declines.
struct EditMenuAction
{
    const char* action;
    // Ignored while a shortcut was being recorded just now.
    bool ignoredRightAfterRecording;
    // Ignored when the delegate itself sent it (it came back through the responders).
    bool ignoredFromDelegate;
    // What the legacy preferences window is asked.
    const char* windowAction;
    // What the focused control is asked when the window did not handle it (null: nothing).
    const char* responderAction;
    // The focused control is asked only while the application's main window is visible.
    bool needsVisibleMainWindow;
};
// A null responder action ends the matter at the legacy window: "addNew:" has no meaning for a
// focused text field, so nothing else is tried.
constexpr EditMenuAction kEditMenuActions[] = {
    {"quit:", false, false, "quitApplication:", "terminate:", false},
    {"selectAll:", false, true, "selectAllGestures:", "selectAll:", false},
    {"addNew:", false, true, "addNewGesture:", nullptr, false},
    {"attachAdditionalAction:", false, false, "addAdditionalAction:", nullptr, false},
    {"cut:", false, true, "cutGesture:", "cut:", false},
    {"copy:", true, true, "copyGesture:", "copy:", false},
    {"close:", true, false, "closeWindow:", "performClose:", false},
    {"paste:", true, true, "pasteGesture:", "paste:", false},
    {"undo:", true, false, "undo:", "undo:", true},
    {"redo:", true, false, "redo:", "redo:", true},
    {"delete:", true, false, "deleteGesture:", nullptr, false},
};

// The machine's model as the firmware names it.
QString readModelName()
{
    // The device tree is tried first and the DMI product name second; the first file that opens
    // and holds more than padding wins.
    for (const char* path : {"/sys/firmware/devicetree/base/model", "/sys/devices/virtual/dmi/id/product_name"}) {
        QFile f{QString::fromLatin1(path)};
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray value = f.readAll();
        // These files end in a NUL or a newline, which would otherwise travel into the updater's
        // parameters: "Board 4\n" becomes "Board 4".
        while (value.endsWith('\0') || value.endsWith('\n') || value.endsWith(' '))
            value.chop(1);
        // A file with nothing but padding counts as missing, and the loop goes on to the next
        // path.
        if (!value.isEmpty())
            return QString::fromUtf8(value);
    }
    return {};
}

// Clicks on the program's notifications reach the delegate.
void becomeNotificationDelegate(PivolanAppDelegate* delegate)
{
    // The centre keeps this callback and may outlive the delegate. The QPointer turns null when
    // the delegate is destroyed, and a later click is then ignored.
    pvl::UserNotificationCenter::defaultCenter().setDelegate(
        [self = QPointer<PivolanAppDelegate>(delegate)](const pvl::UserNotification& n) {
            if (self)
                self->userNotificationCenterDidActivateNotification(n);
        });
}

} // namespace

// ---- installation

void PivolanAppDelegate::installPowerAndServices()
{
    // Calling this method again merely assigns the same slots and actions once more; the steps
    // that must not be repeated stand behind the installed flag further down.
    auto& s = engineRegistry().services;
    s.disable = [this] { disable(); };
    s.sessionBegin = [this] { sessionBegin(); };
    s.sessionEnd = [this] { sessionEnd(); };
    s.workspaceWillSleep = [this] { workspaceWillSleep(); };
    s.workspaceDidWake = [this] { workspaceDidWake(); };
    s.accessibilityChanged = [this] { accessibilityChanged(); };
    s.enableRemoteServer = [this](bool on) { enableRemoteServer(on); };
    s.getCurrentBatteryState = [this] { getCurrentBatteryState(); };
    s.setUpdateURL = [this] { setUpdateURL(); };
    s.checkForUpdatesInBackground = [this] { checkForUpdatesInBackground(); };
    s.askForInitialSettings = [this] { askForInitialSettings(); };
    s.showAccessibilityConfiguration = [this] { showAccessibilityConfiguration(); };
    restartAppHandler = [this] { restartApp(nullptr); };
    // The program's update service, unless another one was put in its slot.
    if (!engineRegistry().updater)
        engineRegistry().updater = [this] {
            // The options are filled in when the updater is made, not when this slot is set, so
            // they carry the build number and paths known at that later moment.
            PVLUpdater::Options options;
            options.runningBuild = QString::number(m_bundleBuildNumber);
            options.publicKey = QByteArray::fromBase64(PVLUpdater::kProgramUpdateKey);
            options.stagingFolder = applicationSupportDirectory() + QStringLiteral("/Updates");
            options.installPath = programPath();
            return std::make_shared<PVLUpdater>(std::make_shared<PVLNetworkFeedFetcher>(), options);
        };

    PVLActionTable& actions = menuActions();
    const std::pair<const char*, std::function<void()>> named[] = {
        {"togglePivolanOnOff:", [this] { togglePivolanOnOff(); }},
        {"togglePivolanOnOffForCurrentApp:", [this] { togglePivolanOnOffForCurrentApp(); }},
        {"toggleClipboardManager:", [this] { toggleClipboardManager(); }},
        {"restartApp:", [this] { restartApp(); }},
        {"actionQuit:", [this] { actionQuit(); }},
        {"quitPVL", [this] { quitPVL(); }},
        {"showWindow:", [this] { showWindow(); }},
        {"showOldPreferences", [this] { showOldPreferences(); }},
        {"showNewPreferences", [this] { showNewPreferences(); }},
        {"showSecureInputInfo", [this] { showSecureInputInfo(); }},
        {"showSnapAreaSettings", [this] { showSnapAreaSettings(); }},
        {"showLiveView", [this] { showLiveView(); }},
        // The legacy window ended: the next request makes a new one. The controller is
        // let go on the next turn, after the call that ended it has returned.
        {"windowControllerDidEnd",
         [this] {
             // Moving the pointer out empties the slot at once, so windowController() already
             // answers null while the lambda's copy keeps the object alive for one more turn. A
             // repeated call finds null and schedules nothing.
             if (auto ended = std::move(power().windowController))
                 pvl::clock().callAfter(0, [ended] {});
         }},
    };
    for (const auto& [name, run] : named)
        actions.setAction(QLatin1String(name), run);
    // The lambda keeps only the name, a string literal that lives as long as the program. The
    // address is looked up at the click, so an override set later still takes effect.
    for (const Link& link : kLinks)
        actions.setAction(QLatin1String(link.action), [this, name = link.action] { openURLNamed(name); });
    // As with the links, only the literal's pointer is captured, and performEditMenuAction finds
    // the row again when the action is triggered.
    for (const EditMenuAction& row : kEditMenuActions)
        actions.setAction(QLatin1String(row.action),
                          [this, name = row.action] { performEditMenuAction(QLatin1String(name)); });

    becomeNotificationDelegate(this);
    // A second connection to aboutToQuit would run the quit's steps twice, so everything below
    // happens on the first installation only.
    if (power().installed)
        return;
    power().installed = true;
    watchRestartRequests();
    // The event loop may end without a termination request (a termination signal, the
    // end of the session): the quit's steps run then too.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { quitWithoutAsking(); });
}

// ---- update feed

void PivolanAppDelegate::setUpdateURL()
{
    // False does not rule out the beta feed: the stored updateToBeta preference can still select
    // it.
    setUpdateURLBETA(false);
}

// Builds the feed address from the stored host and a file name and hands it to the updater. With
// beta false but updateToBeta set, the path becomes "/keldora_beta_new.xml"; with both false it is
// "/keldora_new.xml".
void PivolanAppDelegate::setUpdateURLBETA(bool beta)
{
    // Each choice of a feed withdraws the permission to downgrade, so one given earlier does not
    // carry over into the next check.
    defaults().setBool(QStringLiteral("PVLAllowDowngrades"), false);
    const bool useBeta = beta || defaults().boolForKey(QStringLiteral("updateToBeta"));
    QString file = useBeta ? QStringLiteral("keldora_beta.xml") : QStringLiteral("keldora.xml");
    file.replace(QStringLiteral(".xml"), QStringLiteral("_new.xml"));
    const QString host = defaults().stringForKey(QLatin1String(kUpdateHostKey)).trimmed();
    QUrl feed;
    feed.setScheme(QStringLiteral("https"));
    // StrictMode refuses a host text with characters that are not allowed instead of repairing it,
    // and the test below then catches the result.
    feed.setHost(host, QUrl::StrictMode);
    feed.setPath(QLatin1Char('/') + file);
    if (host.isEmpty() || !feed.isValid() || feed.host().isEmpty()) {
        PVLLog("UPD", "no update host: the update feed is not read");
        // The empty address is still passed to the updater, so that a feed set by an earlier call
        // does not stay in use once the host is gone.
        feed = QUrl();
    }
    if (auto* u = updater())
        u->setFeedURL(feed);
}

void PivolanAppDelegate::checkForUpdatesInBackground()
{
    // The flag and the feed are both set before the check starts, because the check depends on the
    // feed address and feedParametersForUpdater reports the flag.
    setManualUpdateTriggered(false);
    setUpdateURL();
    if (auto* u = updater())
        u->checkForUpdatesInBackground();
}

void PivolanAppDelegate::checkForUpdates(QObject* sender)
{
    checkForUpdatesInteractively(sender, false);
}

void PivolanAppDelegate::checkForUpdatesAlpha(QObject* sender)
{
    // The beta choice lasts until the feed is next set: a later background check goes through
    // setUpdateURL and follows the stored preference again.
    checkForUpdatesInteractively(sender, true);
}

// A check the user sees; the sender tells whether the user asked for it.
void PivolanAppDelegate::checkForUpdatesInteractively(QObject* sender, bool beta)
{
    // A null sender marks a check that the program started itself. The flag decides what
    // feedParametersForUpdater reports and whether a found update may bring the program to the
    // front.
    setManualUpdateTriggered(sender != nullptr);
    setUpdateURLBETA(beta);
    if (auto* u = updater())
        u->checkForUpdates();
}

// Returns either all four parameter rows or an empty list, and uses up the manual-request flag on
// the way.
QVariantList PivolanAppDelegate::feedParametersForUpdater()
{
    const QString shortVersion =
        m_bundleShortVersion.isEmpty() ? QCoreApplication::applicationVersion() : m_bundleShortVersion;
    // A build number of zero or less means unknown. It gives an empty text, and the test below
    // then leaves out all the parameters rather than reporting a false build.
    const QString build = m_bundleBuildNumber > 0 ? QString::number(m_bundleBuildNumber) : QString();
    const QString os = systemVersionString();
    QVariantList out;
    if (!shortVersion.isEmpty() && !build.isEmpty() && !os.isEmpty()) {
        // Each row has a key and value, followed by a readable label and value for display. The
        // build number, for instance, is sent as the value while the short version is what is
        // displayed.
        auto row = [](const char* key, const QVariant& value, const char* displayKey, const QVariant& displayValue) {
            return QVariantMap{{QStringLiteral("key"), QLatin1String(key)},
                               {QStringLiteral("value"), value},
                               {QStringLiteral("displayKey"), QLatin1String(displayKey)},
                               {QStringLiteral("displayValue"), displayValue}};
        };
        QString model = macModelIdentifier();
        if (model.isEmpty())
            model = QStringLiteral("-");
        out << row("pvlversion", build, "Pivolan Version", shortVersion)
            << row("macosVersion", os, "System Version", os) << row("macModel", model, "Computer model", model)
            << row("manualUpdate", manualUpdateTriggered(), "Triggered by manual update request",
                   manualUpdateTriggered());
    }
    // This must come after the rows, which read the flag twice. It is cleared even when no rows
    // were made, so that one manual request does not mark a later list too.
    setManualUpdateTriggered(false);
    return out;
}

// The result is never empty: when neither firmware file gives a name, a fixed text takes its
// place.
QString PivolanAppDelegate::macModelIdentifier()
{
    const QString model = readModelName();
    return model.isEmpty() ? QStringLiteral("Unknown Mac") : model;
}

void PivolanAppDelegate::updaterDidFindValidUpdate(const PVLUpdateItem& item)
{
    PVLLog("UPD", "DID FIND VALID UPDATE %1", item.versionString);
    auto* u = updater();
    // A silent check, or an updater that downloads by itself, must not disturb the user, so the
    // save and the Dock icon are skipped. With no updater at all, automatic downloading counts as
    // off.
    if (!currentlySilentUpdateChecking() && !(u && u->automaticallyDownloadsUpdates())) {
        saveAction();
        pvl::desktop().setActivationPolicy(pvl::ActivationPolicy::Regular);
        // Only a check the user asked for may take the focus from another program; otherwise the
        // Dock icon appears without activation.
        if (manualUpdateTriggered())
            pvl::desktop().activateIgnoringOtherApps();
    }
    // Cleared on both paths, so that silence applies to this one find and the next check starts as
    // an ordinary one.
    setCurrentlySilentUpdateChecking(false);
}

void PivolanAppDelegate::updaterWillInstallUpdateOnQuit(const PVLUpdateItem& item)
{
    PVLLog("UPD", "Will install update on quit %1", item.versionString);
    defaults().setBool(QStringLiteral("PVLWillInstallUpdateInBackground"), true);
    // Inside this statement item is the status item and hides the update of the same name, so the
    // version has to be logged before it. The image is picked for the light or dark mode in force
    // now.
    if (auto* item = statusItem())
        item->setImage(PVLStatusIconImage::updateNote(pvl::PVLData::isDarkMode()));
}

void PivolanAppDelegate::updaterDidCancelInstallUpdateOnQuit(const PVLUpdateItem& item)
{
    PVLLog("UPD", "Cancel  update on quit %1", item.versionString);
    // Takes back the flag that updaterWillInstallUpdateOnQuit stored, so the defaults no longer
    // announce an installation.
    defaults().setBool(QStringLiteral("PVLWillInstallUpdateInBackground"), false);
}

// ---- remote server, brightness, event taps

void PivolanAppDelegate::enableRemoteServer(bool enabled)
{
    auto& state = power();
    // A server being replaced stops first: two never serve at once.
    state.stopRemoteServer();
    if (enabled) {
        defaults().setBool(QStringLiteral("PVLRemoteEnabled"), true);
        // The preference is written before the server is created, so it records the user's wish
        // even if no server comes of it; remoteServer() then answers null.
        state.remoteServer = create(engineRegistry().remoteServer);
    } else {
        defaults().setBool(QStringLiteral("PVLRemoteEnabled"), false);
    }
}

PVLRemoteServerEngine* PivolanAppDelegate::remoteServer() const
{
    // The pointer is borrowed: the next enableRemoteServer call replaces or drops the server, so
    // fetch it anew for each use and check it for null.
    return m_power ? m_power->remoteServer.get() : nullptr;
}

void PivolanAppDelegate::addOrRemoveBrightnessRecognizer()
{
    auto& state = power();
    // The old synchroniser goes first whatever the preference says, so this one method serves for
    // switching on, switching off and starting afresh.
    state.brightnessSynchronizer.reset();
    if (defaults().boolForKey(QStringLiteral("PVLSynchronizeBrightness")))
        state.brightnessSynchronizer = create(engineRegistry().brightnessSynchronizer);
}

PVLEngine* PivolanAppDelegate::brightnessSynchronizer() const
{
    return m_power ? m_power->brightnessSynchronizer.get() : nullptr;
}

quint64 PivolanAppDelegate::allEventTapsCount()
{
    return 0;
}

QVariantList PivolanAppDelegate::allEventTaps()
{
    return {};
}

// ---- mouse battery

void PivolanAppDelegate::enableBatteryTimer()
{
    // With the warning off this returns before touching the timer, so one that is already running
    // goes on until disableBatteryTimer cancels it.
    if (!defaults().boolForKey(QStringLiteral("batteryWarning")))
        return;
    // The first reading is taken at once, since the timer's own first one comes only after its
    // 200-second interval.
    getCurrentBatteryState();
    // A timer already running is replaced, not doubled.
    batteryTimer().cancel();
    setBatteryTimer(
        pvl::clock().callEvery(200.0, runningOnYosemite() ? 1000.0 : 0.0, [self = QPointer<PivolanAppDelegate>(this)] {
            if (self)
                self->getCurrentBatteryState();
        }));
}

void PivolanAppDelegate::disableBatteryTimer()
{
    batteryTimer().cancel();
    setBatteryTimer(pvl::Timer());
}

void PivolanAppDelegate::getCurrentBatteryState()
{
    // The early return leaves the last battery level as it was, so idle time does not look like a
    // mouse that has gone away.
    if (pvl::desktop().secondsSinceLastInputEvent() > 20.0)
        return; // nobody is at the machine: no reading
    const std::optional<double> percent = pvl::peripheralBatteries().batteryPercent(QStringLiteral("Magic Mouse"));
    // The level is kept as a fraction: 35 percent becomes 0.35. A mouse that gives no reading is
    // stored as 0.
    setBatteryLevel(percent ? *percent / 100.0 : 0.0);
    // After one warning the level is still updated on each reading, but no further notification is
    // sent while batteryWarned stays set.
    if (power().batteryWarned || !defaults().boolForKey(QStringLiteral("batteryWarning")))
        return;
    const double level = batteryLevel();
    // Zero stands for "no reading" here and must not warn. The stored limit is a fraction as well:
    // with 0.2, a level of 0.18 warns and 0.35 does not.
    if (level > 0 && level <= double(defaults().floatForKey(QStringLiteral("batteryWarnLevel"))))
        sendBatteryNotification();
}

void PivolanAppDelegate::sendBatteryNotification()
{
    // Set before the notification is queued, so another reading that arrives before the queued
    // block runs cannot queue a second one.
    power().batteryWarned = true;
    pvl::startup::queue(this, [](PivolanAppDelegate& d) {
        pvl::UserNotification n;
        // The text is translated first and the number put in afterwards, so a translation has to
        // keep the "%.0f" mark. The level is read when the block runs; 0.176 is shown as 18.
        n.title = pvl::localizedString("Magic Mouse battery at %.0f percent")
                      .replace(QStringLiteral("%.0f"), QString::number(qRound(d.batteryLevel() * 100.0)));
        n.informativeText = pvl::localizedString("You may want to buy new batteries");
        n.playsDefaultSound = true;
        becomeNotificationDelegate(&d);
        pvl::UserNotificationCenter::defaultCenter().deliverNotification(n);
    });
}

// ---- windows

PVLLegacyPreferencesEngine* PivolanAppDelegate::windowController() const
{
    // This is the legacy window alone; windows of the new interface are in openPreferencesWindows.
    // The slot becomes empty again after windowControllerDidEnd.
    return m_power ? m_power->windowController.get() : nullptr;
}

// The pointers are borrowed from the power state, in the order the windows were opened. A window
// that is closing remains in the list for about a second longer.
QList<PVLPreferencesWindowEngine*> PivolanAppDelegate::openPreferencesWindows() const
{
    QList<PVLPreferencesWindowEngine*> out;
    if (m_power)
        for (const auto& w : m_power->openPreferencesWindows)
            out << w.get();
    return out;
}

namespace {

// Shows the legacy preferences window (made on first use) in front.
void showLegacyPreferences(PivolanAppDelegate& d, std::shared_ptr<PVLLegacyPreferencesEngine>& window)
{
    pvl::desktop().activateIgnoringOtherApps();
    // The slot is passed by reference, so a window made here stays with the delegate and is
    // reused. If none can be made the slot stays null, and callers have to check it.
    if (!window)
        window = create(d.engineRegistry().legacyPreferences);
    if (window)
        window->showWindow();
}

} // namespace

void PivolanAppDelegate::showWindow(QObject*)
{
    auto& state = power();
    // The new interface needs one of the two system flags as well as the user's preference; in
    // every other case the legacy window is shown.
    if ((runningOnMojave() || runningOnHighSierra()) && defaults().boolForKey(QStringLiteral("PVLUseNewUI"))) {
        if (state.openPreferencesWindows.isEmpty()) {
            // Two requests close together (the first start's and the missing status area's)
            // open one window.
            if (state.preferencesWindowsComing == 0)
                showNewPreferences();
        } else {
            pvl::desktop().activateIgnoringOtherApps();
            // The last entry is the window opened most recently, so that is the one brought
            // forward when several are open.
            state.openPreferencesWindows.last()->makeKeyAndOrderFront();
        }
        return;
    }
    showLegacyPreferences(*this, state.windowController);
}

void PivolanAppDelegate::showOldPreferences()
{
    // Goes straight to the legacy window, whatever PVLUseNewUI says.
    showLegacyPreferences(*this, power().windowController);
}

void PivolanAppDelegate::showWindowWithPVLRemote(const QVariant& tab)
{
    // A reference and not a copy, so the check after the next call sees the window which that call
    // may just have created.
    auto& window = power().windowController;
    showLegacyPreferences(*this, window);
    if (!window)
        return;
    // There are three cases: the text "TB" selects the Touch Bar tab, no value at all runs the
    // one-time introduction, and any other value selects the remote tab.
    if (tab.typeId() == QMetaType::QString && tab.toString() == QLatin1String("TB")) {
        window->selectTouchBarTab();
    } else if (!tab.isValid()) {
        // The introduction picks a tab only once. Afterwards a call without a value just shows the
        // window and leaves its current tab alone.
        if (defaults().boolForKey(QStringLiteral("PVLRemoteIntroduced")))
            return;
        if (defaults().boolForKey(QStringLiteral("PVLCustomizedForFerndax")))
            window->selectKeyboardTab();
        else
            window->selectGesturesTab();
        defaults().setBool(QStringLiteral("PVLRemoteIntroduced"), true);
    } else {
        window->selectPVLRemoteTab();
    }
}

void PivolanAppDelegate::showSecureInputInfo()
{
    showWindow(nullptr);
    // showWindow may have opened the new interface instead. If there is no legacy window then,
    // this is null and no settings page is selected.
    if (auto* window = windowController())
        window->showKeyboardSettings();
}

void PivolanAppDelegate::showSnapAreaSettings()
{
    showWindow(nullptr);
    if (auto* window = windowController())
        window->showSnapAreaSettings();
}

void PivolanAppDelegate::hideDockIconIfNecessary()
{
    hideDockIconIfNecessaryOffset(0);
}

void PivolanAppDelegate::hideDockIconIfNecessaryOffset(int openWindowsOffset)
{
    // The offset is the number of listed windows that may be disregarded. A closing window is
    // still listed, so preferencesWillClose passes 1: with one window the sizes match and the icon
    // may go, with two the count is 2 and it stays.
    pvl::startup::queue(this, [openWindowsOffset](PivolanAppDelegate& d) {
        if (!d.runningOnLion() && !d.runningOnMountainLion())
            return;
        if (d.power().openPreferencesWindows.size() != openWindowsOffset)
            return;
        // The legacy window is not in the list, so its visibility needs a test of its own.
        if (auto* window = d.windowController(); window && window->isWindowVisible())
            return;
        auto* tracker = d.switchObserverEngine();
        const auto& clipboardVisible = d.engineRegistry().services.clipboardWindowVisible;
        // The clipboard window also keeps the Dock icon. It is asked about only if the clipboard
        // manager has been used and the callback has been set, since calling an empty
        // std::function throws.
        if (tracker && tracker->clipboardManagerUsed() && clipboardVisible && clipboardVisible())
            return;
        // The accessory policy is what removes the Dock icon; showNewPreferences goes back to the
        // regular one.
        pvl::desktop().setActivationPolicy(pvl::ActivationPolicy::Accessory);
    });
}

void PivolanAppDelegate::showAccessibilityConfiguration()
{
    if (defaults().boolForKey(QStringLiteral("PVLDisableAcccessibilityCheck"))) {
        PVLLog("ACD", "ACIDIS");
        PVLLog("xw", "accessibility check is disabled!");
        return;
    }
    // Queued so that the warning window opens after the current call has finished, not in the
    // middle of startup or of a menu action.
    pvl::startup::queue(this, [](PivolanAppDelegate& d) { d.showAccessibilityWarningWindow(); });
}

void PivolanAppDelegate::askForInitialSettings()
{
    if (!defaults().boolForKey(QStringLiteral("PVLCustomizedForFerndax")))
        showAccessibilityConfiguration();
}

void PivolanAppDelegate::showLiveView()
{
    // A reference to the slot, so the live view is made once, kept there and merely shown again on
    // later calls.
    auto& window = power().touchViewWC;
    if (!window)
        window = create(engineRegistry().liveView);
    if (window)
        window->showWindow();
}

void PivolanAppDelegate::showNewPreferences()
{
    pvl::desktop().setActivationPolicy(pvl::ActivationPolicy::Regular);
    // Counts windows that were requested but are not yet in the list. showWindow reads it during
    // the 0.1-second wait and then does not ask for another.
    ++power().preferencesWindowsComing;
    pvl::startup::after(this, 0.1, [](PivolanAppDelegate& d) {
        // Lowered before anything can return early; otherwise a failed creation would leave the
        // count above zero and showWindow would never ask for a window again.
        --d.power().preferencesWindowsComing;
        auto& desktop = pvl::desktop();
        desktop.activateIgnoringOtherApps();
        // Set a second time because a queued hide request may have run during the wait, when the
        // list did not yet hold this window, and switched the policy to accessory.
        desktop.setActivationPolicy(pvl::ActivationPolicy::Regular);
        auto controller = create(d.engineRegistry().newPreferences);
        if (!controller)
            return;
        controller->createMainMenu();
        // Listed before it is shown, so a hide request that runs from now on counts this window.
        // The list also owns it: without this the controller would be released when the block
        // ends.
        d.power().openPreferencesWindows.append(controller);
        controller->showWindow();
        desktop.activateIgnoringOtherApps();
    });
}

void PivolanAppDelegate::preferencesWillClose(PVLPreferencesWindowEngine* controller)
{
    hideDockIconIfNecessaryOffset(1);
    // The list may hold the last reference, and the controller is still busy closing, so it is
    // released a second later.
    pvl::startup::after(this, 1.0, [controller](PivolanAppDelegate& d) {
        auto& list = d.power().openPreferencesWindows;
        // The captured pointer is only compared, never followed, so it does no harm if the
        // controller has already gone; the list is then simply left as it is.
        list.removeIf([controller](const auto& w) { return w.get() == controller; });
    });
}

bool PivolanAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        showWindow(nullptr);
    return true;
}

void PivolanAppDelegate::quitPVL()
{
    terminate(nullptr);
}

void PivolanAppDelegate::accessibilityChanged()
{
    pvl::startup::after(this, 0.5, [](PivolanAppDelegate& d) {
        // The server is looked up after the delay, so if it was replaced within that half second
        // the new one is told, and if it was switched off nobody is.
        if (auto* remote = d.remoteServer())
            remote->accessibilityChanged();
    });
}

// ---- menu actions

void PivolanAppDelegate::performEditMenuAction(const QString& action, QObject* sender)
{
    const EditMenuAction* row = nullptr;
    for (const EditMenuAction& r : kEditMenuActions)
        if (action == QLatin1String(r.action))
            row = &r;
    if (!row)
        return;
    if (row->ignoredFromDelegate && sender == this)
        return;
    // For example, if the recording state changed at 10.00 s, an action at 10.15 s is taken for
    // the recorder's own key press and dropped, while one at 10.25 s goes through.
    if (row->ignoredRightAfterRecording &&
        pvl::clock().absoluteTime() - lastShortcutRecordingTime() < kShortcutRecordingGraceSeconds)
        return;
    // The legacy window has the first say. Only when there is none, or it answers false, does the
    // action go on to the focused control.
    if (auto* window = windowController(); window && window->performMenuAction(QLatin1String(row->windowAction)))
        return;
    if (!row->responderAction)
        return;
    if (row->needsVisibleMainWindow) {
        // Qt's active window is null while none of the program's windows has the focus, so undo
        // and redo are not forwarded then.
        const QWidget* main = QApplication::activeWindow();
        if (!main || !main->isVisible())
            return;
    }
    const QLatin1String responderAction(row->responderAction);
    // Quitting and closing concern the program and its window rather than the focused control, so
    // these two are carried out here and the rest are sent on.
    if (responderAction == QLatin1String("terminate:")) {
        terminate(this);
    } else if (responderAction == QLatin1String("performClose:")) {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    } else {
        PVLControlHelpers::sendToFocusedControl(responderAction);
    }
}

// ---- links

QUrl PVLLinkAddresses::address(const QString& name)
{
    // An override comes before the built-in table and may also add a name that the table lacks. A
    // name found in neither gives an empty address.
    if (const auto it = linkOverrides().constFind(name); it != linkOverrides().cend())
        return *it;
    for (const Link& link : kLinks)
        if (name == QLatin1String(link.action))
            return QUrl(QLatin1String(link.url));
    return {};
}

void PVLLinkAddresses::setAddress(const QString& name, const QUrl& address)
{
    // An empty address means "back to the default": the override is removed, and address() finds
    // the table's entry again.
    if (address.isEmpty())
        linkOverrides().remove(name);
    else
        linkOverrides().insert(name, address);
}

void PivolanAppDelegate::openURLNamed(const char* name)
{
    // An unknown name yields an empty address, and then nothing is opened.
    if (const QUrl address = PVLLinkAddresses::address(QLatin1String(name)); !address.isEmpty())
        pvl::desktop().openURL(address);
}

void PivolanAppDelegate::openWebsite(QObject*)
{
    openURLNamed("openWebsite:");
}
void PivolanAppDelegate::donate()
{
    openURLNamed("donate");
}
void PivolanAppDelegate::showSnapAreaHelp(QObject*)
{
    openURLNamed("showSnapAreaHelp:");
}
void PivolanAppDelegate::stableReleaseNotes()
{
    openURLNamed("stableReleaseNotes");
}
void PivolanAppDelegate::alphaReleaseNotes()
{
    openURLNamed("alphaReleaseNotes");
}
void PivolanAppDelegate::showDocumentation(QObject*)
{
    openURLNamed("showDocumentation:");
}
void PivolanAppDelegate::visitSubreddit(QObject*)
{
    openURLNamed("visitSubreddit:");
}
void PivolanAppDelegate::followMeOnTwitter(QObject*)
{
    openURLNamed("followMeOnTwitter:");
}
void PivolanAppDelegate::reportBug()
{
    openURLNamed("reportBug");
}
void PivolanAppDelegate::openPrivacyStatement(QObject*)
{
    openURLNamed("openPrivacyStatement:");
}

// ---- notifications

void PivolanAppDelegate::userNotificationCenterDidActivateNotification(const pvl::UserNotification& notification)
{
    // This title has to match in full, whereas the one below need only contain its words. Both
    // tests run, so neither kind of notification shuts out the other.
    if (notification.title == QLatin1String("Upload complete")) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(notification.userInfo.value(QStringLiteral("link")).toString());
    }
    if (notification.title.contains(QLatin1String("Secure Input")))
        showSecureInputInfo();
}

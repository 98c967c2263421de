#include "AppleScriptSupport/PVLScriptingStartup.h"
#include "actions/PVLActionsStartup.h"
#include "actions/PVLScriptRunnerServiceFiles.h"
#include "app/PVLAppServices.h"
#include "app/PVLApplication.h"
#include "app/PVLCommandLine.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLLoginItems.h"
#include "capture/PVLScreencaptureConfig.h"
#include "capture/PVLScreencaptureInstall.h"
#include "clipboard/PVLClipboardInstall.h"
#include "dispatch/PVLDispatchStartupEngines.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/devices/PVLDevicesStartup.h"
#include "input/keyboard/PVLKeyboardStartupEngine.h"
#include "input/mouse/PVLMouseStartupEngine.h"
#include "input/trackpad/PVLTrackpadStartupEngine.h"
#include "legacyprefs/PVLLegacyPreferencesInstall.h"
#include "legacyprefs/PVLLegacySettings.h"
#include "legacyprefs/web/PVLLegacyPrintJob.h"
#include "legacyprefs/web/PVLLegacyWebEngineView.h"
#include "platform/audio/AudioOutput.h"
#include "platform/backlight/SysfsDisplayBrightness.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/evdev/EvdevMultitouch.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include "platform/events/QtKeyEvents.h"
#include "platform/ical/VdirCalendarStore.h"
#include "platform/infrared/InfraredRemote.h"
#include "platform/net/CertificateAuthorities.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/nowplaying/MprisNowPlayingSource.h"
#include "platform/power/PeripheralBatteries.h"
#include "platform/power/PowerSources.h"
#include "platform/power/SessionEvents.h"
#include "platform/process/ProcessTable.h"
#include "platform/pulse/PulseAudioOutput.h"
#include "platform/qtbluetooth/QtBluetoothCentral.h"
#include "platform/qtpasteboard/QtPasteboard.h"
#include "platform/rtmidi/RtMidiInput.h"
#include "platform/secretservice/SecretServiceKeychain.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/LinuxSystemControls.h"
#include "platform/x11/LinuxSystemServices.h"
#include "platform/x11/X11ChooserPanel.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11DisplayPower.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11GrabSource.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11KeyState.h"
#include "platform/x11/X11Permissions.h"
#include "platform/x11/X11PointerExtras.h"
#include "platform/x11/X11ScreenImages.h"
#include "platform/x11/X11TextPrompter.h"
#include "platform/x11/X11TouchpadSpeed.h"
#include "preferences/ConfigDicts/PVLConfigDicts.h"
#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesInstall.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/forms/PVLFormSheets.h"
#include "preferences/forms/PVLFormsInstall.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"
#include "preferences/settings/PVLLanguageRegion.h"
#include "preferences/settings/PVLSettingsInstall.h"
#include "preferences/usage/PVLUsageViewcontroller.h"
#include "presets/PVLMasterPresetSelection.h"
#include "presets/PVLTriggerRecordsCodec.h"
#include "presets/entry/PVLOpenFileService.h"
#include "presets/entry/PVLPresetEntryPoints.h"
#include "presets/sync/PVLSyncSwitch.h"
#include "scripting/PVLPluginHandler.h"
#include "scripting/PVLURLScheme.h"
#include "scripting/PVLWebServer.h"
#include "scripting/webview/PVLFloatingHTMLWindow.h"
#include "snapareas/HLVEdgeSnapInstall.h"
#include "snapareas/HLVSnapAreaInstall.h"
#include "touchbar/PVLTouchBarStartup.h"
#include "widgets/PVLWidgetEnvironment.h"
#include "windows/VXWindowManagerInstall.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFds[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFds[0], &c, 1);
}

// SIGTERM and SIGINT end the event loop through a socket pair, so the quit runs on the
// main thread like any other; no window can refuse it.
void installTerminationHandlers(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFds[1], &c, 1);
        PVLApplication::terminate();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // The command line first: --help, --version and a wrong option end here, before any
    // display, log, bus or other copy of the program is touched.
    const PVLCommandLine commandLine =
        PVLCommandLine::parse(PVLCommandLine::argumentsOf(argc, argv), QStringLiteral(PVL_VERSION));
    if (commandLine.outcome() != PVLCommandLine::Outcome::Run)
        return commandLine.printAndExitStatus();
    // The installed autostart entry starts every user's copy at login; it stays only for
    // those who switched "Launch Pivolan on Startup" on (their own login item, which has
    // the same name, starts it without this option).
    if (commandLine.autostart() && !PVLLoginItems::launchOnStartup())
        return 0;

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The floating web windows' engine shares its graphics contexts with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    QApplication::setOrganizationDomain("diduzuro.com");
    QApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminationHandlers(app);

    // The file logger comes first, so that everything after it is logged.
    app.finishLaunching();
    // The interface language chosen in the preferences takes effect from this start.
    PVLLanguageRegion::installTranslations(app);

    // Files opened with the program go to the copy that runs already, which stays.
    const QStringList openedFiles = PVLOpenFileService::filesFromArguments(app.arguments());
    if (!openedFiles.isEmpty() && PVLOpenFileService::handOverToRunningCopy(openedFiles))
        return 0;
    // So do "pvl" links.
    const QStringList openedURLs = PVLURLScheme::urlsFromArguments(app.arguments());
    if (!openedURLs.isEmpty() && PVLURLScheme::handOverURLsToRunningCopy(openedURLs))
        return 0;

    // Authorities that the environment adds for TLS (the forecast service, uploads).
    if (const int added = pvl::addCertificateAuthoritiesFromEnvironment())
        PVLLog("LAUNCH", "trusting %1 certificate authorities from SSL_CERT_FILE and SSL_CERT_DIR", added);

    // The real processes and power readings of this machine.
    pvl::SystemProcessTable processes;
    pvl::setProcessTable(&processes);
    pvl::SystemPowerSources powerSources;
    pvl::setPowerSources(&powerSources);

    // Distributed notifications reach other processes over the session bus when there
    // is one; otherwise they stay inside this process.
    std::unique_ptr<pvl::DBusDistributedCenter> distributedCenter;
    if (QDBusConnection::sessionBus().isConnected()) {
        distributedCenter = std::make_unique<pvl::DBusDistributedCenter>();
        if (distributedCenter->isConnected())
            pvl::DistributedNotificationCenter::setShared(distributedCenter.get());
        else
            distributedCenter.reset();
    }

    // Sleep, wake and session switches as logind reports them; the desktop's
    // notifications; the batteries of wireless input devices.
    pvl::LogindSessionEvents sessionEvents;
    std::unique_ptr<pvl::DBusUserNotificationCenter> notifications;
    if (QDBusConnection::sessionBus().isConnected()) {
        notifications = std::make_unique<pvl::DBusUserNotificationCenter>();
        pvl::UserNotificationCenter::setDefaultCenter(notifications.get());
    }
    // The session's media players (MPRIS) for the now-playing widget and variables.
    std::unique_ptr<pvl::MprisNowPlayingSource> nowPlaying;
    if (QDBusConnection::sessionBus().isConnected()) {
        nowPlaying = std::make_unique<pvl::MprisNowPlayingSource>();
        pvl::setNowPlayingSource(nowPlaying.get());
    }
    pvl::SysfsPeripheralBatteries peripheralBatteries;
    pvl::setPeripheralBatteries(&peripheralBatteries);
    // The touchpads, read through evdev.
    pvl::EvdevMultitouchFramework multitouch;
    pvl::setMultitouchFramework(&multitouch);

    // The desktop's clipboard.
    pvl::QtPasteboard pasteboard;
    pvl::setGeneralPasteboard(&pasteboard);

    // The bus starts the runner services from the files written here.
    PVLInstallScriptRunnerServiceFiles();

    // The real desktop where an X display is reachable (an X11 session or XWayland);
    // without a screen the simulated desktop stays.
    std::unique_ptr<pvl::X11Connection> xConnection;
    std::unique_ptr<pvl::X11Desktop> x11Desktop;
    std::unique_ptr<pvl::X11Input> x11Input;
    std::unique_ptr<pvl::X11GrabSource> grabSource;
    pvl::X11Permissions x11Permissions;
    std::unique_ptr<pvl::X11PointerExtras> pointerExtras;
    std::unique_ptr<pvl::X11DisplayService> displayService;
    std::unique_ptr<pvl::X11KeyState> keyState;
    std::unique_ptr<pvl::X11ScreenImages> screenImages;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        xConnection = std::make_unique<pvl::X11Connection>();
        if (xConnection->isConnected()) {
            x11Desktop = std::make_unique<pvl::X11Desktop>(*xConnection);
            pvl::setDesktop(x11Desktop.get());
            // Events are posted through XTest and observed through XInput 2; keys and
            // characters translate through the server's keymap.
            x11Input = std::make_unique<pvl::X11Input>(*xConnection);
            pvl::setEventPoster(&x11Input->poster());
            pvl::setKeyTranslator(&x11Input->keymap());
            // Key presses in the program's own windows are known by their X key code.
            pvl::setNativeKeyEventReader(&pvl::X11KeyCodes::keyStrokeOfXKey);
            // Alerts that ask for a line of text.
            static pvl::X11TextPrompter textPrompter;
            pvl::setTextPrompter(&textPrompter);
            // The open panels of the choosers, with their accessory checkbox.
            static pvl::X11ChooserPanel chooserPanel;
            pvl::setChooserPanel(&chooserPanel);
            // The keys held now, for repeats that must end when their key is up.
            keyState = std::make_unique<pvl::X11KeyState>(*xConnection);
            pvl::setKeyState(keyState.get());
            pvl::setPermissions(&x11Permissions);
            pointerExtras = std::make_unique<pvl::X11PointerExtras>(*xConnection);
            pvl::setPointerSystem(pointerExtras.get());
            // The legacy window's trackpad speed goes to libinput touchpads.
            PVLTouchpadSpeed::setter() = [x = xConnection.get()](double acceleration) {
                return pvl::setX11TouchpadAccelSpeed(*x, PVLTouchpadSpeed::libinputSpeed(acceleration));
            };
            // The displays and their identification through RandR.
            displayService = std::make_unique<pvl::X11DisplayService>(*xConnection);
            pvl::setDisplayService(displayService.get());
            // The grabs through which the event taps may swallow input.
            // The pixels on screen, for screen captures.
            screenImages = std::make_unique<pvl::X11ScreenImages>(*xConnection);
            pvl::setScreenImages(screenImages.get());
            grabSource = std::make_unique<pvl::X11GrabSource>(pvl::eventTapChain(), xConnection->displayName());
            // The program's own keys and clicks pass its grabs unseen; a swallowed key
            // lets go of the keyboard before the program types.
            grabSource->setOwnEventTable(&x11Input->ownEvents());
            x11Input->poster().setGrabHooks(
                [g = grabSource.get()] { g->endSwallowedKey(); },
                [g = grabSource.get()](pvl::OwnEventTable::Kind kind, int detail, qint64 marker) {
                    g->expectOwnPress(kind, detail, marker);
                });
            // A grabbed wheel step the taps changed (a reversed scroll) is posted anew as
            // the program's own; other changed presses are posted as the button they became.
            grabSource->setChangedEventPoster([](const pvl::TapEvent& e) {
                pvl::SyntheticEvent out;
                out.marker = pvl::EventMarkers::kPointer;
                out.location = e.location();
                out.flags = e.flags();
                if (e.type() == pvl::TapEventType::ScrollWheel) {
                    out.type = pvl::SyntheticEvent::Type::ScrollWheel;
                    out.scrollY = int(e.integerValueField(pvl::TapEventField::ScrollWheelEventDeltaAxis1));
                    out.scrollX = int(e.integerValueField(pvl::TapEventField::ScrollWheelEventDeltaAxis2));
                } else {
                    out.type = e.type() == pvl::TapEventType::LeftMouseDown ? pvl::SyntheticEvent::Type::LeftMouseDown
                        : e.type() == pvl::TapEventType::RightMouseDown     ? pvl::SyntheticEvent::Type::RightMouseDown
                                                                            : pvl::SyntheticEvent::Type::OtherMouseDown;
                    out.button = int(e.integerValueField(pvl::TapEventField::MouseEventButtonNumber));
                    out.clickState = 1;
                }
                pvl::eventPoster().post(out);
            });
        }
    }
    // The system's views and session controls (the window manager's parts need the X
    // display), and the sound output of the session's pulse server (PipeWire's too).
    pvl::LinuxSystemServices systemServices(xConnection && xConnection->isConnected() ? xConnection.get() : nullptr);
    pvl::setSystemServices(&systemServices);
    // The trash, the session's lock, the display's power and application activation.
    pvl::LinuxSystemControls systemControls(xConnection && xConnection->isConnected() ? xConnection.get() : nullptr);
    pvl::setSystemControls(&systemControls);
    pvl::PulseAudioOutput audioOutput;
    pvl::setAudioOutput(&audioOutput);
    // Display brightness from the kernel's backlight devices (set through logind where
    // the files are not writable); the desktop's other screens are external.
    pvl::SysfsDisplayBrightness displayBrightness;
    pvl::setDisplayBrightness(&displayBrightness);
    // Without a screen nobody answers the program's questions.
    if (!x11Desktop)
        if (auto* sim = dynamic_cast<pvl::SimDesktop*>(&pvl::desktop()))
            sim->setUserCanAnswerAlerts(false);
    // The session's keychain (the Secret Service) when there is a bus.
    std::unique_ptr<pvl::SecretServiceKeychain> keychain;
    if (QDBusConnection::sessionBus().isConnected()) {
        keychain = std::make_unique<pvl::SecretServiceKeychain>();
        pvl::Keychain::setShared(keychain.get());
    }
    PVLLog("LAUNCH", "desktop: %1",
           x11Desktop ? QStringLiteral("X11 display %1").arg(xConnection->displayName())
                      : QStringLiteral("simulated (no X display)"));

    PVLLog("LAUNCH", "Pivolan started, pid %1, application support %2, session bus %3",
           QCoreApplication::applicationPid(), pvl::Paths::applicationSupportDirectory(), distributedCenter != nullptr);

    // The subsystems above the application core fill the delegate's engine slots here
    // (delegate.engineRegistry()) as they are linked in; the launch handler runs once the
    // event loop has started.
    PivolanAppDelegate delegate;
    PVLAppServices appServices(delegate);
    PVLInstallDispatchStartupEngines(delegate);
    PVLInstallWindowManager(delegate);
    PVLInstallEdgeSnapping(delegate);
    PVLInstallSnapAreas(delegate);
    PVLInstallTrackpadStartupEngine(delegate);
    PVLInstallMouseStartupEngine(delegate);
    PVLInstallKeyboardStartupEngine(delegate);
    PVLInstallActionEngine(delegate);
    // Screen captures for the screenshot actions, taken in-process.
    PVLScreencaptureServices screencapture;
    PVLSetScreencaptureService(&screencapture);
    PVLInstallClipboardManager(delegate);
    // Saving the pasteboard asks the context tracker which app is frontmost.
    pvl::Pasteboard::setFrontmostAppSource([&delegate] {
        PVLSwitchObserver* tracker = delegate.switchObserver();
        return tracker ? tracker->frontmostApp() : QString();
    });
    // MIDI through RtMidi, Bluetooth LE through Qt Bluetooth, the monitor's power through
    // DPMS; this system has no infrared receiver.
    pvl::UnavailableInfraredReader infraredReader;
    PVLDeviceBackends deviceBackends;
    deviceBackends.midi = [] { return std::make_unique<pvl::RtMidiInput>(); };
    deviceBackends.bluetooth = [] { return std::make_unique<pvl::QtBluetoothCentral>(); };
    deviceBackends.infraredReader = &infraredReader;
    std::unique_ptr<pvl::X11DisplayPower> displayPower;
    if (xConnection && xConnection->isConnected())
        displayPower = std::make_unique<pvl::X11DisplayPower>(*xConnection);
    deviceBackends.displayPower = displayPower.get();
    PVLInstallOtherInputDevices(delegate, deviceBackends);
    PVLInstallTriggerRecords();
    PVLInstallSync(delegate);
    PVLInstallMasterPresetSelection(delegate);
    PVLInstallPresetEntryPoints(delegate);
    // The Touch Bar as an on-screen strip, which the user switches on from the menu.
    PVLInstallTouchBar(delegate);
    // Calendars and reminders: the iCalendar files of the vdir folder the user chose.
    pvl::VdirCalendarStore calendarStore(
        pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLCalendarFolder")));
    calendarStore.setLogHandler([](const QString& line) { PVLLog("CAL", "%1", line); });
    pvl::setCalendarStore(&calendarStore);
    // The bar's widgets (script, date and time) in its widget factory.
    PVLInstallWidgets(delegate);
    PVLInstallScripting(delegate);
    PVLInstallFloatingWebWindows();
    // The preferences window; its key fields read the X server's key codes and modifiers.
    PVLInstallPreferences(delegate);
    // The settings window and what its pages change.
    PVLInstallSettings(delegate);
    // The legacy preferences window, opened from the status menu.
    PVLInstallLegacyPreferences(delegate);
    PVLLegacyWebEngineView::install();
    // The legacy window prints through the print dialog.
    PVLLegacyPrintJob::install();
    PVLUsageViewcontroller::registerInterface();
    // The trigger rows show a plug-in item's icon from the loaded plug-in bundles.
    PVLTriggerCellView::setPluginIconProvider([&delegate](const QString& identifier) {
        auto* handler = dynamic_cast<PVLPluginHandler*>(delegate.pluginHandler());
        return handler ? handler->pluginBundles().value(identifier).pluginIcon : QImage();
    });
    // The form engine: each window's form service and the form descriptions it shows.
    PVLRegisterConfigDicts();
    // The Touch Bar form shows a plug-in item's own settings as its bundle describes them.
    PVLTouchBarFormParts::shared().pluginFields = [&delegate](const QString& identifier) {
        auto* handler = dynamic_cast<PVLPluginHandler*>(delegate.pluginHandler());
        return PVLFormConfigTouchBar::pluginFormItemFromDescription(
            handler ? handler->configurationFormItems(identifier) : QVariantMap());
    };
    PVLFormSheets::shared().registerSheet(QStringLiteral("PVLScreencaptureConfig"),
                                          [](Gesture* gesture) { return new PVLScreencaptureConfig(gesture); });
    PVLRegisterFormInterfaces();
    PVLPreferencesEnvironment::shared().makeFormService = [] { return std::make_unique<PVLWindowFormServiceBridge>(); };
    PVLOpenFileService openFileService;
    openFileService.registerOnBus();
    QTimer::singleShot(0, &delegate, &PivolanAppDelegate::applicationDidFinishLaunching);
    QTimer::singleShot(0, &delegate, [openedFiles, openedURLs] {
        PVLOpenFileService::installOpenWithFiles();
        PVLOpenFileService::openAfterLaunch(openedFiles);
        for (const QString& url : openedURLs)
            PVLURLScheme::openURL(url);
    });

    const int status = app.exec();
    PVLLog("TERMINATE", "Pivolan quits");
    PVLWebServer::resetSharedInstance();
    PVLSetScreencaptureService(nullptr);
    pvl::setScreenImages(nullptr);
    pvl::DistributedNotificationCenter::setShared(nullptr);
    pvl::Keychain::setShared(nullptr);
    pvl::UserNotificationCenter::setDefaultCenter(nullptr);
    pvl::setNowPlayingSource(nullptr);
    pvl::setAudioOutput(nullptr);
    pvl::setDisplayBrightness(nullptr);
    pvl::setCalendarStore(nullptr);
    pvl::setSystemControls(nullptr);
    pvl::setSystemServices(nullptr);
    pvl::setPermissions(nullptr);
    pvl::setPointerSystem(nullptr);
    pvl::setDisplayService(nullptr);
    pvl::setDesktop(nullptr);
    pvl::setEventPoster(nullptr);
    if (x11Input)
        x11Input->poster().setGrabHooks({}, {});
    pvl::setKeyTranslator(nullptr);
    pvl::setKeyState(nullptr);
    pvl::Pasteboard::setFrontmostAppSource({});
    pvl::setGeneralPasteboard(nullptr);
    pvl::setPeripheralBatteries(nullptr);
    pvl::setMultitouchFramework(nullptr);
    pvl::setPowerSources(nullptr);
    pvl::setProcessTable(nullptr);
    return status;
}

#include "pivolan/PVLPlatformWiring.h"

#include "app/PVLLog.h"
#include "platform/audio/AudioOutput.h"
#include "platform/backlight/SysfsDisplayBrightness.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/evdev/EvdevMultitouch.h"
#include "platform/events/EventMarkers.h"
#include "platform/events/EventPoster.h"
#include "platform/events/QtKeyEvents.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/nowplaying/MprisNowPlayingSource.h"
#include "platform/power/PeripheralBatteries.h"
#include "platform/power/PowerSources.h"
#include "platform/power/SessionEvents.h"
#include "platform/process/ProcessTable.h"
#include "platform/pulse/PulseAudioOutput.h"
#include "platform/qtpasteboard/QtPasteboard.h"
#include "platform/secretservice/SecretServiceKeychain.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/LinuxSystemControls.h"
#include "platform/x11/LinuxSystemServices.h"
#include "platform/x11/X11ChooserPanel.h"
#include "platform/x11/X11Compositing.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11GestureInput.h"
#include "platform/x11/X11GrabSource.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11KeyState.h"
#include "platform/x11/X11Permissions.h"
#include "platform/x11/X11PointerExtras.h"
#include "platform/x11/X11ScreenImages.h"
#include "platform/x11/X11SelectionReader.h"
#include "platform/x11/X11TextPrompter.h"

#include <QDBusConnection>

namespace {

// A grabbed wheel step the taps changed (a reversed scroll) is posted anew as the
// program's own; other changed presses are posted as the button they became.
void postChangedGrabbedEvent(const pvl::TapEvent& e)
{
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
}

} // namespace

PVLPlatformBackends::PVLPlatformBackends(const QString& xDisplay)
{
    // The real processes and power readings of this machine.
    m_processes = std::make_unique<pvl::SystemProcessTable>();
    pvl::setProcessTable(m_processes.get());
    m_powerSources = std::make_unique<pvl::SystemPowerSources>();
    pvl::setPowerSources(m_powerSources.get());

    // Distributed notifications reach other processes over the session bus when there
    // is one; otherwise they stay inside this process.
    const bool sessionBus = QDBusConnection::sessionBus().isConnected();
    if (sessionBus) {
        m_distributedCenter = std::make_unique<pvl::DBusDistributedCenter>();
        if (m_distributedCenter->isConnected())
            pvl::DistributedNotificationCenter::setShared(m_distributedCenter.get());
        else
            m_distributedCenter.reset();
    }

    // Sleep, wake and session switches as logind reports them; the desktop's
    // notifications; the batteries of wireless input devices.
    m_sessionEvents = std::make_unique<pvl::LogindSessionEvents>();
    if (sessionBus) {
        m_notifications = std::make_unique<pvl::DBusUserNotificationCenter>();
        pvl::UserNotificationCenter::setDefaultCenter(m_notifications.get());
    }
    // The session's media players (MPRIS) for the now-playing widget and variables.
    if (sessionBus) {
        m_nowPlaying = std::make_unique<pvl::MprisNowPlayingSource>();
        pvl::setNowPlayingSource(m_nowPlaying.get());
    }
    m_peripheralBatteries = std::make_unique<pvl::SysfsPeripheralBatteries>();
    pvl::setPeripheralBatteries(m_peripheralBatteries.get());
    // The touchpads, read through evdev.
    m_multitouch = std::make_unique<pvl::EvdevMultitouchFramework>();
    pvl::setMultitouchFramework(m_multitouch.get());

    // The desktop's clipboard.
    m_pasteboard = std::make_unique<pvl::QtPasteboard>();
    pvl::setGeneralPasteboard(m_pasteboard.get());

    // The real desktop where an X display is reachable (an X11 session or XWayland);
    // without a screen the simulated desktop stays.
    m_x11Permissions = std::make_unique<pvl::X11Permissions>();
    if (!xDisplay.isEmpty()) {
        m_xConnection = std::make_unique<pvl::X11Connection>(xDisplay);
        if (m_xConnection->isConnected()) {
            m_x11Desktop = std::make_unique<pvl::X11Desktop>(*m_xConnection);
            pvl::setDesktop(m_x11Desktop.get());
            // Events are posted through XTest and observed through XInput 2; keys and
            // characters translate through the server's keymap.
            m_x11Input = std::make_unique<pvl::X11Input>(*m_xConnection);
            pvl::setEventPoster(&m_x11Input->poster());
            // Pointer moves no raw motion brings are polled while a tap wants them.
            m_x11Input->rawInput().setMotionWanted(
                [] { return pvl::eventTapChain().wants(pvl::TapEventType::MouseMoved); });
            pvl::setKeyTranslator(&m_x11Input->keymap());
            // Key presses in the program's own windows are known by their X key code.
            pvl::setNativeKeyEventReader(&pvl::X11KeyCodes::keyStrokeOfXKey);
            // Alerts that ask for a line of text.
            m_textPrompter = std::make_unique<pvl::X11TextPrompter>();
            pvl::setTextPrompter(m_textPrompter.get());
            // The open panels of the choosers, with their accessory checkbox.
            m_chooserPanel = std::make_unique<pvl::X11ChooserPanel>();
            pvl::setChooserPanel(m_chooserPanel.get());
            // The keys held now, for repeats that must end when their key is up.
            m_keyState = std::make_unique<pvl::X11KeyState>(*m_xConnection);
            pvl::setKeyState(m_keyState.get());
            pvl::setPermissions(m_x11Permissions.get());
            m_pointerExtras = std::make_unique<pvl::X11PointerExtras>(*m_xConnection);
            pvl::setPointerSystem(m_pointerExtras.get());
            // The displays and their identification through RandR.
            m_displayService = std::make_unique<pvl::X11DisplayService>(*m_xConnection);
            pvl::setDisplayService(m_displayService.get());
            // The pixels on screen, for screen captures.
            m_screenImages = std::make_unique<pvl::X11ScreenImages>(*m_xConnection);
            pvl::setScreenImages(m_screenImages.get());
            // Whether overlays may be translucent or must be shaped.
            m_compositing = std::make_unique<pvl::X11Compositing>(*m_xConnection);
            pvl::setCompositingProbe(m_compositing.get());
            // The grabs through which the event taps may swallow input.
            m_grabSource = std::make_unique<pvl::X11GrabSource>(pvl::eventTapChain(), m_xConnection->displayName());
            m_grabSource->setChangedEventPoster(&postChangedGrabbedEvent);
            // Secure input: another client holds the keyboard grabbed.
            m_x11Desktop->setKeyboardHolderProbe([g = m_grabSource.get()] { return g->keyboardHeldByAnotherClient(); });
            // The program's own keys and clicks pass its grabs unseen; a swallowed key
            // lets go of the keyboard before the program types.
            m_grabSource->setOwnEventTable(&m_x11Input->ownEvents());
            m_x11Input->poster().setGrabHooks(
                [g = m_grabSource.get()] { g->endSwallowedKey(); },
                [g = m_grabSource.get()](pvl::OwnEventTable::Kind kind, int detail, qint64 marker) {
                    g->expectOwnPress(kind, detail, marker);
                });
            // The touchpad's pinches and swipes where the server reports them.
            m_gestureInput = std::make_unique<pvl::X11GestureInput>(
                [](const pvl::TapEvent& e) {
                    pvl::TapEvent copy = e;
                    pvl::eventTapChain().deliver(copy);
                },
                m_xConnection->displayName());
            // Other clients' copies are read on a connection and a thread of their own:
            // the main thread does not wait for the app that owns a copy to answer.
            m_selectionReader = std::make_unique<pvl::X11SelectionReader>(m_xConnection->displayName());
            if (m_selectionReader->isConnected())
                pvl::QtPasteboard::setSelectionReader(
                    [r = m_selectionReader.get()](const QString& selection, auto pick, auto done) {
                        r->read(selection, std::move(pick), std::move(done));
                    });
        } else {
            m_xConnection.reset();
        }
    }
    // The system's views and session controls (the window manager's parts need the X
    // display), and the sound output of the session's pulse server (PipeWire's too).
    m_systemServices = std::make_unique<pvl::LinuxSystemServices>(x11());
    pvl::setSystemServices(m_systemServices.get());
    // The trash, the session's lock, the display's power and application activation.
    m_systemControls = std::make_unique<pvl::LinuxSystemControls>(x11());
    pvl::setSystemControls(m_systemControls.get());
    m_audioOutput = std::make_unique<pvl::PulseAudioOutput>();
    pvl::setAudioOutput(m_audioOutput.get());
    // Display brightness from the kernel's backlight devices (set through logind where
    // the files are not writable); the desktop's other screens are external.
    m_displayBrightness = std::make_unique<pvl::SysfsDisplayBrightness>();
    pvl::setDisplayBrightness(m_displayBrightness.get());
    // Without a screen nobody answers the program's questions.
    if (!m_x11Desktop)
        if (auto* sim = dynamic_cast<pvl::SimDesktop*>(&pvl::desktop()))
            sim->setUserCanAnswerAlerts(false);
    // The session's keychain (the Secret Service) when there is a bus.
    if (sessionBus) {
        m_keychain = std::make_unique<pvl::SecretServiceKeychain>();
        pvl::Keychain::setShared(m_keychain.get());
    }
    PVLLog("LAUNCH", "desktop: %1",
           m_x11Desktop ? QStringLiteral("X11 display %1").arg(m_xConnection->displayName())
                        : QStringLiteral("simulated (no X display)"));
}

PVLPlatformBackends::~PVLPlatformBackends()
{
    uninstall();
}

pvl::X11Connection* PVLPlatformBackends::x11() const
{
    return m_xConnection.get();
}

void PVLPlatformBackends::uninstall()
{
    if (m_x11Desktop)
        m_x11Desktop->setKeyboardHolderProbe({});
    pvl::setScreenImages(nullptr);
    pvl::setCompositingProbe(nullptr);
    pvl::DistributedNotificationCenter::setShared(nullptr);
    pvl::Keychain::setShared(nullptr);
    pvl::UserNotificationCenter::setDefaultCenter(nullptr);
    pvl::setNowPlayingSource(nullptr);
    pvl::setAudioOutput(nullptr);
    pvl::setDisplayBrightness(nullptr);
    pvl::setSystemControls(nullptr);
    pvl::setSystemServices(nullptr);
    pvl::setPermissions(nullptr);
    pvl::setPointerSystem(nullptr);
    pvl::setDisplayService(nullptr);
    pvl::setDesktop(nullptr);
    pvl::setEventPoster(nullptr);
    if (m_x11Input)
        m_x11Input->poster().setGrabHooks({}, {});
    pvl::setKeyTranslator(nullptr);
    pvl::setKeyState(nullptr);
    pvl::setGeneralPasteboard(nullptr);
    pvl::QtPasteboard::setSelectionReader({});
    pvl::setPeripheralBatteries(nullptr);
    pvl::setMultitouchFramework(nullptr);
    pvl::setPowerSources(nullptr);
    pvl::setProcessTable(nullptr);
}

#include "pivolan/PVLEvdevSiriRemoteButtons.h"
#include "pivolan/PVLPlatformWiring.h"
#include "pivolan/PVLWiring.h"

#include "actions/PVLActionsStartup.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "capture/PVLScreencaptureInstall.h"
#include "clipboard/PVLClipboardInstall.h"
#include "dispatch/PVLDispatchStartupEngines.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/devices/PVLDevicesStartup.h"
#include "input/devices/PVLWacomSupport.h"
#include "input/keyboard/PVLKeyboardStartupEngine.h"
#include "input/mouse/PVLMouseStartupEngine.h"
#include "input/trackpad/PVLTrackpadStartupEngine.h"
#include "model/PVLDatabaseMigrationAndMaintenance.h"
#include "platform/core/UserDefaults.h"
#include "platform/evdev/EvdevInfraredRemote.h"
#include "platform/evdev/EvdevMultitouch.h"
#include "platform/ical/VdirCalendarStore.h"
#include "platform/qtbluetooth/QtBluetoothCentral.h"
#include "platform/qtpasteboard/QtPasteboard.h"
#include "platform/rtmidi/RtMidiInput.h"
#include "platform/x11/X11DisplayPower.h"
#include "presets/PVLJSONImporter.h"
#include "presets/PVLMasterPresetSelection.h"
#include "presets/PVLTriggerRecordsCodec.h"
#include "presets/entry/PVLPresetEntryPoints.h"
#include "presets/sync/PVLSyncSwitch.h"
#include "scripting/PVLWebServer.h"
#include "scripting/command/PVLScriptingStartup.h"
#include "snapareas/HLVEdgeSnapInstall.h"
#include "snapareas/HLVSnapAreaInstall.h"
#include "touchbar/PVLTouchBarStartup.h"
#include "widgets/PVLWidgetEnvironment.h"
#include "windows/VXWindowManagerInstall.h"

PVLSubsystemParts::PVLSubsystemParts(PivolanAppDelegate& delegate) : inputLinks(delegate) { }
PVLSubsystemParts::~PVLSubsystemParts() = default;

std::unique_ptr<PVLSubsystemParts> PVLWireSubsystems(PivolanAppDelegate& delegate, PVLPlatformBackends& platform)
{
    auto parts = std::make_unique<PVLSubsystemParts>(delegate);
    PVLInstallDispatchStartupEngines(delegate);
    PVLInstallWindowManager(delegate);
    PVLLinkWindowManagerToTrackpad();
    PVLInstallEdgeSnapping(delegate);
    PVLInstallSnapAreas(delegate);
    PVLInstallTrackpadStartupEngine(delegate, parts->inputLinks);
    PVLInstallMouseStartupEngine(delegate, parts->inputLinks);
    PVLInstallKeyboardStartupEngine(delegate);
    PVLInstallActionEngine(delegate, parts->inputLinks);
    // Screen captures for the screenshot actions, taken in-process.
    parts->screencapture = std::make_unique<PVLScreencaptureServices>();
    PVLSetScreencaptureService(parts->screencapture.get());
    PVLInstallClipboardManager(delegate);
    // Saving the pasteboard asks the context tracker which app is frontmost.
    pvl::Pasteboard::setFrontmostAppSource([&delegate] {
        PVLSwitchObserver* tracker = delegate.switchObserver();
        return tracker ? tracker->frontmostApp() : QString();
    });
    // MIDI through RtMidi, Bluetooth LE through Qt Bluetooth, the monitor's power through
    // DPMS; infrared receivers and the touch surfaces of tablets through evdev.
    parts->infraredReader = std::make_unique<pvl::EvdevInfraredRemote>();
    parts->tablets =
        std::make_unique<pvl::EvdevMultitouchFramework>(pvl::EvdevMultitouchFramework::Surfaces::TabletTouch);
    PVLDeviceBackends deviceBackends;
    deviceBackends.tablets = parts->tablets.get();
    deviceBackends.midi = [] { return std::make_unique<pvl::RtMidiInput>(); };
    deviceBackends.bluetooth = [] { return std::make_unique<pvl::QtBluetoothCentral>(); };
    deviceBackends.infraredReader = parts->infraredReader.get();
    // The Siri Remote's buttons through evdev, as the infrared receiver's.
    deviceBackends.siriRemoteButtons = [] { return std::make_unique<PVLEvdevSiriRemoteButtons>(); };
    if (pvl::X11Connection* x11 = platform.x11())
        parts->displayPower = std::make_unique<pvl::X11DisplayPower>(*x11);
    deviceBackends.displayPower = parts->displayPower.get();
    PVLInstallOtherInputDevices(delegate, deviceBackends, parts->inputLinks);
    PVLInstallTriggerRecords();
    PVLInstallSync(delegate);
    PVLInstallMasterPresetSelection(delegate);
    PVLInstallPresetEntryPoints(delegate);
    // A preset file that is no old preset store (the preset list's import, which the
    // user confirmed) is read as a preset file, and a bad one ends in the importer's
    // error alert.
    PVLDatabaseMigrationAndMaintenance::setPresetFileImporter([](const QString& path) {
        PVLJSONImporter importer;
        importer.setImportConfirmedByUser(true);
        importer.importJSON(path);
    });
    // The Touch Bar as an on-screen strip, which the user switches on from the menu.
    PVLInstallTouchBar(delegate);
    // Calendars and reminders: the iCalendar files of the vdir folder the user chose.
    parts->calendarStore = std::make_unique<pvl::VdirCalendarStore>(
        pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLCalendarFolder")));
    parts->calendarStore->setLogHandler([](const QString& line) { PVLLog("CAL", "%1", line); });
    pvl::setCalendarStore(parts->calendarStore.get());
    // The bar's widgets (script, date and time) in its widget factory.
    PVLInstallWidgets(delegate);
    PVLInstallScripting(delegate);
    return parts;
}

void PVLUnwireSubsystems()
{
    PVLDatabaseMigrationAndMaintenance::setPresetFileImporter({});
    PVLWebServer::resetSharedInstance();
    PVLSetScreencaptureService(nullptr);
    pvl::setCalendarStore(nullptr);
    pvl::Pasteboard::setFrontmostAppSource({});
    // The tablet layer goes with the subsystems' parts.
    PVLWacomSupport::shared().stopWacom();
    PVLWacomSupport::shared().setNeighbours({});
}

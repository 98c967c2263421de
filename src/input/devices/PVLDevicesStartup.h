#pragma once

#include <functional>
#include <memory>

class PivolanAppDelegate;
class PVLTouchInputLinks;
class PVLSiriRemoteHIDManager;

namespace pvl {
class BluetoothCentral;
class DisplayPower;
class InfraredRemoteReader;
class MidiInput;
class MultitouchFramework;
} // namespace pvl

// The back ends the other input devices use; the executable passes the real ones, tests
// simulated ones. A missing factory or reader means the facility is absent.
struct PVLDeviceBackends
{
    std::function<std::unique_ptr<pvl::MidiInput>()> midi;
    std::function<std::unique_ptr<pvl::BluetoothCentral>()> bluetooth;
    pvl::InfraredRemoteReader* infraredReader = nullptr; // not owned, outlives the program run
    pvl::DisplayPower* displayPower = nullptr; // not owned
    pvl::MultitouchFramework* tablets = nullptr; // not owned, outlives the program run
    // The Siri Remote's button manager (empty: none on this system).
    std::function<std::unique_ptr<PVLSiriRemoteHIDManager>()> siriRemoteButtons;
};

// Installs MIDI, Bluetooth proximity, the infrared remote and tablet support in the
// program: the context tracker's startMidiCenter makes the MIDI centre (once); the
// start-up's bluetoothScanner slot makes the scanner; the launch's plug-in step and the
// tracker start and stop the infrared remote; the trackpad input's tablet start hands
// the tablets' touch surfaces to its pipeline. The Magic Mouse and Siri Remote reach the
// parts above the trackpad input through `touchLinks`, which outlive the delegate's
// engines. Call after the action engine's installation.
void PVLInstallOtherInputDevices(PivolanAppDelegate& delegate, PVLDeviceBackends backends,
                                 PVLTouchInputLinks& touchLinks);

#pragma once

#include "pivolan/PVLInputLinks.h"

#include <memory>

// The composition root's wiring, one function per group of subsystems; PVLComposition
// calls them in this order.

class PivolanAppDelegate;
class PVLPlatformBackends;
class PVLScreencaptureServices;
namespace pvl {
class InfraredRemoteReader;
class MultitouchFramework;
class VdirCalendarStore;
class X11DisplayPower;
} // namespace pvl

// What the subsystems' wiring makes and the program keeps until it ends.
struct PVLSubsystemParts
{
    explicit PVLSubsystemParts(PivolanAppDelegate& delegate);
    ~PVLSubsystemParts();
    // The action engine's and the touch input's links to the mouse input above them.
    PVLProgramInputLinks inputLinks;
    std::unique_ptr<PVLScreencaptureServices> screencapture;
    std::unique_ptr<pvl::InfraredRemoteReader> infraredReader;
    // The touch surfaces of tablets.
    std::unique_ptr<pvl::MultitouchFramework> tablets;
    std::unique_ptr<pvl::X11DisplayPower> displayPower;
    std::unique_ptr<pvl::VdirCalendarStore> calendarStore;
};

// The action engine, dispatch, windows, input, devices, presets, Touch Bar, widgets and
// scripting: their engine slots, neighbours and environments.
std::unique_ptr<PVLSubsystemParts> PVLWireSubsystems(PivolanAppDelegate& delegate, PVLPlatformBackends& platform);

// The window manager's view of the legacy window's frame.
void PVLWireLegacyWindowFrame();

// The preferences windows, the settings window and the form engine.
void PVLWirePreferences(PivolanAppDelegate& delegate, PVLPlatformBackends& platform);

// Takes back what the subsystems' wiring installed in process-wide places.
void PVLUnwireSubsystems();

#pragma once

#include <QString>

#include <memory>

class PivolanAppDelegate;
class PVLAppServices;
class PVLPlatformBackends;
struct PVLSubsystemParts;

// The running program: the real platform back ends, the application delegate and every
// subsystem linked into it. main() makes one after the application object and the log,
// the composition test makes the same on a private X server. Destroying it ends the
// delegate and its engines first, then the parts they used, and takes the platform
// facilities back to their defaults last.
class PVLComposition
{
public:
    // xDisplay: the X display whose real desktop the program uses (programXDisplay() for
    // the program); empty, the simulated desktop.
    explicit PVLComposition(const QString& xDisplay);
    ~PVLComposition();
    // The program's display: $DISPLAY, unless the application runs without a screen.
    static QString programXDisplay();
    PVLComposition(const PVLComposition&) = delete;
    PVLComposition& operator=(const PVLComposition&) = delete;

    PivolanAppDelegate& delegate() { return *m_delegate; }
    PVLPlatformBackends& platform() { return *m_platform; }

private:
    std::unique_ptr<PVLPlatformBackends> m_platform;
    std::unique_ptr<PivolanAppDelegate> m_delegate;
    std::unique_ptr<PVLAppServices> m_appServices;
    std::unique_ptr<PVLSubsystemParts> m_subsystems;
};

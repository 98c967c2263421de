#pragma once

#include <QString>

#include <memory>

namespace pvl {
class DBusDistributedCenter;
class DBusUserNotificationCenter;
class EvdevMultitouchFramework;
class LinuxSystemControls;
class LinuxSystemServices;
class LogindSessionEvents;
class MprisNowPlayingSource;
class PulseAudioOutput;
class QtPasteboard;
class SecretServiceKeychain;
class SysfsDisplayBrightness;
class SysfsPeripheralBatteries;
class SystemPowerSources;
class SystemProcessTable;
class X11ChooserPanel;
class X11Connection;
class X11Desktop;
class X11DisplayService;
class X11GrabSource;
class X11GestureInput;
class X11Input;
class X11KeyState;
class X11Permissions;
class X11PointerExtras;
class X11ScreenImages;
class X11SelectionReader;
class X11Compositing;
class X11TextPrompter;
} // namespace pvl

// The real back ends of this machine behind the platform's facilities: processes, power,
// the session bus's services, the touchpads, the clipboard and, where an X display is
// reachable, the desktop, input, displays and screen. Constructing installs them;
// uninstall() puts the facilities back to their defaults before anything is destroyed.
class PVLPlatformBackends
{
public:
    // xDisplay names the X display whose real desktop the program uses; empty, the
    // simulated desktop stays.
    explicit PVLPlatformBackends(const QString& xDisplay);
    ~PVLPlatformBackends();
    PVLPlatformBackends(const PVLPlatformBackends&) = delete;
    PVLPlatformBackends& operator=(const PVLPlatformBackends&) = delete;

    void uninstall();

    // The X display's connection when the program runs on one, else null.
    pvl::X11Connection* x11() const;
    bool hasDistributedCenter() const { return m_distributedCenter != nullptr; }

private:
    std::unique_ptr<pvl::SystemProcessTable> m_processes;
    std::unique_ptr<pvl::SystemPowerSources> m_powerSources;
    std::unique_ptr<pvl::DBusDistributedCenter> m_distributedCenter;
    std::unique_ptr<pvl::LogindSessionEvents> m_sessionEvents;
    std::unique_ptr<pvl::DBusUserNotificationCenter> m_notifications;
    std::unique_ptr<pvl::MprisNowPlayingSource> m_nowPlaying;
    std::unique_ptr<pvl::SysfsPeripheralBatteries> m_peripheralBatteries;
    std::unique_ptr<pvl::EvdevMultitouchFramework> m_multitouch;
    std::unique_ptr<pvl::QtPasteboard> m_pasteboard;
    std::unique_ptr<pvl::X11Connection> m_xConnection;
    std::unique_ptr<pvl::X11SelectionReader> m_selectionReader;
    std::unique_ptr<pvl::X11Desktop> m_x11Desktop;
    std::unique_ptr<pvl::X11Input> m_x11Input;
    std::unique_ptr<pvl::X11TextPrompter> m_textPrompter;
    std::unique_ptr<pvl::X11ChooserPanel> m_chooserPanel;
    std::unique_ptr<pvl::X11GrabSource> m_grabSource;
    std::unique_ptr<pvl::X11GestureInput> m_gestureInput;
    std::unique_ptr<pvl::X11Permissions> m_x11Permissions;
    std::unique_ptr<pvl::X11PointerExtras> m_pointerExtras;
    std::unique_ptr<pvl::X11DisplayService> m_displayService;
    std::unique_ptr<pvl::X11KeyState> m_keyState;
    std::unique_ptr<pvl::X11ScreenImages> m_screenImages;
    std::unique_ptr<pvl::X11Compositing> m_compositing;
    std::unique_ptr<pvl::LinuxSystemServices> m_systemServices;
    std::unique_ptr<pvl::LinuxSystemControls> m_systemControls;
    std::unique_ptr<pvl::PulseAudioOutput> m_audioOutput;
    std::unique_ptr<pvl::SysfsDisplayBrightness> m_displayBrightness;
    std::unique_ptr<pvl::SecretServiceKeychain> m_keychain;
};

#pragma once

#include "platform/desktop/SystemServices.h"

#include <QDBusConnection>

#include <optional>

namespace pvl {

class X11Connection;

// The system services of a Linux desktop session:
// - the desktop overview is the window manager's showing-desktop mode
//   (_NET_SHOWING_DESKTOP); adding a workspace raises _NET_NUMBER_OF_DESKTOPS; the
//   overview of every window and the one of the front application's windows are the
//   running desktop's own where it offers them on the session bus: KWin's shortcuts
//   ("Overview", else "ExposeAll"; "ExposeClass") invoked through kglobalaccel, GNOME
//   Shell's OverviewActive property and its ShowApplications; the other overviews do
//   not exist;
// - the keyboard settings are the desktop's own settings program at its keyboard page
//   (KDE's systemsettings, GNOME's control center), found on the PATH;
// - sleep is systemd-logind's Suspend on the system bus, log-out ends the program's own
//   logind session (the session of its process), the screen saver is started with
//   org.freedesktop.ScreenSaver's SetActive on the session bus, or the X server's own
//   (ForceScreenSaver) where no such service runs; the login window is the
//   display manager's greeter of the session's seat (XDG_SEAT_PATH), where the display
//   manager offers one.
// Without an X connection (null) the window manager's parts answer false.
class LinuxSystemServices : public SystemServices
{
public:
    static constexpr const char* kLogindService = "org.freedesktop.login1";
    static constexpr const char* kLogindPath = "/org/freedesktop/login1";
    static constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
    static constexpr const char* kLogindSession = "org.freedesktop.login1.Session";
    static constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";
    // The notification server; Inhibit/UnInhibit is the extension of the servers that
    // can hold notifications back.
    static constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
    static constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
    static constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
    // KWin's global shortcuts and GNOME Shell.
    static constexpr const char* kGlobalAccelService = "org.kde.kglobalaccel";
    static constexpr const char* kKWinShortcutsPath = "/component/kwin";
    static constexpr const char* kGlobalAccelComponent = "org.kde.kglobalaccel.Component";
    static constexpr const char* kShellService = "org.gnome.Shell";
    static constexpr const char* kShellPath = "/org/gnome/Shell";
    static constexpr const char* kShellInterface = "org.gnome.Shell";

    LinuxSystemServices(X11Connection* x, const QDBusConnection& systemBus = QDBusConnection::systemBus(),
                        const QDBusConnection& sessionBus = QDBusConnection::sessionBus());

    bool toggleOverview(Overview overview) override;
    bool addDesktop() override;
    bool suspend() override;
    bool logOut() override;
    bool startScreenSaver() override;
    bool toggleDoNotDisturb() override;
    bool switchToLoginScreen() override;
    bool openKeyboardSettings() override;

private:
    void sendToRoot(const char* type, quint32 value);
    bool isOnSessionBus(const char* service) const;
    // The overview through KWin's shortcuts, else GNOME Shell's; false when neither runs
    // or neither has it.
    bool toggleKWinOverview(Overview overview);
    bool toggleShellOverview(Overview overview);

    X11Connection* m_x;
    QDBusConnection m_system;
    QDBusConnection m_session;
    // The missing screen-saver service is logged once.
    bool m_toldNoScreenSaverService = false;
    // The notification server's cookie while the program holds notifications back.
    std::optional<quint32> m_inhibition;
};

} // namespace pvl

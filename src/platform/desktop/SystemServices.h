#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace pvl {

// The system's own views and session controls that the system actions use: the full-
// screen overviews (each a toggle on the system's side), adding a workspace, sleep, log-
// out, the screen saver and the pointer's size. A facility the system lacks answers
// false (or nothing) and the caller logs that it is not available.
class SystemServices
{
public:
    enum class Overview
    {
        MissionControl, // every window of every application
        ApplicationWindows, // the windows of the front application
        Desktop, // the windows moved aside to show the desktop
        Spaces, // the workspaces
        Launchpad, // the application launcher
        Dashboard, // the widget layer
    };

    virtual ~SystemServices() = default;

    // Opens the overview, or closes it when it is open; false when the system has none.
    virtual bool toggleOverview(Overview overview) = 0;
    // Adds a workspace after the last one; false when it could not.
    virtual bool addDesktop() = 0;
    // Puts the machine to sleep / ends the program's login session / starts the screen
    // saver; false when the system refused or did not answer.
    virtual bool suspend() = 0;
    virtual bool logOut() = 0;
    virtual bool startScreenSaver() = 0;
    // Holds back the desktop's notifications, or lets them through again when the
    // program holds them back; false when the notification server cannot.
    virtual bool toggleDoNotDisturb() = 0;
    // Shows the login window while this session stays as it is.
    virtual bool switchToLoginScreen() { return false; }
    // Opens the desktop's own keyboard settings; false where the desktop has none.
    virtual bool openKeyboardSettings() { return false; }
    // The pointer's scale (1 = normal); nothing / false where it cannot be changed.
    virtual std::optional<double> cursorScale() const { return std::nullopt; }
    virtual bool setCursorScale(double) { return false; }

    static const char* overviewName(Overview overview);
};

// The services the program uses (never null: one without any of them until the
// application installs another); tests install their own.
SystemServices& systemServices();
void setSystemServices(SystemServices* services);

// Services that do what they are asked and record it ("overview Desktop", "addDesktop",
// "suspend", "cursorScale 3.5", ...); tests switch single answers off.
class SimSystemServices : public SystemServices
{
public:
    bool toggleOverview(Overview overview) override;
    bool addDesktop() override;
    bool suspend() override;
    bool logOut() override;
    bool startScreenSaver() override;
    bool toggleDoNotDisturb() override;
    bool switchToLoginScreen() override;
    bool openKeyboardSettings() override;
    std::optional<double> cursorScale() const override;
    bool setCursorScale(double scale) override;

    QStringList takeCalls();
    // false: every call answers false (and is still recorded).
    void setAvailable(bool available);
    // Calls that begin with one of these answer false ("overview Spaces", "addDesktop").
    void setUnavailable(const QStringList& calls);

private:
    bool record(const QString& call);
    mutable std::mutex m_mutex;
    QStringList m_calls;
    bool m_available = true;
    QStringList m_unavailable;
    double m_scale = 1;
};

} // namespace pvl

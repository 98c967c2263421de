#pragma once

#include <QString>

namespace pvl {

// The settings pages where the user grants the program's permissions.
enum class PermissionPane
{
    Accessibility,
    ScreenRecording
};

// The desktop's privacy permissions the program needs: accessibility (controlling other
// applications), screen recording, and input monitoring (posting and listening to input
// events). Checks never prompt the user; the request calls may.
class Permissions
{
public:
    // The distributed notification the desktop posts, with this name as its object,
    // whenever the accessibility permission of a process changes.
    static constexpr const char* kAccessibilityChangedNotification = "com.apple.accessibility.api";

    virtual ~Permissions() = default;

    // Whether this process is trusted for accessibility (asks nothing).
    virtual bool isProcessTrusted() const = 0;
    // The older desktop-wide switch that grants accessibility to every process.
    virtual bool isAccessibilityApiEnabled() const = 0;
    // Turns the desktop-wide switch on; false when that failed.
    virtual bool enableAccessibilityApi() = 0;

    // Whether the program may record the screen.
    virtual bool canRecordScreen() const = 0;
    // Makes the desktop register the program for screen recording and ask the user.
    virtual void registerForScreenRecording() = 0;

    // Input monitoring. The checks ask nothing; the requests ask the user once and then
    // answer with the decision.
    virtual bool checkPostEventAccess() const = 0;
    virtual bool checkListenEventAccess() const = 0;
    virtual bool requestPostEventAccess() = 0;
    virtual bool requestListenEventAccess() = 0;

    // Opens the desktop's settings at that page; false when it could not be opened.
    virtual bool openSettings(PermissionPane pane) = 0;
    // What the user does on this system to grant input monitoring, where that is not a
    // settings page; empty otherwise.
    virtual QString inputMonitoringInstructions() const { return {}; }

    // Whether every program may control other applications and read the screen without
    // a grant, so that there are no permission pages to go through.
    virtual bool grantsControlWithoutAsking() const { return false; }
    // The accessibility bus through which other applications show their controls (window
    // titles, text fields, menus): whether the desktop has it switched on (true where the
    // desktop has no such switch), and switching it on (false when that failed).
    virtual bool isAccessibilityBusEnabled() const { return true; }
    virtual bool enableAccessibilityBus() { return true; }
};

// The permissions the program uses (never null: a simulated set until the application
// installs another); tests install their own.
Permissions& permissions();
void setPermissions(Permissions* p);

} // namespace pvl

#pragma once

#include "input/mouse/PVLMouseNeighbours.h"
#include "input/mouse/PVLWindowMovingNeighbours.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/TapEvent.h"

#include <QString>

// What the mouse event handler asks of the subsystems around it: the application
// delegate, the context tracker, the dispatcher and action engine, the keyboard
// shortcut handler and the trackpad input. The permission, alert, notification and idle
// calls default to the program's platform layer; every other call has a neutral default,
// so a test overrides only what it watches. Calls marked "any thread" may come from the
// trackpad's contact-frame thread; all others come on the main thread.
class PVLEventHandlerEnvironment : public PVLMouseNeighbours, public PVLWindowMovingNeighbours
{
public:
    virtual ~PVLEventHandlerEnvironment() = default;

    // ---- permissions
    virtual bool processTrusted() const;
    // The older desktop-wide accessibility switch.
    virtual bool accessibilityApiEnabled() const;

    // ---- context tracker (any thread)
    virtual QString frontmostApp() const { return {}; }
    virtual bool monitorMouseMovementForApp(const QString&) const { return false; }
    virtual bool isTPPinchingOrRotatingUsed() const { return false; }

    // ---- application delegate
    // The snap-area centre exists.
    virtual bool hasSnapAreaController() const { return false; }
    // Quits and relaunches the program.
    virtual void restartApp() { }
    // Ends the process at once with this status (after the settings are on disk).
    virtual void endProcess(int /*status*/) { }
    virtual void setCurrentlyRecordingShortcut(bool) { }
    // Absolute time (seconds since 2001).
    virtual void setLastShortcutRecordingTime(double) { }
    // Hands an input event to the program's own windows.
    virtual void sendEventToApplication(const pvl::TapEvent&) { }
    virtual void deliverUserNotification(const pvl::UserNotification& notification);
    virtual pvl::AlertResponse runModalAlert(const pvl::AlertRequest& alert);
    // Seconds since the last input event of any kind on the desktop.
    virtual double secondsSinceLastInputEvent() const;

    // ---- dispatcher and action engine
    // Posts a synthetic left mouse up at the pointer.
    virtual void leftMouseUp() { }
    virtual void resetPinch() { }

    // ---- keyboard shortcut handler
    virtual void keyboardReenableAll() { }
    virtual void keyboardDisable(bool) { }

    // ---- trackpad input
    virtual void setCmdTab(bool) { }
};

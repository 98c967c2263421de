#pragma once

#include "input/mouse/PVLEventHandlerLinks.h"
#include "input/mouse/PVLMouseNeighbours.h"
#include "input/mouse/PVLWindowMovingNeighbours.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/TapEvent.h"

#include <QString>

// What the mouse event handler asks of the subsystems around it: the application
// delegate, the context tracker, the dispatcher and action engine, the keyboard
// shortcut handler and the trackpad input, and through PVLEventHandlerLinks the parts
// built above the mouse input. Every operation is the implementer's to answer. Calls
// marked "any thread" may come from the trackpad's contact-frame thread; all others come
// on the main thread.
class PVLEventHandlerEnvironment : public PVLMouseNeighbours,
                                   public PVLWindowMovingNeighbours,
                                   public PVLEventHandlerLinks
{
public:
    virtual ~PVLEventHandlerEnvironment() = default;

    // ---- permissions
    virtual bool processTrusted() const = 0;
    // The older desktop-wide accessibility switch.
    virtual bool accessibilityApiEnabled() const = 0;

    // ---- context tracker (any thread)
    virtual QString frontmostApp() const = 0;
    virtual bool monitorMouseMovementForApp(const QString&) const = 0;
    virtual bool isTPPinchingOrRotatingUsed() const = 0;

    // ---- application delegate
    // The snap-area centre exists.
    virtual bool hasSnapAreaController() const = 0;
    // Quits and relaunches the program.
    virtual void restartApp() = 0;
    // Ends the process at once with this status (after the settings are on disk).
    virtual void endProcess(int /*status*/) = 0;
    virtual void setCurrentlyRecordingShortcut(bool) = 0;
    // Absolute time (seconds since 2001).
    virtual void setLastShortcutRecordingTime(double) = 0;
    // Hands an input event to the program's own windows.
    virtual void sendEventToApplication(const pvl::TapEvent&) = 0;
    virtual void deliverUserNotification(const pvl::UserNotification& notification) = 0;
    virtual pvl::AlertResponse runModalAlert(const pvl::AlertRequest& alert) = 0;
    // Seconds since the last input event of any kind on the desktop.
    virtual double secondsSinceLastInputEvent() const = 0;

    // ---- dispatcher and action engine
    // Posts a synthetic left mouse up at the pointer.
    virtual void leftMouseUp() = 0;
    virtual void resetPinch() = 0;

    // ---- keyboard shortcut handler
    virtual void keyboardReenableAll() = 0;
    virtual void keyboardDisable(bool) = 0;

    // ---- trackpad input
    virtual void setCmdTab(bool) = 0;
};

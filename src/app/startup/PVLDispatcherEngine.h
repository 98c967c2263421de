#pragma once

#include "app/startup/PVLEngine.h"

// What start-up asks of the shared trigger dispatcher (PVLShortcutter) and of its action
// engine (`perform`). The dispatcher is created at the early set-up, before any other
// engine.
class PVLDispatcherEngine : public PVLEngine
{
public:
    // Starts the applications of the start-up triggers.
    virtual void launchStartupApps() = 0;
    // Runs the triggers of this type for the current context.
    virtual void performShortcutOrActionForGestureID(qint64 gestureId) = 0;
    // Whether an active trigger of this type exists.
    virtual bool checkIfGestureIsUsed(qint64 gestureId) const = 0;

    // ---- the action engine
    virtual void resetPinch() = 0;
    // Reads the system's trackpad settings.
    virtual void getTrackpadSettings() = 0;
    virtual void uninstallProcessPriorityHelper() = 0;
    virtual void installProcessPriorityHelper() = 0;
};

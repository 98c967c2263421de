#pragma once

#include "app/startup/PVLEngine.h"
#include "model/lifecycle/PVLStoreEngines.h"

#include <QString>

// What start-up and the application core ask of the context tracker
// (PVLSwitchObserver); its description ends the launch log. It is also the context
// refresh the store's save and store switch call.
class PVLContextTrackerEngine : public PVLEngine, public PVLContextRefresh
{
public:
    // Whether a trigger uses the clipboard manager.
    virtual bool clipboardManagerUsed() const = 0;

    // The frontmost app's bundle identifier and name.
    virtual QString frontmostApp() const = 0;
    virtual QString frontmostAppName() const = 0;
    // Whether the program is off for the frontmost app, and off for all apps, as the
    // stored switches of the last app change said.
    virtual bool pvlDisabled() const = 0;
    virtual bool pvlDisabledGlobally() const = 0;
    // YES: the next app change that is not to the login window restarts the program
    // (set by the sleep handling).
    virtual void setRestartAfterAppChange(bool restart) = 0;
    // Watches for the login window to go away after a wake to it.
    virtual void startLoginWindowTimer() = 0;
};

#pragma once

#include "app/startup/PVLEngine.h"
#include "model/lifecycle/PVLStoreEngines.h"

// What start-up and the application core ask of the Touch Bar controller
// (PVLTouchBarCenter); it is also the Touch Bar refresh of the store's save.
class PVLTouchBarEngine : public PVLEngine, public PVLTouchBarRefresh
{
public:
    virtual bool forcedHidden() const = 0;
    virtual bool currentlyVisible() const = 0;
    virtual void forceShowAfterSleep(bool show) = 0;
    // Hides the Touch Bar (disabling the program).
    virtual void dismissTouchBar() = 0;
    // Removes the program's icon from the control strip (at quit).
    virtual void removeControlStripIcon() = 0;
    // Shows the program's Touch Bar when it is hidden and hides it when it shows (the
    // user's toggle, remembered).
    virtual void toggleTouchBar() = 0;
    // Forgets what was built for the item of that trigger (by its uniqueIdentifier), so
    // that the next build makes it afresh from the store.
    virtual void updateTouchBarItemWithUUID(const QString& uuid) = 0;
};

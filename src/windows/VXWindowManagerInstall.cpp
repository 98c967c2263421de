#include "windows/VXWindowManagerInstall.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLSwitchObserver.h"
#include "windows/VXMacWinHandler.h"

#include <memory>

void PVLInstallWindowManager(PivolanAppDelegate& delegate)
{
    VXWindowNeighbours n;
    PivolanAppDelegate* d = &delegate;
    n.currentAppSnapSizes = [d] {
        const PVLSwitchObserver* tracker = d->switchObserver();
        return tracker ? VXAppSnapSizes::fromHLVApp(tracker->currentHLVApplication()) : VXAppSnapSizes{};
    };
    n.checkUbar = [d] { return d->switchObserver() && d->switchObserver()->checkUbar(); };
    n.frontmostApp = [d] { return d->switchObserver() ? d->switchObserver()->frontmostApp() : QString(); };
    n.showAccessibilityConfiguration = [d] { d->showAccessibilityConfiguration(); };
    n.runningOnCatalina = delegate.runningOnCatalina();
    n.runningOnMavericks = delegate.runningOnMavericks();

    // Lives as long as the program; made on the main thread before the launch.
    static std::unique_ptr<VXMacWinHandler> handler;
    handler = std::make_unique<VXMacWinHandler>(std::move(n));
    VXMacWinHandler::setSharedInstance(handler.get());
    delegate.engineRegistry().services.saveWindowList = [] {
        if (VXMacWinHandler* h = VXMacWinHandler::sharedInstance())
            h->saveWindowList();
    };
}

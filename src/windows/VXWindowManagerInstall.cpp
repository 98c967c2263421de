#include "windows/VXWindowManagerInstall.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXOverviewMenu.h"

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
    n.runningOnSierra = delegate.runningOnSierra();
    n.runningOnElCapitan = delegate.runningOnElCapitan();
    n.runningOnYosemite = delegate.runningOnYosemite();
    n.runningOnLion = delegate.runningOnLion();
    n.performAction = [](int action) { PVLShortcutter::sharedInstance()->performAction(action, nullptr); };
    n.performShortcutOrActionForGestureID = [](int type) {
        return PVLShortcutter::sharedInstance()->performShortcutOrActionForGestureID(type);
    };
    n.windowSnappingDisabled = [d] { return d->switchObserver() && d->switchObserver()->windowSnappingDisabled(); };
    n.frontmostAppPath = [d] { return d->switchObserver() ? d->switchObserver()->frontmostAppPath() : QString(); };
    n.setDisableUpping = [d](bool on) {
        if (d->switchObserver())
            d->switchObserver()->setDisableUpping(on);
    };

    // Made once on the main thread before the launch and kept until the process ends:
    // it is never destroyed, so nothing it observes can outlive it at exit.
    static VXMacWinHandler* const handler = new VXMacWinHandler(std::move(n));
    VXMacWinHandler::setSharedInstance(handler);
    // Moving every window to the pointer's display runs the custom move of each.
    handler->neighbours().customMoveAndResize = [](const QVariantMap& parameters, const pvl::AXElement& window) {
        if (VXMacWinHandler* h = VXMacWinHandler::sharedInstance())
            h->customMoveAndResize(parameters, window);
    };
    // Position id 100 pops up the overview menu of positions at the pointer.
    static VXOverviewMenu* const overview = new VXOverviewMenu(*handler);
    handler->neighbours().showOverviewMenu = [](const QPointF& p) { overview->showOverviewMenu(p); };
    overview->setCreateStatusMenu([d] { return d->createMenu(); });
    // The dispatcher asks it what is under the pointer (Dock and menu-bar checks).
    PVLShortcutter::sharedInstance()->setWindowInspector(handler);
    delegate.engineRegistry().services.saveWindowList = [] {
        if (VXMacWinHandler* h = VXMacWinHandler::sharedInstance())
            h->saveWindowList();
    };
}

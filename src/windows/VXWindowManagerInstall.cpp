#include "windows/VXWindowManagerInstall.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "dispatch/PVLDailyUsageLog.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXOverviewMenu.h"

namespace {

// The context tracker of the delegate running at the time of the call: the window manager
// lives as long as the process, which may make more than one delegate (the composition
// test does), so its slots hold on to none.
PVLSwitchObserver* windowManagerTracker()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    return d ? d->switchObserver() : nullptr;
}

} // namespace

void PVLInstallWindowManager(PivolanAppDelegate& delegate)
{
    VXWindowNeighbours n;
    PivolanAppDelegate* d = &delegate;
    n.currentAppSnapSizes = [] {
        const PVLSwitchObserver* tracker = windowManagerTracker();
        return tracker ? VXAppSnapSizes::fromHLVApp(tracker->currentHLVApplication()) : VXAppSnapSizes{};
    };
    n.checkUbar = [] { return windowManagerTracker() && windowManagerTracker()->checkUbar(); };
    n.frontmostApp = [] { return windowManagerTracker() ? windowManagerTracker()->frontmostApp() : QString(); };
    n.showAccessibilityConfiguration = [] {
        if (PivolanAppDelegate* current = PivolanAppDelegate::shared())
            current->showAccessibilityConfiguration();
    };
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
    n.windowSnappingDisabled = [] {
        return windowManagerTracker() && windowManagerTracker()->windowSnappingDisabled();
    };
    n.frontmostAppPath = [] { return windowManagerTracker() ? windowManagerTracker()->frontmostAppPath() : QString(); };
    // The window positions count in the daily usage log.
    n.logUsage = [](int category, const QString& additional) {
        if (auto* log = dynamic_cast<PVLDailyUsageLog*>(PVLShortcutter::sharedInstance()->usageLog()))
            log->logUsage(category, additional);
    };
    n.setDisableUpping = [](bool on) {
        if (PVLSwitchObserver* tracker = windowManagerTracker())
            tracker->setDisableUpping(on);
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

/*
 * Connects three long-lived objects: the window manager singleton, the event handler that drives
 * window moves, and the edge previews that follow the pointer. The event handler talks to a thin
 * forwarding object, so its move calls reach the window manager unchanged. The previews get
 * lambdas that look up the event handler or the snap-area centre at each call, so either may
 * appear after this set-up. The window manager must exist first.
 */
#include "snapareas/HLVEdgeSnapInstall.h"

#include "app/PivolanAppDelegate.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/mouse/PVLWindowMovingNeighbours.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/HLVEdgeSnapPreviews.h"
#include "windows/VXMacWinHandler.h"

namespace {

// The window manager as the event handler's window mover.
class WindowManagerMover : public PVLWindowMover
{
public:
    explicit WindowManagerMover(VXMacWinHandler& wm) : m_wm(wm) { }
    void startRelativeWindowMovingSynth(bool synth) override { m_wm.startRelativeWindowMovingSynth(synth); }
    void stopRelativeWindowMoving() override { m_wm.stopRelativeWindowMoving(); }
    void changeWindowPositionRelativeToX(double dx, double dy) override
    {
        m_wm.changeWindowPositionRelativeToX(dx, dy);
    }
    void changeWindowSizeRelativeToX(double dx, double dy) override { m_wm.changeWindowSizeRelativeToX(dx, dy); }
    bool resizeWindowToOldSizeIfNecessary() override { return m_wm.resizeWindowToOldSizeIfNecessary(); }
    bool resizeWindowUnderCursorToOldSizeIfNecessary() override
    {
        return m_wm.resizeWindowUnderCursorToOldSizeIfNecessary();
    }
    bool fetchWindowUnderCursorStartedByDrag() override { return m_wm.fetchWindowUnderCursorStartedByDrag(); }
    bool fetchWindowUnderCursorStartedBySynthDrag() override { return m_wm.fetchWindowUnderCursorStartedBySynthDrag(); }
    void setDragPress(const std::optional<QPointF>& at) override { m_wm.setDragPress(at); }
    void checkMousePositionAndCreateHighlightWindowIfNecessary() override
    {
        m_wm.checkMousePositionAndCreateHighlightWindowIfNecessary();
    }
    QRectF getWindowLiveRectForFocusedWindow() override { return m_wm.getWindowLiveRectForFocusedWindow(); }
    double menubarHeight() override { return m_wm.menubarHeight(); }

private:
    VXMacWinHandler& m_wm;
};

} // namespace

void PVLInstallEdgeSnapping(PivolanAppDelegate& delegate)
{
    VXMacWinHandler* wm = VXMacWinHandler::sharedInstance();
    // Nothing has been created or installed at this point, so a call made once the window manager
    // exists can still do the whole job.
    if (!wm)
        return;
    HLVEdgeSnapNeighbours n;
    n.isStopDraggingActive = [] {
        const PVLEventHandler* h = PVLEventHandler::sharedInstance();
        return h && h->isStopDraggingActive();
    };
    // The snap-area centre, once start-up made it (none while snap areas are off).
    PivolanAppDelegate* d = &delegate;
    // Looked up again at each call because the centre may not exist yet; dynamic_cast turns a null
    // pointer or an object of another class into null. The delegate is held by pointer and must
    // outlive the previews.
    const auto centre = [d] { return dynamic_cast<HLVDragPointCenter*>(d->dragPointWC()); };
    n.hasSnapAreas = [centre] { return centre() && centre()->hasSnapAreas(); };
    n.currentlyShowingDragpoints = [centre] { return centre() && centre()->currentlyShowingDragpoints(); };
    n.currentlyEditing = [centre] { return centre() && centre()->currentlyEditing(); };
    n.currentlyAdding = [centre] { return centre() && centre()->currentlyAdding(); };
    n.showDragpointWindowForMove = [centre] {
        HLVDragPointCenter* c = centre();
        if (!c)
            return;
        c->makeWindowsIgnoreClicks();
        c->setCurrentlyAdding(false);
        c->setCurrentlyEditing(false);
        c->setCurrentlySelecting(false);
        c->showDragpointWindow();
    };
    // The point is dropped here: the centre's own check takes no argument.
    n.justCheckInside = [centre](const QPointF&) { return centre() && centre()->justCheckInside(); };
    // Kept until the process ends, like the window manager they serve.
    static WindowManagerMover* const mover = new WindowManagerMover(*wm);
    // The constructor registers the object with the window manager. Being static, it is built on
    // the first call that gets this far; a later call keeps that object and its slots.
    static HLVEdgeSnapPreviews* const previews = new HLVEdgeSnapPreviews(*wm, std::move(n));
    (void)previews;
    PVLInstallWindowMover(mover);
}

#include "snapareas/HLVEdgeSnapInstall.h"

#include "input/mouse/PVLEventHandler.h"
#include "input/mouse/PVLWindowMovingNeighbours.h"
#include "snapareas/HLVEdgeSnapPreviews.h"
#include "windows/VXMacWinHandler.h"

namespace {

// The window manager as the event handler's window mover.
class WindowManagerMover : public PVLWindowMover
{
public:
    explicit WindowManagerMover(VXMacWinHandler& wm) : m_wm(wm) {}
    void startRelativeWindowMovingSynth(bool synth) override { m_wm.startRelativeWindowMovingSynth(synth); }
    void stopRelativeWindowMoving() override { m_wm.stopRelativeWindowMoving(); }
    void changeWindowPositionRelativeToX(double dx, double dy) override { m_wm.changeWindowPositionRelativeToX(dx, dy); }
    void changeWindowSizeRelativeToX(double dx, double dy) override { m_wm.changeWindowSizeRelativeToX(dx, dy); }
    bool resizeWindowToOldSizeIfNecessary() override { return m_wm.resizeWindowToOldSizeIfNecessary(); }
    bool resizeWindowUnderCursorToOldSizeIfNecessary() override
    {
        return m_wm.resizeWindowUnderCursorToOldSizeIfNecessary();
    }
    bool fetchWindowUnderCursorStartedByDrag() override { return m_wm.fetchWindowUnderCursorStartedByDrag(); }
    bool fetchWindowUnderCursorStartedBySynthDrag() override
    {
        return m_wm.fetchWindowUnderCursorStartedBySynthDrag();
    }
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

void PVLInstallEdgeSnapping(PivolanAppDelegate&)
{
    VXMacWinHandler* wm = VXMacWinHandler::sharedInstance();
    if (!wm)
        return;
    HLVEdgeSnapNeighbours n;
    n.isStopDraggingActive = [] {
        const PVLEventHandler* h = PVLEventHandler::sharedInstance();
        return h && h->isStopDraggingActive();
    };
    // Kept until the process ends, like the window manager they serve.
    static WindowManagerMover* const mover = new WindowManagerMover(*wm);
    static HLVEdgeSnapPreviews* const previews = new HLVEdgeSnapPreviews(*wm, std::move(n));
    (void)previews;
    PVLInstallWindowMover(mover);
}

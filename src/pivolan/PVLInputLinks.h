#pragma once

#include "actions/PVLMouseInputLinks.h"
#include "input/mouse/PVLEventHandlerLinks.h"
#include "input/trackpad/PVLTouchInputLinks.h"

class PivolanAppDelegate;
class PVLTouchBarCenter;

// The links from the action engine, the trackpad input (with the Magic Mouse and Siri
// Remote) and the mouse input to the parts of the running program built above them: the
// mouse input's event handler, the trackpad input, the action engine, the window
// manager, the clipboard manager and the Touch Bar. Each call reaches whichever of them
// runs at that moment; while one is not running (the program disabled, before the
// launch, the Touch Bar switched off) the call has nothing to reach and does nothing.
class PVLProgramInputLinks : public PVLMouseInputLinks, public PVLTouchInputLinks, public PVLEventHandlerLinks
{
public:
    explicit PVLProgramInputLinks(PivolanAppDelegate& delegate) : m_delegate(delegate) { }

    // ---- the event handler's switches (any thread)
    void disableEventTapWithGestures() override;
    void disableEventTapWithoutGestures() override;
    void enableEventTapWithGestures() override;
    void enableEventTapWithoutGestures() override;
    void enableEventTapScroll() override;
    void enableEventTapMouseMoved() override;
    void disableEventTapMouseMoved() override;
    // The X server's pointer acceleration, given back when the slow mouse ends and when
    // the program quits.
    void toggleSlowMouse() override;
    bool executeWindowButtonAction(const pvl::SyntheticEvent& event, int clickType) override;
    void enableSynthDrag(int dragType) override;
    void disableSynthDrag() override;
    bool isCmdDown() override;
    void setWindowMoving(bool moving) override;
    void setWindowResizing(bool resizing) override;
    void invalidateDrawingTimer() override;
    void resetZoomAndRotate() override;
    void forceCADClickUP() override;
    void noCmdTab() override;
    void disableMagicMouseBlock() override;
    bool threeFingerRightClicked() const override;

    // ---- the trackpad input
    void setTrackpadMoving(bool moving) override;
    void setTrackpadResizing(bool resizing) override;
    void disableGesturesForSeconds(double seconds) override;

    // ---- the action engine, the window manager and the clipboard manager
    void upThemAll(quint64 modifierMask) override;
    void stopRelativeWindowMoving() override;
    void checkTitlebarAndPerformAction(bool onlyCheck) override;
    void checkForPasteboardChanges() override;

    // ---- the Touch Bar's visibility on modifier changes (main thread)
    bool touchBarVisibilityStateChanged() override;
    void restoreTouchBarVisibilityState() override;
    bool touchbarVisible() override;
    void showTouchbarIfGesturesForCurrentAppForceUpdate(bool forceUpdate) override;
    bool touchBarAllModified() override;
    void saveTouchBarVisibilityState(quint64 flags) override;
    void makeTouchBarVisible(bool persist) override;

private:
    PVLTouchBarCenter* touchBar() const;

    // The delegate outlives the engines that call here.
    PivolanAppDelegate& m_delegate;
};

// The window manager's view of the trackpad's move and resize modes, so that a mode the
// trackpad started ends with the touch (or the key) as the user set it.
void PVLLinkWindowManagerToTrackpad();

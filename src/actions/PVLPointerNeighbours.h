#pragma once

#include "platform/events/SyntheticEvent.h"

#include <QRectF>

// Which window-button and title-bar triggers are configured (the context tracker's
// flags), read at each click.
struct PVLWindowButtonUse
{
    bool leftGreenButtonUsed = false;
    bool rightFullScreenUsed = false;
    bool rightGreenButtonUsed = false;
    bool rightRedButtonUsed = false;
    bool rightOrangeButtonUsed = false;
    bool doubleMenubarUsed = false;
    bool doubleWindowTitlebarUsed = false;
};

// What the pointer, click and drag primitives ask of the subsystems beside the action
// engine: the window manager, the mouse input's event handler and drawing recorder, the
// trackpad observer and the context tracker. The program plugs in what is linked and
// stand-ins for the rest; tests record the calls. Calls come from the primitives'
// thread and must not wait for the main thread.
class PVLPointerNeighbours
{
public:
    // Synthetic-drag event types.
    static constexpr int kLeftDrag = 6;
    static constexpr int kRightDrag = 7;
    static constexpr int kOtherDrag = 27;
    // Window-button click types.
    static constexpr int kLeftClickType = 1;
    static constexpr int kRightClickType = 3;
    static constexpr int kDoubleClickType = 5;

    virtual ~PVLPointerNeighbours() = default;

    // ---- window manager
    // The active window's frame (top-left coordinates); empty when there is none.
    virtual QRectF windowRectForCurrentlyActiveWindowViaCGS() = 0;
    virtual void startRelativeWindowMoving() = 0;
    virtual void stopRelativeWindowMoving() = 0;
    // Runs the title-bar double-click trigger when the pointer is on a title bar.
    virtual bool checkTitlebarAndPerformAction(bool onlyCheck) = 0;
    // Whether the program may use the accessibility service.
    virtual bool isAPIActivated() = 0;

    // ---- event handler of the mouse input
    // Fires the window-button (or menu-bar) trigger for a click of that type at the
    // event's location; true when one ran instead of the click.
    virtual bool executeWindowButtonAction(const pvl::SyntheticEvent& event, int clickType) = 0;
    virtual void enableSynthDrag(int dragType) = 0;
    virtual void disableSynthDrag() = 0;
    // Whether the handler has seen command held (the call clears it).
    virtual bool isCmdDown() = 0;
    virtual void setWindowMoving(bool moving) = 0;
    virtual void disableEventTapMouseMoved() = 0;
    // Ends the timer that closes a drawing.
    virtual void invalidateDrawingTimer() = 0;

    // ---- trackpad observer
    virtual void setTrackpadMoving(bool moving) = 0;

    // ---- drawing recorder
    virtual void showDrawingWindow(bool highlightImmediately) = 0;
    virtual void hideDrawingWindow() = 0;
    virtual bool drawingWindowVisible() = 0;

    // ---- context tracker
    virtual PVLWindowButtonUse windowButtonUse() = 0;
};

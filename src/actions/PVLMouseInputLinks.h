#pragma once

#include "actions/PVLActionTopics.h"
#include "platform/events/SyntheticEvent.h"

// What the action engine needs of the mouse and trackpad input, which are built above it:
// the event taps and the slow mouse (PVLEventTapSwitches), the move and resize modes of
// the event handler and of the trackpad, the synthetic drag, the command key, the drawing
// timer and the window-button triggers. The composition root links them to the running
// input; a test records the calls. Calls come from the primitives' thread and must not
// wait for the main thread.
class PVLMouseInputLinks : public PVLEventTapSwitches
{
public:
    // Fires the window-button (or menu-bar) trigger for a click of that type at the
    // event's location; true when one ran instead of the click.
    virtual bool executeWindowButtonAction(const pvl::SyntheticEvent& event, int clickType) = 0;
    virtual void enableSynthDrag(int dragType) = 0;
    virtual void disableSynthDrag() = 0;
    // Whether command is held (or the handler saw it held since the last call, which
    // clears that).
    virtual bool isCmdDown() = 0;
    // The event handler's modes: the window under the pointer follows it, or its size does.
    virtual void setWindowMoving(bool moving) = 0;
    virtual void setWindowResizing(bool resizing) = 0;
    virtual void disableEventTapMouseMoved() = 0;
    // Ends the timer that closes a drawing.
    virtual void invalidateDrawingTimer() = 0;
    // The trackpad's forms of the same modes.
    virtual void setTrackpadMoving(bool moving) = 0;
    virtual void setTrackpadResizing(bool resizing) = 0;
    // Pauses the trackpad's gesture recognition for a while (action 144).
    virtual void disableGesturesForSeconds(double seconds) = 0;
};

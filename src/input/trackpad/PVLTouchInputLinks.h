#pragma once

#include <QtGlobal>

// What the trackpad input needs of the parts built above it: the mouse input's event
// handler (its taps and click state), the action engine's release of held modifier keys
// and the window manager's relative moving. They are part of the trackpad input's
// environment; the composition root links them to the running program and
// PVLProgramTouchEnvironment forwards to them. Every call may come on the contact-frame
// thread: the event handler's switches only touch atomic state.
class PVLTouchInputLinks
{
public:
    virtual ~PVLTouchInputLinks() = default;
    // Releases the held modifier keys of the mask (after a gesture that held them).
    virtual void upThemAll(quint64 modifierMask) = 0;
    virtual void enableEventTapWithGestures() = 0;
    virtual void disableEventTapWithGestures() = 0;
    virtual void resetZoomAndRotate() = 0;
    virtual void forceCADClickUP() = 0;
    virtual void noCmdTab() = 0;
    virtual void disableMagicMouseBlock() = 0;
    virtual void stopRelativeWindowMoving() = 0;
    virtual void enableEventTapScroll() = 0;
    // The pointer-move tap that a held "Middle Click" needs with "useCADClick".
    virtual void enableEventTapMouseMoved() = 0;
    // The event handler saw a three-finger right click for the press being handled.
    virtual bool threeFingerRightClicked() const = 0;
};

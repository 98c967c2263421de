#pragma once

#include "app/startup/PVLEngine.h"
#include "model/lifecycle/PVLStoreEngines.h"

// What the application core asks of the two input engines it keeps: the multitouch
// input (PVLTouch, the delegate's touchObserver) and the event-tap owner
// (PVLEventHandler, the delegate's eventHandler). Both reset their state after a wake
// (resetAfterSleep, also used by the store switch).

class PVLTouchEngine : public PVLEngine, public PVLInputEngineReset
{
public:
    // YES: no touch input is recognised; NO: recognition resumes.
    virtual void disable(bool disabled) = 0;
    // Gives the force-click response of force-capable trackpads back to the system.
    virtual void enableSystemResponse() = 0;
    // Stops the tablet input (at quit).
    virtual void stopWacom() = 0;
};

class PVLEventHandlerEngine : public PVLEngine, public PVLInputEngineReset
{
public:
    // YES: the event taps and the keyboard shortcut handler stop; NO: they run again.
    virtual void disable(bool disabled) = 0;
    // Puts the event taps to sleep before the machine sleeps.
    virtual void sleepNow() = 0;
    // Ends the fetching of a shortcut being recorded (the recorder lost its window).
    virtual void disableShortcutFetch() = 0;
};

// The keyboard input's shortcut tap as the event-tap owner reaches it (the engine in the
// `keyboardShortcutHandler` slot implements it where the keyboard input is linked).
class PVLKeyboardTapControl
{
public:
    virtual ~PVLKeyboardTapControl() = default;
    // After the pointer taps were switched on again: the keyboard tap too, when needed.
    virtual void reenableAll() = 0;
    // At the end of the event-tap owner's own disable: NO switches the tap on as needed.
    virtual void disable(bool disabled) = 0;
};

#pragma once

#include <QtGlobal>

// What the mouse input's event handler needs of the parts built above it: the action
// engine's release of held modifier keys, the window manager's title-bar trigger, the
// clipboard manager and the Touch Bar's visibility on modifier changes. They are part of
// the event handler's environment; the composition root links them to the running
// program. Every call comes on the main thread.
class PVLEventHandlerLinks
{
public:
    virtual ~PVLEventHandlerLinks() = default;

    // ---- action engine: releases the modifier keys of the mask that the program holds.
    virtual void upThemAll(quint64 modifierMask) = 0;

    // ---- window manager: runs the title-bar double-click trigger under the pointer.
    virtual void checkTitlebarAndPerformAction(bool onlyCheck) = 0;

    // ---- clipboard manager
    virtual void checkForPasteboardChanges() = 0;

    // ---- Touch Bar visibility on modifier changes
    virtual bool touchBarVisibilityStateChanged() = 0;
    virtual void restoreTouchBarVisibilityState() = 0;
    virtual bool touchbarVisible() = 0;
    virtual void showTouchbarIfGesturesForCurrentAppForceUpdate(bool forceUpdate) = 0;
    virtual bool touchBarAllModified() = 0;
    virtual void saveTouchBarVisibilityState(quint64 flags) = 0;
    virtual void makeTouchBarVisible(bool persist) = 0;
};

#pragma once

#include "platform/events/TapEvent.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// What window moving and resizing by pointer ask of the window manager. Every call comes
// on the main thread; the defaults do nothing (no window manager: nothing moves).
class PVLWindowMover
{
public:
    virtual ~PVLWindowMover() = default;
    // Starts a relative move; `synth` marks it as a synthetic drag's.
    virtual void startRelativeWindowMovingSynth(bool /*synth*/) { }
    virtual void stopRelativeWindowMoving() { }
    // One pointer step (dx right, dy down).
    virtual void changeWindowPositionRelativeToX(double /*dx*/, double /*dy*/) { }
    virtual void changeWindowSizeRelativeToX(double /*dx*/, double /*dy*/) { }
    // A snapped window gets its old size back; true when it did.
    virtual bool resizeWindowToOldSizeIfNecessary() { return false; }
    virtual bool resizeWindowUnderCursorToOldSizeIfNecessary() { return false; }
    // Takes the window under the pointer for a title-bar or a synthetic drag; true when
    // there is one.
    virtual bool fetchWindowUnderCursorStartedByDrag() { return false; }
    // The left press a title-bar drag may start from (top-left coordinates), or none once
    // the button is up: the drag takes the window that was under the press, however far
    // the pointer has gone when the drag is first seen.
    virtual void setDragPress(const std::optional<QPointF>& /*at*/) { }
    virtual bool fetchWindowUnderCursorStartedBySynthDrag() { return false; }
    virtual void checkMousePositionAndCreateHighlightWindowIfNecessary() { }
    // The frame (top-left coordinates) of the window taken for moving; zero when none.
    virtual QRectF getWindowLiveRectForFocusedWindow() { return {}; }
    // The menu bar's height (below 5 when it is hidden).
    virtual double menubarHeight() { return 22; }
};

// What the event handler asks of the snap-area centre; the defaults stand for no centre.
class PVLSnapAreaControl
{
public:
    virtual ~PVLSnapAreaControl() = default;
    virtual void flagsChanged() { }
    virtual bool hasSnapAreas() { return false; }
    // The release of a drag: the window goes to the snap area under the pointer, if any.
    virtual void checkInsideView() { }
};

// The key-sequence recogniser's feed of modifier changes.
class PVLKeySequenceFeed
{
public:
    virtual ~PVLKeySequenceFeed() = default;
    virtual void addKey(const pvl::TapEvent& event) = 0;
};

// The program's window mover, snap-area control and key-sequence feed, installed by the
// subsystems that provide them (null while none is).
PVLWindowMover* PVLInstalledWindowMover();
void PVLInstallWindowMover(PVLWindowMover* mover);
PVLSnapAreaControl* PVLInstalledSnapAreaControl();
void PVLInstallSnapAreaControl(PVLSnapAreaControl* control);
PVLKeySequenceFeed* PVLInstalledKeySequenceFeed();
void PVLInstallKeySequenceFeed(PVLKeySequenceFeed* feed);

// What window moving by pointer asks of the application delegate, the context tracker,
// the clipboard manager, the Touch Bar and the pointer; every call comes on the main
// thread, each with a neutral default.
class PVLWindowMovingNeighbours
{
public:
    virtual ~PVLWindowMovingNeighbours() = default;

    virtual PVLWindowMover* windowMover() { return PVLInstalledWindowMover(); }
    virtual PVLSnapAreaControl* snapAreaControl() { return PVLInstalledSnapAreaControl(); }
    virtual PVLKeySequenceFeed* keySequenceFeed() { return PVLInstalledKeySequenceFeed(); }

    // ---- application delegate and context tracker
    // The program is disabled for the frontmost app.
    virtual bool pvlDisabled() const { return false; }
    virtual void disableByModifier() { }
    virtual void enableByModifier() { }
    // The disable combination switched the program off (and nothing else did).
    virtual bool disabledByModifier() const { return false; }
    virtual bool clipboardManagerUsed() const { return false; }
    virtual void checkForPasteboardChanges() { }

    // ---- Touch Bar visibility on modifier changes
    virtual bool touchBarVisibilityStateChanged() { return false; }
    virtual void restoreTouchBarVisibilityState() { }
    virtual bool touchbarVisible() { return false; }
    virtual void showTouchbarIfGesturesForCurrentAppForceUpdate(bool) { }
    virtual bool touchBarAllModified() { return false; }
    virtual void saveTouchBarVisibilityState(quint64 /*flags*/) { }
    virtual void makeTouchBarVisible(bool) { }

    // ---- pointer
    // The pointer (top-left coordinates).
    virtual QPointF pointerLocation() const;
    // Puts the pointer there (top-left coordinates) without a motion event.
    virtual void warpPointer(const QPointF& point);
    // Posts a synthetic left press at the pointer, marked as the program's own.
    virtual void leftMouseDown() { }
};

#pragma once

#include "platform/events/TapEvent.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// What window moving and resizing by pointer ask of the window manager. Every call comes
// on the main thread.
class PVLWindowMover
{
public:
    virtual ~PVLWindowMover() = default;
    // Starts a relative move; `synth` marks it as a synthetic drag's.
    virtual void startRelativeWindowMovingSynth(bool /*synth*/) = 0;
    virtual void stopRelativeWindowMoving() = 0;
    // One pointer step (dx right, dy down).
    virtual void changeWindowPositionRelativeToX(double /*dx*/, double /*dy*/) = 0;
    virtual void changeWindowSizeRelativeToX(double /*dx*/, double /*dy*/) = 0;
    // A snapped window gets its old size back; true when it did.
    virtual bool resizeWindowToOldSizeIfNecessary() = 0;
    virtual bool resizeWindowUnderCursorToOldSizeIfNecessary() = 0;
    // Takes the window under the pointer for a title-bar or a synthetic drag; true when
    // there is one.
    virtual bool fetchWindowUnderCursorStartedByDrag() = 0;
    // The left press a title-bar drag may start from (top-left coordinates), or none once
    // the button is up: the drag takes the window that was under the press, however far
    // the pointer has gone when the drag is first seen.
    virtual void setDragPress(const std::optional<QPointF>& at) = 0;
    virtual bool fetchWindowUnderCursorStartedBySynthDrag() = 0;
    virtual void checkMousePositionAndCreateHighlightWindowIfNecessary() = 0;
    // The frame (top-left coordinates) of the window taken for moving; zero when none.
    virtual QRectF getWindowLiveRectForFocusedWindow() = 0;
    // The menu bar's height (below 5 when it is hidden).
    virtual double menubarHeight() = 0;
};

// What the event handler asks of the snap-area centre.
class PVLSnapAreaControl
{
public:
    virtual ~PVLSnapAreaControl() = default;
    virtual void flagsChanged() = 0;
    virtual bool hasSnapAreas() = 0;
    // The release of a drag: the window goes to the snap area under the pointer, if any.
    virtual void checkInsideView() = 0;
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
// and the pointer; every call comes on the main thread.
class PVLWindowMovingNeighbours
{
public:
    virtual ~PVLWindowMovingNeighbours() = default;

    // The installed ones in the program (PVLInstalledWindowMover(), ...).
    virtual PVLWindowMover* windowMover() = 0;
    virtual PVLSnapAreaControl* snapAreaControl() = 0;
    virtual PVLKeySequenceFeed* keySequenceFeed() = 0;

    // ---- application delegate and context tracker
    // The program is disabled for the frontmost app.
    virtual bool pvlDisabled() const = 0;
    virtual void disableByModifier() = 0;
    virtual void enableByModifier() = 0;
    // The disable combination switched the program off (and nothing else did).
    virtual bool disabledByModifier() const = 0;
    virtual bool clipboardManagerUsed() const = 0;
    // (The clipboard manager and the Touch Bar's visibility: PVLEventHandlerLinks.)

    // ---- pointer
    // The pointer (top-left coordinates).
    virtual QPointF pointerLocation() const = 0;
    // Puts the pointer there (top-left coordinates) without a motion event.
    virtual void warpPointer(const QPointF& point) = 0;
    // Posts a synthetic left press at the pointer, marked as the program's own.
    virtual void leftMouseDown() = 0;
};

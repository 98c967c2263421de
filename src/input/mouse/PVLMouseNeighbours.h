#pragma once

#include "dispatch/context/PVLTriggerFamilyFlags.h"
#include "platform/events/TapEvent.h"

#include <QList>
#include <QPointF>
#include <QString>

class PVLTouchQueries;

// One configured trigger row as the mouse triggers see it. `handle` identifies the row
// to the dispatcher that found it (the row itself in the running program).
struct PVLMouseTriggerRow
{
    const void* handle = nullptr;
    // 1: the row fires on the release ("Trigger on Mouse Up"); 0 or unset: on the press.
    qint64 triggerOnDown = 0;
    bool isEnabled = true;
    qint64 modifierKeys = 0;
    // The row has an action number other than -1 or a keyboard shortcut.
    bool hasAction = false;
    double repeatRate = 0;
    double repeatDelay = 0;
};

// A button trigger that some row configures: the button (event numbering: 0 left, 1
// right, 2 middle, 3 and up the others) and the modifier flags the row asks for.
struct PVLMouseButtonUse
{
    int button = 0;
    qint64 modifierKeys = 0;
    bool operator==(const PVLMouseButtonUse&) const = default;
};

// What the mouse triggers (buttons, wheels, clicks, screen corners and title-bar buttons)
// ask of the dispatcher, the context tracker, the action engine, the window manager, the
// Touch Bar and the trackpad input. Every call comes on the main thread.
class PVLMouseNeighbours
{
public:
    virtual ~PVLMouseNeighbours() = default;

    // ---- dispatcher
    // The rows of the type in the current context (lookup order), with the press/release
    // filter: true keeps "Trigger on Mouse Up" rows, false the others.
    virtual QList<PVLMouseTriggerRow> findMouseRows(qint64 /*type*/, bool /*triggerOnDown*/) = 0;
    // Runs one row (its where-to-trigger conditions permitting); true when it ran.
    virtual bool performMouseRow(const PVLMouseTriggerRow&) = 0;
    // Runs the rows: one runs, several are offered in a menu; true when one ran or was offered.
    virtual bool performMouseRows(const QList<PVLMouseTriggerRow>& rows) = 0;
    virtual bool shouldMouseRowTrigger(const PVLMouseTriggerRow&) = 0;
    // Runs the trigger of the type in the current context; true when a row ran.
    virtual bool performMouseTrigger(qint64 /*type*/) = 0;
    // Whether a row of the type exists in the current context.
    virtual bool checkMouseTrigger(qint64 /*type*/) = 0;
    // The action number of the type's row in the current context; -1 when none.
    virtual qint64 actionForMouseTrigger(qint64 /*type*/) = 0;
    // Runs one action number without a row (161: stop recording the drawing).
    virtual void performMouseAction(qint64 /*action*/) = 0;
    // Every button trigger of the active presets, whatever its app (for the grabs).
    virtual QList<PVLMouseButtonUse> configuredMouseButtons() = 0;

    // ---- context tracker
    virtual bool mouseFamilyUsed(PVLFamilyFlag /*flag*/) const = 0;
    virtual bool isSingleFingerScrollingDisabled() const = 0;
    virtual bool singleFingerHorizontalScrollingDisabled() const = 0;

    // ---- action engine
    virtual void rightClick() = 0;
    virtual void middleMouseDown() = 0;
    virtual void middleMouseUp() = 0;
    // A release passed: the action engine's click bookkeeping.
    virtual void clicked() = 0;
    virtual void lookup() = 0;
    virtual void saveCurrentMousePosition() = 0;
    virtual void startRecordingMouseGesture() = 0;

    // ---- window manager (its title-bar trigger: PVLEventHandlerLinks)
    // Asks for accessibility access when it is missing; whether the program has it.
    virtual bool isAPIActivated() = 0;

    // ---- Touch Bar
    virtual void touchBarMouseDown() = 0;
    virtual void touchBarMouseUp() = 0;
    virtual void moveTouchBarCursor(double /*x*/, double /*width*/, int /*screen*/, double /*inset*/) = 0;
    virtual void hideTouchBarCursor() = 0;

    // ---- trackpad input: its thread-safe accessors; null without a trackpad input.
    virtual PVLTouchQueries* touchQueries() const = 0;

    // ---- the mouse grabs changed (the event handler registers them on the tap chain)
    virtual void mouseGrabsChanged() = 0;
};

#pragma once

#include "actions/PVLSelectorItem.h"

#include <QString>

class Gesture;
class QAbstractButton;

// What the selector popover uses of the legacy preferences window when that window opened
// it: the window receives choices through handlers named by the entries, resets a row's
// parameters when another trigger or action is chosen, and decides whether the popover
// may close. The legacy window implements it (beside QObject, which the selector keeps a
// guarded reference to).
class PVLLegacySelectorWindow
{
public:
    virtual ~PVLLegacySelectorWindow() = default;

    // Runs the handler of that name ("setGestureWithTag:", "setActionWithTag:") with a
    // tag; false when the window has no such handler (nothing happens then).
    virtual bool performHandlerWithTag(const QString& handler, qint64 tag) = 0;
    // Runs the handler of that name (an entry's own, "showNamedTriggerSheet:" ...) with
    // the chosen entry; false when the window has no such handler.
    virtual bool performHandlerWithItem(const QString& handler, const PVLSelectorItem& item) = 0;
    // Clears the trigger parameters of the row (another trigger type is chosen).
    virtual void resetGestureForGesture(Gesture* row) = 0;
    // Clears the action parameters of the row (another action is chosen).
    virtual void resetActionForGesture(Gesture* row) = 0;
    // The inline recorder recorded a binding string for the window's selected row: the
    // window makes it the row's shortcut and the shortcut the row's action, and saves.
    virtual void shortcutRecorded(const QString& binding) = 0;
    // NO while the window's information panel is shown.
    virtual bool allowPopoverClose() const = 0;
    // Closes the window's own selector popover.
    virtual void closeActionSelectorPopover() = 0;
    // Ends the editing of the window's shortcut-recorder fields (c1 to c8).
    virtual void endEditingShortcutFields() = 0;
    // Shows or hides the information about the trigger type in the button's tag.
    virtual void showInformationForGestureWithButton(QAbstractButton* button) = 0;
};

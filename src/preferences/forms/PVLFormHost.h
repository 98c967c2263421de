#pragma once

#include "preferences/forms/PVLFormValues.h"

#include <QList>

class Gesture;

namespace pvl {
class ManagedObject;
}

// The configuration column as the form service drives it.
class PVLFormPane
{
public:
    virtual ~PVLFormPane() = default;
    // The visible rows or the values changed: rebuild (the column debounces). values is
    // the changed values during a multi-selection, the current values otherwise, and null
    // after a reset.
    virtual void activeFormChanged(const PVLFormValues* values) = 0;
    virtual void showSaveButtons() = 0;
    virtual void hideSaveButtons() = 0;
};

// What the form service uses of its preferences window and of the program around it.
class PVLFormWindow
{
public:
    virtual ~PVLFormWindow() = default;

    // 0 app list, 1 level-1 trigger list, 2 a group's list, 3 action list.
    virtual qint64 lastSelectedTableViewLevel() const = 0;
    virtual pvl::ManagedObject* selectedApp() const = 0;
    virtual Gesture* selectedOverallTrigger() const = 0;
    virtual Gesture* selectedAction() const = 0;
    // Set only while several rows are selected.
    virtual QList<Gesture*> multiSelectedOverallTriggers() const = 0;
    virtual QList<Gesture*> multiSelectedActions() const = 0;
    // The column the window addresses now; may be null.
    virtual PVLFormPane* formPane() const = 0;
    // The active text field commits its text (which may report one last change).
    virtual void endEditing() = 0;
    // The lists of levels 1 to 3 update their selected cell, the outline reloads its own.
    virtual void updateSelectedCells() = 0;
    // The application delegate's save of the configuration store.
    virtual void saveStore() = 0;
    // The context tracker re-checks the frontmost app's triggers.
    virtual void checkActivatedGesturesForCurrentApp() = 0;
};

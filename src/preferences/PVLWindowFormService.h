#pragma once

#include <QList>

#include <memory>

class Gesture;
class PVLFormItem;
class PVLRootPreferencesWC;

// A form description as the form engine builds it; the window only passes it on.
using PVLFormDescription = std::shared_ptr<PVLFormItem>;

// The form service of one preferences window (its windowFormService): it reads the
// window's selection from the root window controller and builds the form of the
// selected app, trigger, action or multi-selection in the configuration column.
class PVLWindowFormService
{
public:
    virtual ~PVLWindowFormService() = default;

    virtual void setRootWC(PVLRootPreferencesWC* root) = 0;
    virtual PVLRootPreferencesWC* rootWC() const = 0;

    void loadConfigurationForCurrentSelection() { loadConfigurationForCurrentSelectionForceReload(false); }
    // Cancels a pending load and loads the current selection's form 0.06 s later.
    virtual void loadConfigurationForCurrentSelectionForceReload(bool force) = 0;
    // The same load at once, forced.
    virtual void forceReoadConfigurationForCurrentSelectionWithoutDebounce() = 0;
    virtual void loadFormForTrigger(Gesture* trigger, bool showActionConfig) = 0;
    virtual void loadFormForMultiSelection(const QList<Gesture*>& triggers, bool showActionConfig) = 0;
    // Saves a form being edited; YES when it saved.
    virtual bool saveIfNecessary() = 0;
    virtual void save() = 0;
    virtual PVLFormDescription currentForm() const = 0;
};

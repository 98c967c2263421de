#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class Gesture;
class PVLFormDictionary;
class PVLRootPreferencesWC;

// A form description as the form engine builds it; the window only passes it on.
using PVLFormDescription = std::shared_ptr<const PVLFormDictionary>;

// The header of the form shown: what the configuration column puts above the rows.
struct PVLFormHeader
{
    bool hasTitle = false; // an empty form keeps the previous title
    QString title;
    QString detailTitle; // empty: no detail line
    QString imageName; // empty: no icon (unless image is set)
    bool imageIsTemplate = false;
    QImage image; // a picture of the row itself (an app's icon); wins over imageName
};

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
    // Drops the pending edits and shows the stored values again.
    virtual void reset() = 0;
    virtual PVLFormDescription currentForm() const = 0;
    virtual PVLFormHeader currentFormHeader() const = 0;
    // The unique identifier of the row whose form is loaded; empty for none or several.
    virtual QString loadedRowIdentifier() const { return {}; }
};

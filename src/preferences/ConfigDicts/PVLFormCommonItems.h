#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

// The form pieces many trigger forms share: the complete forms of a visual-separator row
// and of a trigger-group row, and the trigger-conditions, notes and HUD overlay groups
// that the trigger family forms insert. Every call builds new items.
class PVLFormCommonItems
{
public:
    // The row is not consulted.
    static PVLFormDescription separatorConfigForTrigger(pvl::ManagedObject* row);
    static PVLFormDescription groupConfigForTrigger(pvl::ManagedObject* row);
    // "whereToTrigger" on trait.trait: 0 anywhere, 1 over the Dock, 2 over the menu bar,
    // 3 over neither; saved at once.
    static PVLFormItemPtr whereToTrigger();
    static PVLFormItemPtr notesGroup();
    // checkboxLabel: the "ShowHud" check box's title; null: "Show when button is pressed".
    static PVLFormItemPtr hudGroup(const QString& checkboxLabel);
    static PVLFormItemPtr hudGroup() { return hudGroup(QString()); }

    // The header image of both forms: the folder image.
    static inline const QString kFolderImage = QStringLiteral("NSFolder");
};

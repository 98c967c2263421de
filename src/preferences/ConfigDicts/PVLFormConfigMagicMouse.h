#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of Magic Mouse gestures: the gesture selector, its switch and
// notes, then two tabs ("MainTab", shared with other trigger forms): the modifier keys,
// the HUD and the repeat on the first, where to trigger and the named trigger after
// release on the second. Its save asks the context tracker to recompute the per-app
// flags.
class PVLFormConfigMagicMouse
{
public:
    static inline const QString kMainTab = QStringLiteral("MainTab");

    // The flag is not consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> magicMouseItems();

    // The form rules of the gesture forms (this one and the trackpad's): the repeat
    // values loaded; the repeat saved (off with a rate: rate and delay 0), then the
    // per-app flags recomputed.
    static void loadRepeatForm(PVLFormValues& current, PVLFormValues& currentKeyPaths, pvl::ManagedObject* row);
    static void saveRepeatForm(PVLFormValues& toSave, pvl::ManagedObject* row);

    // What both mouse forms' saves end with: the context tracker recomputes which trigger
    // families the frontmost app uses (through the delegate's switch observer).
    static void checkActivatedGesturesForCurrentApp();
};

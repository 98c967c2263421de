#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of key-sequence triggers (class 13, and type 624 of the
// keyboard class): a button that opens the key sequence configurator on the row, the
// recorded sequence as text, the active switch, notes and HUD. Saving saves the store
// and rebuilds the hot keys 0.1 s later; so does a configurator that ends with its save.
class PVLFormConfigKeySequence
{
public:
    static inline const QString kConfiguratorSheet = QStringLiteral("PVLKeySequenceConfigurator");
    static constexpr double kHotKeyDelay = 0.1;

    // The flag is not consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> keySequenceGroup(pvl::ManagedObject* row);

    // The store saved, the hot keys unregistered and registered again kHotKeyDelay later
    // on the main queue.
    static void saveAndRegisterHotKeys();
};

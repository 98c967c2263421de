#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of the other triggers (named triggers, activation groups entered
// and left, the launch on a given machine, screen corners and edges, Bluetooth LE
// proximity, distributed notifications, window buttons, sleep and wake): the trigger
// selector, the one group of settings of the stored trigger type, the modifier keys and
// the notes. Every value reaches the row through its key path.
class PVLFormConfigOtherTriggers
{
public:
    // The sheet the Bluetooth LE group's button opens (registered by the legacy window).
    static inline const QString kBluetoothLESheet = QStringLiteral("PVLBluetoothLEConfigurator");

    // Neither argument is consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> otherTriggersGroup(pvl::ManagedObject* row);

    // The type groups; each shows only while the row's stored trigger type is one of its own.
    static PVLFormItemPtr namedTriggerGroupForTrigger(pvl::ManagedObject* row);
    // The flag is not consulted.
    static PVLFormItemPtr conditionalActivationGroupActivated(bool activated, pvl::ManagedObject* row);
    static PVLFormItemPtr afterLaunchingOnMacWithSerialNumberForTrigger(pvl::ManagedObject* row);
    static PVLFormItemPtr moveMouseToCorner(pvl::ManagedObject* row);
    static PVLFormItemPtr bluetoothLEForTrigger(pvl::ManagedObject* row);
    static PVLFormItemPtr receivedDistributedNotification(pvl::ManagedObject* row);
};

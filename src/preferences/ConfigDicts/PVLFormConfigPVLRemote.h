#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of the phone remote's triggers, on two tabs: a remote action
// (trigger type -1) with the name and icon the phone lists, or one of the phone's special
// gestures (300-306). Every save sends the connected phones the fresh list.
class PVLFormConfigPVLRemote
{
public:
    static inline const QString kMainTab = QStringLiteral("PVLRemoteRemoteMainTab");

    // The flag is not consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> pvlremoteGroup(pvl::ManagedObject* row);
};

#pragma once

#include "preferences/forms/PVLFormItem.h"

// The settings of the swipes made on the Touch Bar itself (types 644 to 649): retrigger
// percentage, required modifier keys and the global switch, with the script hint.
class PVLFormConfigTBGesture
{
public:
    // A new group, hidden for every trigger that is not such a swipe; the argument is not
    // consulted.
    static PVLFormItemPtr gestureSettingsForTouchbarTrigger(pvl::ManagedObject* trigger);
};

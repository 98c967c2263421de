#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of trackpad gestures (trigger classes 1, 4, 5, 6 and -20): the
// gesture selector, the recorded order of a custom tap sequence (164) with the button
// that opens its recorder, the switch and notes, then two tabs ("MainTab"): modifier
// keys, HUD and repeat on the first; where to trigger, the required trackpad, haptic
// feedback, the named trigger after release and the wait for touch on the second. A
// disabled repeat is stored as rate and delay 0.
class PVLFormConfigTrackpad
{
public:
    static inline const QString kMainTab = QStringLiteral("MainTab");
    static inline const QString kTapSequenceSheet = QStringLiteral("PVLCustomFourFingerGestureWC");
    static constexpr qint64 kTapSequenceType = 164;

    // Neither argument is consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> trackpadItems();
    // The base hook: nothing to transform.
    static bool saveTransformWithValues(const PVLFormValues& values, pvl::ManagedObject* row);
};

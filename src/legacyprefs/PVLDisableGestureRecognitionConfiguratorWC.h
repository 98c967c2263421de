#pragma once

#include "legacyprefs/PVLSecondsSheet.h"

// "Disable Gesture Recognition for X Seconds" (144): `gestureDisableTime`, 0.5 on
// creation.
class PVLDisableGestureRecognitionConfiguratorWC : public PVLSecondsSheet
{
public:
    static inline const QString kClassName = QStringLiteral("PVLDisableGestureRecognitionConfiguratorWC");
    PVLDisableGestureRecognitionConfiguratorWC();
    double gestureDisableTime() const { return seconds; }
};

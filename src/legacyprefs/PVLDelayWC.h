#pragma once

#include "legacyprefs/PVLSecondsSheet.h"

// "Delay Next Action" (129): `delay`, 0 at first.
class PVLDelayWC : public PVLSecondsSheet
{
public:
    static inline const QString kClassName = QStringLiteral("PVLDelayWC");
    PVLDelayWC();
    double delay() const { return seconds; }
};

/*
 * Supplies the shared seconds sheet with its texts, starting value 0 and number 129.
 */
#include "legacyprefs/PVLDelayWC.h"

#include "model/vocabulary/PVLLocalization.h"

PVLDelayWC::PVLDelayWC()
    : PVLSecondsSheet(kClassName, pvl::localizedString("Delay Next Action"),
                      pvl::localizedString("Delay by (seconds):"), 0, 129)
{ }

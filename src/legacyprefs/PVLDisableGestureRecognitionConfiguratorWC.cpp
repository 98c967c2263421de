/*
 * Supplies the shared seconds sheet with its title, prompt, starting value 0.5 and number 144,
 * adding no behaviour here.
 */
#include "legacyprefs/PVLDisableGestureRecognitionConfiguratorWC.h"

#include "model/vocabulary/PVLLocalization.h"

PVLDisableGestureRecognitionConfiguratorWC::PVLDisableGestureRecognitionConfiguratorWC()
    : PVLSecondsSheet(kClassName, pvl::localizedString("Disable Gesture Recognition for X Seconds"),
                      pvl::localizedString("Disable for (seconds):"), 0.5, 144)
{ }

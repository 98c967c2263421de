// The legacy window's sheets that the current preferences window opens by class name.

#include "app/PVLAppServices.h"
#include "legacyprefs/PVLBluetoothLEConfigurator.h"
#include "legacyprefs/PVLCustomFourFingerGestureWC.h"
#include "legacyprefs/PVLKeySequenceConfigurator.h"
#include "legacyprefs/PVLMouseClickHelpController.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/ShortcutForSpecificAppWC.h"

void PVLSheets::registerLegacySheets()
{
    registerSheet(ShortcutForSpecificAppWC::kClassName, [] { return std::make_unique<ShortcutForSpecificAppWC>(); });
    registerSheet(QStringLiteral("PVLMouseClickHelpController"),
                  [] { return std::make_unique<PVLMouseClickHelpController>(); });
    registerSheet(PVLCustomFourFingerGestureWC::kClassName, [] { return std::make_unique<PVLCustomFourFingerGestureWC>(); });
    registerSheet(PVLKeySequenceConfigurator::kClassName, [] { return std::make_unique<PVLKeySequenceConfigurator>(); });
    registerSheet(PVLBluetoothLEConfigurator::kClassName, [] { return std::make_unique<PVLBluetoothLEConfigurator>(); });
    // Trigger lists and descriptions show a tap sequence as the recorder reads it.
    PVLAppServices::setTapSequenceDisplayText(&PVLCustomFourFingerGestureWC::createUserReadableStringFromTapSequence);
}

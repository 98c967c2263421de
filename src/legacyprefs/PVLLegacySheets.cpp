// The legacy window's sheets that the current preferences window opens by class name.

#include "legacyprefs/PVLMouseClickHelpController.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/ShortcutForSpecificAppWC.h"

void PVLSheets::registerLegacySheets()
{
    registerSheet(ShortcutForSpecificAppWC::kClassName, [] { return std::make_unique<ShortcutForSpecificAppWC>(); });
    registerSheet(QStringLiteral("PVLMouseClickHelpController"),
                  [] { return std::make_unique<PVLMouseClickHelpController>(); });
}

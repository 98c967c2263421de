// The legacy window's sheets that the current preferences window opens by class name.

#include "legacyprefs/PVLAppleScriptEditorWC.h"
#include "legacyprefs/PVLFloatingHTML.h"
#include "legacyprefs/PVLMouseClickHelpController.h"
#include "legacyprefs/PVLPasteCustomTextWC.h"
#include "legacyprefs/PVLSmallConfigurationSheets.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/ShortcutForSpecificAppWC.h"

void PVLSheets::registerLegacySheets()
{
    registerSheet(ShortcutForSpecificAppWC::kClassName, [] { return std::make_unique<ShortcutForSpecificAppWC>(); });
    registerSheet(QStringLiteral("PVLMouseClickHelpController"),
                  [] { return std::make_unique<PVLMouseClickHelpController>(); });
    registerSheet(PVLFloatingHTML::kClassName, [] { return std::make_unique<PVLFloatingHTML>(); });
    registerSheet(PVLPasteCustomTextWC::kClassName, [] { return std::make_unique<PVLPasteCustomTextWC>(); });
    registerSheet(PVLAppleScriptEditorWC::kClassName, [] { return std::make_unique<PVLAppleScriptEditorWC>(); });
    registerSheet(PVLShellTaskWC::kClassName, [] { return std::make_unique<PVLShellTaskWC>(); });
    registerSheet(PVLNamedTriggerConfigurator::kClassName, [] { return std::make_unique<PVLNamedTriggerConfigurator>(); });
    registerSheet(PVLHapticFeedbackActionConfigurator::kClassName,
                  [] { return std::make_unique<PVLHapticFeedbackActionConfigurator>(); });
    registerSheet(PVLUnlockScreenConfigurator::kClassName, [] { return std::make_unique<PVLUnlockScreenConfigurator>(); });
    registerSheet(PVLCustomPasteConfigurator::kClassName, [] { return std::make_unique<PVLCustomPasteConfigurator>(); });
}

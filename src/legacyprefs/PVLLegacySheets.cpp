// The legacy window's sheets that the current preferences window opens by class name.

#include "app/PVLAppServices.h"
#include "legacyprefs/MoveMouseToPositionWindowController.h"
#include "legacyprefs/PVLAppleScriptEditorWC.h"
#include "legacyprefs/PVLBluetoothLEConfigurator.h"
#include "legacyprefs/PVLCustomClickWindowController.h"
#include "legacyprefs/PVLCustomFourFingerGestureWC.h"
#include "legacyprefs/PVLDelayWC.h"
#include "legacyprefs/PVLDisableGestureRecognitionConfiguratorWC.h"
#include "legacyprefs/PVLFloatingHTML.h"
#include "legacyprefs/PVLHUDActionConfigurator.h"
#include "legacyprefs/PVLKeySequenceConfigurator.h"
#include "legacyprefs/PVLLegacyTouchBarSettings.h"
#include "legacyprefs/PVLMouseClickHelpController.h"
#include "legacyprefs/PVLMoveMouseToCornerWC.h"
#include "legacyprefs/PVLPasteCustomTextWC.h"
#include "legacyprefs/PVLPresetSelectorWindowController.h"
#include "legacyprefs/PVLSheet.h"
#include "legacyprefs/PVLSmallConfigurationSheets.h"
#include "legacyprefs/PVLTogglePresetWC.h"
#include "legacyprefs/PVLTouchBarTraitsController.h"
#include "legacyprefs/ShortcutForSpecificAppWC.h"

// Each entry pairs a class name with a lambda that builds that sheet, so opening a sheet by name
// works once this has run, and construction is left to the moment the lambda is called. The tap
// sequence hook is installed here too: it takes a static function of the recorder class, so a
// sequence can be turned into text without a recorder sheet being open. The two calls at the end
// add the remaining groups, which makes this the one entry point a caller needs for all of them.
void PVLSheets::registerLegacySheets()
{
    registerSheet(ShortcutForSpecificAppWC::kClassName, [] { return std::make_unique<ShortcutForSpecificAppWC>(); });
    // This name is spelled out here, while the neighbouring entries take theirs from kClassName.
    // The compiler can't tie the text to the class, so if the class is renamed or looked up under
    // another name, this string has to be changed by hand.
    registerSheet(QStringLiteral("PVLMouseClickHelpController"),
                  [] { return std::make_unique<PVLMouseClickHelpController>(); });
    registerSheet(PVLFloatingHTML::kClassName, [] { return std::make_unique<PVLFloatingHTML>(); });
    registerSheet(PVLPasteCustomTextWC::kClassName, [] { return std::make_unique<PVLPasteCustomTextWC>(); });
    registerSheet(PVLAppleScriptEditorWC::kClassName, [] { return std::make_unique<PVLAppleScriptEditorWC>(); });
    registerSheet(PVLShellTaskWC::kClassName, [] { return std::make_unique<PVLShellTaskWC>(); });
    registerSheet(PVLNamedTriggerConfigurator::kClassName,
                  [] { return std::make_unique<PVLNamedTriggerConfigurator>(); });
    registerSheet(PVLHapticFeedbackActionConfigurator::kClassName,
                  [] { return std::make_unique<PVLHapticFeedbackActionConfigurator>(); });
    registerSheet(PVLUnlockScreenConfigurator::kClassName,
                  [] { return std::make_unique<PVLUnlockScreenConfigurator>(); });
    registerSheet(PVLCustomPasteConfigurator::kClassName,
                  [] { return std::make_unique<PVLCustomPasteConfigurator>(); });
    registerSheet(PVLCustomFourFingerGestureWC::kClassName,
                  [] { return std::make_unique<PVLCustomFourFingerGestureWC>(); });
    registerSheet(PVLKeySequenceConfigurator::kClassName,
                  [] { return std::make_unique<PVLKeySequenceConfigurator>(); });
    registerSheet(PVLBluetoothLEConfigurator::kClassName,
                  [] { return std::make_unique<PVLBluetoothLEConfigurator>(); });
    registerSheet(PVLTouchBarSettingsWC::kClassName, [] { return std::make_unique<PVLTouchBarSettingsWC>(); });
    // Trigger lists and descriptions show a tap sequence as the recorder reads it.
    PVLAppServices::setTapSequenceDisplayText(&PVLCustomFourFingerGestureWC::createUserReadableStringFromTapSequence);
    // Called from here, so a caller of registerLegacySheets must not be expected to run it as a
    // second step.
    registerPointerAndPresetSheets();
    // The controller registers its sheets itself; look there, not in this list, when one of its
    // class names can't be found.
    PVLTouchBarTraitsController::registerSheets();
}

// The lambdas capture nothing, so they depend on no object's lifetime and can be run again for
// each opening. Every run makes a new sheet, and the unique_ptr passes its ownership to the
// caller; no state is carried from one opening to the next through this registry. To add a sheet,
// include its header and register it under the exact text its opener asks for.
void PVLSheets::registerPointerAndPresetSheets()
{
    registerSheet(MoveMouseToPositionWindowController::kClassName,
                  [] { return std::make_unique<MoveMouseToPositionWindowController>(); });
    registerSheet(PVLCustomClickWindowController::kClassName,
                  [] { return std::make_unique<PVLCustomClickWindowController>(); });
    registerSheet(PVLDelayWC::kClassName, [] { return std::make_unique<PVLDelayWC>(); });
    registerSheet(PVLDisableGestureRecognitionConfiguratorWC::kClassName,
                  [] { return std::make_unique<PVLDisableGestureRecognitionConfiguratorWC>(); });
    registerSheet(PVLPresetSelectorWindowController::kClassName,
                  [] { return std::make_unique<PVLPresetSelectorWindowController>(); });
    registerSheet(PVLTogglePresetWC::kClassName, [] { return std::make_unique<PVLTogglePresetWC>(); });
    registerSheet(PVLHUDActionConfigurator::kClassName, [] { return std::make_unique<PVLHUDActionConfigurator>(); });
    registerSheet(PVLMoveMouseToCornerWC::kClassName, [] { return std::make_unique<PVLMoveMouseToCornerWC>(); });
}

/*
 * Registers the preferences form scene and then the groups of form cells in one call, so startup
 * code needs no knowledge of the separate cell sources.
 */
#include "preferences/forms/PVLFormsInstall.h"

#include "preferences/PVLInterfaceFiles.h"
#include "preferences/forms/PVLBasicFormCells.h"
#include "preferences/forms/PVLClickAndTextInsertCells.h"
#include "preferences/forms/PVLFormConfigurationVC.h"
#include "preferences/forms/PVLFormScriptCells.h"
#include "preferences/forms/PVLKeyboardCells.h"
#include "preferences/forms/PVLPickerCells.h"
#include "preferences/forms/PVLSelectorPopoverCell.h"

void PVLRegisterFormInterfaces()
{
    // No controller is built here: the scene entry carries a function that makes a new
    // PVLFormConfigurationVC with the given parent whenever it is called. The names after it are
    // plain strings, so the compiler does not check them.
    PVLInterfaceFiles::shared().registerScene(
        QStringLiteral("NewPreferences"),
        {QStringLiteral("PVLConfigurationVC"),
         QStringLiteral("PVLFormConfigurationVC"),
         [](QWidget* parent) -> QObject* { return new PVLFormConfigurationVC(parent); },
         {QStringLiteral("undockButton"), QStringLiteral("configImageView"), QStringLiteral("configTitleView"),
          QStringLiteral("configDetailView"), QStringLiteral("formContainerView"), QStringLiteral("saveButton"),
          QStringLiteral("resetButton")}});
    PVLRegisterBasicFormCells();
    PVLRegisterPickerCells();
    PVLRegisterKeyboardCells();
    PVLRegisterSelectorCells();
    PVLRegisterClickAndTextInsertCells();
    PVLRegisterScriptCells();
}

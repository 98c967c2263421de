/*
 * Ties two form row types to factories in the shared cell registry; nothing is built here, and
 * each factory call makes a new cell under the parent it receives.
 */
#include "preferences/forms/PVLKeyboardCells.h"

#include "preferences/forms/PVLFormCellRegistry.h"
#include "preferences/forms/PVLFormModifiers.h"
#include "preferences/forms/PVLFormShortcutRecorderCell.h"
#include "preferences/forms/PVLFormValues.h"

void PVLRegisterKeyboardCells()
{
    PVLFormCellRegistry& cells = PVLFormCellRegistry::shared();
    cells.registerCell(PVLFormTypeModifiers, [](QWidget* parent) { return new PVLFormModifiers(parent); });
    cells.registerCell(PVLFormShortcutRecorder,
                       [](QWidget* parent) { return new PVLFormShortcutRecorderCell(parent); });
}

/*
 * Adds factories for two form row types to the shared cell registry; a cell comes into being when
 * its factory is called with the parent to use.
 */
#include "preferences/forms/PVLPickerCells.h"

#include "preferences/forms/PVLFormCellRegistry.h"
#include "preferences/forms/PVLFormColorPicker.h"
#include "preferences/forms/PVLFormImagePickerCell.h"
#include "preferences/forms/PVLFormValues.h"

void PVLRegisterPickerCells()
{
    PVLFormCellRegistry& cells = PVLFormCellRegistry::shared();
    cells.registerCell(PVLFormTypeColorPicker, [](QWidget* parent) { return new PVLFormColorPicker(parent); });
    cells.registerCell(PVLFormTypeImagePicker, [](QWidget* parent) { return new PVLFormImagePickerCell(parent); });
}

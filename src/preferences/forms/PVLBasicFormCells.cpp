/*
 * Maps each basic layout name to a factory in the shared cell registry, so that a cell can be
 * created from its layout name and a parent alone. The registration has to run before any of these
 * layouts is looked up. A separate helper paints a cell's background from an item option.
 */
#include "preferences/forms/PVLBasicFormCells.h"

#include "preferences/forms/PVLFormButton.h"
#include "preferences/forms/PVLFormCellRegistry.h"
#include "preferences/forms/PVLFormCheckbox.h"
#include "preferences/forms/PVLFormPopupButton.h"
#include "preferences/forms/PVLFormSegments.h"
#include "preferences/forms/PVLFormSlider.h"
#include "preferences/forms/PVLFormTextArea.h"
#include "preferences/forms/PVLFormTextField.h"
#include "preferences/forms/PVLFormTwoTextfields.h"

#include <QColor>

namespace {

// Fits only cell classes whose constructor takes just the parent; the text field also needs its
// layout, so it gets a lambda that captures the layout by value.
template <class Cell> PVLFormCellRegistry::Factory make()
{
    return [](QWidget* parent) -> PVLFormConfigBaseCell* { return new Cell(parent); };
}

} // namespace

void PVLRegisterBasicFormCells()
{
    PVLFormCellRegistry& cells = PVLFormCellRegistry::shared();
    // The title and hint rows are text field cells in a layout of their own.
    for (const QString& layout : {PVLFormTypeTextField, PVLFormTypeTitleField})
        cells.registerCell(layout, [layout](QWidget* parent) { return new PVLFormTextField(layout, parent); });
    cells.registerCell(PVLFormTypeTwoTextFields, make<PVLFormTwoTextfields>());
    cells.registerCell(PVLFormTypeTextArea, make<PVLFormTextArea>());
    cells.registerCell(PVLFormTypeCheckbox, make<PVLFormCheckbox>());
    cells.registerCell(PVLFormTypeButton, make<PVLFormButton>());
    cells.registerCell(PVLFormTypeSlider, make<PVLFormSlider>());
    cells.registerCell(PVLFormTypePopupButton, make<PVLFormPopupButton>());
    cells.registerCell(PVLFormTypeTabs, make<PVLFormSegments>());
}

void PVLFormApplyBackgroundColor(QWidget& cell, const QVariant& colour)
{
    // The type must be exactly QColor: a string such as "red" is ignored, not converted.
    if (colour.typeId() != QMetaType::QColor || !colour.value<QColor>().isValid())
        return;
    // The palette colour alone would not show, because a plain child widget does not fill its
    // background by default.
    cell.setAutoFillBackground(true);
    QPalette p = cell.palette();
    p.setColor(QPalette::Window, colour.value<QColor>());
    cell.setPalette(p);
}

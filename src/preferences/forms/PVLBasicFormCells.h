#pragma once

// Registers the basic cell kinds with the configuration column's cell layouts: text
// field and title rows, two text fields, text area, check box, button, slider, popup and
// segments.
void PVLRegisterBasicFormCells();

class QWidget;
class QVariant;

// The option "BackgroundColor" of a cell's item (a colour): the cell fills its
// background with it. Other values change nothing.
void PVLFormApplyBackgroundColor(QWidget& cell, const QVariant& colour);

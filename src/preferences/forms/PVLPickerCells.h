#pragma once

// Registers the colour and picture rows of the forms with the configuration column's
// cell layouts ("PVLFormColorPicker", "PVLFormImagePicker").
void PVLRegisterPickerCells();

#pragma once

// Registers the keyboard rows of the forms with the configuration column's cell layouts:
// the modifier toggles ("PVLFormModifiers") and the shortcut recorder
// ("PVLFormShortcutRecorder").
void PVLRegisterKeyboardCells();

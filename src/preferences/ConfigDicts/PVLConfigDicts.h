#pragma once

// Fills the form engine's builder slots with the form descriptions of this folder (app
// and activation-group rows, actions, and the trigger families they cover) and registers
// their configuration sheets. The program calls it once at start.
void PVLRegisterConfigDicts();

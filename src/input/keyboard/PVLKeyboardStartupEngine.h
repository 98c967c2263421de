#pragma once

class PivolanAppDelegate;

// Fills the start-up's `keyboardShortcutHandler` slot with the keyboard input: the
// hot-key table (the dispatcher's hot-key center), its registration (the store's hot
// keys and the context tracker's keyboard neighbour) and the shortcut tap on the
// program's tap chain.
void PVLInstallKeyboardStartupEngine(PivolanAppDelegate& delegate);

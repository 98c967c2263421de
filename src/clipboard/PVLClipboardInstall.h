#pragma once

class PivolanAppDelegate;

// Installs the clipboard manager in the program: the start-up slot "clipboardManager"
// makes it (PVLClipboardManager::sharedInstance) when the configuration uses it, actions
// 203 and 250 reach it through the action engine's clipboard topic, the context tracker
// tells it the app to return to, and the Dock-icon check asks whether its window is
// visible. Call after PVLInstallActionEngine and before the launch.
void PVLInstallClipboardManager(PivolanAppDelegate& delegate);

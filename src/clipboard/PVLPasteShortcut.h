#pragma once

#include <QString>
#include <QtGlobal>

// The chord that pastes into an application. Most take the paste shortcut (Control+V
// on this desktop); terminals use Control+V for the terminal itself and paste with
// Control+Shift+V. The user may name the chord of any application in the user default
// kPerAppKey: a dictionary from the application's identifier (its desktop entry's id,
// else its window class, as the program lists running applications; case ignored) to
// "Control+V", "Control+Shift+V" or "Shift+Insert".
namespace PVLPasteShortcut {

constexpr const char* kPerAppKey = "PVLClipboardPasteShortcuts";

// Whether the application is a terminal: its desktop entry is in the TerminalEmulator
// category, or its identifier is a window class that terminals are known by.
bool isTerminal(const QString& bundleIdentifier);

// The binding ("55,9": the paste shortcut with the key code of "v") that pastes into
// the application; vKey is the key code that types "v" in the current layout.
QString bindingFor(const QString& bundleIdentifier, quint16 vKey);

} // namespace PVLPasteShortcut

#pragma once

#include <QString>
#include <QtGlobal>

// The chord that pastes into an application. Most take the paste shortcut (Control+V
// on this desktop); terminals use Control+V for the terminal itself and paste with
// Control+Shift+V. Terminals of the xterm kind (xterm, rxvt and their kin) have no key
// for the CLIPBOARD at all: Shift+Insert pastes the PRIMARY selection there, so the clip
// is put into PRIMARY as well and Shift+Insert sent. The user may name the chord of any application in the user default
// kPerAppKey: a dictionary from the application's identifier (its desktop entry's id,
// else its window class, as the program lists running applications; case ignored) to
// "Control+V", "Control+Shift+V" or "Shift+Insert".
namespace PVLPasteShortcut {

constexpr const char* kPerAppKey = "PVLClipboardPasteShortcuts";

// Whether the application is a terminal: its desktop entry is in the TerminalEmulator
// category, or its identifier is a window class that terminals are known by.
bool isTerminal(const QString& bundleIdentifier);

// Whether the application is a terminal of the xterm kind, which pastes only PRIMARY.
bool pastesPrimaryOnly(const QString& bundleIdentifier);

struct Paste
{
    // The binding ("55,9": the paste shortcut with the key code of "v").
    QString binding;
    // The clip must be in the PRIMARY selection too: the chord pastes that selection.
    bool primary = false;
};

// How to paste into the application; vKey is the key code that types "v" in the
// current layout.
Paste pasteFor(const QString& bundleIdentifier, quint16 vKey);

} // namespace PVLPasteShortcut

#pragma once

#include <QString>
#include <QtGlobal>

// What a key pressed in the clipboard window does. Keys are the program's virtual key
// codes (the letters as on the ANSI layout) with its modifier flags, so that the window
// reads them the same on every keyboard layout; the window's key monitor turns the
// key press into a command for the overview and says whether the key goes on to the
// widget that has the focus.
namespace PVLClipboardKeys {

// Which part of the window has the keyboard focus.
enum class Focus
{
    List,
    SearchField,
    PreviewText,
    Other
};

enum class Command
{
    None,
    Close, // the window closes
    Paste, // normal paste of the ordered selection
    FocusSearch, // the search field takes the focus
    FocusListFirstRow, // the list takes the focus and selects its first row
    FocusPreview, // the preview text takes the focus
    DeleteSelected, // the list's selected clips are deleted
    SaveAs,
    PasteAsFile,
    EditImage,
    TypePaste,
    PasteAsPlainText,
    PasteAsOneLine,
    TypeIntoSearch, // the search field takes the focus and the key is typed there
};

struct Key
{
    int keyCode = 0;
    quint64 flags = 0; // EventFlags bits held
    QString characters; // what the key types
    Focus focus = Focus::Other;
    int selectedRow = -1; // the list's selected row
    bool previewTextHidden = false;
};

struct Decision
{
    Command command = Command::None;
    bool consumed = false; // false: the key goes on to the focused widget
    bool operator==(const Decision&) const = default;
};

// The first row of the window's key table that matches decides.
Decision route(const Key& key);

// Virtual key codes the table names.
inline constexpr int kReturn = 36, kKeypadEnter = 76, kEscape = 53, kDelete = 51;
inline constexpr int kLeft = 123, kRight = 124, kDown = 125, kUp = 126;
inline constexpr int kF = 3, kS = 1, kD = 2, kE = 14, kV = 9, kP = 35, kW = 13, kJ = 38;

} // namespace PVLClipboardKeys

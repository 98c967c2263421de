#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QTranslator;

namespace pvl {

// The names under which modifier keys and shortcuts appear on screen: every row, recorder,
// hint, help text, menu and HUD takes them from here, so that they all name the keys the
// user presses. The program's modifier roles sit on this keyboard's keys: command is
// Control, option is Alt, control is Super. Stored values (flags, binding strings) are
// never written in these names.
namespace KeyLabels {

// The left/right bits inside an event's flags (mask 0x207f).
namespace SideBits {
constexpr quint64 kLeftControl = 0x1, kLeftShift = 0x2, kRightShift = 0x4, kLeftCommand = 0x8, kRightCommand = 0x10,
                  kLeftOption = 0x20, kRightOption = 0x40, kRightControl = 0x2000;
constexpr quint64 kMask = 0x207f;
} // namespace SideBits

// Every modifier role a shortcut can hold.
constexpr quint64 kRoles = 0x800000 | 0x40000 | 0x100000 | 0x80000 | 0x20000;

// What joins modifiers and the key ("Ctrl+Shift+Y").
inline constexpr QChar kJoiner = u'+';

// The key that carries the role flag (one of EventFlags' modifier bits): "Ctrl", "Alt",
// "Super", "Shift", "Fn", "Caps Lock"; empty for anything else.
QString modifierName(quint64 roleFlag);
// The held modifiers of `flags` in the desktop's order (Fn, Super, Ctrl, Alt, Shift),
// each named once; a side bit without the other side's bit names the side ("Left Alt").
QStringList modifierNames(quint64 flags);
// modifierNames() joined: "Ctrl+Shift"; empty without modifiers.
QString modifierText(quint64 flags);
// A shortcut: the modifiers and the key joined ("Ctrl+Shift+Y"), the key alone without
// modifiers, the modifiers alone when the key has no name.
QString shortcutText(quint64 flags, const QString& keyName);

// A translator that gives Qt's own shortcut texts (menus, context menus) the same names,
// so a menu shows "Super+K" where Qt would write "Meta+K". The caller installs it.
QTranslator* newShortcutTranslator(QObject* parent);

} // namespace KeyLabels
} // namespace pvl

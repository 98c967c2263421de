#pragma once

// The action numbers and the empty binding that the action form's files share.

#include <QString>

namespace PVLFormDefaultActionNumbers {

inline constexpr qint64 kSendShortcutToApp = 128;
inline constexpr qint64 kKeyboardShortcutAction = -1;
inline constexpr qint64 kFloatingWebView = 249;
// The shortcut of a row that has none.
inline const QString kNoShortcut = QStringLiteral("-1");

} // namespace PVLFormDefaultActionNumbers

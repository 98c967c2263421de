#pragma once

#include <QString>

// A title as a menu item or button is to show it: menus and buttons read "&" as the mark
// of a keyboard mnemonic, the program's titles mean the character itself.
inline QString PVLControlTitle(QString title)
{
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

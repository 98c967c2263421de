#pragma once

#include <QString>

namespace pvl {

// Qt reads "&" in the title of a button or check box as the mark of its keyboard
// mnemonic; the program's titles are plain text ("Triggers & Settings"), so each "&" is
// doubled to be shown as it stands.
inline QString plainWidgetTitle(const QString& title)
{
    return QString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace pvl

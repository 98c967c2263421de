/*
 * Both overloads look the text up through Qt in one shared context and answer empty input without
 * a lookup.
 */
#include "model/vocabulary/PVLLocalization.h"

#include <QCoreApplication>

namespace pvl {

namespace {
constexpr const char* kTable = "Localizable";
}

QString localizedString(const char* english)
{
    if (!english || !*english)
        return QString();
    return QCoreApplication::translate(kTable, english);
}

QString localizedString(const QString& english)
{
    if (english.isEmpty())
        return english;
    // Qt reads the source text as UTF-8.
    return QCoreApplication::translate(kTable, english.toUtf8().constData());
}

} // namespace pvl

#pragma once

#include <QString>

namespace pvl {

// Display texts are looked up by their English text in the program's default strings
// table ("Localizable" translation context). A text without a translation comes back as
// it is, so the English text shows. No translation is installed yet; a QTranslator
// installed on the application supplies one.
QString localizedString(const char* english);
QString localizedString(const QString& english);

} // namespace pvl

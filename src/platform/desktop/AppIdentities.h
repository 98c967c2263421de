#pragma once

#include <QString>

// The applications some behaviour depends on, as each desktop names them: by the bundle
// identifiers stored rows and imported presets carry, and by the desktop-file ids a
// Linux desktop reports for the running application (with or without ".desktop"). The
// one table of both is in AppIdentities.cpp.
namespace pvl::AppIdentities {

enum class Family
{
    WebKitBrowser, // zooms with the keyboard, rotates pages itself
    MozillaApp, // the browser and the mail program: zoom with the keyboard
    ChromiumBrowser, // zooms with the keyboard where no pinch reaches it
};

// Whether the application with this identifier belongs to the family.
bool belongs(Family family, const QString& identifier);

} // namespace pvl::AppIdentities

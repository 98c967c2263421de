/*
 * Decides whether an app identifier belongs to a family of apps, using a fixed table. An
 * identifier matches by the beginning of its bundle identifier or by a whole desktop-file id.
 */
#include "platform/desktop/AppIdentities.h"

#include <algorithm>
#include <initializer_list>

namespace pvl::AppIdentities {

namespace {

struct AppFamilyRow
{
    Family family;
    // The bundle identifiers' common beginning (nullptr: the family has none).
    const char* bundlePrefix;
    // The desktop-file ids, lower case.
    std::initializer_list<const char*> desktopIds;
};

// Ids are compared with a lower-cased identifier, so an entry with a capital letter would never
// match.
const AppFamilyRow kAppFamilies[] = {
    {Family::WebKitBrowser, "com.apple.Safari", {"org.gnome.epiphany", "epiphany", "epiphany-browser"}},
    {Family::MozillaApp, "org.mozilla", {"firefox", "firefox-esr", "thunderbird", "org.mozilla.firefox"}},
    {Family::ChromiumBrowser,
     nullptr,
     {"chromium", "chromium-browser", "org.chromium.chromium", "google-chrome", "google-chrome-stable",
      "google-chrome-beta", "com.google.chrome"}},
};

} // namespace

bool belongs(Family family, const QString& identifier)
{
    if (identifier.isEmpty())
        return false;
    // "Firefox.desktop" becomes "firefox" and matches the Mozilla row.
    QString id = identifier.toLower();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(int(qstrlen(".desktop")));
    for (const AppFamilyRow& row : kAppFamilies) {
        if (row.family != family)
            continue;
        // Tests the identifier as given, because the prefixes keep their capitals:
        // "com.apple.Safari" matches, "com.apple.safari" does not.
        if (row.bundlePrefix && identifier.startsWith(QLatin1String(row.bundlePrefix)))
            return true;
        if (std::any_of(row.desktopIds.begin(), row.desktopIds.end(),
                        [&](const char* d) { return id == QLatin1String(d); }))
            return true;
    }
    return false;
}

} // namespace pvl::AppIdentities

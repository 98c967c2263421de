// The applications some behaviour depends on, named as stored rows name them (bundle
// identifiers) and as a Linux desktop reports them (desktop-file ids).

#include "PvlTest.h"

#include "platform/desktop/AppIdentities.h"

namespace {

using pvl::AppIdentities::Family;

TEST(AppIdentitiesTest, BrowsersAreKnownByTheirDesktopIdsAndBundleIdentifiers)
{
    const struct
    {
        Family family;
        const char* identifier;
        bool belongs;
    } cases[] = {
        // Desktop ids, with or without the file ending, in any case.
        {Family::MozillaApp, "firefox-esr", true},
        {Family::MozillaApp, "firefox", true},
        {Family::MozillaApp, "Firefox.desktop", true},
        {Family::MozillaApp, "org.mozilla.firefox.desktop", true},
        {Family::MozillaApp, "thunderbird", true},
        {Family::ChromiumBrowser, "chromium", true},
        {Family::ChromiumBrowser, "chromium-browser.desktop", true},
        {Family::ChromiumBrowser, "google-chrome", true},
        {Family::ChromiumBrowser, "com.google.Chrome", true},
        {Family::WebKitBrowser, "org.gnome.Epiphany.desktop", true},
        {Family::WebKitBrowser, "epiphany-browser", true},
        // Bundle identifiers of stored rows and imported presets.
        {Family::WebKitBrowser, "com.apple.Safari", true},
        {Family::WebKitBrowser, "com.apple.SafariTechnologyPreview", true},
        {Family::MozillaApp, "org.mozilla.thunderbird", true},
        // A browser of another family, a near name, other programs, nothing.
        {Family::MozillaApp, "chromium", false},
        {Family::ChromiumBrowser, "firefox-esr", false},
        {Family::WebKitBrowser, "firefox", false},
        {Family::MozillaApp, "firefoxx", false},
        {Family::MozillaApp, "firefox-esr.desktop.bak", false},
        {Family::ChromiumBrowser, "xterm", false},
        {Family::ChromiumBrowser, "org.chromium", false},
        {Family::MozillaApp, ".desktop", false},
        {Family::MozillaApp, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(pvl::AppIdentities::belongs(c.family, QString::fromLatin1(c.identifier)), c.belongs);
    }
}

} // namespace

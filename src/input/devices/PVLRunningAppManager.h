#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace pvl {
struct RunningApplication;
}

// The phone's list of running applications and what it can do with them. One shared
// object; the desktop's list is read anew for every request.
class PVLRunningAppManager
{
public:
    static PVLRunningAppManager& sharedInstance();

    // Localized name -> {"name", "icon", "pid", "path", "bundleIdentifier"}.
    QVariantMap currentlyRunningApplications() const;
    void quitAppWithBundleIdentifier(const QString& bundleIdentifier);
    void forceQuitAppWithBundleIdentifier(const QString& bundleIdentifier);
    void bringToFrontAppWithBundleIdentifier(const QString& bundleIdentifier);
    void hideAppWithWithBundleIdentifier(const QString& bundleIdentifier);

    // The entry of one application; nothing when it lacks a name, a bundle location or
    // a bundle identifier.
    static std::optional<QVariantMap> dictionaryForApplication(const pvl::RunningApplication& app);

private:
    std::optional<qint64> pidOf(const QString& bundleIdentifier) const;
};

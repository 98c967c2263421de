/*
 * Answers requests about running applications by reading the desktop's list, which carries each
 * one's name, location, identifier and process id. Listing turns those records into maps; the four
 * actions take a bundle identifier and turn it into a process id through pidOf at the moment of
 * the call. No list or process id is kept between calls, and an identifier that matches nothing
 * makes an action do nothing.
 */
#include "input/devices/PVLRunningAppManager.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "platform/desktop/Desktop.h"

#include <csignal>

PVLRunningAppManager& PVLRunningAppManager::sharedInstance()
{
    static PVLRunningAppManager manager;
    return manager;
}

std::optional<QVariantMap> PVLRunningAppManager::dictionaryForApplication(const pvl::RunningApplication& app)
{
    // An application without a bundle is still listed, under the path of its executable.
    const QString path = app.bundlePath.isEmpty() ? app.executablePath : app.bundlePath;
    if (app.name.isEmpty() || path.isEmpty() || app.bundleIdentifier.isEmpty())
        return std::nullopt;
    return QVariantMap{
        {QStringLiteral("name"), app.name},
        {QStringLiteral("icon"),
         PVLImageHelpers::thumbnailImageData(PVLImageHelpers::iconWithBundleIdentifier(app.bundleIdentifier))},
        {QStringLiteral("pid"), app.pid},
        {QStringLiteral("path"), path},
        {QStringLiteral("bundleIdentifier"), app.bundleIdentifier}};
}

QVariantMap PVLRunningAppManager::currentlyRunningApplications() const
{
    // Keyed by name, so of two applications with the same name the one later in the desktop's list
    // replaces the earlier.
    QVariantMap result;
    for (const pvl::RunningApplication& app : pvl::desktop().runningApplications()) {
        if (const auto entry = dictionaryForApplication(app))
            result.insert(app.name, *entry);
        else
            PVLLog("UHOH", "exception1");
    }
    return result;
}

std::optional<qint64> PVLRunningAppManager::pidOf(const QString& bundleIdentifier) const
{
    // Without this an empty identifier would match the first application that has none.
    if (bundleIdentifier.isEmpty())
        return std::nullopt;
    for (const pvl::RunningApplication& app : pvl::desktop().runningApplications())
        if (app.bundleIdentifier == bundleIdentifier)
            return app.pid;
    return std::nullopt;
}

void PVLRunningAppManager::quitAppWithBundleIdentifier(const QString& bundleIdentifier)
{
    if (const auto pid = pidOf(bundleIdentifier))
        pvl::desktop().terminateRunningApplication(*pid);
}

// SIGKILL cannot be caught, so the application gets no chance to save. The pid must be above 1:
// kill treats 0 and negative values as process groups or broadcasts, and 1 is the system's first
// process.
void PVLRunningAppManager::forceQuitAppWithBundleIdentifier(const QString& bundleIdentifier)
{
    const auto pid = pidOf(bundleIdentifier);
    // Only a process of the desktop's list, and never the program itself.
    if (pid && *pid > 1 && *pid != pvl::desktop().currentProcessId())
        ::kill(pid_t(*pid), SIGKILL);
}

void PVLRunningAppManager::bringToFrontAppWithBundleIdentifier(const QString& bundleIdentifier)
{
    if (const auto pid = pidOf(bundleIdentifier))
        pvl::desktop().bringApplicationToFront(*pid);
}

void PVLRunningAppManager::hideAppWithWithBundleIdentifier(const QString& bundleIdentifier)
{
    if (const auto pid = pidOf(bundleIdentifier))
        pvl::desktop().hideRunningApplication(*pid);
}

/*
 * Holds the parts of the desktop interface that work without a concrete desktop, and the pointer
 * to the one in use. The default panels report a cancelled choice through the clock, and default
 * progress work runs in the caller's thread. Until a desktop is installed, a simulated one is
 * created on first use and returned.
 */
#include "platform/desktop/Desktop.h"

#include "platform/core/Clock.h"
#include "platform/desktop/WorkspaceNotifications.h"
#include "platform/process/ProcessTable.h"
#include "platform/sim/SimDesktop.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>

namespace pvl {

Screen Desktop::mainScreen() const
{
    const auto all = screens();
    if (!all.isEmpty())
        return all.first();
    // The visible frame starts 25 below the top, and 25 + 1055 gives the full height of 1080.
    return Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), QStringLiteral("Screen")};
}

bool Desktop::launchApplicationWithIdentifier(const QString& identifier)
{
    // The identifier comes from the configuration (and so from imported presets): it
    // names an entry and is never read as a path.
    static const QRegularExpression kEntryName(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]*")));
    // "org.gnome.Nautilus" passes; "../x" and "/opt/x" fail, as a slash is not allowed anywhere
    // nor a dot or dash at the start.
    if (!kEntryName.match(identifier).hasMatch())
        return false;
    const QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, identifier + QStringLiteral(".desktop"));
    if (entry.isEmpty())
        return false;
    return processTable().startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), entry}) != 0;
}

void Desktop::runWithProgress(const ProgressRequest&, const std::function<void(const ProgressReport&)>& work)
{
    work([](qint64, qint64) { return true; });
}

void Desktop::beginSavePanel(const SavePanelRequest&, std::function<void(const SavePanelResponse&)> completion)
{
    clock().callAfter(0, [completion = std::move(completion)] {
        if (completion)
            completion(SavePanelResponse{});
    });
}

void Desktop::beginOpenPanel(const OpenPanelRequest&, std::function<void(const OpenPanelResponse&)> completion)
{
    clock().callAfter(0, [completion = std::move(completion)] {
        if (completion)
            completion(OpenPanelResponse{});
    });
}

namespace {
std::atomic<Desktop*> g_desktop{nullptr};
} // namespace

Desktop& desktop()
{
    Desktop* d = g_desktop.load(std::memory_order_acquire);
    if (d)
        return *d;
    static SimDesktop fallback;
    return fallback;
}

void setDesktop(Desktop* d)
{
    // The release store pairs with the acquire load in desktop(), so a thread that sees the
    // pointer also sees the object as built before this call. Ownership stays with the caller.
    g_desktop.store(d, std::memory_order_release);
}

std::optional<RunningApplication> applicationFromUserInfo(const QVariantMap& userInfo)
{
    const QVariant v = userInfo.value(QLatin1String(WorkspaceNotifications::kApplicationKey));
    // A missing key gives an invalid QVariant, which cannot convert and so ends as nullopt.
    if (!v.canConvert<RunningApplication>())
        return std::nullopt;
    return v.value<RunningApplication>();
}

} // namespace pvl

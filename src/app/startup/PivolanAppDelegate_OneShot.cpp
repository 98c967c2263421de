// The small start-up tasks the launch runs once per start: the first-run question, the
// start counter, the device conversion, the version report, the machine identifier, the
// login item and the delayed feature starts.

#include "app/PivolanAppDelegate.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/startup/AsyncURLConnection.h"
#include "app/startup/PVLLoginItems.h"
#include "app/startup/PivolanAppDelegateStartupState.h"
#include "app/ui/PVLStringHelpers.h"
#include "platform/core/UserDefaults.h"
#include "platform/permissions/Permissions.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrlQuery>
#include <QVersionNumber>

using pvl::startup::call;
using pvl::startup::create;

namespace {

// The key of the update-statistics host. Without a host nothing is reported.
const char* const kUpdateStatisticsHost = "PVLUpdateStatisticsHost";
// Mixed into the machine identifier; every place that forms the identifier uses it.
const char* const kIdentifierSalt = "pV7q2LmX9";
// What a missing hardware identifier reads as where the identifier is formed.
const char* const kMissingValueText = "(null)";

// The digest of the hardware identifier; the missing value's text when there is none.
QString hashedMachineUUID()
{
    const QString uuid = PivolanAppDelegate::getMachineUUID();
    return uuid.isEmpty() ? QString::fromLatin1(kMissingValueText) : PVLStringHelpers::md5(uuid);
}

void defaultStatisticsRequester(const QUrl& url, std::function<void()> completed,
                                std::function<void(const QString&)> failed)
{
    AsyncURLConnection::request(
        url.toString(QUrl::FullyEncoded), [completed = std::move(completed)](const QByteArray&) { completed(); },
        std::move(failed));
}

} // namespace

void PivolanAppDelegate::disableAppNap()
{
    // Nothing throttles a background program here the way App Nap does; there is no
    // activity to begin.
}

void PivolanAppDelegate::showInitialSetupScreenAndAccessibilityIfNecessary()
{
    auto& defaults = pvl::UserDefaults::standard();
    auto& services = m_startup->registry.services;
    if (!defaults.hasKey("alreadyAskedForInitialWindowSnappingSettings")) {
        call(services.askForInitialSettings);
        defaults.setBool("alreadyAskedForInitialWindowSnappingSettings", true);
        return;
    }
    if (!pvl::permissions().isProcessTrusted())
        call(services.showAccessibilityConfiguration);
}

void PivolanAppDelegate::showDockIconIfNecessary()
{
    // A program shows in the panel through its windows here; there is no Dock icon to
    // switch on for a program without windows.
}

void PivolanAppDelegate::forcedUpdateCheckAfterManyStarts()
{
    auto& defaults = pvl::UserDefaults::standard();
    defaults.setInteger("PVLNumberOfStarts", defaults.integerForKey("PVLNumberOfStarts") + 1);
}

void PivolanAppDelegate::convertPVLRemoteDeviceStructureIfNecessary()
{
    auto& defaults = pvl::UserDefaults::standard();
    if (defaults.boolForKey("PVLConvertedDevices"))
        return;
    const QVariantMap devices = defaults.dictionaryForKey("PVLRemoteDeviceDictionary");
    QVariantMap converted;
    for (auto it = devices.begin(); it != devices.end(); ++it)
        converted.insert(PVLStringHelpers::md5(it.key()), it.value());
    defaults.setObject("PVLRemoteDeviceDictionary", converted);
    defaults.setBool("PVLConvertedDevices", true);
}

QString PivolanAppDelegate::systemVersionString()
{
    const QVersionNumber v = QVersionNumber::fromString(QSysInfo::kernelVersion());
    return QStringLiteral("%1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
}

QUrl PivolanAppDelegate::updateStatisticsURL(const QString& host, const QString& installed, const QString& version,
                                             const QString& systemVersion, float updatedFrom)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host.trimmed(), QUrl::StrictMode);
    if (host.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty())
        return {};
    url.setPath(QStringLiteral("/update.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("installed"), installed);
    query.addQueryItem(QStringLiteral("version"), version);
    query.addQueryItem(QStringLiteral("macos"), systemVersion);
    query.addQueryItem(QStringLiteral("updatedFrom"), QString::asprintf("%f", double(updatedFrom)));
    url.setQuery(query);
    return url;
}

void PivolanAppDelegate::setStatisticsRequester(StatisticsRequester requester)
{
    m_startup->statisticsRequester = std::move(requester);
}

void PivolanAppDelegate::doNewVersionStuff()
{
    auto& defaults = pvl::UserDefaults::standard();
    const QString version = QCoreApplication::applicationVersion();
    if (defaults.stringForKey("PVLDidRegisterForUpdateStats") != version) {
        const QUrl url = updateStatisticsURL(defaults.stringForKey(kUpdateStatisticsHost), hashedMachineUUID(), version,
                                             systemVersionString(), defaults.floatForKey("version"));
        // Without a statistics host nothing is sent.
        if (url.isValid()) {
            const StatisticsRequester requester = m_startup->statisticsRequester
                ? m_startup->statisticsRequester
                : StatisticsRequester(defaultStatisticsRequester);
            requester(
                url,
                [guard = QPointer<PivolanAppDelegate>(this), version] {
                    pvl::startup::queue(guard, [version](PivolanAppDelegate&) {
                        pvl::UserDefaults::standard().setString("PVLDidRegisterForUpdateStats", version);
                    });
                },
                [](const QString& error) { PVLLog("xw", "update rror %1", error); });
        }
    }
    defaults.setString("version", version);
}

QString PivolanAppDelegate::machineIdentifier()
{
    // The missing value's text stands as it is.
    const QString hashed =
        getMachineUUID().isEmpty() ? hashedMachineUUID() : PVLStringHelpers::xString(hashedMachineUUID());
    return PVLStringHelpers::md5(hashed + QLatin1String(kIdentifierSalt));
}

void PivolanAppDelegate::checkAndSetIdentifierUUIDsAndAdminMode()
{
    auto& defaults = pvl::UserDefaults::standard();
    defaults.setBool("PVLUpdatedToPVRCapable", true);
    const QString token = defaults.stringForKey("PVLAdminToken");
    if (defaults.boolForKey("PVLAdminModeActive") && !token.isEmpty())
        defaults.setString("PVLIdentifierX", token);
    else
        defaults.setString("PVLIdentifierX", machineIdentifier());
}

void PivolanAppDelegate::synchronizeLoginItem()
{
    PVLLoginItems::standard().synchronizeLoginItem();
}

void PivolanAppDelegate::showPreferencesOnNextLaunchIfNecessary()
{
    auto& defaults = pvl::UserDefaults::standard();
    if (!defaults.boolForKey("showPrefsAtNextLaunch"))
        return;
    defaults.setBool("showPrefsAtNextLaunch", false);
    menuActions().performAction(QStringLiteral("showWindow:"));
}

void PivolanAppDelegate::enableBluetoothScannerIfNecessary()
{
    pvl::startup::after(this, 2.0, [](PivolanAppDelegate& d) {
        auto* dispatcher = d.dispatcher();
        if (!dispatcher)
            return;
        // The proximity triggers: device near, device far, signal lost, signal back.
        for (qint64 type : {616, 617, 619, 618}) {
            if (dispatcher->checkIfGestureIsUsed(type)) {
                d.enableBluetoothScanner();
                return;
            }
        }
    });
}

void PivolanAppDelegate::enableBluetoothScanner()
{
    if (!m_startup->bluetoothScanner)
        m_startup->bluetoothScanner = create(m_startup->registry.bluetoothScanner);
}

void PivolanAppDelegate::enableSnapAreasIfNecessary()
{
    setDragPointsEnabled(!pvl::UserDefaults::standard().boolForKey("HLVDisableSnapAreas"));
    if (!dragPointsEnabled())
        return;
    // Created after one second, and again after six when the first attempt made none.
    for (double seconds : {1.0, 6.0}) {
        pvl::startup::after(this, seconds, [first = seconds == 1.0](PivolanAppDelegate& d) {
            if (first || !d.m_startup->dragPointWC)
                d.m_startup->dragPointWC = create(d.m_startup->registry.dragPointCenter);
        });
    }
}

void PivolanAppDelegate::checkIfHalvoraIsInstalled()
{
    const QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QStringLiteral("com.diduzuro.Halvora.desktop"));
    pvl::UserDefaults::standard().setBool("PVLHLVInstalled", !entry.isEmpty());
}

void PivolanAppDelegate::enableSynchronizationIfNecessary()
{
    if (!pvl::UserDefaults::standard().boolForKey("PVLDropboxSyncActive"))
        return;
    pvl::startup::after(this, 5.0,
                        [](PivolanAppDelegate& d) { call(d.m_startup->registry.services.enableSync, true); });
}

void PivolanAppDelegate::disableIfPVLWasDisabledBeforeSleep()
{
    auto& defaults = pvl::UserDefaults::standard();
    if (defaults.boolForKey("PVLWasDisabledBeforeSleep"))
        call(m_startup->registry.services.disable);
    defaults.setBool("PVLWasDisabledBeforeSleep", false);
}

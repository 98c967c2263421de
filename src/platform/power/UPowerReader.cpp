/*
 * Asks UPower over the system bus for the battery time left and for a description of each battery
 * that powers the machine. Every reading makes fresh blocking calls, each with a limited wait, and
 * nothing is cached between them. A failed call or a value of the wrong type leaves the matching
 * key out or gives the unknown estimate. After listen, change signals from the daemon run one
 * callback that carries no data, so the receiver has to read again.
 */
#include "platform/power/UPowerReader.h"

#include "platform/core/VariantTypes.h"
#include "platform/power/PowerSources.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <cmath>

namespace pvl {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kDisplayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// A local daemon answers at once; a hung one must not hold the bar up for long.
constexpr int kCallTimeoutMs = 1000;

// The device kinds of UPower's Type property and its State values.
constexpr uint kTypeBattery = 2;
constexpr uint kStateCharging = 1;

// Strict on purpose: QVariant::toBool would turn a missing value into false, and a missing
// OnBattery would then pass for external power.
std::optional<bool> boolValue(const QVariant& v)
{
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

} // namespace

UPowerReader::UPowerReader(QObject* parent) : QObject(parent) { }

bool UPowerReader::available() const
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Checks for a current owner of the name and does not start the service, so a daemon that is
    // installed but not running counts as unavailable. An error reply counts the same.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kService);
    return owned.isValid() && owned.value();
}

// Fetches all properties of one interface in a single call. Failure gives an empty map, so callers
// see each value as missing and need no error path of their own.
QVariantMap UPowerReader::properties(const QString& path, const QString& interface) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kPropertiesInterface, QStringLiteral("GetAll"));
    call << interface;
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant first = reply.arguments().constFirst();
    // A nested map usually arrives as a QDBusArgument still to be unpacked; a reply already
    // converted to a plain map is taken as it is.
    if (!first.canConvert<QDBusArgument>())
        return first.toMap();
    QVariantMap map;
    first.value<QDBusArgument>() >> map;
    return map;
}

double UPowerReader::timeRemainingEstimate() const
{
    // Only a definite false means external power. A missing value goes on to the time below, which
    // may still give an answer.
    const std::optional<bool> onBattery = boolValue(properties(kPath, kService).value(QStringLiteral("OnBattery")));
    if (onBattery && !*onBattery)
        return PowerSources::kTimeRemainingUnlimited;
    const std::optional<double> left =
        pvl::finiteNumber(properties(kDisplayDevice, kDeviceInterface).value(QStringLiteral("TimeToEmpty")));
    // Zero stands for no estimate, so it must not be passed on as no time left.
    if (!left || *left <= 0)
        return PowerSources::kTimeRemainingUnknown;
    return *left;
}

QList<QVariantMap> UPowerReader::powerSourcesInfo() const
{
    QList<QVariantMap> sources;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("EnumerateDevices"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
    // No device list gives an empty result, the same as a machine without batteries.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return sources;
    QList<QDBusObjectPath> paths;
    const QVariant first = reply.arguments().constFirst();
    if (first.canConvert<QDBusArgument>())
        first.value<QDBusArgument>() >> paths;
    else
        paths = first.value<QList<QDBusObjectPath>>();
    // OnBattery belongs to the daemon and not to a device, so it is read once and used for each
    // battery in the loop.
    const std::optional<bool> onBattery = boolValue(properties(kPath, kService).value(QStringLiteral("OnBattery")));
    for (const QDBusObjectPath& path : paths) {
        const QVariantMap device = properties(path.path(), kDeviceInterface);
        // Only batteries that power the machine (not those of mice, keyboards, phones).
        const std::optional<double> type = pvl::finiteNumber(device.value(QStringLiteral("Type")));
        const std::optional<bool> powerSupply = boolValue(device.value(QStringLiteral("PowerSupply")));
        // A device without a readable Type is skipped, but a battery without PowerSupply is kept:
        // only an explicit false marks it as powering something else.
        if (!type || uint(*type) != kTypeBattery || (powerSupply && !*powerSupply))
            continue;
        QVariantMap source;
        if (const auto present = boolValue(device.value(QStringLiteral("IsPresent"))))
            source.insert(PowerSources::kIsPresentKey, *present);
        if (const auto percentage = pvl::finiteNumber(device.value(QStringLiteral("Percentage")))) {
            // The percentage is already relative to full, so the maximum is a fixed 100; the two
            // keys are set together or not at all.
            source.insert(PowerSources::kCurrentCapacityKey, *percentage);
            source.insert(PowerSources::kMaxCapacityKey, 100.0);
        }
        if (onBattery)
            source.insert(
                PowerSources::kPowerSourceStateKey,
                QString::fromLatin1(*onBattery ? PowerSources::kBatteryPowerValue : PowerSources::kACPowerValue));
        // States other than charging, such as full or discharging, give an explicit false; the key
        // is absent only when State itself is missing.
        if (const auto state = pvl::finiteNumber(device.value(QStringLiteral("State"))))
            source.insert(PowerSources::kIsChargingKey, uint(*state) == kStateCharging);
        // Seconds are rounded down to whole minutes: 5430 gives 90, and anything under 60 gives 0.
        if (const auto toFull = pvl::finiteNumber(device.value(QStringLiteral("TimeToFull"))))
            source.insert(PowerSources::kTimeToFullChargeKey, std::floor(*toFull / 60));
        sources << source;
    }
    return sources;
}

void UPowerReader::listen(std::function<void()> onChange)
{
    // A later call returns here and its callback is dropped, so the first one stays in use and
    // signals are not connected twice.
    if (m_listening)
        return;
    m_listening = true;
    m_onChange = std::move(onChange);
    // The empty path in the first connection matches any object path, so devices added later are
    // covered without a connection of their own. The two device signals come from the daemon's own
    // object and need its path.
    QDBusConnection bus = QDBusConnection::systemBus();
    // Every object of the daemon: the daemon itself and each device.
    bus.connect(kService, QString(), kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    bus.connect(kService, kPath, kService, QStringLiteral("DeviceAdded"), this,
                SLOT(deviceAddedOrRemoved(QDBusObjectPath)));
    bus.connect(kService, kPath, kService, QStringLiteral("DeviceRemoved"), this,
                SLOT(deviceAddedOrRemoved(QDBusObjectPath)));
}

// The changed values are ignored, as they may concern any object of the daemon. One change can
// therefore cause several callbacks in a row.
void UPowerReader::propertiesChanged(const QString&, const QVariantMap&, const QStringList&)
{
    if (m_onChange)
        m_onChange();
}

void UPowerReader::deviceAddedOrRemoved(const QDBusObjectPath&)
{
    if (m_onChange)
        m_onChange();
}

} // namespace pvl

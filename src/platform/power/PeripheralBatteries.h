#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace pvl {

// The battery charge of wireless input devices (mice, trackpads, keyboards). The
// application installs the system reading at start; until then (and in tests) a
// simulated one stands in.
class PeripheralBatteries
{
public:
    virtual ~PeripheralBatteries() = default;

    // The charge in percent (0-100) of the first device whose model name contains
    // modelName (case-insensitive); nothing when no such device reports a charge.
    virtual std::optional<double> batteryPercent(const QString& modelName) const = 0;
};

// The readings the program uses (never null); tests install their own.
PeripheralBatteries& peripheralBatteries();
void setPeripheralBatteries(PeripheralBatteries* batteries);

// Reads the kernel's power-supply class: every "<folder>/*/" whose "scope" is "Device"
// (a peripheral, not the machine's own battery), with "model_name" and "capacity".
class SysfsPeripheralBatteries : public PeripheralBatteries
{
public:
    explicit SysfsPeripheralBatteries(QString folder = QStringLiteral("/sys/class/power_supply"));
    std::optional<double> batteryPercent(const QString& modelName) const override;

private:
    QString m_folder;
};

// Devices and charges the tests set.
class SimPeripheralBatteries : public PeripheralBatteries
{
public:
    std::optional<double> batteryPercent(const QString& modelName) const override;
    // Nothing removes the device.
    void setBatteryPercent(const QString& deviceModelName, std::optional<double> percent);

private:
    mutable std::mutex m_mutex;
    QHash<QString, double> m_devices;
};

} // namespace pvl

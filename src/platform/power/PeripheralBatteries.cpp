/*
 * Looks up the charge of a wireless input device by part of its model name, in the kernel's
 * power-supply folder or in a mutex-guarded table that setBatteryPercent fills. Callers reach the
 * installed reader through one process-wide atomic pointer; while that is null they get a
 * simulated reader with its own table. The pointer is stored without taking ownership, so an
 * installed object has to outlive its use.
 */
#include "platform/power/PeripheralBatteries.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace pvl {

namespace {

std::atomic<PeripheralBatteries*> g_batteries{nullptr};

QString readLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readLine(256)).trimmed();
}

} // namespace

PeripheralBatteries& peripheralBatteries()
{
    if (PeripheralBatteries* b = g_batteries.load())
        return *b;
    static SimPeripheralBatteries fallback;
    return fallback;
}

void setPeripheralBatteries(PeripheralBatteries* batteries)
{
    g_batteries.store(batteries);
}

SysfsPeripheralBatteries::SysfsPeripheralBatteries(QString folder) : m_folder(std::move(folder)) { }

std::optional<double> SysfsPeripheralBatteries::batteryPercent(const QString& modelName) const
{
    const QDir dir(m_folder);
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString base = dir.filePath(entry) + QLatin1Char('/');
        // A missing scope file reads as an empty string, so such a supply is skipped as well.
        if (readLine(base + QStringLiteral("scope")).compare(QLatin1String("Device"), Qt::CaseInsensitive) != 0)
            continue;
        if (!readLine(base + QStringLiteral("model_name")).contains(modelName, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const double percent = readLine(base + QStringLiteral("capacity")).toDouble(&ok);
        // A missing, non-numeric or out-of-range capacity does not end the search: a later entry
        // with a matching name may still answer.
        if (ok && percent >= 0 && percent <= 100)
            return percent;
    }
    return std::nullopt;
}

std::optional<double> SimPeripheralBatteries::batteryPercent(const QString& modelName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it)
        if (it.key().contains(modelName, Qt::CaseInsensitive))
            return it.value();
    return std::nullopt;
}

void SimPeripheralBatteries::setBatteryPercent(const QString& deviceModelName, std::optional<double> percent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (percent)
        m_devices.insert(deviceModelName, *percent);
    else
        m_devices.remove(deviceModelName);
}

} // namespace pvl

#include "platform/power/PowerSources.h"

#include <QDir>
#include <QFile>

namespace pvl {

namespace {
std::atomic<PowerSources*> g_sources{nullptr};
} // namespace

PowerSources& powerSources()
{
    PowerSources* s = g_sources.load(std::memory_order_acquire);
    if (s)
        return *s;
    static SimPowerSources fallback;
    return fallback;
}

void setPowerSources(PowerSources* sources)
{
    g_sources.store(sources, std::memory_order_release);
}

SystemPowerSources::SystemPowerSources(QString lidFolder) : m_lidFolder(std::move(lidFolder)) {}

std::optional<bool> SystemPowerSources::lidClosed() const
{
    const QDir folder(m_lidFolder);
    for (const QString& lid : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile f(folder.filePath(lid) + QStringLiteral("/state"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(f.readLine()).simplified();
        if (!line.startsWith(QLatin1String("state:")))
            continue;
        const QString state = line.mid(6).trimmed();
        if (state == QLatin1String("closed"))
            return true;
        if (state == QLatin1String("open"))
            return false;
    }
    return std::nullopt;
}

std::optional<bool> SimPowerSources::lidClosed() const
{
    const int v = m_lid.load();
    if (v < 0)
        return std::nullopt;
    return v == 1;
}

void SimPowerSources::setLidClosed(std::optional<bool> closed)
{
    m_lid.store(closed ? (*closed ? 1 : 0) : -1);
}

} // namespace pvl

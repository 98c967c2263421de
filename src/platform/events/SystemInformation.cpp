#include "platform/events/SystemInformation.h"

#include <QFile>

#include <atomic>

namespace pvl {

LinuxSystemInformation::LinuxSystemInformation(QString root) : m_root(std::move(root)) {}

QString LinuxSystemInformation::readTrimmed(const QString& path) const
{
    QFile file(m_root + path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Firmware fields are short; a file that is not is not one of them.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

QString LinuxSystemInformation::model() const
{
    return readTrimmed(QStringLiteral("/sys/class/dmi/id/product_name"));
}

QString LinuxSystemInformation::serialNumber() const
{
    // The firmware serial is readable by root only on most machines; the machine id
    // stands in for it then.
    const QString serial = readTrimmed(QStringLiteral("/sys/class/dmi/id/product_serial"));
    if (!serial.isEmpty())
        return serial;
    return readTrimmed(QStringLiteral("/etc/machine-id"));
}

namespace {
std::atomic<SystemInformation*> g_info{nullptr};
}

SystemInformation& systemInformation()
{
    if (SystemInformation* info = g_info.load())
        return *info;
    static LinuxSystemInformation machine;
    return machine;
}

void setSystemInformation(SystemInformation* info) { g_info.store(info); }

} // namespace pvl

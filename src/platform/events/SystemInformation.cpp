#include "platform/events/SystemInformation.h"

#include <QFile>

#include <atomic>

#include <sys/utsname.h>

namespace pvl {

LinuxSystemInformation::LinuxSystemInformation(QString root) : m_root(std::move(root)) { }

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

// A value of an os-release line as the shell reads it: a backslash takes the next
// character as it is (within double quotes only before " \ $ `), within single quotes
// everything is literal.
QString osReleaseValue(const QString& raw)
{
    if (raw.size() >= 2 && raw.startsWith(QLatin1Char('\'')) && raw.endsWith(QLatin1Char('\'')))
        return raw.mid(1, raw.size() - 2);
    const bool doubleQuoted = raw.size() >= 2 && raw.startsWith(QLatin1Char('"')) && raw.endsWith(QLatin1Char('"'));
    const QString inner = doubleQuoted ? raw.mid(1, raw.size() - 2) : raw;
    QString value;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size() &&
            (!doubleQuoted || QStringLiteral("\"\\$`").contains(inner[i + 1])))
            ++i;
        value += inner[i];
    }
    return value;
}

} // namespace

QString LinuxSystemInformation::distribution() const
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(m_root + QLatin1String(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A few lines; a longer file is read up to its first 64 KiB.
        const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (!line.startsWith(QLatin1String("PRETTY_NAME=")))
                continue;
            const QString name = osReleaseValue(line.mid(12).trimmed()).trimmed();
            if (!name.isEmpty())
                return name;
        }
        break; // the first file that exists is the one that counts
    }
    return QStringLiteral("Linux");
}

QString LinuxSystemInformation::kernel() const
{
    struct utsname names = {};
    if (::uname(&names) != 0)
        return QStringLiteral("unknown");
    return QStringLiteral("%1 %2 (%3)")
        .arg(QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
             QString::fromLocal8Bit(names.machine));
}

SystemInformation& systemInformation()
{
    if (SystemInformation* info = g_info.load())
        return *info;
    static LinuxSystemInformation machine;
    return machine;
}

void setSystemInformation(SystemInformation* info)
{
    g_info.store(info);
}

} // namespace pvl

#include "platform/x11/X11Permissions.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace pvl {

namespace {

QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024);
}

} // namespace

X11Permissions::X11Permissions(QString root) : m_root(std::move(root))
{
    if (!m_root.endsWith(QLatin1Char('/')))
        m_root += QLatin1Char('/');
}

QStringList X11Permissions::touchpadDevices() const
{
    QStringList devices;
    const QDir input(m_root + QStringLiteral("sys/class/input"));
    for (const QString& event : input.entryList({QStringLiteral("event*")}, QDir::Dirs | QDir::System)) {
        const QString sys = input.filePath(event);
        // "13:70": udev keeps what it learnt of the device under "c<major>:<minor>".
        const QByteArray number = readSmallFile(sys + QStringLiteral("/dev")).trimmed();
        const QByteArray udev = readSmallFile(m_root + QStringLiteral("run/udev/data/c") + QString::fromLatin1(number));
        const QString name = QString::fromUtf8(readSmallFile(sys + QStringLiteral("/device/name"))).toLower();
        if (udev.split('\n').contains("E:ID_INPUT_TOUCHPAD=1") || name.contains(QLatin1String("touchpad")) ||
            name.contains(QLatin1String("trackpad")))
            devices << m_root + QStringLiteral("dev/input/") + event;
    }
    return devices;
}

bool X11Permissions::checkListenEventAccess() const
{
    for (const QString& device : touchpadDevices())
        if (::access(QFile::encodeName(device).constData(), R_OK) != 0)
            return false;
    return true;
}

QString X11Permissions::inputMonitoringInstructions() const
{
    return QStringLiteral(
        "On this desktop Pivolan may control other applications and read the screen without a grant. To "
        "recognise trackpad gestures it reads the touchpad directly, which members of the \"input\" group may "
        "do: run \"sudo usermod -aG input $USER\", then log out and in again.");
}

} // namespace pvl

/*
 * Finds the touchpads through sysfs and udev's database, checks whether their event devices can be
 * read, and reads or sets the accessibility switch over D-Bus. The file lookups start at the root
 * given to the constructor, while the D-Bus calls go to the session bus whatever the root is.
 */
#include "platform/x11/X11Permissions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace pvl {

namespace {

// Returns empty bytes when the file can't be opened, and cuts anything past 64 KiB.
QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024);
}

// The accessibility bus's switch: a property of the session's bus launcher.
const char* const kBusService = "org.a11y.Bus";
const char* const kBusPath = "/org/a11y/bus";
const char* const kBusStatus = "org.a11y.Status";
const char* const kBusEnabled = "IsEnabled";
constexpr int kBusCallTimeoutMs = 1000;

// Get and Set both begin with the interface and property name; for Set the caller appends the new
// value as a third argument.
QDBusMessage busProperty(const char* method)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(QLatin1String(kBusService), QLatin1String(kBusPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QLatin1String(method));
    m << QLatin1String(kBusStatus) << QLatin1String(kBusEnabled);
    return m;
}

} // namespace

bool X11Permissions::isAccessibilityBusEnabled() const
{
    // Blocks the caller for at most a second. An error, a timeout or an empty reply all read as
    // off.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(busProperty("Get"), QDBus::Block, kBusCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The reply wraps the value in a D-Bus variant, which has to be unwrapped before the boolean
    // can be read.
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool X11Permissions::enableAccessibilityBus()
{
    QDBusMessage set = busProperty("Set");
    // Set expects its value as a D-Bus variant, so a bare boolean would not match the method's
    // signature.
    set << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(set, QDBus::Block, kBusCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning("The accessibility bus could not be switched on: %s", qPrintable(reply.errorMessage()));
        return false;
    }
    // A reply only shows that the call was accepted, so the property is read back for the result.
    return isAccessibilityBusEnabled();
}

X11Permissions::X11Permissions(QString root) : m_root(std::move(root))
{
    // Paths are built by appending to the root: "/tmp/t" becomes "/tmp/t/", giving
    // "/tmp/t/dev/input/event5".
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
        // The udev mark must match a whole line. The name is a second way to qualify, so a device
        // with no readable udev entry can still be found.
        if (udev.split('\n').contains("E:ID_INPUT_TOUCHPAD=1") || name.contains(QLatin1String("touchpad")) ||
            name.contains(QLatin1String("trackpad")))
            devices << m_root + QStringLiteral("dev/input/") + event;
    }
    return devices;
}

bool X11Permissions::checkListenEventAccess() const
{
    // One unreadable touchpad is enough for false; an empty list falls through to true.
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

/*
 * Reads and sets display brightness as a fraction from 0 to 1, using the brightness and
 * max_brightness files in a backlight device's folder. These devices are numbered from 1 by their
 * place in a name-sorted list that is read again on each call; the display service's screens that
 * are not built in follow with shifted numbers. A write tries the file first and falls back to
 * logind over the system bus. When watching is on, udev change events become a notification.
 */
#include "platform/backlight/SysfsDisplayBrightness.h"

#include "platform/core/NotificationCenter.h"
#include "platform/displays/DisplayService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace pvl {

namespace {

// Error codes of the failures, as the reads and writes report them.
constexpr int kNoSuchDisplay = ENODEV;
constexpr int kUnreadable = EIO;
constexpr int kListFailed = ENOENT;
// Files of the folder are tiny; nothing longer is read.
constexpr qint64 kMaxValueBytes = 64;

// A whole number from a sysfs file; nothing when the file is missing or holds no number.
std::optional<qint64> readNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 value = file.read(kMaxValueBytes).trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(kMaxValueBytes)).trimmed() : QString();
}

constexpr const char* kLogind = "org.freedesktop.login1";
// Applies to each call; a write through logind makes two, so it can block for about 6 seconds.
constexpr int kCallTimeoutMs = 3000;

} // namespace

SysfsDisplayBrightness::SysfsDisplayBrightness(QString folder, bool watchChanges, const QDBusConnection& systemBus)
    : m_folder(std::move(folder)), m_system(systemBus)
{
    if (!watchChanges)
        return;
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // The filter is set before receiving starts so that events of other subsystems are not queued.
    // If a step fails there is no notifier and no notification, but reading and writing do not
    // depend on it.
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "backlight", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0)
        return;
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readMonitor(); });
}

SysfsDisplayBrightness::~SysfsDisplayBrightness()
{
    // The notifier goes first because it watches the monitor's descriptor, which closes with the
    // monitor.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void SysfsDisplayBrightness::readMonitor()
{
    bool changed = false;
    // Reads until nothing is waiting, so a burst of events leads to a single notification. Each
    // received device carries a reference that must be released.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        changed = changed || (action && qstrcmp(action, "change") == 0);
        udev_device_unref(device);
    }
    if (changed)
        NotificationCenter::defaultCenter().post(QLatin1String(kBrightnessChanged));
}

QString SysfsDisplayBrightness::ownSessionPath() const
{
    QDBusMessage find = QDBusMessage::createMethodCall(
        QLatin1String(kLogind), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
    // logind expects an unsigned 32-bit number; a signed one would change the message's signature
    // and the call would be refused.
    find << quint32(QCoreApplication::applicationPid());
    QDBusConnection bus = m_system;
    const QDBusReply<QDBusObjectPath> session = bus.call(find, QDBus::Block, kCallTimeoutMs);
    return session.isValid() ? session.value().path() : QString();
}

QStringList SysfsDisplayBrightness::backlightDevices() const
{
    static const QStringList kinds = {QStringLiteral("raw"), QStringLiteral("platform"), QStringLiteral("firmware")};
    QStringList out;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (kinds.contains(readText(dir.filePath(name + QStringLiteral("/type")))))
            out << name;
    return out;
}

QString SysfsDisplayBrightness::deviceFolder(quint32 display) const
{
    const QStringList devices = backlightDevices();
    // With two devices, 1 and 2 are valid. If the first one disappears, the second becomes display
    // 1, so a number holds only while the set of devices stays the same.
    if (display == 0 || display > quint32(devices.size()))
        return {};
    return QDir(m_folder).filePath(devices.at(int(display - 1)));
}

std::optional<QList<BrightnessDisplay>> SysfsDisplayBrightness::activeDisplays(ListFailure* failure) const
{
    QList<BrightnessDisplay> out;
    const QStringList devices = backlightDevices();
    for (int i = 0; i < devices.size(); ++i)
        out.append({quint32(i + 1), true});
    // The desktop's screens: its built-in one is the backlight's already.
    QString reason;
    const auto screens = displayService().activeDisplays(&reason);
    // A failure of the display service fails the whole list, even when backlight devices were
    // found.
    if (!screens) {
        if (failure)
            *failure = {false, kListFailed};
        return std::nullopt;
    }
    for (const DisplayDescription& d : *screens)
        if (!d.isBuiltIn)
            out.append({kExternalBase + d.displayID, false});
    return out;
}

std::optional<QList<BrightnessDisplay>> SysfsDisplayBrightness::onlineDisplays(int max, ListFailure* failure) const
{
    // Every connected screen is in use here.
    auto all = activeDisplays(failure);
    // A negative max means no limit. Backlight devices come first in the list, so they are the
    // last to be cut.
    if (all && max >= 0 && all->size() > max)
        all->resize(max);
    return all;
}

bool SysfsDisplayBrightness::readBrightness(quint32 display, float* value, int* error) const
{
    const QString folder = deviceFolder(display);
    if (folder.isEmpty()) {
        if (error)
            *error = kNoSuchDisplay;
        return false;
    }
    const auto current = readNumber(folder + QStringLiteral("/brightness"));
    const auto maximum = readNumber(folder + QStringLiteral("/max_brightness"));
    // Rejects a maximum of 0 before the division below. A current value of 300 with a maximum of
    // 1200 reads as 0.25.
    if (!current || !maximum || *maximum <= 0) {
        if (error)
            *error = kUnreadable;
        return false;
    }
    *value = float(double(std::clamp<qint64>(*current, 0, *maximum)) / double(*maximum));
    return true;
}

bool SysfsDisplayBrightness::writeBrightness(quint32 display, float value, int* error)
{
    const QString folder = deviceFolder(display);
    const auto maximum = folder.isEmpty() ? std::nullopt : readNumber(folder + QStringLiteral("/max_brightness"));
    // Clamping would let NaN through to the rounding, so a non-finite value is refused here and
    // reported as kUnreadable.
    if (!maximum || *maximum <= 0 || !std::isfinite(value)) {
        if (error)
            *error = folder.isEmpty() ? kNoSuchDisplay : kUnreadable;
        return false;
    }
    // With a maximum of 255, 0.5 gives 127.5 and is written as 128; 1.5 is clamped to 1 and gives
    // 255.
    const qint64 raw = std::llround(double(std::clamp(value, 0.0f, 1.0f)) * double(*maximum));
    const QString path = folder + QStringLiteral("/brightness");
    if (QFileInfo(path).isWritable()) {
        QFile file(path);
        // Flushing hands the buffered text to the kernel now, so a refusal shows here and the
        // logind route is still tried.
        if (file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(raw) + '\n') > 0 && file.flush())
            return true;
    }
    // Without write access, logind sets it for the session's user.
    const QString session = ownSessionPath();
    if (!session.isEmpty()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kLogind), session,
                                                           QStringLiteral("org.freedesktop.login1.Session"),
                                                           QStringLiteral("SetBrightness"));
        // The limit is applied before the cast so that a larger number cannot wrap to a small one.
        call << QStringLiteral("backlight") << QFileInfo(folder).fileName()
             << quint32(std::min<qint64>(raw, UINT32_MAX));
        if (m_system.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // Reported whenever both routes fail, also when no session was found or logind did not answer
    // in time.
    if (error)
        *error = EACCES;
    return false;
}

} // namespace pvl
